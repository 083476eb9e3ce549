import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as activities from "../../features/activities/actions";
import * as commands from "../../features/commands/actions";
import * as composer from "../../features/composer/actions";
import * as folders from "../../features/folders/actions";
import * as settings from "../../features/settings/actions";
import * as terminals from "../../features/terminals/actions";
import * as lib from ".";
import { startPage } from "../events";
import { setNoticeSink } from "../notices";
import { getState, loadSnapshot, resetStore, setState, type Notice } from "../store";
import { emptySnapshot, FakeCore, settle } from "../testing/fakeCore";
import { activity, provider, session } from "../testing/fixtures";
import type { AppStateSnapshot } from "../types";

// The shared actions and those of each feature, as one table: the cases cross them.
const actions = { ...lib, ...lib.actions, ...activities, ...commands, ...composer, ...folders, ...settings, ...terminals };

const WEB = "/home/ana/web";
const API = "/home/ana/api";
const DOCS = "/home/ana/docs";

let core: FakeCore;
let notices: Notice[];

function boot(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB, API, DOCS], ...over }));
}

beforeEach(() => {
  localStorage.clear();
  resetStore();
  actions.resetActions();
  core = new FakeCore().install();
  notices = [];
  setNoticeSink((n) => notices.push(n));
});
afterEach(() => core.uninstall());

describe("start-up", () => {
  it("listens for activity before asking for the snapshot, then the snapshot replaces the maps", async () => {
    let listening = 0;
    core.on("get_app_state", () => {
      listening = core.listenerCount("tevask://activity");
      // An event published while the snapshot is being built reaches the store first...
      core.activity({ kind: "snapshot", activity: activity({ id: "early" }) });
      return emptySnapshot({ folder: WEB, folders: [WEB], activities: [activity({ id: "early" }), activity({ id: "a1" })] });
    });
    const opened: string[] = [];
    const off = await startPage((f) => opened.push(f));
    expect(listening).toBe(1);
    // ...and the snapshot, which already holds it, replaces the map as a whole.
    expect(getState().order).toEqual(["early", "a1"]);
    core.activity({ kind: "snapshot", activity: activity({ id: "late" }) });
    core.emit("tevask://open-folder", "/srv/app");
    core.emit("tevask://open-folder", 7);
    expect(getState().order).toEqual(["early", "a1", "late"]);
    expect(opened).toEqual(["/srv/app"]);
    off();
    expect(core.listenerCount("tevask://activity")).toBe(0);
  });

  it("shows the core's notices, such as a save that failed, as error notices", async () => {
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB] }));
    const off = await startPage(() => {});
    core.emit("tevask://notice", "No se pudieron guardar los cambios: history.json.tmp: Read-only file system.");
    core.emit("tevask://notice", 7);
    core.emit("tevask://notice", "");
    expect(notices).toEqual([{ tone: "error", text: "No se pudieron guardar los cambios: history.json.tmp: Read-only file system." }]);
    off();
    expect(core.listenerCount("tevask://notice")).toBe(0);
  });

  it("sends a desktop notification when an event ends a long run", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const run = { command: "make", output: "", truncated: false, exitCode: null, startedAt: 1, durationMs: null, running: true, cwd: null };
    core.on("get_app_state", () => emptySnapshot({ folder: WEB, folders: [WEB], activities: [activity({ id: "a1", status: "running", runs: [run] })] }));
    core.on("notify", () => null);
    await startPage();
    core.activity({ kind: "snapshot", activity: activity({ id: "a1", runs: [{ ...run, running: false, exitCode: 0, durationMs: 61000 }] }) });
    await settle();
    expect(core.callsOf("notify").map((c) => c.args)).toEqual([{ title: "Terminado: make", body: "web · 1 min 1 s" }]);
    vi.restoreAllMocks();
  });

  it("shows the core's sentence when the snapshot fails", async () => {
    core.failAll = "No se pudo leer la configuración.";
    await startPage(() => {});
    expect(getState()).toMatchObject({ ready: true, loadError: "No se pudo leer la configuración." });
  });

  it("shows a sentence instead of a blank page when there is no bridge", async () => {
    core.uninstall();
    await startPage(() => {});
    expect(getState()).toMatchObject({ ready: true, loadError: "No hay conexión con Tevask." });
  });
});

describe("switching folders", () => {
  it("drops the answer of an older switch, and its failure too", async () => {
    boot();
    const first = core.hold("open_folder");
    const a = actions.switchFolder(API);
    const b = actions.switchFolder(DOCS);
    await settle();
    first[1].resolve({ folder: DOCS, folders: [WEB, API, DOCS] });
    await b;
    first[0].reject("La carpeta «/home/ana/api» no existe o no es una carpeta.");
    await a;
    expect(getState().folder).toBe(DOCS);
    expect(notices).toEqual([]);
  });

  it("remembers the previous folder and asks the composer for focus", async () => {
    boot();
    core.on("open_folder", ({ folder }) => ({ folder, folders: [WEB, API, DOCS] }));
    const tick = getState().composerFocusTick;
    await actions.switchFolder(API);
    expect(getState().folder).toBe(API);
    expect(getState().composerFocusTick).toBe(tick + 1);
    // toggleSplit prefers the folder that was current before.
    core.on("folder_info", () => ({ exists: true }));
    actions.toggleSplit();
    expect(getState().panes).toEqual([API, WEB]);
  });

  it("checks a missing folder again before giving up with the relocation notice", async () => {
    boot({ folders: [WEB, "/gone"] });
    setState({ folderInfo: { "/gone": { exists: false } as never } });
    core.on("folder_info", () => ({ exists: false, canonicalPath: "/gone" }));
    await actions.switchFolder("/gone");
    expect(core.callsOf("open_folder")).toHaveLength(0);
    expect(notices).toEqual([{ tone: "error", text: actions.NEEDS_LOCATION }]);
    // The folder came back: the switch goes ahead.
    core.on("folder_info", () => ({ exists: true, canonicalPath: "/gone" }));
    core.on("open_folder", () => ({ folder: "/gone", folders: [WEB, "/gone"] }));
    await actions.switchFolder("/gone");
    expect(getState().folder).toBe("/gone");
  });

  it("refreshes a plain folder's information when opening it fails", async () => {
    boot();
    core.on("open_folder", () => Promise.reject("La carpeta «/home/ana/api» no existe o no es una carpeta."));
    core.on("folder_info", () => ({ exists: false }));
    await actions.switchFolder(API);
    await settle();
    expect(getState().folder).toBe(WEB);
    expect(getState().folderInfo[API]).toEqual({ exists: false });
    expect(notices.map((n) => n.text)).toEqual(["La carpeta «/home/ana/api» no existe o no es una carpeta."]);
  });

  it("stores only the latest folder information for one folder", async () => {
    boot();
    const held = core.hold("folder_info");
    const a = actions.refreshFolderInfo(API);
    const b = actions.refreshFolderInfo(API + "/");
    await settle();
    held[1].resolve({ exists: true, branch: "new" });
    held[0].resolve({ exists: true, branch: "old" });
    await Promise.all([a, b]);
    expect(Object.values(getState().folderInfo)).toEqual([{ exists: true, branch: "new" }]);
  });

  it("keeps the answers for two folders that differ only in case", async () => {
    boot();
    core.on("folder_info", ({ folder }) => ({ exists: true, canonicalPath: folder }));
    await Promise.all([actions.refreshFolderInfo("/srv/App"), actions.refreshFolderInfo("/srv/app")]);
    expect(Object.keys(getState().folderInfo).sort()).toEqual(["/srv/App", "/srv/app"]);
  });

  it("ignores a workspace deletion overtaken by a switch", async () => {
    boot({ folder: "ws-1", folders: ["ws-1", WEB] });
    const held = core.hold("delete_workspace");
    core.on("open_folder", ({ folder }) => ({ folder, folders: ["ws-1", WEB] }));
    const del = actions.deleteWorkspace("ws-1");
    await actions.switchFolder(WEB);
    held[0].resolve({ folder: null, folders: [WEB] });
    await del;
    expect(getState().folders).toEqual(["ws-1", WEB]);
  });

  it("moves to the other pane when the current workspace is deleted", async () => {
    boot({ folder: "ws-1", folders: ["ws-1", WEB, API] });
    setState({ panes: ["ws-1", API], focusPane: 0 });
    core.on("delete_workspace", () => ({ folder: WEB, folders: [WEB, API] }));
    core.on("open_folder", ({ folder }) => ({ folder, folders: [WEB, API] }));
    await actions.deleteWorkspace("ws-1");
    expect(getState()).toMatchObject({ folder: API, folders: [WEB, API], panes: [API], focusPane: 0 });
    expect(core.callsOf("open_folder").map((c) => c.args.folder)).toEqual([API]);
  });
});

describe("panes", () => {
  beforeEach(() => core.on("open_folder", ({ folder }) => ({ folder, folders: [WEB, API, DOCS] })).on("folder_info", () => ({ exists: true })));

  it("opens a folder beside, replaces the unfocused pane, and closes back to one pane", () => {
    boot();
    actions.openBeside(API);
    expect(getState()).toMatchObject({ panes: [WEB, API], focusPane: 1, folder: API });
    actions.openBeside(DOCS);
    expect(getState()).toMatchObject({ panes: [DOCS, API], focusPane: 0, folder: DOCS });
    actions.closePane(0);
    expect(getState()).toMatchObject({ panes: [API], focusPane: 0, folder: API });
  });

  it("refuses to open beside a folder that is known to be missing", () => {
    boot();
    setState({ folderInfo: { [API]: { exists: false } as never } });
    actions.openBeside(API);
    expect(getState().panes).toEqual([WEB]);
    expect(notices).toEqual([{ tone: "error", text: actions.NEEDS_LOCATION }]);
  });

  it("has nothing to split beside with a single session", () => {
    boot({ folders: [WEB] });
    actions.toggleSplit();
    expect(notices).toEqual([{ tone: "info", text: "Ancla otra carpeta para verla al lado." }]);
  });

  it("limits the split ratio", () => {
    boot();
    actions.setSplitRatio(0.1);
    expect(getState().splitRatio).toBe(0.25);
    actions.setSplitRatio(Number.NaN);
    expect(getState().splitRatio).toBe(0.25);
    actions.setSplitRatio(0.9);
    expect(getState().splitRatio).toBe(0.75);
  });
});

describe("optimistic settings", () => {
  it("puts the active provider back only when nothing newer replaced it", async () => {
    boot({ providers: [provider({ id: "gemini", configured: true }), provider({ id: "claude", configured: true })], activeProvider: "gemini" });
    const held = core.hold("set_active_provider");
    const p = actions.setActiveProvider("claude");
    expect(getState().activeProvider).toBe("claude");
    await settle();
    held[0].reject("No se pudo guardar.");
    await p;
    expect(getState().activeProvider).toBe("gemini");
    expect(notices).toEqual([{ tone: "error", text: "No se pudo guardar." }]);

    const q = actions.setActiveProvider("claude");
    await settle();
    setState({ activeProvider: "gemini" });
    held[1].reject("No se pudo guardar.");
    await q;
    expect(getState().activeProvider).toBe("gemini");
  });

  it.each([
    { name: "autonomy", run: () => actions.setAiAutonomy("auto"), field: "aiAutonomy", shown: "auto", back: "delicate" },
    { name: "read access", run: () => actions.setAiReadAccess("never"), field: "aiReadAccess", shown: "never", back: "allow" },
    { name: "project context", run: () => actions.setShareProjectContext(false), field: "shareProjectContext", shown: false, back: true },
    { name: "command names", run: () => actions.setShareCommandNames(false), field: "shareCommandNames", shown: false, back: true },
    { name: "restore terminals", run: () => actions.setRestoreTerminals(false), field: "restoreTerminals", shown: false, back: true },
    { name: "shell choice", run: () => actions.setShell("zsh"), field: "shellChoice", shown: "zsh", back: null },
  ] as const)("$name is shown at once and undone on failure", async ({ run, field, shown, back }) => {
    boot();
    core.failAll = "No se pudo guardar la configuración.";
    const p = run();
    expect(getState()[field]).toBe(shown);
    await p;
    expect(getState()[field]).toBe(back);
    expect(notices).toEqual([{ tone: "error", text: "No se pudo guardar la configuración." }]);
  });

  it("takes the shell's display name and the stored look from the core", async () => {
    boot();
    core.on("set_shell", () => "zsh");
    core.on("set_session_look", () => ({ theme: "nord" }));
    await actions.setShell("zsh");
    await actions.setSessionLook({ theme: "nord", fontSize: 99 });
    expect(getState()).toMatchObject({ shell: "zsh", shellChoice: "zsh", sessionLook: { theme: "nord" } });
  });
});

describe("a core that refuses everything", () => {
  it("shows each sentence and keeps the last good state", async () => {
    boot({
      providers: [provider({ id: "gemini", configured: true })],
      activeProvider: "gemini",
      sessions: [session({ id: "t1" })],
      commands: [{ id: "c1", title: "c", command: "ls", icon: "terminal", createdAt: 0, folders: [], confirm: false }],
    });
    core.failAll = "El núcleo no responde.";
    const before = getState();
    const results = [
      await actions.runCommand("ls"),
      await actions.submitPrompt("hola"),
      await actions.setFolderMeta(WEB, { alias: "x" }),
      await actions.gitOp("a", { type: "pull" }),
      await actions.cdTerminal("t1", "/tmp"),
      await actions.createWorkspace("/tmp"),
      await actions.newTerminal(),
    ];
    await actions.moveFolder(WEB, 1);
    await actions.deleteCommand("c1");
    await actions.toggleFavorite("/tmp");
    await actions.restoreSessions(WEB);
    await actions.switchFolder(API);
    expect(results).toEqual([false, false, false, false, false, false, null]);
    expect(notices.length).toBeGreaterThan(0);
    expect(notices.every((n) => n.tone === "error" && n.text === "El núcleo no responde.")).toBe(true);
    const after = getState();
    for (const key of ["folder", "folders", "folderMeta", "sessions", "commands", "favorites", "activities", "unopened"] as const) {
      expect(after[key]).toBe(before[key]);
    }
  });
});

describe("running a typed command", () => {
  it("runs in the idle focused terminal with its folder as the expected one", async () => {
    boot({ sessions: [session({ id: "t1", cwd: WEB + "/src" })] });
    core.on("start_action", () => activity({ id: "a1", status: "running", runs: [{} as never], session: "t1" }));
    expect(await actions.runCommand("npm test")).toBe(true);
    expect(core.callsOf("start_action")[0].args).toEqual({
      folder: WEB,
      action: { type: "exec", command: "npm test" },
      expectedCwd: WEB + "/src",
      target: { type: "session", id: "t1" },
    });
  });

  it.each([
    { name: "the core's error", error: { kind: "actionFailed", message: "Esa terminal está ocupada." }, want: "Esa terminal está ocupada." },
    { name: "a fallback sentence", error: null, want: "No se pudo iniciar el comando." },
  ])("reports a start that failed with no runs with $name", async ({ error, want }) => {
    boot();
    core.on("start_action", () => activity({ id: "a1", status: "failed", error: error as never }));
    expect(await actions.runCommand("ls")).toBe(false);
    expect(notices).toEqual([{ tone: "error", text: want }]);
  });

  it("focuses the terminal the core chose", async () => {
    boot({ folder: WEB, sessions: [] });
    core.on("start_action", () => activity({ id: "a1", status: "running", runs: [{} as never], session: "t7" }));
    await actions.runCommand("ls");
    expect(core.callsOf("start_action")[0].args).not.toHaveProperty("target");
    expect(getState().focusTerm[WEB]).toBe("t7");
  });

  it.each([
    { name: "a workspace whose terminal has not opened", folder: "ws-1", terms: [], want: "Espera a que se abra la terminal." },
    {
      name: "a busy terminal that has not told its folder",
      folder: WEB,
      terms: [session({ id: "t1", busy: "a0", cwd: null })],
      want: "Espera a que la terminal indique su directorio.",
    },
  ])("waits for $name", async ({ folder, terms, want }) => {
    boot({ folder, folders: [folder], sessions: terms.map((t) => ({ ...t, folder })) });
    expect(await actions.runCommand("ls")).toBe(false);
    expect(notices).toEqual([{ tone: "error", text: want }]);
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("opens a terminal beside a busy one, and refuses when its shell changed", async () => {
    boot({ sessions: [session({ id: "t1", busy: "a0" })] });
    core.on("open_session", () => session({ id: "t2", number: 2 }));
    core.on("start_action", () => activity({ id: "a1", status: "running", runs: [{} as never], session: "t2" }));
    expect(await actions.runCommand("ls")).toBe(true);
    expect(core.callsOf("open_session")[0].args).toEqual({ folder: WEB, cwd: WEB });
    expect((core.callsOf("start_action")[0].args.target as { id: string }).id).toBe("t2");

    core.calls.length = 0;
    setState({ sessions: { t1: session({ id: "t1", busy: "a0" }) } });
    core.on("open_session", () => session({ id: "t3", number: 3, shell: "zsh" }));
    expect(await actions.runCommand("ls")).toBe(false);
    expect(notices.at(-1)).toEqual({ tone: "error", text: "El intérprete de la nueva terminal ha cambiado. Revisa el comando." });
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("opens the parameters dialog for a saved command with placeholders", async () => {
    boot({
      commands: [
        { id: "c1", title: "t", command: "git checkout {{ rama }}", icon: "branch", createdAt: 0, folders: [], confirm: false },
        { id: "c2", title: "t", command: "echo {{}}", icon: "branch", createdAt: 0, folders: [], confirm: false },
      ],
    });
    core.on("start_action", () => activity({ id: "a1", status: "running", runs: [{} as never] }));
    expect(await actions.runSavedCommand("c1")).toBe(false);
    expect(getState().paramsFor).toBe("c1");
    expect(core.callsOf("start_action")).toHaveLength(0);
    await actions.runSavedCommand("c1", { rama: "main" });
    await actions.runSavedCommand("c2");
    expect(core.callsOf("start_action").map((c) => c.args.values)).toEqual([{ rama: "main" }, undefined]);
  });

  it("sends a request with the attached run and clears the attachment", async () => {
    boot({ providers: [provider({ id: "claude", configured: true, model: "claude-x" })], sessions: [session({ id: "t1" })] });
    actions.attachRun("a0", 2, "npm test");
    core.on("submit_prompt", () => activity({ id: "a1" }));
    expect(await actions.submitPrompt("¿por qué falla?")).toBe(true);
    expect(core.callsOf("submit_prompt")[0].args).toEqual({
      folder: WEB,
      prompt: "¿por qué falla?",
      provider: "claude",
      model: "claude-x",
      attach: { id: "a0", run: 2 },
      terminal: "t1",
    });
    expect(getState().composerAttach).toBeNull();
  });

  it.each([
    { name: "no folder", over: { folder: null, folders: [] }, want: "Primero crea una sesión." },
    { name: "no provider", over: {}, want: "Configura una IA en Ajustes o escribe el comando tú mismo." },
  ])("answers a request with $name by a notice", async ({ over, want }) => {
    boot(over);
    expect(await actions.submitPrompt("hola")).toBe(false);
    expect(notices).toEqual([{ tone: "info", text: want }]);
  });
});

describe("dropped paths", () => {
  it("quotes dropped paths into the composer and skips one the terminal cannot take", async () => {
    boot({ shell: "bash" });
    await actions.dropPaths(["/tmp/mis fotos", "/tmp/a\nrm -rf ~", "/tmp/it's"], false);
    expect(getState().composerInsert).toEqual({ text: "'/tmp/mis fotos' '/tmp/it'\\''s'", tick: 1 });
    expect(notices).toEqual([{ tone: "info", text: "Ruta no compatible con la terminal." }]);
  });

  it("inserts nothing when every path is refused", async () => {
    boot();
    await actions.dropPaths(["/tmp/\u202Eexe.txt"], false);
    expect(getState().composerInsert).toBeNull();
    expect(notices).toHaveLength(1);
  });

  it("does nothing while a dialog is open", async () => {
    boot();
    setState({ settingsOpen: true });
    await actions.dropPaths(["/tmp/x"], false);
    expect(getState().composerInsert).toBeNull();
  });

  it("opens folders dropped on the sidebar and explains a drop of files", async () => {
    boot();
    core.on("create_workspace", ({ dir }) =>
      dir === "/tmp/dir" ? { folder: "ws-9", folders: [WEB, "ws-9"], folderMeta: { "ws-9": { dir } } } : Promise.reject("La carpeta no existe."),
    );
    await actions.dropPaths(["/tmp/file.txt", "/tmp/dir"], true);
    expect(getState()).toMatchObject({ folder: "ws-9", folders: [WEB, "ws-9"] });
    expect(notices).toEqual([]);
    await actions.dropPaths(["/tmp/file.txt"], true);
    expect(notices).toEqual([{ tone: "info", text: "Suelta una carpeta (no un archivo) para abrir una sesión en ella." }]);
  });
});

describe("terminals", () => {
  it("swaps the focused terminal and its pair", () => {
    boot({ sessions: [session({ id: "t1" }), session({ id: "t2", number: 2 })] });
    setState({ focusTerm: { [WEB]: "t1" }, pairTerm: { [WEB]: "t2" } });
    actions.focusTerminal(WEB, "t2");
    expect(getState()).toMatchObject({ focusTerm: { [WEB]: "t2" }, pairTerm: { [WEB]: "t1" } });
  });

  it("cycles through the folder's terminals by number, wrapping around", () => {
    boot({ sessions: [session({ id: "t3", number: 3 }), session({ id: "t1" }), session({ id: "t2", number: 2 })] });
    setState({ focusTerm: { [WEB]: "t3" } });
    actions.cycleTerminal();
    expect(getState().focusTerm[WEB]).toBe("t1");
    actions.cycleTerminal(true);
    expect(getState().focusTerm[WEB]).toBe("t3");
  });

  it("joins a restore already in flight and lists only resting terminals", async () => {
    boot({ sessions: [session({ id: "live" })], savedTerminals: [{ id: "live", folder: WEB, number: 1, name: null, cwd: null }] });
    const held = core.hold("restore_sessions");
    const a = actions.restoreSessions(WEB);
    const b = actions.restoreSessions(WEB);
    await settle();
    expect(core.callsOf("restore_sessions")).toHaveLength(1);
    held[0].resolve([
      { id: "live", folder: WEB, number: 1 },
      { id: "rest", folder: WEB, number: 2 },
      { id: "", folder: WEB, number: 3 },
    ]);
    await Promise.all([a, b]);
    expect(getState().unopened[WEB]).toBeUndefined();
    expect(getState().sleeping[WEB].map((x) => x.id)).toEqual(["rest"]);
  });

  it("opens another terminal when the one asked to change folder is busy", async () => {
    boot({ sessions: [session({ id: "t1", busy: "a1" })] });
    core.on("cd_terminal", () => Promise.reject("Esa terminal está ocupada: ábrela en una terminal nueva."));
    core.on("open_session", () => session({ id: "t2", number: 2, cwd: "/tmp" }));
    expect(await actions.cdTerminal("t1", "/tmp")).toBe(true);
    expect(core.callsOf("open_session")[0].args).toEqual({ folder: WEB, cwd: "/tmp" });
    expect(getState().focusTerm[WEB]).toBe("t2");
    expect(notices).toEqual([{ tone: "info", text: "Esa terminal estaba ocupada: se ha abierto otra en esa carpeta." }]);
  });
});

describe("small actions", () => {
  it("titles a command saved from the composer from its first 40 characters", () => {
    actions.saveAsCommand("x".repeat(50));
    expect(getState().commandEditor).toEqual({ id: null, draft: { title: "x".repeat(40) + "…", command: "x".repeat(50) } });
    actions.saveAsCommand("ls", "  Listar  ");
    expect(getState().commandEditor?.draft?.title).toBe("Listar");
  });

  it("tells the autostart state it switched to", async () => {
    boot();
    core.on("set_autostart", ({ on, folder, command }) => (on ? [{ folder, command }] : []));
    await actions.toggleAutostart(WEB, "npm run dev");
    await actions.toggleAutostart(WEB, "npm run dev");
    expect(core.callsOf("set_autostart").map((c) => c.args.on)).toEqual([true, false]);
    expect(notices.map((n) => n.text)).toEqual([
      "Se volverá a lanzar al abrir Tevask si estaba en marcha.",
      "Ya no se relanzará al abrir Tevask.",
    ]);
  });

  it("reports a clipboard that refuses", async () => {
    const write = vi.fn().mockRejectedValueOnce(new Error("denied")).mockResolvedValueOnce(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText: write }, configurable: true });
    await actions.copyText("x", "Comando");
    await actions.copyText("x", "Comando");
    expect(notices).toEqual([
      { tone: "error", text: "No se pudo copiar al portapapeles." },
      { tone: "info", text: "Comando copiado." },
    ]);
  });
});
