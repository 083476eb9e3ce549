import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ToolFileEntry } from "../../../lib/types";
import { archiveCommand, archiveName, batchRenamePlan, fileOperationCommand, fileOperationSays, type FileOperation } from "./files-logic";

const file = (name: string, over: Partial<ToolFileEntry> = {}): ToolFileEntry => ({ name, directory: false, size: 1, link: false, ...over });
const dir = (name: string) => file(name, { directory: true, size: 0 });

describe("fileOperationCommand", () => {
  const W = "/home/ana/web";
  const cases: [string, FileOperation, ToolFileEntry | null, string, string][] = [
    ["a new file refuses to clobber", "file", null, "notas.txt", "(set -C; : > '/home/ana/web/notas.txt')"],
    ["a new folder", "folder", null, "x", "mkdir -- '/home/ana/web/x'"],
    ["a rename tests the target first", "rename", file("a.txt"), "b.txt", "test ! -e '/home/ana/web/b.txt' && mv -n -- '/home/ana/web/a.txt' '/home/ana/web/b.txt'"],
    ["a move into another folder", "move", file("a.txt"), "/home/ana/docs", "test ! -e '/home/ana/docs/a.txt' && mv -n -- '/home/ana/web/a.txt' '/home/ana/docs/a.txt'"],
    ["a folder copy", "copy", dir("src"), "/tmp", "test ! -e '/tmp/src' && cp -Rn -- '/home/ana/web/src' '/tmp/src'"],
    ["a file copy", "copy", file("a.txt"), "/tmp", "test ! -e '/tmp/a.txt' && cp -n -- '/home/ana/web/a.txt' '/tmp/a.txt'"],
    ["deleting a file is permanent", "delete", file("a.txt"), "", "rm -- '/home/ana/web/a.txt'"],
    ["deleting a folder removes only an empty one", "delete", dir("vacía"), "", "rmdir -- '/home/ana/web/vacía'"],
    ["a quote in a name", "rename", file("it's.txt"), "its.txt", "test ! -e '/home/ana/web/its.txt' && mv -n -- '/home/ana/web/it'\\''s.txt' '/home/ana/web/its.txt'"],
    ["a name like an option stays a name", "folder", null, "-rf", "mkdir -- '/home/ana/web/-rf'"],
    ["«con.txt» is fine on Linux", "rename", file("informe.txt"), "con.txt", "test ! -e '/home/ana/web/con.txt' && mv -n -- '/home/ana/web/informe.txt' '/home/ana/web/con.txt'"],
    ["no entry for a rename", "rename", null, "b", ""],
    ["a link is not renamed", "rename", file("l", { link: true }), "m", ""],
    ["a link is not deleted", "delete", file("l", { link: true }), "", ""],
    ["an empty name", "folder", null, "  ", ""],
    ["a slash in a name", "file", null, "a/b", ""],
    ["a dot name", "folder", null, "..", ""],
    ["a rename to itself", "rename", file("a.txt"), "a.txt", ""],
    ["a move to where it is", "move", file("a.txt"), W, ""],
    ["a folder moved into itself", "move", dir("src"), "/home/ana/web/src", ""],
    ["a folder copied below itself", "copy", dir("src"), "/home/ana/web/src/lib", ""],
    ["a sibling whose name starts the same is not below", "move", dir("src"), "/home/ana/web/src2", "test ! -e '/home/ana/web/src2/src' && mv -n -- '/home/ana/web/src' '/home/ana/web/src2/src'"],
    ["a line feed in a name", "file", null, "a\nb", ""],
    ["a direction control in a name", "file", null, "factura\u202etxt.exe", ""],
  ];
  it.each(cases)("linux: %s", (_name, op, entry, value, expected) => {
    expect(fileOperationCommand("linux", W, entry, op, value)).toBe(expected);
  });

  const C = "C:\\Users\\ana";
  const windows: [string, FileOperation, ToolFileEntry | null, string, string][] = [
    ["a new file", "file", null, "a.txt", "[IO.File]::Open('C:\\Users\\ana\\a.txt', 'CreateNew').Dispose()"],
    ["a new folder", "folder", null, "x", "New-Item -ItemType Directory -ErrorAction Stop -Path 'C:\\Users\\ana\\x' | Out-Null"],
    ["a folder rename", "rename", dir("src"), "lib", "[IO.Directory]::Move('C:\\Users\\ana\\src', 'C:\\Users\\ana\\lib')"],
    [
      "a folder copy that refuses an existing target",
      "copy",
      dir("src"),
      "D:\\b",
      "if (Test-Path -LiteralPath 'D:\\b\\src') { throw 'El destino ya existe' } else { Copy-Item -LiteralPath 'C:\\Users\\ana\\src' -Destination 'D:\\b\\src' -Recurse }",
    ],
    [
      "a deletion goes to the recycle bin",
      "delete",
      file("a.txt"),
      "",
      "Add-Type -AssemblyName Microsoft.VisualBasic -ErrorAction Stop; [Microsoft.VisualBasic.FileIO.FileSystem]::DeleteFile('C:\\Users\\ana\\a.txt', 'OnlyErrorDialogs', 'SendToRecycleBin')",
    ],
    ["a reserved device name", "rename", file("informe.txt"), "con.txt", ""],
    ["a reserved name in capitals", "folder", null, "LPT1", ""],
    ["a trailing dot", "file", null, "a.", ""],
    ["a colon", "file", null, "a:b", ""],
    ["a typographic quote", "file", null, "it\u2019s", ""],
    ["a folder moved below itself, ignoring case", "move", dir("Src"), "c:\\users\\ANA\\src\\x", ""],
  ];
  it.each(windows)("windows: %s", (_name, op, entry, value, expected) => {
    expect(fileOperationCommand("windows", C, entry, op, value)).toBe(expected);
  });
});

describe("the file commands in a real bash", () => {
  let base: string;
  beforeEach(() => {
    base = mkdtempSync(join(tmpdir(), "tevask-files-"));
  });
  afterEach(() => rmSync(base, { recursive: true, force: true }));
  const bash = (command: string) => {
    try {
      execFileSync("bash", ["--noprofile", "--norc", "-c", command], { cwd: base, stdio: "pipe" });
      return 0;
    } catch (e) {
      return (e as { status: number }).status;
    }
  };

  it("renames, moves, copies and deletes names with quotes, $(…), spaces and leading dashes as plain names", () => {
    const names = ["it's.txt", "$(touch pwned).txt", "-rf", "a b «ñ».txt", "`id`"];
    mkdirSync(join(base, "dest"));
    for (const n of names) writeFileSync(join(base, n), n);
    for (const n of names) expect(bash(fileOperationCommand("linux", base, file(n), "rename", `${n}.bak`)), n).toBe(0);
    for (const n of names) expect(bash(fileOperationCommand("linux", base, file(`${n}.bak`), "move", join(base, "dest"))), n).toBe(0);
    expect(readdirSync(join(base, "dest")).sort()).toEqual(names.map((n) => `${n}.bak`).sort());
    for (const n of names) expect(bash(fileOperationCommand("linux", join(base, "dest"), file(`${n}.bak`), "copy", base)), n).toBe(0);
    for (const n of names) expect(bash(fileOperationCommand("linux", base, file(`${n}.bak`), "delete", "")), n).toBe(0);
    expect(readdirSync(base)).toEqual(["dest"]);
    expect(existsSync(join(base, "pwned"))).toBe(false);
  });

  it("fails instead of overwriting, and deletes only empty folders", () => {
    writeFileSync(join(base, "a"), "A");
    writeFileSync(join(base, "b"), "B");
    mkdirSync(join(base, "lleno"));
    writeFileSync(join(base, "lleno", "x"), "x");
    expect(bash(fileOperationCommand("linux", base, null, "file", "a"))).not.toBe(0);
    // A target that appeared after the review: the test before the move stops it.
    expect(bash(fileOperationCommand("linux", base, file("a"), "rename", "b"))).not.toBe(0);
    expect(bash(fileOperationCommand("linux", base, dir("lleno"), "delete", ""))).not.toBe(0);
    expect(readdirSync(base).sort()).toEqual(["a", "b", "lleno"]);
    expect(readdirSync(join(base, "lleno"))).toEqual(["x"]);
  });
});

describe("fileOperationSays", () => {
  const f = { name: "borrador.txt", directory: false };
  const d = { name: "fotos", directory: true };
  const cases: [string, Parameters<typeof fileOperationSays>, string][] = [
    ["rename", ["linux", "/home/ana", [f], "rename", "borrador-viejo.txt"], "Cambiar el nombre de «borrador.txt» a «borrador-viejo.txt» en /home/ana."],
    ["a new folder", ["linux", "/home/ana", [], "folder", "x"], "Crear la carpeta «x» en /home/ana."],
    ["a move of a folder", ["linux", "/home/ana", [d], "move", "/srv"], "Mover la carpeta «fotos» de /home/ana a /srv, sin sobrescribir nada."],
    ["a permanent delete", ["linux", "/home/ana", [f], "delete", ""], "Borrar el archivo «borrador.txt» de /home/ana para siempre."],
    ["a delete to the bin", ["windows", "C:\\a", [f], "delete", ""], "Enviar el archivo «borrador.txt» de C:\\a a la papelera."],
    ["two copied", ["linux", "/a", [f, d], "copy", "/b"], "Copiar 2 elementos («borrador.txt» y «fotos») de /a a /b, sin sobrescribir nada."],
    [
      "many named by the first three",
      ["linux", "/a", [f, d, { name: "c", directory: false }, { name: "e", directory: false }], "delete", ""],
      "Borrar 4 elementos («borrador.txt», «fotos», «c» y 1 más) de /a para siempre.",
    ],
  ];
  it.each(cases)("%s", (_name, args, says) => {
    expect(fileOperationSays(...args)).toBe(says);
  });
});

describe("batchRenamePlan", () => {
  const W = "/w";
  it("plans every file whose name holds the text, with an undo per row", () => {
    const plan = batchRenamePlan([file("informe-1.txt"), file("informe-2.txt"), dir("informe"), file("otro")], "linux", W, "informe", "resumen");
    expect(plan.rows.map((r) => [r.name, r.next, r.reason])).toEqual([
      ["informe-1.txt", "resumen-1.txt", ""],
      ["informe-2.txt", "resumen-2.txt", ""],
    ]);
    expect(plan.rows[0].undo).toBe("test ! -e '/w/informe-1.txt' && mv -n -- '/w/resumen-1.txt' '/w/informe-1.txt'");
    expect(plan.command).toBe(plan.rows.map((r) => r.command).join(" && "));
  });

  const cases: [string, ToolFileEntry[], string, string, "linux" | "windows", [string, string][], boolean][] = [
        ["a text replaced by itself changes nothing", [file("a.txt"), file("ab.txt")], "a", "a", "linux", [["a.txt", "Sin cambios"], ["ab.txt", "Sin cambios"]], false],
    ["an existing name clashes", [file("uno.md"), file("dos.md")], "uno", "dos", "linux", [["uno.md", "El nombre ya existe"]], false],
    ["case-only clashes count on Windows", [file("A.txt"), file("b.txt")], "A", "B", "windows", [["A.txt", "El nombre ya existe"]], false],
    ["case matters on Linux", [file("A.txt"), file("b.txt")], "A", "B", "linux", [["A.txt", ""]], true],
    ["a new name with a slash is not valid", [file("a.txt")], "a", "x/", "linux", [["a.txt", "Nombre no válido"]], false],
    ["links are left alone", [file("a.txt", { link: true })], "a", "b", "linux", [], false],
    ["an empty text plans nothing", [file("a.txt")], "", "b", "linux", [], false],
  ];
  it.each(cases)("%s", (_name, entries, find, replace, platform, reasons, enabled) => {
    const plan = batchRenamePlan(entries, platform, platform === "windows" ? "C:\\w" : W, find, replace);
    if (reasons.length) expect(plan.rows.map((r) => [r.name, r.reason])).toEqual(reasons);
    expect(plan.command !== "").toBe(enabled);
  });

  it("two files that would both become a.txt: the first gets the command, the second is refused", () => {
    const plan = batchRenamePlan([file("a_.txt"), file("_a.txt")], "linux", W, "_", "");
    expect(plan.rows.map((r) => [r.next, r.command !== "", r.reason])).toEqual([
      ["a.txt", true, ""],
      ["a.txt", false, "El nombre ya existe"],
    ]);
    expect(plan.command).toBe("");
  });
});

describe("archiveCommand", () => {
  const cases: [string, string, string, boolean, boolean, string][] = [
    ["a verified zip leaving hidden files out", "/w/web", "/w/web.zip", true, false, "test ! -e '/w/web.zip' && zip -r '/w/web.zip' '/w/web' -x '*/.*' && unzip -t '/w/web.zip'"],
    ["a zip with hidden files", "/w/web", "/w/web.zip", true, true, "test ! -e '/w/web.zip' && zip -r '/w/web.zip' '/w/web' && unzip -t '/w/web.zip'"],
    ["an extraction that never overwrites", "/w/a.zip", "/w/a", false, false, "test ! -e '/w/a' && unzip -n '/w/a.zip' -d '/w/a'"],
    ["an empty source", "", "/w/a.zip", true, false, ""],
    ["a source like an option", "-x", "/w/a.zip", true, false, ""],
    ["a destination like an option", "/w/a", "-a.zip", true, false, ""],
    ["a control character", "/w/a\u0007", "/w/a.zip", true, false, ""],
  ];
  it.each(cases)("%s", (_name, source, dest, zip, hidden, expected) => {
    expect(archiveCommand(source, dest, zip, hidden, false)).toBe(expected);
  });

  it("names the archive with .zip only when it lacks it", () => {
    expect([archiveName(" web ", true), archiveName("web.ZIP", true), archiveName("web", false), archiveName("", true)]).toEqual(["web.zip", "web.ZIP", "web", ""]);
  });

  it("creates and tests a real zip, and refuses to overwrite it", () => {
    const base = mkdtempSync(join(tmpdir(), "tevask-zip-"));
    try {
      mkdirSync(join(base, "web", ".git"), { recursive: true });
      writeFileSync(join(base, "web", "index.html"), "<p>hola</p>");
      writeFileSync(join(base, "web", ".git", "config"), "secreto");
      const command = archiveCommand(join(base, "web"), join(base, "web.zip"), true, false, false);
      const out = execFileSync("bash", ["--noprofile", "--norc", "-c", command], { cwd: base, encoding: "utf8" });
      expect(out).toMatch(/No errors detected/);
      const listed = execFileSync("unzip", ["-Z1", join(base, "web.zip")], { encoding: "utf8" });
      expect(listed).toMatch(/index\.html/);
      expect(listed).not.toMatch(/\.git/);
      expect(() => execFileSync("bash", ["-c", command], { cwd: base, stdio: "pipe" })).toThrow();
    } finally {
      rmSync(base, { recursive: true, force: true });
    }
  });
});
