import { describe, expect, it } from "vitest";
import { countOf, formatBytes, formatClock, formatDecimalText, formatDuration, formatNumber, formatPercent } from "./format";

describe("es-ES formatters", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    // es-ES groups only from five digits on.
    [1234, "1234"],
    [12345, "12.345"],
    [1234567, "1.234.567"],
  ])("formatNumber(%s) = %s", (n, want) => expect(formatNumber(n)).toBe(want));

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1,0 KB"],
    [1536, "1,5 KB"],
    [102400, "100 KB"],
    [1048575, "1024 KB"],
    [1048576, "1,0 MB"],
    [5 * 1024 ** 3, "5,0 GB"],
    // TB is the last unit: larger values stay in TB.
    [2048 * 1024 ** 4, "2048 TB"],
  ])("formatBytes(%s) = %s", (n, want) => expect(formatBytes(n)).toBe(want));

  it.each([
    [-5, "0 ms"],
    [0.4, "0 ms"],
    [999.4, "999 ms"],
    [1000, "1,0 s"],
    [1250, "1,3 s"],
    [59949, "59,9 s"],
    // 59.95 s would print as "60,0 s": it moves to minutes instead.
    [59950, "1 min 0 s"],
    [125400, "2 min 5 s"],
  ])("formatDuration(%s) = %s", (ms, want) => expect(formatDuration(ms)).toBe(want));

  it("formatClock gives two-digit local hours and minutes", () => {
    const t = new Date(2024, 0, 2, 7, 5).getTime();
    expect(formatClock(t)).toBe("07:05");
  });
});

describe("counts and shares", () => {
  it.each([
    [0, "0 elementos"],
    [1, "1 elemento"],
    [2, "2 elementos"],
    [1000, "1000 elementos"],
    [12345, "12.345 elementos"],
  ])("%d reads «%s»", (n, text) => {
    expect(countOf(n, "elemento", "elementos")).toBe(text);
  });

  it.each([
    ["a share", () => formatPercent(100), "100,0 %"],
    ["a share with decimals", () => formatPercent(3.14159), "3,1 %"],
    ["the core's CPU text", () => formatDecimalText("146.2", "%"), "146,2 %"],
    ["the core's CPU seconds on Windows", () => formatDecimalText("12", "s"), "12,0 s"],
    ["a text that is no number", () => formatDecimalText("n/d", "%"), "n/d %"],
  ])("%s", (_name, make, text) => {
    expect(make()).toBe(text);
  });
});
