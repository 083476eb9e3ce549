import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { clockTime, gitRefName, hexId, hostName, identifierName, shellQuote, simpleName } from "./quote";

// What bash makes of `printf %s <quoted>`: the quoted text must come back exactly as it went in.
function bashReads(quoted: string): string {
  return execFileSync("bash", ["--noprofile", "--norc", "-c", `printf %s ${quoted}`], { encoding: "utf8" });
}

describe("shellQuote", () => {
  const refused: [string, string][] = [
    ["NUL", "\u0000"],
    ["tab", "a\tb"],
    ["line feed", "a\nb"],
    ["carriage return", "a\rb"],
    ["escape", "\u001b[31m"],
    ["unit separator", "\u001f"],
    ["DEL", "a\u007f"],
    ["C1 next line", "a\u0085b"],
    ["C1 last", "\u009f"],
    ["line separator", "a\u2028b"],
    ["paragraph separator", "a\u2029b"],
    ["left-to-right embedding", "\u202a"],
    ["right-to-left override", "factura\u202etxt.exe"],
    ["pop directional formatting", "\u202c"],
    ["left-to-right isolate", "\u2066x"],
    ["pop directional isolate", "x\u2069"],
  ];
  it.each(refused)("refuses a text with a %s for both shells", (_name, text) => {
    expect(shellQuote(text, false)).toBe("");
    expect(shellQuote(text, true)).toBe("");
  });

  const typographic: [string, string][] = [
    ["left single quotation mark", "it\u2018s"],
    ["right single quotation mark", "it\u2019s"],
    ["single low-9 quotation mark", "\u201ax"],
    ["single high-reversed-9 quotation mark", "x\u201b"],
  ];
  it.each(typographic)("refuses a %s for PowerShell only", (_name, text) => {
    expect(shellQuote(text, true)).toBe("");
    expect(shellQuote(text, false)).toBe(`'${text}'`);
  });

  const quoted: [string, string, string, string][] = [
    ["plain", "informe.txt", "'informe.txt'", "'informe.txt'"],
    ["empty", "", "''", "''"],
    ["single quote", "it's", "'it'\\''s'", "'it''s'"],
    ["two quotes in a row", "''", "''\\'''\\'''", "''''''"],
    ["double quotes and dollars", 'a "$HOME" $(id)', "'a \"$HOME\" $(id)'", "'a \"$HOME\" $(id)'"],
    ["backticks and semicolons", "`rm -rf /`; ls", "'`rm -rf /`; ls'", "'`rm -rf /`; ls'"],
    ["leading dash", "-rf", "'-rf'", "'-rf'"],
    ["backslashes", "C:\\temp\\x", "'C:\\temp\\x'", "'C:\\temp\\x'"],
  ];
  it.each(quoted)("quotes %s text", (_name, text, posix, powershell) => {
    expect(shellQuote(text, false)).toBe(posix);
    expect(shellQuote(text, true)).toBe(powershell);
  });

  it("gives bash back exactly the text it quoted", () => {
    const texts = [
      "informe final.txt",
      "it's",
      "'",
      "''",
      "'\\''",
      'a "b" c',
      "$(touch /tmp/nunca)",
      "`id`",
      "${HOME}",
      "!!",
      "*.txt",
      "a;b&&c||d|e>f<g",
      "-n",
      "--",
      "~root",
      "ñandú €",
      "emoji 😀",
      "\\n no es salto",
      " espacios ",
    ];
    for (const text of texts) expect(bashReads(shellQuote(text, false)), text).toBe(text);
  });
});

describe("name patterns", () => {
  const cases: [string, RegExp, string[], string[]][] = [
    ["simpleName", simpleName, ["a", "_x", "9.tar-gz", "Informe_2024.v2"], ["", ".hidden", "-x", "a b", "año", "a/b"]],
    ["identifierName", identifierName, ["a", "Web-app_2"], ["", "1a", "_a", "a.b", "a b", "é"]],
    ["hostName", hostName, ["localhost", "a", "10.0.0.1", "mi-servidor.example.com", "a".repeat(253)], ["", "-a", ".a", "a_b", "a b", "a".repeat(254)]],
    ["clockTime", clockTime, ["00:00", "09:30", "23:59"], ["24:00", "9:30", "12:60", "12:5", "1230", " 12:30"]],
    ["gitRefName", gitRefName, ["main", "v1.2", "Feature_x-1", "9"], ["", "-f", ".x", "a/b", "a b", "rama:x"]],
    ["hexId", hexId, ["abcdef", "ABCDEF12", "0".repeat(64)], ["abcde", "0".repeat(65), "abcdeg", "", "12345 6"]],
  ];
  it.each(cases)("%s accepts and refuses the whole text", (_name, pattern, good, bad) => {
    for (const g of good) expect(pattern.test(g), g).toBe(true);
    for (const b of bad) expect(pattern.test(b), b).toBe(false);
  });
});
