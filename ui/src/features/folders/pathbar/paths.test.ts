import { describe, expect, it } from "vitest";
import type { DirEntry } from "../../../lib/types";
import { parentPath, parseTypedPath, pathSegments, pickerRows, type PickerSource } from "./paths";

describe("crumbs of a path", () => {
  it.each([
    ["", []],
    ["/", [["/", "/"]]],
    ["/home/ana/web", [["/", "/"], ["home", "/home"], ["ana", "/home/ana"], ["web", "/home/ana/web"]]],
    ["/home//ana/", [["/", "/"], ["home", "/home"], ["ana", "/home/ana"]]],
    // "\" is an ordinary character in a POSIX name.
    ["/tmp/a\\b", [["/", "/"], ["tmp", "/tmp"], ["a\\b", "/tmp/a\\b"]]],
    ["C:\\Users\\ana", [["C:", "C:\\"], ["Users", "C:\\Users"], ["ana", "C:\\Users\\ana"]]],
    ["C:/Users", [["C:", "C:\\"], ["Users", "C:\\Users"]]],
    ["\\\\srv\\share\\docs", [["\\\\srv\\share", "\\\\srv\\share"], ["docs", "\\\\srv\\share\\docs"]]],
  ])("%j", (path, crumbs) => {
    expect(pathSegments(path).map((c) => [c.name, c.path])).toEqual(crumbs);
  });

  it.each([
    ["/home/ana", "/home"],
    ["/home", "/"],
    ["/", null],
    ["C:\\a\\b", "C:\\a"],
    ["C:\\", null],
    ["\\\\srv\\share\\docs", "\\\\srv\\share"],
  ])("parent of %j is %j", (path, parent) => expect(parentPath(path)).toBe(parent));
});

describe("reading a typed path", () => {
  it.each([
    ["a word is a search", "web", "/home/ana", null],
    ["a relative path joins the base", "src/", "/home/ana/web", { path: "/home/ana/web/src/", base: "/home/ana/web/src/", prefix: "" }],
    ["the last part is a lower-cased prefix", "/home/Ana/We", "/", { path: "/home/Ana/We", base: "/home/Ana/", prefix: "we" }],
    ["quotes of a pasted path go", '  "/srv/my data/"  ', "/", { path: "/srv/my data/", base: "/srv/my data/", prefix: "" }],
    ["two dots alone go up", "..", "/home/ana/web/", { path: "/home/ana", base: "/home/", prefix: "ana" }],
    ["dot parts are resolved and the root stays", "/a/./b/../../../c", "/", { path: "/c", base: "/", prefix: "c" }],
    ["two dots and a backslash in C:\\a\\b list C:\\a", "..\\", "C:\\a\\b", { path: "C:\\a\\", base: "C:\\a\\", prefix: "" }],
    ["a bare drive gets its separator", "d:", "C:\\a", { path: "d:\\", base: "d:\\", prefix: "" }],
    ["slashes become backslashes on Windows", "x/y", "C:\\a", { path: "C:\\a\\x\\y", base: "C:\\a\\x\\", prefix: "y" }],
    ["a share keeps its root", "\\\\srv\\share\\a\\..\\..", "C:\\", { path: "\\\\srv\\share\\", base: "\\\\srv\\share\\", prefix: "" }],
  ])("%s", (_, text, base, expected) => {
    expect(parseTypedPath(text, base)).toEqual(expected);
  });
});

function entry(path: string, over: Partial<DirEntry> = {}): DirEntry {
  return { name: path.split("/").pop()!, path, git: false, kinds: [], hidden: false, ...over };
}

describe("picker rows", () => {
  const web: PickerSource = {
    folder: "/home/ana/web",
    listing: {
      path: "/home/ana/web",
      entries: [entry("/home/ana/web/src"), entry("/home/ana/web/.git", { hidden: true }), entry("/home/ana/web/docs"), entry("/home/ana/web/web-docs")],
    },
    favorites: ["/srv/docs", "/home/ana/web"],
    recentDirs: ["/srv/docs/", "/tmp/web"],
  };
  const rows = (source: PickerSource, typed: string) => pickerRows(source, typed).map((r) => [r.group, r.path]);

  it("without a search: favourites, recent folders without repeats, then the visible entries", () => {
    expect(rows(web, "")).toEqual([
      ["Favoritas", "/srv/docs"],
      ["Favoritas", "/home/ana/web"],
      ["Recientes", "/tmp/web"],
      ["En web", "/home/ana/web/src"],
      ["En web", "/home/ana/web/docs"],
      ["En web", "/home/ana/web/web-docs"],
    ]);
  });

  it("a search keeps matching names once, the current folder out, exact names then prefixes first", () => {
    expect(rows(web, " DOCS ")).toEqual([
      ["Resultados", "/srv/docs"],
      ["Resultados", "/home/ana/web/docs"],
      ["Resultados", "/home/ana/web/web-docs"],
    ]);
    expect(rows(web, "web")).toEqual([
      ["Resultados", "/tmp/web"],
      ["Resultados", "/home/ana/web/web-docs"],
    ]);
  });

  it("hidden entries show only while searching", () => {
    expect(rows(web, "git")).toEqual([["Resultados", "/home/ana/web/.git"]]);
  });

  it("a typed path lists its base's entries by prefix, the same folder first", () => {
    const source = { ...web, listing: { path: "/home/ana/web/", entries: [entry("/home/ana/web/do"), entry("/home/ana/web/docs")] } };
    expect(rows(source, "/home/ana/web/docs")).toEqual([["Carpetas", "/home/ana/web/docs"]]);
    expect(rows(source, "/home/ana/web/do")).toEqual([
      ["Carpetas", "/home/ana/web/do"],
      ["Carpetas", "/home/ana/web/docs"],
    ]);
  });

  it("a typed path with nothing to match still offers itself", () => {
    expect(rows(web, "/no/such/place")).toEqual([["Ir a", "/no/such/place"]]);
    const r = pickerRows(web, "/no/such/place")[0];
    expect(r.name).toBe("place");
  });

  it("a listing for another folder than the one asked offers no entries", () => {
    expect(rows({ ...web, listing: { path: "/elsewhere", entries: [entry("/elsewhere/src")] } }, "").filter((r) => r[0] === "En web")).toEqual([]);
  });
});
