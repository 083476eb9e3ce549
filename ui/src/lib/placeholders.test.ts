import { describe, expect, it } from "vitest";
import { fillPlaceholders, placeholdersOf, quoteValue, valueProblem } from "./placeholders";

describe("placeholdersOf scans as the core does", () => {
  const name31 = "a".repeat(31);
  const cases: { name: string; text: string; want: string[] }[] = [
    { name: "spaces inside the braces are the same name", text: "git commit -m {{mensaje}} && echo {{ mensaje }}", want: ["mensaje"] },
    { name: "first appearance order, repeats once", text: "{{a}}{{b}}{{a}}", want: ["a", "b"] },
    { name: "letters and numbers beyond ASCII", text: "{{año}} {{paso_2}} {{x-y}}", want: ["año", "paso_2", "x-y"] },
    { name: "not names: empty, blank, a space, a dot", text: "{{}} {{ }} {{dos palabras}} {{a.b}}", want: [] },
    { name: "31 characters is too long, 30 is fine", text: `{{${name31}}} {{${"b".repeat(30)}}}`, want: ["b".repeat(30)] },
    { name: "three opening braces: the candidate {x is invalid", text: "{{{x}}}", want: [] },
    { name: "an unclosed {{ inside the candidate hides y", text: "{{x{{y}}", want: [] },
    { name: "y elsewhere still counts", text: "{{x{{y}} then {{y}}", want: ["y"] },
    { name: "an unclosed {{ ends the scan", text: "echo {{a}} {{b", want: ["a"] },
    { name: "scan resumes after the closing braces", text: "{{a}}}}{{b}}", want: ["a", "b"] },
    { name: "trimmed by White_Space, not by JavaScript's trim", text: "{{\u0085x\u0085}} {{\ufeffy}}", want: ["x"] },
    { name: "case matters", text: "{{Rama}} {{rama}}", want: ["Rama", "rama"] },
  ];
  it.each(cases)("$name", ({ text, want }) => {
    expect(placeholdersOf(text)).toEqual(want);
  });
});

describe("fillPlaceholders, the preview", () => {
  const cases: { name: string; text: string; values: Record<string, string>; want: string }[] = [
    { name: "both spellings of one name take the value", text: "git switch {{rama}} && git pull origin {{ rama }}", values: { rama: " main " }, want: "git switch main && git pull origin main" },
    { name: "a blank value keeps the placeholder as written", text: "echo {{ nombre }}", values: { nombre: "   " }, want: "echo {{ nombre }}" },
    { name: "no values: the text unchanged", text: "echo {{nombre}}", values: {}, want: "echo {{nombre}}" },
    { name: "a key in another case does not count", text: "echo {{rama}}", values: { Rama: "x" }, want: "echo {{rama}}" },
    { name: "inherited keys do not count", text: "echo {{toString}}", values: {}, want: "echo {{toString}}" },
    { name: "a value holding a placeholder is not filled again", text: "{{a}} {{b}}", values: { a: "{{b}}", b: "B" }, want: "{{b}} B" },
    { name: "a {{ inside an invalid candidate can still start one", text: "{{x{{y}} {{y}}", values: { y: "Y" }, want: "{{xY Y" },
    { name: "three braces stay", text: "{{{x}}}", values: { x: "X" }, want: "{{{x}}}" },
  ];
  it.each(cases)("$name", ({ text, values, want }) => {
    expect(fillPlaceholders(text, values)).toBe(want);
  });

  it("quotes each value for the shell that runs the line, as the core does", () => {
    const line = fillPlaceholders("echo {{nombre}}", { nombre: " Ana O'Neil $(id) " }, (v) => quoteValue(v, "Bash"));
    expect(line).toBe("echo 'Ana O'\\''Neil $(id)'");
  });
});

describe("quoteValue", () => {
  const cases: { name: string; value: string; shell: string; want: string }[] = [
    { name: "bash: single quotes, an apostrophe closed and escaped", value: "it's", shell: "/bin/bash", want: "'it'\\''s'" },
    { name: "bash: a tab in $'…'", value: "a\tb's", shell: "Bash", want: "$'a\\x09b\\'s'" },
    { name: "zsh: the same", value: "a\tb", shell: "Zsh", want: "$'a\\x09b'" },
    { name: "sh: a tab through printf, octal", value: "-a\tb%", shell: "sh", want: "\"$(printf '\\055a\\011b%%')\"" },
    { name: "PowerShell: every kind of single quote doubled", value: "it's ‘x’", shell: "PowerShell 7", want: "'it''s ‘‘x’’'" },
    { name: "PowerShell: a tab as a char code", value: "a\tb", shell: "pwsh", want: "('a'+[char]0x0009+'b')" },
  ];
  it.each(cases)("$name", ({ value, shell, want }) => {
    expect(quoteValue(value, shell)).toBe(want);
  });
});

describe("valueProblem gives the core's sentence", () => {
  const cases: { name: string; value: string; want: string | null }[] = [
    { name: "blank", value: " \t ", want: "Falta el dato «x»." },
    { name: "a line break inside", value: "a\nb", want: "El dato «x» debe ser una sola línea (máximo 500 caracteres)." },
    { name: "a line break only at the end is trimmed away", value: "ab\n", want: null },
    { name: "a tab inside is fine", value: "a\tb", want: null },
    { name: "a direction control is refused", value: "abc\u202Etxt", want: "El dato «x» debe ser una sola línea (máximo 500 caracteres)." },
    { name: "500 characters counted as scalars", value: "😀".repeat(500), want: null },
    { name: "501 characters", value: "x".repeat(501), want: "El dato «x» debe ser una sola línea (máximo 500 caracteres)." },
  ];
  it.each(cases)("$name", ({ value, want }) => {
    expect(valueProblem("x", value)).toBe(want);
  });
});
