import { describe, expect, it } from "vitest";
import { ParsedCounter } from "./flow";

describe("what the widget parsed, told to the core", () => {
  it("tells the total at once when attached, then once a step more is parsed, only while attached", () => {
    const told: number[] = [];
    const none: number[] = [];
    const fresh = new ParsedCounter(10);
    fresh.attach((n) => none.push(n));
    expect(none).toEqual([0]);
    const c = new ParsedCounter(10);
    const a = c.wrote(4);
    const b = c.wrote(7);
    // Parsed before the attachment is known (the replay): told as soon as it is.
    a();
    expect(told).toEqual([]);
    c.attach((n) => told.push(n));
    expect(told).toEqual([4]);
    b();
    expect(told).toEqual([4]);
    c.wrote(3)();
    expect(told).toEqual([4, 14]);
    c.detach();
    c.wrote(50)();
    expect(told).toEqual([4, 14]);
  });
});
