import { describe, expect, it } from "vitest";
import {
  decodeBase64,
  digestHex,
  encodeBase64,
  formatJson,
  jsonError,
  lineCount,
  lineDiff,
  MAX_OUTPUT,
  pickDigest,
  sameDigest,
  stepStatus,
  uuids,
  workflowText,
} from "./utilities-logic";

const nested = (levels: number, inner = "1") => "[".repeat(levels) + inner + "]".repeat(levels);

describe("formatJson", () => {
  const laidOut: { name: string; input: string; indent: boolean; text: string; repeated?: string[] }[] = [
    { name: "empty containers stay on one line", input: ' { "a" : [ ] , "b" : { } } ', indent: true, text: '{\n  "a": [],\n  "b": {}\n}' },
    { name: "a lone empty array", input: "[]", indent: true, text: "[]" },
    {
      name: "numbers keep their exact text",
      input: '[12345678901234567890, 1.50, -0, 1E+400, 0.1e-7]',
      indent: false,
      text: "[12345678901234567890,1.50,-0,1E+400,0.1e-7]",
    },
    {
      name: "strings keep their escapes",
      input: '{"t":"a\\u00e9\\n\\"b\\"\\/"}',
      indent: false,
      text: '{"t":"a\\u00e9\\n\\"b\\"\\/"}',
    },
    {
      name: "a repeated key stays and is reported once, in the order of its second occurrence",
      input: '{"b":1,"a":2,"a":3,"b":4,"a":5}',
      indent: false,
      text: '{"b":1,"a":2,"a":3,"b":4,"a":5}',
      repeated: ["a", "b"],
    },
    {
      name: "keys are compared as JSON reads them, level by level",
      input: '{"a":1,"\\u0061":2,"x":{"a":3}}',
      indent: false,
      text: '{"a":1,"\\u0061":2,"x":{"a":3}}',
      repeated: ["a"],
    },
    { name: "nested indentation", input: '{"a":[1,{"b":null}]}', indent: true, text: '{\n  "a": [\n    1,\n    {\n      "b": null\n    }\n  ]\n}' },
    { name: "a bare value", input: ' "hola" ', indent: true, text: '"hola"' },
    { name: "512 levels", input: nested(512), indent: false, text: nested(512) },
    { name: "an empty innermost array is no level", input: nested(512, "[]"), indent: false, text: nested(512, "[]") },
  ];
  it.each(laidOut)("$name", ({ input, indent, text, repeated = [] }) => {
    expect(formatJson(input, indent)).toEqual({ ok: true, value: { text, repeated } });
  });

  const faults: { name: string; input: string; error: string }[] = [
    { name: "an empty text", input: "", error: "JSON no válido · línea 1, columna 1 · falta un valor al final del texto" },
    { name: "a trailing comma", input: '{\n  "a": 1,\n}', error: "JSON no válido · línea 3, columna 1 · se esperaba el nombre de una clave entre comillas y hay «}»" },
    { name: "an unquoted key", input: "{a:1}", error: "JSON no válido · línea 1, columna 2 · se esperaba el nombre de una clave entre comillas y hay «a»" },
    { name: "a script, never run", input: "[1, alert(1)]", error: "JSON no válido · línea 1, columna 5 · se esperaba un valor y hay «a»" },
    { name: "a leading zero", input: "[01]", error: "JSON no válido · línea 1, columna 3 · se esperaba «,» o «]» y hay «1»" },
    { name: "an open string", input: '\n\n  "abc', error: "JSON no válido · línea 3, columna 7 · falta cerrar la cadena" },
    { name: "a tab inside a string", input: '["a\tb"]', error: "JSON no válido · línea 1, columna 4 · carácter de control U+0009 dentro de una cadena" },
    { name: "a bad escape", input: '["\\x"]', error: "JSON no válido · línea 1, columna 3 · secuencia de escape no válida" },
    { name: "text after the document", input: "{} {}", error: "JSON no válido · línea 1, columna 4 · sobra texto tras el documento: «{»" },
    { name: "an unclosed array", input: "[1,2", error: "JSON no válido · línea 1, columna 5 · falta cerrar una lista con «]»" },
    { name: "columns count characters, not code units", input: '{"😀": x}', error: "JSON no válido · línea 1, columna 7 · se esperaba un valor y hay «x»" },
    { name: "a byte-order mark is no white space", input: "\ufeff{}", error: "JSON no válido · línea 1, columna 1 · se esperaba un valor y hay «\ufeff»" },
    { name: "513 levels", input: nested(513), error: "El documento supera los 512 niveles de anidación." },
    { name: "600 levels", input: nested(600), error: "El documento supera los 512 niveles de anidación." },
  ];
  it.each(faults)("refuses $name", ({ input, error }) => {
    expect(formatJson(input, true)).toEqual({ ok: false, error });
  });

  it("finds a syntax fault behind a nesting far deeper than the stack", () => {
    const deep = "[".repeat(200_000) + "]".repeat(199_999);
    expect(jsonError(deep)).toBe("JSON no válido · línea 1, columna 400000 · falta cerrar una lista con «]»");
    expect(formatJson("[".repeat(200_000) + "]".repeat(200_000), false)).toEqual({ ok: false, error: "El documento supera los 512 niveles de anidación." });
  });

  it("stops when the laid-out text passes 4,000,000 characters, and compacting still works", () => {
    // 4,000,001 characters of input whose indented form is longer still.
    const items = Array.from({ length: 900_000 }, () => "1");
    let doc = `[${items.join(",")}]`;
    doc += " ".repeat(4_000_001 - doc.length);
    expect(doc.length).toBe(4_000_001);
    expect(formatJson(doc, true)).toEqual({ ok: false, error: "El resultado es demasiado grande. Prueba a compactarlo." });
    const compact = formatJson(doc, false);
    expect(compact.ok && compact.value.text.length).toBe(1_799_999 + 2);
    const big = `["${"x".repeat(MAX_OUTPUT)}"]`;
    expect(formatJson(big, false)).toEqual({ ok: false, error: "El resultado es demasiado grande. Prueba a compactarlo." });
  });

  it("checks the same syntax as formatJson without laying anything out", () => {
    expect(jsonError('{"a":1}')).toBeNull();
    expect(formatJson("{", true)).toEqual({ ok: false, error: jsonError("{") });
  });
});

describe("lineDiff", () => {
  const cases: { name: string; a: string; b: string; out: string }[] = [
    { name: "identical texts", a: "x\ny", b: "x\ny", out: "  x\n  y" },
    { name: "a changed line", a: "a\nb\nc", b: "a\nB\nc", out: "  a\n- b\n+ B\n  c" },
    { name: "an added last line", a: "a", b: "a\nb", out: "  a\n+ b" },
    { name: "a removed first line", a: "x\na", b: "a", out: "- x\n  a" },
    { name: "line ends do not count", a: "a\r\nb", b: "a\nb", out: "  a\n  b" },
    { name: "a removal is preferred on equal length", a: "a\nb", b: "b\na", out: "- a\n  b\n+ a" },
  ];
  it.each(cases)("$name", ({ a, b, out }) => expect(lineDiff(a, b)).toEqual({ ok: true, value: out }));

  it("takes 1500 lines per text and refuses 1501", () => {
    const lines = (n: number, tag: string) => Array.from({ length: n }, (_, i) => `${tag}${i % 7}`).join("\n");
    const r = lineDiff(lines(1500, "a"), lines(1500, "b"));
    expect(r.ok && r.value.split("\n")).toHaveLength(3000);
    expect(lineDiff(lines(1501, "a"), "x")).toEqual({ ok: false, error: "Admite hasta 1500 líneas por texto." });
    expect(lineDiff("x", lines(1501, "a"))).toEqual({ ok: false, error: "Admite hasta 1500 líneas por texto." });
  });

  it("counts no lines in an empty text", () => {
    expect([lineCount(""), lineCount("a"), lineCount("a\n"), lineCount("a\r\nb")]).toEqual([0, 1, 2, 2]);
  });
});

describe("Base64", () => {
  const decoded: { name: string; input: string; out: { ok: true; value: string } | { ok: false; error: string } }[] = [
    { name: "plain text", input: "YWJj", out: { ok: true, value: "abc" } },
    { name: "text broken into lines", input: "w7Fh\nbmTD\r\nug==", out: { ok: true, value: "ñandú" } },
    { name: "a byte-order mark is kept", input: "77u/YQ==", out: { ok: true, value: "\ufeffa" } },
    { name: "a missing padding", input: "YWI", out: { ok: false, error: "Base64 no válido. Revisa los caracteres y el relleno." } },
    { name: "padding in the middle", input: "YQ==YWJj", out: { ok: false, error: "Base64 no válido. Revisa los caracteres y el relleno." } },
    { name: "the URL alphabet", input: "_-8=", out: { ok: false, error: "Base64 no válido. Revisa los caracteres y el relleno." } },
    { name: "a PNG header", input: "iVBORw0KGgo=", out: { ok: false, error: "El contenido es binario o no usa UTF-8." } },
    { name: "an encoded lone surrogate", input: "7aCA", out: { ok: false, error: "El contenido es binario o no usa UTF-8." } },
  ];
  it.each(decoded)("decodes $name", ({ input, out }) => expect(decodeBase64(input)).toEqual(out));

  it("encodes UTF-8 with padding, long texts included, and decodes back", () => {
    expect(encodeBase64("abc")).toBe("YWJj");
    expect(encodeBase64("ñ")).toBe("w7E=");
    const long = "€😀".repeat(60_000);
    expect(decodeBase64(encodeBase64(long))).toEqual({ ok: true, value: long });
  });
});

describe("digests and ids", () => {
  it("hashes the text's UTF-8 bytes", async () => {
    expect(await digestHex("SHA-256", "")).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    expect(await digestHex("SHA-384", "abc")).toBe(
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
    );
    expect((await digestHex("SHA-512", "ñ")).length).toBe(128);
  });

  const picks: { name: string; output: string; bits: number; digest: string | null }[] = [
    { name: "sha256sum's line", output: `${"A".repeat(64)}  /tmp/x y.txt\n`, bits: 256, digest: "a".repeat(64) },
    { name: "a longer run before the digest", output: `${"1".repeat(70)}\n${"b".repeat(64)}  f`, bits: 256, digest: "b".repeat(64) },
    { name: "a shorter run does not count", output: `${"c".repeat(63)}  f`, bits: 256, digest: null },
    { name: "a file name holding digits", output: `\\${"d".repeat(96)}  /ruta/${"e".repeat(96)}`, bits: 384, digest: "d".repeat(96) },
    { name: "no output", output: "", bits: 512, digest: null },
  ];
  it.each(picks)("picks the digest from $name", ({ output, bits, digest }) => expect(pickDigest(output, bits)).toBe(digest));

  it("compares digests ignoring case and spaces around", () => {
    expect(sameDigest("abc1", "  ABC1 ")).toBe(true);
    expect(sameDigest("abc1", "abc2")).toBe(false);
  });

  it("makes distinct version-4 ids", () => {
    const ids = uuids(20).split("\n");
    expect(new Set(ids).size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe("command flows", () => {
  const texts: [string, string[], string][] = [
    ["trimmed steps, one per line", [" npm install ", "npm test"], "npm install\nnpm test"],
    ["no steps", [], ""],
    ["an empty step", ["ls", "  "], ""],
    ["a tab inside a step", ["ls\t-la"], ""],
    ["a line separator inside a step", ["echo a\u2028b"], ""],
  ];
  it.each(texts)("%s", (_name, steps, text) => expect(workflowText(steps)).toBe(text));

  it("reads each step's status from the runs of a flow started at a given step", () => {
    const steps = ["npm ci", "npm test", "npm run build"];
    const runs = [
      { command: "npm ci", exitCode: 0 },
      { command: "npm test", exitCode: 2 },
    ];
    expect(steps.map((_, i) => stepStatus(steps, i, 0, runs))).toEqual([{ kind: "done" }, { kind: "failed", code: 2 }, { kind: "pending" }]);
    const resumed = [
      { command: "npm test", exitCode: 0 },
      { command: "npm run build", running: true, exitCode: null },
    ];
    expect(steps.map((_, i) => stepStatus(steps, i, 1, resumed))).toEqual([{ kind: "before" }, { kind: "done" }, { kind: "running" }]);
    // A step whose terminal closed under it can be resumed too.
    const closed = [runs[0], { command: "npm test", running: false, exitCode: null }];
    expect(stepStatus(steps, 1, 0, closed, true)).toEqual({ kind: "interrupted" });
    expect(stepStatus(steps, 1, 0, closed, false)).toEqual({ kind: "pending" });
    expect(stepStatus(steps, 1, 0, [runs[0], { ...closed[1], interrupted: true }])).toEqual({ kind: "interrupted" });
    // A step edited since the run no longer reads the run's result.
    expect(stepStatus(["npm ci", "npm t"], 1, 0, runs)).toEqual({ kind: "pending" });
  });
});
