import { describe, expect, it } from "vitest";
import { findLocalUrl } from "./localUrl";
import { quoteForShell } from "./shell";

describe("quoteForShell", () => {
  it.each([
    { name: "posix plain", shell: "bash", text: "/home/ana/mis fotos", want: "'/home/ana/mis fotos'" },
    { name: "posix apostrophe", shell: "zsh", text: "/tmp/it's", want: "'/tmp/it'\\''s'" },
    { name: "posix keeps $ and backticks inert", shell: "bash", text: "/tmp/$(rm -rf ~)`x`", want: "'/tmp/$(rm -rf ~)`x`'" },
    { name: "powershell doubles apostrophes", shell: "PowerShell 7", text: "C:\\it's", want: "'C:\\it''s'" },
    { name: "windows powershell by name", shell: "Windows PowerShell", text: "a", want: "'a'" },
    { name: "pwsh", shell: "pwsh", text: "a'b", want: "'a''b'" },
    { name: "cmd doubles double quotes", shell: "cmd.exe", text: 'C:\\a "b"', want: '"C:\\a ""b"""' },
    { name: "command prompt", shell: "Command Prompt", text: "x", want: '"x"' },
    // "cmd" inside another word is not the Windows command interpreter.
    { name: "cmd only as a word", shell: "mycmdsh", text: "x", want: "'x'" },
  ])("$name", ({ shell, text, want }) => expect(quoteForShell(text, shell)).toBe(want));

  it.each([
    ["line feed", "/tmp/a\nrm -rf ~"],
    ["carriage return", "/tmp/a\r"],
    ["tab", "/tmp/a\tb"],
    ["escape", "/tmp/\u001b[31m"],
    ["delete", "/tmp/\u007f"],
    ["C1 control", "/tmp/\u0085"],
    ["line separator", "/tmp/a\u2028b"],
    ["paragraph separator", "/tmp/a\u2029b"],
    ["right-to-left override", "/tmp/\u202Etxt.exe"],
    ["isolate", "/tmp/\u2066a\u2069"],
  ])("refuses a path with a %s", (_name, text) => {
    expect(quoteForShell(text, "bash")).toBeNull();
    expect(quoteForShell(text, "PowerShell 7")).toBeNull();
  });

  it("refuses typographic quotes for PowerShell only", () => {
    expect(quoteForShell("C:\\it\u2019s", "PowerShell 7")).toBeNull();
    expect(quoteForShell("/tmp/it\u2019s", "bash")).toBe("'/tmp/it\u2019s'");
  });
});

describe("findLocalUrl", () => {
  it.each([
    ["  Local:   http://localhost:5173/", "http://localhost:5173/"],
    ["listening on http://127.0.0.1:8000.", "http://127.0.0.1:8000"],
    ["open HTTP://LOCALHOST:3000/app?x=1, then", "HTTP://LOCALHOST:3000/app?x=1"],
    ["(see http://0.0.0.0:8080/docs)", "http://localhost:8080/docs"],
    ["at https://[::1]:4443/path;", "https://[::1]:4443/path"],
    ['url="http://localhost/a"', "http://localhost/a"],
    ["first http://localhost:1 then http://localhost:4000", "http://localhost:4000"],
    ["http://localhost.example.com/x", null],
    ["http://localhost:123456/", null],
    ["https://example.com:443", null],
    ["nada aquí", null],
  ])("%s", (text, want) => expect(findLocalUrl(text)).toBe(want));
});
