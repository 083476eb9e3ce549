import { describe, expect, it } from "vitest";
import { LIVE_OUTPUT_LIMIT, mergeLiveOutput, utf8Length } from ".";

const CAP = LIVE_OUTPUT_LIMIT;

describe("mergeLiveOutput", () => {
  it("appends lines of the same run and replaces the pending line", () => {
    const a = mergeLiveOutput(undefined, 0, "uno\n", "do");
    const b = mergeLiveOutput(a, 0, "dos\n", "tr");
    expect(b).toMatchObject({ run: 0, text: "uno\ndos\n", textBytes: 8, pending: "tr", truncated: false });
  });

  it("starts afresh for another run of the same activity", () => {
    const a = mergeLiveOutput(undefined, 0, "viejo\n", "");
    const b = mergeLiveOutput({ ...a, truncated: true }, 1, "nuevo\n", "");
    expect(b).toMatchObject({ run: 1, text: "nuevo\n", truncated: false });
  });

  it("a delivery the core cut replaces what is held, still counting where the run got to", () => {
    const a = mergeLiveOutput(undefined, 0, "uno\ndos\n", "");
    const b = mergeLiveOutput(a, 0, "noventa\n", "p", true);
    expect(b).toMatchObject({ run: 0, text: "noventa\n", textBytes: 8, pending: "p", truncated: true });
    expect(b.received).toBe("uno\ndos\nnoventa\n".length);
    // Another run starts its count afresh, cut or not.
    expect(mergeLiveOutput(b, 1, "x\n", "", true).received).toBe(2);
  });

  it("counts UTF-8 bytes, not UTF-16 units", () => {
    expect(utf8Length("añ€😀")).toBe(1 + 2 + 3 + 4);
    expect(mergeLiveOutput(undefined, 0, "ñ😀", "").textBytes).toBe(6);
  });

  it.each([
    { name: "ASCII", unit: "a", pending: "" },
    { name: "two-byte letters", unit: "ñ", pending: "" },
    { name: "three-byte signs", unit: "€", pending: "" },
    { name: "astral emoji", unit: "😀", pending: "" },
    { name: "with a pending line taking budget", unit: "é", pending: "p".repeat(10000) },
  ])("keeps a whole-character tail within 87.5 % of the budget ($name)", ({ unit, pending }) => {
    const big = unit.repeat(Math.ceil((CAP * 1.2) / utf8Length(unit)));
    const out = mergeLiveOutput(mergeLiveOutput(undefined, 0, "inicio\n", ""), 0, big, pending);
    const budget = CAP - utf8Length(pending);
    expect(out.truncated).toBe(true);
    expect(out.textBytes).toBe(utf8Length(out.text));
    expect(out.textBytes).toBeLessThanOrEqual(Math.floor(budget * 0.875));
    expect(out.textBytes).toBeGreaterThan(Math.floor(budget * 0.875) - 4);
    // No replacement character: the cut never split a character.
    expect(out.text.includes("\uFFFD")).toBe(false);
    expect(out.text).toBe(unit.repeat(out.text.length / unit.length));
    expect(out.pending).toBe(pending);
  });

  it("stays untruncated at exactly the budget and keeps the flag once set", () => {
    const exact = mergeLiveOutput(undefined, 0, "x".repeat(CAP), "");
    expect(exact.truncated).toBe(false);
    const over = mergeLiveOutput(exact, 0, "y", "");
    expect(over.truncated).toBe(true);
    expect(mergeLiveOutput(over, 0, "z", "").truncated).toBe(true);
  });

  it("cuts an oversized pending line to its last bytes at a character boundary", () => {
    const pending = "€".repeat(CAP / 3 + 10);
    const out = mergeLiveOutput(undefined, 0, "", pending);
    expect(out.truncated).toBe(true);
    expect(utf8Length(out.pending)).toBeLessThanOrEqual(CAP);
    expect(out.pending).toBe("€".repeat(out.pending.length));
  });
});
