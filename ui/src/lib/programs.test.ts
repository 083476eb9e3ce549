import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { actions } from "./actions";
import { loadSnapshot, type Notice } from "./store";
import { emptySnapshot, type FakeCore } from "./testing/fakeCore";
import { session } from "./testing/fixtures";
import { clearPage, freshPage } from "./testing/page";
import { commandPrograms, missingProgram } from "./programs";

describe("commandPrograms", () => {
  const cases: [string, string, string[]][] = [
    ["one program", "ping -c 4 example.com", ["ping"]],
    ["each command of a list and a pipe", "test ! -e 'b' && mv -n -- 'a' 'b' | tee log; zip -r x.zip d", ["mv", "tee", "zip"]],
    ["quoted text is never split", "echo 'a && rm -rf x; b' \"c | d\"", []],
    ["builtins and keywords name no program", "(set -C; : > 'x') && cd /tmp && if [ -e a ]; then kill -TERM 5; else exit 1; fi", []],
    ["an assignment before the command", "LANG=C sort f", ["sort"]],
    ["a command substitution is read, arithmetic is not", 'x=$(date +%s) && echo $((a+b)) ${HOME}', ["date"]],
    ["a path or an expansion is left to the shell", "./build.sh && $EDITOR f && ~/bin/x", []],
    ["a program named twice is asked once", "git add . && git commit -m 'x'", ["git"]],
  ];
  it.each(cases)("%s", (_name, line, programs) => {
    expect(commandPrograms(line)).toEqual(programs);
  });
});

describe("missingProgram", () => {
  let core: FakeCore;
  let root: HTMLDivElement;
  let notices: Notice[];
  beforeEach(() => {
    ({ core, root, notices } = freshPage());
  });
  afterEach(() => clearPage(root, core));

  it("names the first program the core does not find, and stays silent when it cannot ask", async () => {
    core.on("tool_query", (args) => ({ path: args.input === "zip" ? null : `/usr/bin/${String(args.input)}` }));
    expect(await missingProgram("/w", "ls && zip -r a.zip b && unzip -t a.zip")).toBe("zip");
    expect(await missingProgram("/w", "ls -la")).toBeNull();
    expect(core.callsOf("tool_query").map((c) => c.args)).toContainEqual({ folder: "/w", kind: "program", input: "zip" });
    core.on("tool_query", () => Promise.reject("Consulta desconocida."));
    expect(await missingProgram("/w", "zip -r a.zip b")).toBeNull();
  });

  it("stops a saved command (a template the person kept) before it is typed", async () => {
    const saved = { id: "c1", title: "Comprobar red", command: "ping -c 4 example.com", icon: "", createdAt: 0, folders: [], confirm: false };
    loadSnapshot(emptySnapshot({ folder: "/w", folders: ["/w"], sessions: [session({ id: "t1" })], commands: [saved] }));
    core.on("tool_query", () => ({ path: null, version: null }));
    expect(await actions.runSavedCommand("c1")).toBe(false);
    expect(notices).toEqual([{ tone: "info", text: "Falta el programa «ping». Instálalo con tu gestor de paquetes." }]);
    expect(core.callsOf("start_action")).toEqual([]);
  });
});
