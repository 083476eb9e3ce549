import { describe, expect, it } from "vitest";
import { contains, findIn, fold, matcher } from "./fold";

describe("folded matching", () => {
  const cases: { name: string; query: string; text: string; found: boolean }[] = [
    { name: "an accent in the text", query: "camion", text: "Pedí un Camión", found: true },
    { name: "an accent in the query", query: "CAMIÓN", text: "camion", found: true },
    { name: "ñ folds to n", query: "nino", text: "NIÑO", found: true },
    { name: "a combining mark in the text", query: "cafe", text: "cafe\u0301 solo", found: true },
    { name: "a combining mark in the query", query: "cafe\u0301", text: "Café", found: true },
    { name: "Turkish dotted capital I", query: "istanbul", text: "İstanbul", found: true },
    { name: "a decomposed Hangul syllable", query: "한", text: "\u1112\u1161\u11ab", found: true },
    { name: "pattern characters are plain text", query: "a.b", text: "axb", found: false },
    { name: "pattern characters still match themselves", query: "[a].b*", text: "X[A].B*", found: true },
    { name: "emoji", query: "🚚x", text: "camión 🚚X", found: true },
    { name: "only marks look for nothing", query: "\u0301\u0302", text: "é", found: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(contains(c.text, matcher(c.query))).toBe(c.found);
      // The pattern agrees with comparing the folded texts.
      if (fold(c.query) !== "") expect(fold(c.text).includes(fold(c.query))).toBe(c.found);
    });
  }

  it("gives the match's place in the original text", () => {
    const text = "e\u0301 y Camio\u0301n";
    const at = findIn(text, matcher("camion"))!;
    expect(text.slice(at[0], at[1])).toBe("Camio\u0301n");
  });

  it("takes a 12,000-character query and a 512 KiB text", () => {
    const text = "lorem ipsum dolor sit amet\n".repeat(20000);
    expect(contains(text, matcher("x".repeat(12000)))).toBe(false);
    expect(contains(text + "x".repeat(12000), matcher("X".repeat(12000)))).toBe(true);
  });
});
