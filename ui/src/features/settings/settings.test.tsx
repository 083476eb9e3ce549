import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { getState, loadSnapshot, setState, type Notice } from "../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../lib/testing/fakeCore";
import { provider } from "../../lib/testing/fixtures";
import { clearPage, click, freshPage, show, typeInto } from "../../lib/testing/page";
import type { AppStateSnapshot, ProviderDescriptor } from "../../lib/types";
import { Dialogs } from "../../views/layout/dialogs";
import { ModelPicker } from "./model-picker";
import { FREE_MODEL } from "./providers";

let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

const claude = (over: Partial<ProviderDescriptor> = {}) =>
  provider({
    id: "claude",
    name: "Claude",
    vendor: "Anthropic",
    keyHint: "sk-ant-…",
    models: [{ id: "claude-x", label: "claude-x", recommended: true }],
    ...over,
  });
const local = (over: Partial<ProviderDescriptor> = {}) => provider({ id: "local", name: "Local", vendor: "Tu equipo", baseUrl: "", ...over });
const gemini = (over: Partial<ProviderDescriptor> = {}) =>
  provider({
    id: "gemini",
    name: "Gemini",
    vendor: "Google",
    models: [
      { id: FREE_MODEL, label: "Gemini gratis", recommended: true },
      { id: "gemini-pro", label: "gemini-pro", recommended: true },
    ],
    ...over,
  });

async function open(focus: string | null, over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(emptySnapshot({ providers: [gemini(), claude(), local()], ...over }));
  await show(<Dialogs />, root);
  await act(async () => {
    setState({ settingsOpen: true, settingsFocus: focus });
    await settle();
  });
}

const sheet = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="Ajustes"]');
const title = () => sheet()?.querySelector("h2")?.textContent;
const buttons = (within: ParentNode = document) => [...within.querySelectorAll<HTMLButtonElement>("button")];
const button = (text: string, within: ParentNode = document) =>
  buttons(within).find((b) => b.textContent?.trim() === text || b.getAttribute("aria-label") === text);
const row = (text: string) => buttons(sheet()!).find((b) => b.querySelector(".settings__row-title")?.textContent === text);
const rowValue = (text: string) => row(text)?.querySelector(".settings__value")?.textContent;

const type = typeInto;

async function key(name: string) {
  await act(async () => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true }));
    await settle();
  });
}

const keyField = () => sheet()!.querySelector<HTMLInputElement>('input[type="password"]');
const addressField = () => sheet()!.querySelector<HTMLInputElement>('input[aria-label="Dirección del servidor de IA local"]');
const message = () => sheet()!.querySelector(".ps__message")?.textContent ?? null;

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});

afterEach(() => {
  clearPage(root, core);
});

describe("the settings sheet", () => {
  it("shows the root's rows with their values and the version", async () => {
    await open(null, {
      providers: [gemini(), claude({ configured: true, model: "claude-x" }), local()],
      trustedScripts: [{ folder: "/home/ana/web", name: "build" }],
      sessionLook: { monoFont: "Fira Code", fontSize: 14 },
    });
    expect(title()).toBe("Ajustes");
    expect(rowValue("Inteligencia artificial")).toBe("1 proveedor");
    expect(rowValue("Letra")).toBe("Fira Code · 14");
    expect(rowValue("Cursor")).toBe("Bloque");
    expect(rowValue("Tema de sesión")).toBe("Tevask");
    expect(rowValue("Avisos")).toBe("Más de 10 s");
    expect(rowValue("Scripts de confianza")).toBe("1");
    expect(sheet()!.querySelector(".settings__footer")?.textContent).toBe("Tevask v0.9.2");
    expect([...sheet()!.querySelectorAll(".settings__section h3")].map((h) => h.textContent)).toEqual(["Terminal", "Apariencia", "General"]);
  });

  it("shows the root for scripts when none is trusted", async () => {
    await open("scripts");
    expect(title()).toBe("Ajustes");
    expect(row("Scripts de confianza")).toBeUndefined();
  });

  it("goes down and back by rows, the back button and Escape, focusing the row it came from", async () => {
    const before = document.createElement("button");
    document.body.append(before);
    before.focus();
    await open(null);
    await click(row("Inteligencia artificial"));
    expect(title()).toBe("Inteligencia artificial");
    expect(button("Ajustes", sheet()!)).toBeTruthy();
    await click(row("Permisos"));
    expect(title()).toBe("Permisos");
    expect(sheet()!.querySelector(".settings__page")!.className).toContain("is-forward");
    expect(button("IA", sheet()!)).toBeTruthy();
    await key("Escape");
    expect(title()).toBe("Inteligencia artificial");
    expect(sheet()!.querySelector(".settings__page")!.className).toContain("is-back");
    expect(document.activeElement).toBe(row("Permisos"));
    await click(button("Ajustes", sheet()!));
    expect(title()).toBe("Ajustes");
    await key("Escape");
    expect(getState()).toMatchObject({ settingsOpen: false, settingsFocus: null });
    expect(document.activeElement).toBe(before);
  });

  it("reads 'Qué puede ver' as the parts that are on", async () => {
    core.on("set_ai_read_access", () => null);
    await open("ai", { aiReadAccess: "ask" });
    expect(rowValue("Qué puede ver")).toBe("Todo");
    await click(row("Qué puede ver"));
    const files = sheet()!.querySelector('[role="radiogroup"][aria-label="La IA puede consultar archivos"]')!;
    expect(files.querySelector('[aria-checked="true"]')?.textContent).toBe("Preguntar");
    await click(button("No", files));
    await click(button("IA", sheet()!));
    expect(rowValue("Qué puede ver")).toBe("2 de 3");
  });

  // Each control shows its value at once and, when the core refuses it, the old one again.
  it.each([
    { name: "the autonomy", page: "autonomy", control: () => buttons().find((b) => b.textContent?.startsWith("Sin preguntar")), field: "aiAutonomy", back: "delicate" },
    {
      name: "the project summary",
      page: "privacy",
      control: () => buttons().find((b) => b.textContent?.includes("Resumen de la carpeta")),
      field: "shareProjectContext",
      back: true,
    },
    {
      name: "the command names",
      page: "privacy",
      control: () => buttons().find((b) => b.textContent?.includes("Nombres de mis comandos")),
      field: "shareCommandNames",
      back: true,
    },
    { name: "the file reads", page: "privacy", control: () => button("No"), field: "aiReadAccess", back: "allow" },
    { name: "restoring terminals", page: null, control: () => button("Empezar limpio"), field: "restoreTerminals", back: true },
  ] as const)("puts $name back when the core refuses it", async ({ page, control, field, back }) => {
    await open(page);
    core.failAll = "No se pudo guardar la configuración.";
    await click(control());
    expect(getState()[field]).toBe(back);
    expect(notices).toEqual([{ tone: "error", text: "No se pudo guardar la configuración." }]);
  });

  it("puts the shell back when the core refuses it", async () => {
    await open(null, { shells: [{ id: "bash", name: "Bash" }, { id: "zsh", name: "Zsh" }] });
    // Escape closes the open list only, not the page under it.
    await click(button("Shell de las terminales nuevas: Automática"));
    expect(document.activeElement?.getAttribute("role")).toBe("option");
    await key("Escape");
    expect(document.querySelector('[role="listbox"]')).toBeNull();
    expect(getState().settingsOpen).toBe(true);
    core.failAll = "Ese intérprete no está instalado.";
    await click(button("Shell de las terminales nuevas: Automática"));
    await click(button("Zsh"));
    expect(getState().shellChoice).toBeNull();
    expect(button("Shell de las terminales nuevas: Automática")).toBeTruthy();
    expect(notices).toEqual([{ tone: "error", text: "Ese intérprete no está instalado." }]);
  });

  it("stores no choice for the default size, font and theme", async () => {
    const sent: unknown[] = [];
    core.on("set_session_look", (a) => {
      sent.push(a.look);
      return a.look;
    });
    await open("font", { sessionLook: { monoFont: "Fira Code", fontSize: 15, theme: "nord" } });
    await click(button("13"));
    await click(button("Letra de la terminal: Fira Code"));
    await click(button("Por defecto (Cascadia Mono)"));
    await act(async () => {
      setState({ settingsFocus: "look" });
      await settle();
    });
    await click(buttons(sheet()!).find((b) => b.getAttribute("role") === "radio" && b.textContent?.includes("Tevask")));
    expect(sent).toEqual([{ monoFont: "Fira Code", theme: "nord" }, { theme: "nord" }, {}]);
  });

  it("previews the look with the name of the session it stands for", async () => {
    await open("look", { folder: "/home/ana/web", folders: ["/home/ana/web"], folderMeta: { "/home/ana/web": { alias: "Tienda" } } });
    expect(sheet()!.querySelector(".tp-bar bdi")?.textContent).toBe("Tienda");
  });

  it("keeps the agent's values when the core refuses them, and says when they are saved", async () => {
    let refuse = true;
    core.on("agent_options", () => {
      if (refuse) throw "Revisa los límites del agente.";
      return null;
    });
    await open("agent");
    const save = button("Guardar ajustes del agente")!;
    expect(save.disabled).toBe(true);
    const commands = sheet()!.querySelectorAll<HTMLInputElement>('input[type="number"]')[0];
    await type(commands, "30");
    expect(save.disabled).toBe(false);
    await act(async () => {
      sheet()!.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
      await settle();
    });
    expect(sheet()!.querySelector('[role="alert"]')?.textContent).toBe("✕ Revisa los límites del agente.");
    expect(commands.value).toBe("30");
    refuse = false;
    await act(async () => {
      sheet()!.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
      await settle();
    });
    expect(getState().agent?.commands).toBe(30);
    expect(sheet()!.querySelector(".ps__message")?.textContent).toBe("✓ Ajustes guardados.");
  });
});

describe("a provider's page", () => {
  it("connects with a typed key and a chosen model; the key stays out of the store and the storage", async () => {
    core.on("test_provider_connection", (a) => ({ ok: true, model: a.model, latencyMs: 42, saved: true, error: null }));
    core.on("set_provider_model", (a) => claude({ configured: true, model: a.model as string }));
    await open("claude");
    expect(keyField()!.placeholder).toBe("sk-ant-…");
    expect(button("Probar conexión")!.disabled).toBe(true);
    await type(keyField(), "sk-ant-secreta-1234");
    await click(button("Modelo de Claude: Ninguno"));
    await click(buttons().find((b) => b.getAttribute("role") === "option" && b.textContent?.startsWith("claude-x")));
    await click(button("Probar conexión"));
    expect(core.callsOf("test_provider_connection")[0].args).toEqual({ provider: "claude", model: "claude-x", key: "sk-ant-secreta-1234" });
    expect(sheet()!.querySelector(".ps__ok")?.textContent).toBe("✓ Conexión correcta con claude-x (42 ms). Clave guardada.");
    expect(keyField()!.value).toBe("");
    expect(getState().providers.find((p) => p.id === "claude")).toMatchObject({ configured: true, model: "claude-x" });
    expect(getState().activeProvider).toBe("claude");
    expect(JSON.stringify(getState())).not.toContain("secreta");
    expect(JSON.stringify({ ...localStorage })).not.toContain("secreta");
  });

  it("shows a rejected key with its kind, status and detail", async () => {
    core.on("test_provider_connection", () => ({
      ok: false,
      model: "claude-x",
      latencyMs: 10,
      saved: false,
      error: { kind: "keyRejected", message: "La clave no es válida.", status: 401, detail: "invalid x-api-key" },
    }));
    await open("claude", { providers: [claude({ model: "claude-x" })] });
    await type(keyField(), "sk-mala");
    await click(button("Probar conexión"));
    const fail = sheet()!.querySelector(".ps__fail")!;
    expect(fail.querySelector("b")?.textContent).toBe("✕ Clave rechazada · HTTP 401");
    expect(fail.textContent).toContain("La clave no es válida.");
    expect(fail.querySelector("pre")?.textContent).toBe("invalid x-api-key");
    expect(core.callsOf("set_provider_model")).toHaveLength(0);
    expect(keyField()!.value).toBe("sk-mala");
  });

  it("sends a typed local address before the test", async () => {
    core.on("set_local_url", (a) => local({ configured: a.url !== "", baseUrl: a.url as string }));
    core.on("test_provider_connection", (a) => ({ ok: true, model: a.model, latencyMs: 5, saved: false, error: null }));
    core.on("set_provider_model", (a) => local({ configured: true, baseUrl: "http://127.0.0.1:11434", model: a.model as string }));
    await open("local");
    await type(addressField(), "http://127.0.0.1:11434");
    await type(sheet()!.querySelector<HTMLInputElement>('input[placeholder="Escribir un identificador de modelo"]'), " llama3 ");
    await click(button("Probar conexión"));
    expect(core.calls.filter((c) => c.cmd !== "get_app_state").map((c) => c.cmd)).toEqual(["set_local_url", "test_provider_connection", "set_provider_model"]);
    expect(core.callsOf("test_provider_connection")[0].args).toEqual({ provider: "local", model: "llama3", key: null });
    expect(sheet()!.querySelector(".ps__ok")?.textContent).toBe("✓ Conexión correcta con llama3 (5 ms).");
  });

  it("says in place why a local address was refused", async () => {
    core.on("set_local_url", () => {
      throw "La dirección del servidor local no es válida.";
    });
    await open("local", { providers: [local({ model: "llama3" })] });
    await type(addressField(), "no es una url");
    await click(button("Probar conexión"));
    expect(message()).toBe("✕ La dirección del servidor local no es válida.");
    expect(core.callsOf("test_provider_connection")).toHaveLength(0);
    expect(addressField()!.value).toBe("no es una url");
    expect(notices).toEqual([]);
  });

  it("saves without testing only when something would change", async () => {
    core.on("save_provider_key", () => claude({ configured: true, model: "claude-x" }));
    core.on("set_provider_model", (a) => claude({ configured: true, model: a.model as string }));
    await open("claude", { providers: [claude({ configured: true, model: "claude-x" })] });
    const save = button("Guardar sin probar")!;
    expect(save.disabled).toBe(true);
    expect(keyField()!.placeholder).toBe("Guardada · escribe otra para reemplazarla");
    await type(keyField(), "sk-otra");
    expect(save.disabled).toBe(false);
    await click(save);
    expect(core.calls.map((c) => c.cmd)).toEqual(["save_provider_key", "set_provider_model"]);
    expect(message()).toBe("✓ Guardado. Puedes probar la conexión cuando quieras.");
    expect(keyField()!.value).toBe("");
  });

  it("lists the models, choosing the first when none was chosen, and names a failure", async () => {
    let fail = false;
    core.on("list_provider_models", () => {
      if (fail) throw "Sin conexión.";
      return claude({ models: Array.from({ length: 5000 }, (_, i) => ({ id: `m-${i}`, label: `m-${i}`, recommended: false })) });
    });
    await open("claude");
    const list = () => button("Consultar modelos del proveedor");
    expect(list()!.disabled).toBe(true);
    await type(keyField(), "sk-ant-1");
    await click(list());
    expect(core.callsOf("list_provider_models")[0].args).toEqual({ provider: "claude", key: "sk-ant-1" });
    expect(message()).toBe("5000 modelos disponibles para esta clave.");
    expect(button("Modelo de Claude: m-0")).toBeTruthy();
    fail = true;
    await click(list());
    expect(message()).toBe("✕ No se pudieron consultar los modelos: Sin conexión.");
  });

  it("offers Gemini without a key until a key is typed, which leaves the free model", async () => {
    core.on("set_provider_model", (a) => gemini({ configured: true, model: a.model as string }));
    await open("gemini");
    expect(sheet()!.textContent).toContain("Gemini gratis");
    await type(keyField(), "AIza-1");
    expect(sheet()!.textContent).not.toContain("Gemini gratis");
    await click(button("Modelo de Gemini: Ninguno"));
    const options = [...document.querySelectorAll('[role="listbox"][aria-label="Modelo de Gemini"] [role="option"]')].map((o) => o.textContent);
    expect(options).toEqual(["gemini-proRecomendado"]);
  });

  it("moves a chosen free model to the first paid one when a key is typed", async () => {
    await open("gemini", { providers: [gemini({ model: FREE_MODEL })] });
    expect(button(`Modelo de Gemini: ${FREE_MODEL}`)).toBeTruthy();
    await type(keyField(), "AIza-1");
    expect(button("Modelo de Gemini: gemini-pro")).toBeTruthy();
  });

  it("hides Gemini's free model when the build has none", async () => {
    await open("gemini", { providers: [gemini({ models: [{ id: "gemini-pro", label: "gemini-pro", recommended: true }] })] });
    expect(sheet()!.textContent).not.toContain("Gemini gratis");
  });

  it("asks before removing a key", async () => {
    core.on("delete_provider_key", () => claude());
    await open("claude", { providers: [claude({ configured: true, model: "claude-x" })] });
    await click(button("Eliminar clave"));
    expect(sheet()!.textContent).toContain("¿Eliminar la clave de Claude?");
    await click(button("Cancelar"));
    expect(core.callsOf("delete_provider_key")).toHaveLength(0);
    await click(button("Eliminar clave"));
    await click(button("Eliminar"));
    expect(message()).toBe("Clave eliminada del almacén seguro.");
    expect(getState().providers.find((p) => p.id === "claude")?.configured).toBe(false);
    expect(button("Eliminar clave")).toBeUndefined();
  });

  it("drops an answer that arrives after the sheet closed, without a word", async () => {
    const held = core.hold("test_provider_connection");
    await open("claude", { providers: [claude({ model: "claude-x" })] });
    await type(keyField(), "sk-lenta");
    await click(button("Probar conexión"));
    expect(button("Probando…")!.disabled).toBe(true);
    await act(async () => {
      setState({ settingsOpen: false });
      await settle();
    });
    await act(async () => {
      held[0].reject("Tiempo de espera agotado.");
      await settle();
    });
    expect(notices).toEqual([]);
    expect(sheet()).toBeNull();
  });
});

describe("the model picker", () => {
  it("shows 'Sin IA' and a setup button for each provider while none is configured", async () => {
    loadSnapshot(emptySnapshot({ providers: [gemini(), claude(), local()] }));
    await show(<ModelPicker />, root);
    const picker = button("Sin IA")!;
    expect(picker.title).toBe("Elegir proveedor y modelo");
    await click(picker);
    expect(button("Configurar clave")).toBeTruthy();
    const group = document.querySelector('[role="radiogroup"][aria-label="Proveedor"]')!;
    await act(async () => {
      group.querySelector("button")!.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true }));
      await settle();
    });
    expect(group.querySelector('[aria-checked="true"]')?.textContent).toBe("Local");
    expect(document.activeElement).toBe(group.querySelector('[aria-checked="true"]'));
    await click(button("Gemini"));
    await click(button("Local"));
    expect(document.querySelector(".model-popover")!.textContent).toContain("Sin servidor configurado");
    await click(button("Configurar servidor"));
    expect(getState()).toMatchObject({ settingsOpen: true, settingsFocus: "local" });
    expect(document.querySelector(".model-popover")).toBeNull();
  });

  it("names the model and its effort, and chooses another model of the active provider", async () => {
    core.on("set_provider_model", (a) => claude({ configured: true, model: a.model as string, effortSupported: true, effort: "high" }));
    loadSnapshot(
      emptySnapshot({
        providers: [claude({ configured: true, model: "claude-x", effortSupported: true, effort: "high", models: [{ id: "claude-x", label: "x", recommended: true }, { id: "claude-y", label: "claude-y", recommended: false }] })],
        activeProvider: "claude",
      }),
    );
    await show(<ModelPicker />, root);
    const picker = button("Claude: claude-x, razonamiento alto")!;
    expect(picker.textContent).toContain("Alto");
    await click(picker);
    await click(buttons().find((b) => b.getAttribute("role") === "option" && b.textContent === "claude-y"));
    expect(core.callsOf("set_provider_model")[0].args).toEqual({ provider: "claude", model: "claude-y" });
    expect(document.querySelector(".model-popover")).toBeNull();
    expect(button("Claude: claude-y, razonamiento alto")).toBe(document.activeElement);

    // A dialog opened by a shortcut takes the popover away.
    await click(button("Claude: claude-y, razonamiento alto"));
    expect(document.querySelector(".model-popover")).toBeTruthy();
    await act(async () => {
      setState({ paletteOpen: true });
      await settle();
    });
    expect(document.querySelector(".model-popover")).toBeNull();
  });
});
