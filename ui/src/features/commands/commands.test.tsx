import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { actions } from "../../lib/actions";
import { isModalOpen } from "../../lib/selectors";
import { getState, loadSnapshot, setState } from "../../lib/store";
import { emptySnapshot, FakeCore, settle, type Deferred } from "../../lib/testing/fakeCore";
import { provider, session } from "../../lib/testing/fixtures";
import { clearPage, freshPage, show } from "../../lib/testing/page";
import type { AppStateSnapshot, SavedCommand } from "../../lib/types";
import { Dialogs } from "../../views/layout/dialogs";
import { SavedCommandsAside } from "./aside";

const WEB = "/home/ana/proyectos/web";
let core: FakeCore;
let root: HTMLDivElement;

const cmd = (over: Partial<SavedCommand> & { id: string }): SavedCommand => ({
  title: over.id,
  command: `echo ${over.id}`,
  icon: "terminal",
  createdAt: 1,
  folders: [],
  confirm: false,
  ...over,
});

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
  window.dispatchEvent(new Event("resize"));
}

async function mount(over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(
    emptySnapshot({
      folder: WEB,
      folders: [WEB],
      sessions: [session({ id: "t1", folder: WEB, number: 1, cwd: WEB, shell: "Bash" })],
      ...over,
    }),
  );
  await show(
    <>
      <SavedCommandsAside />
      <Dialogs />
    </>,
    root,
  );
}

const $ = <T extends HTMLElement = HTMLElement>(css: string) => document.querySelector<T>(css);
const byLabel = <T extends HTMLElement = HTMLElement>(label: string) => $<T>(`[aria-label="${label}"]`);
const button = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === text)!;
const aside = () => $(".commands-aside")!;
const rows = () => [...document.querySelectorAll<HTMLElement>(".commands-aside [data-command]")].map((r) => r.dataset.command);

// The dialogs take the focus on the next frame.
async function nextFrame() {
  await act(async () => {
    await new Promise((r) => requestAnimationFrame(r));
    await settle();
  });
}

async function click(el: Element | null) {
  await act(async () => {
    (el as HTMLElement).click();
    await settle();
  });
}

async function type(el: HTMLInputElement | HTMLTextAreaElement, text: string) {
  await act(async () => {
    el.value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    await settle();
  });
}

async function key(el: EventTarget, k: string, init: KeyboardEventInit = {}) {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
    await settle();
  });
}

beforeEach(() => {
  const page = freshPage();
  core = page.core;
  root = page.root;
  setWidth(1400);
  core.on("start_action", () => ({ status: "running", runs: [{}], session: "t1" }));
});
afterEach(() => clearPage(root, core));

describe("the aside", () => {
  it.each([
    { name: "1100 px follows the preference", width: 1100, open: true, split: false, list: [cmd({ id: "a" })], want: "is-open" },
    { name: "1099 px shows icons only", width: 1099, open: true, split: false, list: [cmd({ id: "a" })], want: "is-compact" },
    { name: "folded by the person", width: 1400, open: false, split: false, list: [cmd({ id: "a" })], want: "is-compact" },
    { name: "two panes", width: 1400, open: true, split: true, list: [cmd({ id: "a" })], want: "is-compact" },
    { name: "no command shown here", width: 1400, open: true, split: false, list: [cmd({ id: "a", folders: ["/srv"] })], want: "is-compact" },
  ])("$name", async ({ width, open, split, list, want }) => {
    setWidth(width);
    await mount({ commands: list, folders: [WEB, "/srv"] });
    await act(async () => {
      setState({ commandsOpen: open, ...(split ? { panes: [WEB, "/srv"] } : {}) });
      await settle();
    });
    expect(aside().className).toContain(want);
    expect(!!$(".commands-aside__title")).toBe(want === "is-open");
  });

  it("peeks when narrow until the width changes, and the peek opens the preference too", async () => {
    setWidth(1099);
    await mount({ commands: [cmd({ id: "a", title: "Arrancar" })] });
    await act(async () => setState({ commandsOpen: false }));
    const toggle = byLabel("Desplegar Mis comandos")!;
    await click(toggle);
    expect(aside().className).toContain("is-open");
    expect(getState().commandsOpen).toBe(true);
    expect(byLabel("Plegar Mis comandos")!.title).toBe("Plegar (se quedan los iconos)");
    expect($(".commands-aside .srow__name")!.textContent).toBe("Arrancar");
    await act(async () => setWidth(1200));
    await act(async () => setWidth(1099));
    expect(aside().className).toContain("is-compact");
    // Compact rows carry the title as their name.
    expect($(".commands-aside .srow__main")!.getAttribute("aria-label")).toBe("Arrancar");
  });

  it("opened with no command for this folder, says so instead of an empty column", async () => {
    setWidth(1400);
    await mount({ commands: [cmd({ id: "a", folders: ["/srv"] })], folders: [WEB, "/srv"] });
    expect($(".commands-aside__empty")).toBeNull();
    await click(byLabel("Desplegar Mis comandos")!);
    expect(aside().className).toContain("is-open");
    expect($(".commands-aside__empty")!.textContent).toBe("Aún no hay comandos guardados para esta carpeta. Guarda aquí los que uses a menudo.");
  });

  it("shows the commands of the working folder and its parents first, then the global ones", async () => {
    const list = [
      cmd({ id: "global" }),
      cmd({ id: "here", folders: ["/home/ana/proyectos"] }),
      cmd({ id: "old", folders: ["/home/ana/proyectos-viejos"] }),
      cmd({ id: "exact", folders: [WEB + "/"] }),
    ];
    await mount({ commands: list });
    expect(rows()).toEqual(["here", "exact", "global"]);
  });

  it("runs a row in the focused terminal, or says why it cannot", async () => {
    await mount({ commands: [cmd({ id: "a", title: "Hola", command: "echo hola" })] });
    const main = $<HTMLButtonElement>(".commands-aside .srow__main")!;
    expect(main.title).toBe(`Ejecutar en Terminal 1 · ${WEB}\necho hola\nArrástralo para cambiar el orden (o Alt+↑/↓)`);
    await click(main);
    expect(core.callsOf("start_action")[0].args).toMatchObject({ folder: WEB, action: { type: "runCommand", id: "a" }, target: { type: "session", id: "t1" } });

    await act(async () => setState({ folder: null, folders: [] }));
    expect(main.title).toBe("Abre una sesión para ejecutarlo");
    expect(main.getAttribute("aria-disabled")).toBe("true");
    await click(main);
    expect(core.callsOf("start_action")).toHaveLength(1);
  });

  it("opens the values dialog for a command with placeholders instead of running it", async () => {
    await mount({ commands: [cmd({ id: "p", command: "git switch {{rama}}" })] });
    await click($(".commands-aside .srow__main"));
    expect(getState().paramsFor).toBe("p");
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("edits and deletes from the row's menu, asking first", async () => {
    core.on("delete_command", () => []);
    await mount({ commands: [cmd({ id: "a", title: "Hola" })] });
    await click(byLabel("Opciones de Hola"));
    await click(button("Editar…"));
    expect(getState().commandEditor).toEqual({ id: "a" });
    await act(async () => setState({ commandEditor: null }));
    await click(byLabel("Opciones de Hola"));
    await click(button("Eliminar…"));
    expect($(".menu__confirm p")!.textContent).toBe("¿Eliminar «Hola»?");
    expect(core.callsOf("delete_command")).toHaveLength(0);
    await click(button("Eliminar"));
    expect(core.callsOf("delete_command")[0].args).toEqual({ id: "a" });
    expect(getState().commands).toEqual([]);
  });

  it("moves a shown row to another shown row's place in the whole list with Alt+Arrow", async () => {
    const list = [cmd({ id: "a" }), cmd({ id: "elsewhere", folders: ["/srv"] }), cmd({ id: "b" }), cmd({ id: "c" })];
    core.on("move_command", ({ id, delta }) => {
      const from = list.findIndex((c) => c.id === id);
      const copy = list.slice();
      const [moved] = copy.splice(from, 1);
      copy.splice(from + Number(delta), 0, moved);
      return copy;
    });
    await mount({ commands: list });
    const first = $(".commands-aside .srow__main")!;
    await key(first, "ArrowUp", { altKey: true });
    expect(core.callsOf("move_command")).toHaveLength(0);
    await key(first, "ArrowDown", { altKey: true });
    // a takes b's place, past the command hidden here.
    expect(core.callsOf("move_command")[0].args).toEqual({ id: "a", delta: 2 });
    expect(rows()).toEqual(["b", "a", "c"]);
  });

  it("shows titles and commands from outside as text", async () => {
    const title = '<img src=x onerror="alert(1)">\u202Eabc';
    await mount({ commands: [cmd({ id: "x", title, command: "echo \u0007<b>hi</b>" })] });
    expect(document.querySelector("img")).toBeNull();
    expect($(".commands-aside .srow__name")!.textContent).toBe('<img src=x onerror="alert(1)"><U+202E>abc');
    expect($<HTMLButtonElement>(".commands-aside .srow__main")!.title).toContain("echo \u2407<b>hi</b>");
  });
});

describe("the values dialog", () => {
  async function open(command: string, over: Partial<SavedCommand> = {}) {
    await mount({ commands: [cmd({ id: "p", title: "Con datos", command, ...over })] });
    await act(async () => {
      setState({ paramsFor: "p" });
      await settle();
    });
    await nextFrame();
  }
  const run = () => button("Ejecutar");
  const preview = () => $(".params__preview code")!.textContent;

  it("asks once for a name written twice, fills both, and runs with the values trimmed", async () => {
    await open("git switch {{rama}} && git pull origin {{ rama }}");
    const fields = [...document.querySelectorAll<HTMLInputElement>(".params__row input")];
    expect(fields.map((f) => f.getAttribute("aria-label"))).toEqual(["rama"]);
    expect(document.activeElement).toBe(fields[0]);
    expect(run().disabled).toBe(true);
    expect(preview()).toBe("git switch {{rama}} && git pull origin {{ rama }}");
    await type(fields[0], "  main ");
    expect(preview()).toBe("git switch 'main' && git pull origin 'main'");
    await key(fields[0], "Enter");
    expect(getState().paramsFor).toBeNull();
    expect(core.callsOf("start_action")[0].args).toMatchObject({ action: { type: "runCommand", id: "p" }, values: { rama: "main" } });
  });

  it.each([
    { name: "only spaces", value: "   ", problem: null },
    { name: "a direction control", value: "abc\u202Etxt", problem: "El dato «nombre» debe ser una sola línea (máximo 500 caracteres)." },
  ])("keeps «Ejecutar» off for $name", async ({ value, problem }) => {
    await open("echo {{nombre}}");
    const field = $<HTMLInputElement>(".params__row input")!;
    await type(field, value);
    expect(run().disabled).toBe(true);
    expect($(".params__problem")?.textContent ?? null).toBe(problem);
    await key(field, "Enter");
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("stops a value at 500 characters, counted as the core counts them, and says so", async () => {
    await open("echo {{nombre}}");
    const field = $<HTMLInputElement>(".params__row input")!;
    // Two UTF-16 units each: a limit of units would stop at 250 of them.
    await type(field, "😀".repeat(501));
    expect(Array.from(field.value)).toHaveLength(500);
    expect($(".params__limit")?.textContent).toBe("Máximo 500 caracteres.");
    expect(run().disabled).toBe(false);
    await type(field, "corto");
    expect($(".params__limit")).toBeNull();
  });

  it("previews a value with quotes, a dollar and markup as the core will quote it", async () => {
    await open("echo {{nombre}}");
    await type($<HTMLInputElement>(".params__row input")!, `Ana O'Neil $(id) <b>`);
    expect(preview()).toBe(`echo 'Ana O'\\''Neil $(id) <b>'`);
    expect(document.querySelector(".params b")).toBeNull();
    await click(run());
    expect(core.callsOf("start_action")[0].args.values).toEqual({ nombre: "Ana O'Neil $(id) <b>" });
  });

  it("closes on Escape and on «Cancelar» without running, and starts empty again", async () => {
    await open("echo {{a}} {{b}}");
    await type($<HTMLInputElement>(".params__row input")!, "uno");
    await key(document.activeElement!, "Escape");
    expect(getState().paramsFor).toBeNull();
    await act(async () => {
      setState({ paramsFor: "p" });
      await settle();
    });
    expect($<HTMLInputElement>(".params__row input")!.value).toBe("");
    await click(button("Cancelar"));
    expect(getState().paramsFor).toBeNull();
    expect(core.callsOf("start_action")).toHaveLength(0);
  });

  it("lets go of a request for a command that is gone, so the page counts no dialog", async () => {
    await mount({ commands: [] });
    await act(async () => {
      setState({ paramsFor: "gone" });
      await settle();
    });
    expect(getState().paramsFor).toBeNull();
    expect(isModalOpen(getState())).toBe(false);
  });
});

describe("the editor", () => {
  const claude = provider({ id: "claude", name: "Claude", configured: true, model: "claude-x" });
  let generations: Deferred[];

  async function openNew(over: Partial<AppStateSnapshot> = {}) {
    await mount({ providers: [claude], activeProvider: "claude", ...over });
    await act(async () => {
      actions.editCommand(null);
      await settle();
    });
    await nextFrame();
  }
  const desc = () => byLabel<HTMLInputElement>("Describe el comando que quieres")!;
  const title = () => byLabel<HTMLInputElement>("Nombre del comando")!;
  const commandField = () => $<HTMLTextAreaElement>(".cmd-editor textarea")!;
  const confirmSwitch = () => [...document.querySelectorAll<HTMLElement>('[role="switch"]')].find((s) => s.textContent?.includes("Pedir confirmación"))!;
  const scopeSwitch = () => [...document.querySelectorAll<HTMLButtonElement>('[role="switch"]')].find((s) => s.textContent?.includes("Solo en esta carpeta"))!;
  async function generate(text: string) {
    await type(desc(), text);
    await key(desc(), "Enter");
  }
  async function answerWith(result: unknown, at = generations.length - 1) {
    await act(async () => {
      generations[at].resolve(result);
      await settle();
    });
  }
  const proposal = (over: Record<string, unknown> = {}) => ({
    kind: "command",
    title: "Arrancar",
    command: "npm run dev",
    explanation: "Arranca el servidor.",
    destructive: false,
    provider: "claude",
    model: "claude-x",
    ...over,
  });

  beforeEach(() => {
    generations = core.hold("generate_command");
  });

  it("opens a new command on the description, with the templates offered", async () => {
    await openNew();
    expect($(".cmd-editor h2")!.textContent).toBe("Nuevo comando");
    expect(byLabel("Cómo crear el comando")).not.toBeNull();
    expect(document.activeElement).toBe(desc());
    expect(button("Guardar").disabled).toBe(true);
  });

  it("without an AI, disables the description and offers to configure one", async () => {
    await openNew({ providers: [{ ...claude, configured: false }] });
    expect(desc().disabled).toBe(true);
    expect(button("Generar").disabled).toBe(true);
    expect(document.activeElement).toBe(title());
    await click(button("Configurar IA"));
    expect(getState()).toMatchObject({ commandEditor: null, settingsOpen: true, settingsFocus: "ai" });
  });

  it("opens a provider's setup from its model picker above the editor, which takes the keys back after", async () => {
    const gemini = provider({ id: "gemini", name: "Gemini", configured: false });
    await openNew({ providers: [claude, gemini] });
    await act(async () => {
      $(".model-picker")!.click();
      await settle();
    });
    await act(async () => {
      $('[data-provider="gemini"]')!.click();
      await settle();
    });
    await act(async () => {
      button("Configurar clave").click();
      await settle();
    });
    await nextFrame();
    const settingsSheet = byLabel("Ajustes")!;
    const editor = $(".cmd-editor")!;
    // The later of two backdrops of the same layer is drawn above.
    const backdrops = [...document.querySelectorAll(".sheet-backdrop")];
    expect(backdrops.indexOf(settingsSheet.closest(".sheet-backdrop")!)).toBeGreaterThan(backdrops.indexOf(editor.closest(".sheet-backdrop")!));
    expect(settingsSheet.contains(document.activeElement)).toBe(true);
    expect(settingsSheet.querySelector("h2")!.textContent).toBe("Gemini");
    // Escape goes up the settings' pages, then closes them, never the editor beneath.
    for (let i = 0; i < 3 && getState().settingsOpen; i++) await key(document.activeElement ?? document.body, "Escape");
    expect(getState().settingsOpen).toBe(false);
    expect(getState().commandEditor).not.toBeNull();
    await nextFrame();
    await key(document.activeElement ?? document.body, "Escape");
    expect(getState().commandEditor).toBeNull();
  });

  it("keeps a typed title, takes the AI's into an empty one, and replaces its own next time", async () => {
    await openNew();
    await type(title(), "Mi servidor");
    await generate("  arranca el servidor  ");
    expect(button("Generando…").disabled).toBe(true);
    expect(core.callsOf("generate_command")[0].args).toEqual({ provider: "claude", model: "claude-x", description: "arranca el servidor", folder: WEB });
    await answerWith(proposal());
    expect([title().value, commandField().value]).toEqual(["Mi servidor", "npm run dev"]);
    expect($(".note")!.textContent).toBe("Arranca el servidor.");

    await type(title(), "");
    await generate("arranca el servidor");
    await answerWith(proposal({ title: "Primero" }));
    expect(title().value).toBe("Primero");
    await generate("arranca el servidor otra vez");
    await answerWith(proposal({ title: "Segundo" }));
    expect(title().value).toBe("Segundo");
  });

  it("renames a saved command to what it does now when asked again, unless the person typed a name here", async () => {
    await mount({ providers: [claude], activeProvider: "claude", commands: [cmd({ id: "c1", title: "Servidor viejo", command: "python3 -m http.server" })] });
    await act(async () => {
      actions.editCommand("c1");
      await settle();
    });
    await nextFrame();
    expect(title().value).toBe("Servidor viejo");
    await generate("arranca el servidor de vite");
    await answerWith(proposal({ title: "Arrancar Vite" }));
    expect([title().value, commandField().value]).toEqual(["Arrancar Vite", "npm run dev"]);
    await type(title(), "Mi Vite");
    await generate("arranca vite en otro puerto");
    await answerWith(proposal({ title: "Vite en 5174" }));
    expect(title().value).toBe("Mi Vite");
  });

  it("turns confirmation on for a destructive proposal and says so", async () => {
    await openNew();
    expect(confirmSwitch().getAttribute("aria-checked")).toBe("false");
    await generate("borra la compilación");
    await answerWith(proposal({ command: "rm -rf build", destructive: true }));
    expect(confirmSwitch().getAttribute("aria-checked")).toBe("true");
    expect($(".note")!.textContent).toBe("Arranca el servidor. Irreversible · pedirá confirmación");
    core.on("save_command", ({ command }) => [cmd({ id: "n", ...(command as object) })]);
    await click(button("Guardar"));
    expect(core.callsOf("save_command")[0].args.command).toMatchObject({ command: "rm -rf build", confirm: true });
  });

  it("answers up to three questions, each sent after the description", async () => {
    await openNew();
    await generate("copia la base");
    for (let i = 1; i <= 3; i++) {
      await answerWith({ kind: "clarify", question: `¿Dato ${i}?`, provider: "claude", model: "claude-x" });
      await nextFrame();
      const field = byLabel<HTMLInputElement>(`Respuesta a: ¿Dato ${i}?`)!;
      expect(document.activeElement).toBe(field);
      await type(field, `r${i}`);
      await key(field, "Enter");
    }
    expect(core.callsOf("generate_command")[3].args.description).toBe(
      "copia la base\nPregunta de Tevask: ¿Dato 1?\nRespuesta del usuario: r1\nPregunta de Tevask: ¿Dato 2?\nRespuesta del usuario: r2\nPregunta de Tevask: ¿Dato 3?\nRespuesta del usuario: r3",
    );
    await answerWith({ kind: "clarify", question: "¿Dato 4?", provider: "claude", model: "claude-x" });
    expect(byLabel<HTMLInputElement>("Respuesta a: ¿Dato 4?")!.disabled).toBe(true);
    expect(button("Responder").disabled).toBe(true);
    expect([...document.querySelectorAll(".cmd-editor__answers dd")].map((d) => d.textContent)).toEqual(["r1", "r2", "r3"]);
  });

  it("shows a failed generation's message and a refused call's sentence", async () => {
    await openNew();
    await generate("algo");
    await answerWith({ kind: "failed", error: { kind: "notConfigured", message: "Todavía no has añadido una clave de Claude." } });
    expect($('[role="alert"]')!.textContent).toBe("Todavía no has añadido una clave de Claude.");
    await generate("algo más");
    await act(async () => {
      generations[1].reject("Argumentos no válidos.");
      await settle();
    });
    expect($(".cmd-editor__error")!.textContent).toBe("Argumentos no válidos.");
  });

  it("drops an answer that arrives after the editor closed", async () => {
    await openNew();
    await generate("algo");
    await click(button("Cancelar"));
    expect(getState().commandEditor).toBeNull();
    await act(async () => actions.editCommand(null));
    await answerWith(proposal());
    expect([title().value, commandField().value]).toEqual(["", ""]);
    expect(button("Generar")).toBeTruthy();
  });

  it("saves what was typed, and keeps the form with the core's sentence on a refusal", async () => {
    await openNew();
    await type(title(), "Listar");
    await type(commandField(), "ls -la\n");
    await click(byLabel("Buscar"));
    await click(scopeSwitch());
    core.on("save_command", () => Promise.reject("El comando es demasiado largo (máximo 4000 caracteres)."));
    await click(button("Guardar"));
    expect(core.callsOf("save_command")[0].args.command).toEqual({ id: null, title: "Listar", command: "ls -la\n", icon: "search", folders: [WEB], confirm: false });
    expect($(".cmd-editor__error")!.textContent).toBe("El comando es demasiado largo (máximo 4000 caracteres).");
    expect(getState().commandEditor).not.toBeNull();
    const saved = [cmd({ id: "n", title: "Listar" })];
    core.on("save_command", () => saved);
    await click(button("Guardar"));
    expect(getState().commands).toBe(saved);
    expect(getState().commandEditor).toBeNull();
    expect(isModalOpen(getState())).toBe(false);
  });

  it("cuts the name at 60 characters and offers the scope only with a working folder", async () => {
    await openNew({ sessions: [] });
    await type(title(), "x".repeat(70));
    expect(title().value).toHaveLength(60);
    expect(scopeSwitch().disabled).toBe(true);
    expect($(".field--switch small")!.textContent).toBe("Sin carpeta activa");
  });

  it("edits an existing command, and deletes it after asking; Escape there only cancels the question", async () => {
    const saved = cmd({ id: "e", title: "Build <x>", command: "npm run build", icon: "hammer", folders: ["/a", "/b"], confirm: true });
    core.on("delete_command", () => []);
    await mount({ commands: [saved] });
    await act(async () => actions.editCommand("e"));
    await settle();
    expect($(".cmd-editor h2")!.textContent).toBe("Editar comando");
    expect(byLabel("Cómo crear el comando")).toBeNull();
    expect([title().value, commandField().value, confirmSwitch().getAttribute("aria-checked")]).toEqual(["Build <x>", "npm run build", "true"]);
    expect(byLabel("Compilar")!.getAttribute("aria-checked")).toBe("true");
    expect($(".field--switch small")!.textContent).toBe("/a · /b");
    await click(button("Eliminar comando"));
    expect($(".cmd-editor__asking span")!.textContent).toBe("¿Eliminar «Build <x>»?");
    await key(document.activeElement!, "Escape");
    expect(getState().commandEditor).not.toBeNull();
    expect(button("Eliminar comando")).toBeTruthy();
    await click(button("Eliminar comando"));
    await click(button("Eliminar"));
    expect(core.callsOf("delete_command")[0].args).toEqual({ id: "e" });
    expect(getState()).toMatchObject({ commands: [], commandEditor: null });
  });

  it("opens with the draft a run row saves", async () => {
    await mount();
    await act(async () => actions.saveAsCommand("ls -la"));
    await settle();
    expect([title().value, commandField().value]).toEqual(["ls -la", "ls -la"]);
    await key(document.activeElement!, "Escape");
    expect(isModalOpen(getState())).toBe(false);
  });

  describe("with the templates", () => {
    async function templates(info?: { kinds: string[]; git: boolean }) {
      core.on("folder_info", () => ({ canonicalPath: WEB, exists: true, branch: null, changes: 0, ahead: 0, behind: 0, ...(info ?? { kinds: [], git: false }) }));
      await openNew();
      await click(button("Plantillas útiles"));
      // The folder's information is asked for once the picker shows.
      await act(async () => settle());
    }
    const search = () => byLabel<HTMLInputElement>("Buscar plantilla")!;
    const groupNames = () => [...document.querySelectorAll(".tpl__group h3")].map((h) => h.textContent);

    it("orders by the working folder's project and fills the form with the picked template", async () => {
      await templates({ kinds: ["Python"], git: true });
      expect(groupNames().slice(0, 4)).toEqual(["Python", "Día a día", "Deshacer", "Ramas y versiones"]);
      expect(search().placeholder).toBe("Buscar entre 226 plantillas");
      expect(document.activeElement).toBe(search());
      await type(search(), "borrar temporales");
      await key(search(), "Enter");
      expect(byLabel("Cómo crear el comando")!.querySelector('[aria-checked="true"]')!.textContent).toBe("Escribir o pedir a la IA");
      expect(title().value).toBe("Borrar temporales");
      expect(commandField().value).toContain('"${TMPDIR:-/tmp}"');
      expect(confirmSwitch().getAttribute("aria-checked")).toBe("true");
      expect(byLabel("Limpiar")!.getAttribute("aria-checked")).toBe("true");
    });

    it("shows a category, clears the search on Escape without closing, and finds nothing for emoji", async () => {
      await templates();
      await click(button("Red"));
      expect(groupNames()).toEqual(["Conexión", "Puertos y HTTP", "SSH"]);
      await type(search(), "🐳");
      expect($(".tpl__none")!.textContent).toBe("Sin resultados");
      expect(button("Red").getAttribute("aria-pressed")).toBe("false");
      await key(search(), "Enter");
      expect(title()).toBeNull();
      await key(search(), "Escape");
      expect(search().value).toBe("");
      expect(getState().commandEditor).not.toBeNull();
      expect(button("Red").getAttribute("aria-pressed")).toBe("true");
    });
  });
});
