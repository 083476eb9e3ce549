import { describe, expect, it } from "vitest";
import { baseName, folderKey, joinPath, relativePath, sameFolder } from "./paths";

describe("folderKey", () => {
  it.each([
    { name: "trims white space", path: "  /home/ana/web \n", linux: "/home/ana/web" },
    { name: "drops trailing slashes", path: "/home/ana/", linux: "/home/ana" },
    { name: "keeps the root", path: "/", linux: "/" },
    { name: "a root of many slashes is the root", path: "///", linux: "/" },
    { name: "keeps case on Linux", path: "/Home/Ana", linux: "/Home/Ana" },
    { name: "keeps a backslash on Linux", path: "/tmp/a\\b", linux: "/tmp/a\\b" },
  ])("linux: $name", ({ path, linux }) => expect(folderKey(path, "linux")).toBe(linux));

  it.each([
    { path: "C:/Users/Ana/", windows: "c:\\users\\ana" },
    { path: "\\\\?\\C:\\Data\\", windows: "c:\\data" },
    { path: "\\\\?\\UNC\\server\\share", windows: "\\\\server\\share" },
    { path: "\\\\?\\unc\\Server\\Share\\", windows: "\\\\server\\share" },
  ])("windows: $path", ({ path, windows }) => expect(folderKey(path, "windows")).toBe(windows));

  it("sameFolder is false when either side is empty, and follows the platform's rule", () => {
    expect(sameFolder("", "", "linux")).toBe(false);
    expect(sameFolder("/a", null, "linux")).toBe(false);
    expect(sameFolder("/a/b/", " /a/b", "linux")).toBe(true);
    expect(sameFolder("/a/B", "/a/b", "linux")).toBe(false);
    expect(sameFolder("C:\\A\\B", "c:/a/b/", "windows")).toBe(true);
  });
});

describe("path helpers", () => {
  it.each([
    ["/home/ana/web", "/home/ana/web/", "."],
    ["/home/ana/web/", "/home/ana/web/src/App.tsx", "src/App.tsx"],
    ["/home/ana/web", "/home/ana/Web/x", "/home/ana/Web/x"],
    // A sibling that shares the root's prefix is not inside it.
    ["/home/ana/web", "/home/ana/website/x", "/home/ana/website/x"],
    ["/home/ana", "/etc/passwd", "/etc/passwd"],
  ])("relativePath(%s, %s) = %s", (root, path, want) => expect(relativePath(root, path, "linux")).toBe(want));

  it("relativePath folds case and separators on Windows", () => {
    expect(relativePath("C:\\Proj\\", "c:/proj/Src/x.ts", "windows")).toBe("Src/x.ts");
  });

  it.each([
    ["/home/ana/", "src/a.ts", "linux", "/home/ana/src/a.ts"],
    ["C:\\Proj\\", "src/a.ts", "windows", "C:\\Proj\\src\\a.ts"],
  ])("joinPath(%s, %s, %s) = %s", (root, rest, platform, want) => expect(joinPath(root, rest, platform)).toBe(want));

  it.each([
    ["/home/ana/web/", "web"],
    ["C:\\Users\\Ana", "Ana"],
    ["/", "/"],
    ["web", "web"],
  ])("baseName(%s) = %s", (path, want) => expect(baseName(path)).toBe(want));
});
