import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyEvent, getState, loadSnapshot, setState, type Notice } from "../../../lib/store";
import { emptySnapshot, FakeCore, settle } from "../../../lib/testing/fakeCore";
import { activity, provider, session, termRun } from "../../../lib/testing/fixtures";
import type { Activity, AppStateSnapshot } from "../../../lib/types";
import { Composer } from "../../composer/composer";
import { COMPOSER_HOSTS } from "../../../views/layout/composer-hosts";
import { ActivityCard } from "./card";
import { ResultsDock } from "./dock";
import { AiStrip } from "./strip";
import { ActivityTextSheet } from "./text-sheet";
import { clearPage, freshPage, show } from "../../../lib/testing/page";

const WEB = "/home/ana/web";
const AI = { kind: "ai", provider: "claude", model: "sonnet" } as const;
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];

function boot(activities: Activity[], over: Partial<AppStateSnapshot> = {}) {
  loadSnapshot(
    emptySnapshot({
      folder: WEB,
      folders: [WEB],
      sessions: [session({ id: "t1" })],
      providers: [
        provider({ id: "claude", name: "Claude", configured: true, model: "sonnet" }),
        provider({ id: "openai", name: "ChatGPT", configured: true, model: "gpt" }),
      ],
      activeProvider: "claude",
      activities,
      ...over,
    }),
  );
}

async function mount(node: preact.ComponentChild) {
  await show(node, root);
}

function button(name: string): HTMLButtonElement {
  const b = [...root.querySelectorAll("button")].find((x) => x.textContent?.trim() === name || x.getAttribute("aria-label") === name);
  if (!b) throw new Error(`no button ${name}`);
  return b;
}

async function click(name: string) {
  act(() => button(name).click());
  await settle();
}

async function typeInto(el: HTMLInputElement | HTMLTextAreaElement, text: string) {
  act(() => {
    el.value = text;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

async function key(el: Element, k: string, init: KeyboardEventInit = {}) {
  act(() => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
  });
  await settle();
}

const waiting = (over: Partial<Activity> = {}) =>
  activity({
    id: "p",
    origin: AI,
    status: "awaitingConfirmation",
    action: { type: "exec", command: "echo desde-ia" },
    message: "Saluda.",
    ...over,
  });

beforeEach(() => {
  ({ core, root, notices } = freshPage());
});
afterEach(() => {
  clearPage(root, core);
});

describe("confirmation row", () => {
  it("runs the proposal as it is, or the edited text only when it differs after trimming", async () => {
    boot([waiting()]);
    core.on("confirm_activity", () => null);
    await mount(<AiStrip folder={WEB} id="p" />);
    const row = root.querySelector('[role="group"]')!;
    expect(row.getAttribute("aria-label")).toBe("Comando por confirmar");
    expect(row.querySelector("code")!.textContent).toBe("echo desde-ia");
    expect(button("Ejecutar").title).toBe("Intro · Mayús+Intro: también los pasos siguientes, sin preguntar");
    expect(() => button("Siempre")).toThrow();
    await click("Ejecutar");

    await click("Editar");
    const edit = root.querySelector<HTMLTextAreaElement>('textarea[aria-label="Comando a ejecutar"]')!;
    expect(edit.value).toBe("echo desde-ia");
    await typeInto(edit, "  echo desde-ia  ");
    await key(edit, "Enter");
    await typeInto(edit, "echo editado");
    await key(edit, "Enter", { shiftKey: true });
    await typeInto(edit, "   ");
    expect(button("Ejecutar").disabled).toBe(true);
    await key(edit, "Enter");

    expect(core.callsOf("confirm_activity").map((c) => c.args)).toEqual([
      { id: "p", command: null, trust: false },
      { id: "p", command: null, trust: false },
      { id: "p", command: "echo editado", trust: true },
    ]);
  });

  it("drops the edit when the activity changes, and declines with Descartar", async () => {
    boot([waiting()]);
    core.on("decline_activity", () => null);
    await mount(<AiStrip folder={WEB} id="p" />);
    await click("Editar");
    act(() => setState((s) => ({ activities: { ...s.activities, p: { ...s.activities.p, action: { type: "exec", command: "ls" } } } })));
    await settle();
    expect(root.querySelector("textarea")).toBeNull();
    expect(root.querySelector("code")!.textContent).toBe("ls");
    await click("Descartar");
    expect(core.callsOf("decline_activity")[0].args).toEqual({ id: "p" });
  });

  it("keeps an edit begun before the row's first effects ran", async () => {
    boot([waiting()]);
    // Drawn but not yet past its effects, as on a loaded machine when the click comes first.
    render(<AiStrip folder={WEB} id="p" />, root);
    button("Editar").click();
    await settle();
    expect(root.querySelector<HTMLTextAreaElement>('textarea[aria-label="Comando a ejecutar"]')?.value).toBe("echo desde-ia");
  });

  it("offers Siempre for a script started from the page, and marks a delicate command", async () => {
    const preview = { name: "build", command: "vite build", dir: "/w", manager: { name: "npm", detectedBy: "x" }, runLine: "npm run build" };
    boot([waiting({ origin: { kind: "quick" }, action: { type: "runScript", name: "build" }, confirmation: preview, delicate: true })]);
    core.on("confirm_activity", () => null);
    await mount(<AiStrip folder={WEB} id="p" />);
    expect(root.querySelector("code")!.textContent).toBe("npm run build");
    expect(root.textContent).toContain("Delicado");
    expect(() => button("Editar")).toThrow();
    expect(button("Ejecutar").title).toBe("Intro");
    await click("Siempre");
    expect(core.callsOf("confirm_activity")[0].args).toEqual({ id: "p", command: null, trust: true });
  });

  it("says what will happen before the command: the title and explanation whole, and why it is delicate", async () => {
    const cases = [
      {
        name: "an AI proposal with its title and explanation",
        over: { title: "Borrar la carpeta build", message: "Quita lo compilado para empezar de cero.\nNo toca el código." },
        lines: ["Borrar la carpeta build", "Quita lo compilado para empezar de cero.\nNo toca el código."],
      },
      {
        name: "a delicate proposal with the classifier's reason as words",
        over: { title: "Limpiar", message: "Quita lo compilado.", delicate: true, delicateReason: "borra archivos" },
        lines: ["Limpiar", "Quita lo compilado.", "Es delicado porque borra archivos."],
      },
      {
        name: "a reason that is already a sentence is kept as it came",
        over: { title: "Instalar", message: null, delicate: true, delicateReason: "Ejecuta código descargado." },
        lines: ["Instalar", "Ejecuta código descargado."],
      },
      {
        name: "a delicate proposal from a core that gives no reason",
        over: { title: "echo desde-ia", message: null, delicate: true },
        lines: ["Es delicado porque puede borrar, sobrescribir o cambiar algo que no se deshace solo."],
      },
      { name: "a title that only repeats the command says nothing twice", over: { title: "echo desde-ia", message: null }, lines: [] },
    ];
    for (const c of cases) {
      boot([waiting(c.over as Partial<Activity>)]);
      await mount(<AiStrip folder={WEB} id="p" />);
      const about = root.querySelector(".strip__about");
      const lines = about ? [...about.children].map((e) => e.textContent) : [];
      expect(lines, c.name).toEqual(c.lines);
      // The command still follows, and the badge keeps its prescribed tooltip.
      expect(root.querySelector("code")!.textContent, c.name).toBe("echo desde-ia");
      if (c.over.delicate) expect(root.querySelector(".strip__badge")!.getAttribute("title")).toBe("Borra, sobrescribe, fuerza, publica o cambia el sistema");
      clearPage(root, core);
      ({ core, root, notices } = freshPage());
    }
  });

  it("keeps asking when the core refuses, with its sentence as a notice", async () => {
    boot([waiting()]);
    core.on("confirm_activity", () => Promise.reject("Esta propuesta ya no está esperando."));
    await mount(<AiStrip folder={WEB} id="p" />);
    await click("Ejecutar");
    expect(notices).toEqual([{ tone: "error", text: "Esta propuesta ya no está esperando." }]);
    expect(button("Ejecutar").disabled).toBe(false);
  });

  it("a second press while the first confirmation runs sends nothing", async () => {
    boot([waiting()]);
    const held = core.hold("confirm_activity");
    await mount(<AiStrip folder={WEB} id="p" />);
    act(() => {
      button("Ejecutar").click();
      button("Ejecutar").click();
    });
    await settle();
    expect(button("Ejecutar").disabled).toBe(true);
    held[0].resolve(null);
    await settle();
    expect(core.callsOf("confirm_activity")).toHaveLength(1);
    expect(button("Ejecutar").disabled).toBe(false);
  });

  it("Escape in the command editor gives the focus back to the composer", async () => {
    boot([waiting()]);
    await mount(<Composer folder={WEB} hosts={COMPOSER_HOSTS} />);
    await click("Editar");
    const edit = root.querySelector<HTMLTextAreaElement>('textarea[aria-label="Comando a ejecutar"]')!;
    expect(document.activeElement).toBe(edit);
    await key(edit, "Escape");
    expect(root.querySelector('textarea[aria-label="Comando a ejecutar"]')).toBeNull();
    expect(document.activeElement).toBe(root.querySelector("#prompt"));
  });

  it("is hidden in the composer while the agent waits for a tool approval, and Enter confirms nothing", async () => {
    const pending = { name: "crear_archivo", args: { ruta: "a" }, destination: WEB };
    const agent = { plan: [], step: 0, paused: false, revision: 0, changes: [], pending, evidence: "", needsCheck: false };
    // An action left over from an earlier step must not be confirmed by Enter unseen.
    boot([waiting({ agent })]);
    await mount(<Composer folder={WEB} hosts={COMPOSER_HOSTS} />);
    expect(root.querySelector('[aria-label="Comando por confirmar"]')).toBeNull();
    expect(root.querySelector('[aria-label="Autorizar operación"]')).not.toBeNull();
    act(() => {
      root.querySelector("textarea")!.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    });
    await settle();
    expect(core.callsOf("confirm_activity")).toEqual([]);
  });
});

describe("strip states", () => {
  it("answers a folder read with Permitir, Siempre and No permitir", async () => {
    const read = { tool: { type: "list" as const, dir: ".", pattern: "*" }, label: "Listar la carpeta" };
    boot([activity({ id: "r", origin: AI, status: "awaitingConfirmation", readRequest: read })]);
    core.on("answer_read", () => null);
    await mount(<AiStrip folder={WEB} id="r" />);
    expect(root.textContent).toContain("Listar la carpeta");
    await click("Permitir");
    await click("Siempre");
    await click("No permitir");
    expect(core.callsOf("answer_read").map((c) => c.args)).toEqual([
      { id: "r", allow: true, always: false },
      { id: "r", allow: true, always: true },
      { id: "r", allow: false, always: false },
    ]);
  });

  it("retries a provider failure and puts a finished strip away", async () => {
    const error = { kind: "keyRejected" as const, message: "Clave no válida.", status: 401, provider: "claude" as const, detail: null };
    boot([activity({ id: "f", origin: AI, status: "failed", error })]);
    core.on("retry_activity", () => null);
    await mount(<AiStrip folder={WEB} id="f" />);
    expect(root.textContent).toContain("Clave no válida.");
    await click("Reintentar");
    expect(core.callsOf("retry_activity")[0].args).toEqual({ id: "f", provider: "claude", model: "sonnet" });
    await click("Cerrar");
    expect(getState().stripSeen[WEB]).toBe("f");
  });

  it("opens an answer longer than its line whole, on a click or Enter on the button it is", async () => {
    const answer = "Primero instala las dependencias.\n\nLuego arranca el servidor de desarrollo. ".repeat(8).trim();
    boot([
      activity({ id: "a", origin: AI, status: "succeeded", message: answer, prompt: "¿cómo arranco esto?" }),
      activity({ id: "b", origin: AI, status: "succeeded", message: "Listo.\n" }),
    ]);
    await mount(
      <>
        <AiStrip folder={WEB} id="a" />
        <div class="short">
          <AiStrip folder={WEB} id="b" />
        </div>
        <ActivityTextSheet />
      </>,
    );
    // A text that goes on past its line says it opens; one that is whole does not.
    const line = root.querySelector<HTMLButtonElement>("button.strip__open")!;
    expect(line.querySelector(".strip__text")!.textContent).toBe(answer);
    expect(line.querySelector(".strip__more")?.textContent).toBe("Ver completo");
    expect(root.querySelector(".short .strip__more")).toBeNull();
    act(() => line.click());
    await settle();
    const sheet = document.querySelector('[role="dialog"][aria-label="Respuesta de la IA"]')!;
    expect(sheet.querySelector(".activity-text__body")!.textContent).toBe(answer);
    expect(sheet.textContent).toContain("¿cómo arranco esto?");
  });

  it("shows the AI's text with markup as text", async () => {
    boot([activity({ id: "q", origin: AI, status: "needsClarification", message: '<img src=x onerror="alert(1)">¿Cuál?' })]);
    await mount(<AiStrip folder={WEB} id="q" />);
    expect(root.querySelector("img")).toBeNull();
    expect(root.textContent).toContain('<img src=x onerror="alert(1)">¿Cuál?');
  });
});

describe("activity card", () => {
  it("heads with the status, origin, command count, terminal and time; renames only a changed title", async () => {
    const a = activity({
      id: "c",
      origin: AI,
      action: { type: "gitStatus" },
      title: "Cambios",
      prompt: "revisa git",
      sessionNumber: 2,
      createdAt: new Date(2026, 0, 1, 9, 5).getTime(),
      runs: [termRun({ running: false, exitCode: 0 }), termRun({ running: false, exitCode: 0 })],
    });
    boot([a]);
    core.on("rename_activity", () => a);
    await mount(<ActivityCard activity={a} />);
    expect(root.querySelector("article")!.id).toBe("card-c");
    expect(root.querySelector(".card__prompt")!.textContent).toBe("«revisa git»");
    expect(root.querySelector(".card__meta")!.textContent).toBe("Completado · Claude sonnet · 2 comandos · Terminal 2 · 09:05");

    await click("Cambiar nombre de «Cambios»");
    let input = root.querySelector<HTMLInputElement>('input[aria-label="Nombre del bloque"]')!;
    expect(input.maxLength).toBe(80);
    act(() => {
      input.value = "  Cambios ";
      input.focus();
      input.blur();
    });
    await settle();
    await click("Cambiar nombre de «Cambios»");
    input = root.querySelector<HTMLInputElement>('input[aria-label="Nombre del bloque"]')!;
    act(() => {
      input.value = "Git de hoy";
      input.focus();
      input.blur();
    });
    await settle();
    expect(core.callsOf("rename_activity").map((c) => c.args)).toEqual([{ id: "c", title: "Git de hoy" }]);
  });

  it("asks before closing a busy card, and says when its terminal closes too", async () => {
    const a = activity({ id: "b", action: { type: "gitStatus" }, title: "Git", status: "running", session: "t1" });
    boot([a]);
    core.on("dismiss_activity", () => null);
    await mount(<ActivityCard activity={a} />);
    await click("Cerrar «Git» y detenerlo");
    const alert = root.querySelector(".card__ask")!;
    expect(alert.textContent).toContain("¿Cerrar «Git»?");
    expect(alert.textContent).toContain("Hay algo en marcha en este bloque: cerrarlo lo detendrá y cerrará su terminal.");
    expect(document.activeElement?.textContent).toBe("Cerrar y detener");
    await key(alert, "Escape");
    expect(root.querySelector(".card__ask")).toBeNull();
    await click("Cerrar «Git» y detenerlo");
    await click("Cerrar y detener");
    expect(core.callsOf("dismiss_activity")).toHaveLength(1);
  });

  it("shows the error box with its kind and status, retries and switches provider", async () => {
    const error = { kind: "keyRejected" as const, message: "La clave no vale.", status: 401, provider: "claude" as const, detail: "{\"error\":1}" };
    const a = activity({ id: "e", origin: AI, status: "failed", prompt: "hola", error });
    boot([a]);
    core.on("retry_activity", () => null);
    await mount(<ActivityCard activity={a} />);
    const box = root.querySelector('[role="alert"]')!;
    expect(box.querySelector(".error-box__title")!.textContent).toBe("Clave rechazada · HTTP 401");
    expect(box.querySelector("pre")!.textContent).toBe('{"error":1}');
    await click("Reintentar con Claude");
    await click("Cambiar de proveedor");
    const item = document.querySelector<HTMLButtonElement>('[role="menuitem"]')!;
    expect(item.textContent).toBe("ChatGPT · gpt");
    act(() => item.click());
    await settle();
    await click("Revisar clave y modelo");
    expect(core.callsOf("retry_activity").map((c) => c.args)).toEqual([
      { id: "e", provider: "claude", model: "sonnet" },
      { id: "e", provider: "openai", model: "gpt" },
    ]);
    expect(getState().activeProvider).toBe("openai");
    expect(getState().settingsFocus).toBe("claude");
  });

  it("answers the AI's question, and offers the settings without an AI", async () => {
    const a = activity({ id: "q", origin: AI, status: "needsClarification", message: "¿Qué carpeta?" });
    boot([a]);
    core.on("answer_clarification", () => null);
    await mount(<ActivityCard activity={a} />);
    const input = root.querySelector<HTMLInputElement>('input[aria-label="Respuesta a: ¿Qué carpeta?"]')!;
    expect(button("Responder").disabled).toBe(true);
    await typeInto(input, "  src  ");
    act(() => {
      root.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true }));
    });
    await settle();
    expect(core.callsOf("answer_clarification")[0].args).toEqual({ id: "q", answer: "src", provider: "claude", model: "sonnet" });
    expect(input.value).toBe("");

    boot([a], { providers: [], activeProvider: null });
    await settle();
    await click("Configura una IA para responder");
    expect(getState().settingsFocus).toBe("ai");
  });

  it("an out-of-catalog card offers the quick actions the catalog names", async () => {
    const a = activity({ id: "o", origin: AI, status: "outOfCatalog", message: "No puedo." });
    boot([a], {
      catalog: [
        { id: "x", title: "Revisar cambios de Git", description: "Estado de git" },
        { id: "y", title: "Otra cosa", description: "" },
      ],
    });
    core.on("start_action", () => a);
    await mount(<ActivityCard activity={a} />);
    expect(() => button("Otra cosa")).toThrow();
    expect(button("Revisar cambios de Git").title).toBe("Estado de git");
    await click("Revisar cambios de Git");
    expect(core.callsOf("start_action")[0].args).toEqual({ folder: WEB, action: { type: "gitStatus" }, target: { type: "session", id: "t1" } });
    await click("Escribir comando");
    expect(getState().composerDraft).toEqual({ text: "", mode: "cmd" });
  });

  it("a record from a newer or damaged core is shown as text, never as markup", async () => {
    const odd = {
      ...activity({ id: "z", origin: AI, action: { type: "gitStatus" }, title: "<b>Git</b>", message: "<img src=x>" }),
      status: "pausado",
      result: { type: "zip", files: 3 },
      reads: undefined,
      clarifications: undefined,
      details: undefined,
      attempts: undefined,
    } as unknown as Activity;
    boot([odd]);
    await mount(<ActivityCard activity={odd} />);
    expect(root.querySelector(".card__meta")!.textContent).toMatch(/^pausado · Claude sonnet/);
    expect(root.querySelector(".card__title")!.textContent).toContain("<b>Git</b>");
    expect(root.querySelector("b, img")).toBeNull();
  });

  it("lists what was sent to the AI and the attempts", async () => {
    const step = { kind: "ai" as const, title: "Petición a Claude", operation: "", program: "", args: [], cwd: "", exitCode: null, output: "", durationMs: 1200, error: "Tiempo agotado", params: [{ name: "Modelo", value: "sonnet" }] };
    const attempts = [
      { provider: "claude" as const, model: "sonnet", at: 0, ok: false, message: "Sin red." },
      { provider: "openai" as const, model: "gpt", at: 1, ok: true, message: null },
    ];
    const a = activity({ id: "d", origin: AI, status: "succeeded", details: [step], attempts });
    boot([a]);
    await mount(<ActivityCard activity={a} />);
    const details = root.querySelector("details")!;
    expect(details.querySelector("summary")!.textContent).toBe("Qué se envió a la IA");
    expect(details.textContent).toContain("Petición a Claude · 1200 ms");
    expect(details.textContent).toContain("ErrorTiempo agotado");
    expect([...details.querySelectorAll('[aria-label="Intentos"] li')].map((l) => l.textContent)).toEqual([
      "Claude sonnet: Sin red.",
      "ChatGPT gpt: correcto",
    ]);
  });
});

describe("results dock", () => {
  const quick = (i: number, over: Partial<Activity> = {}) =>
    activity({ id: `g${i}`, action: { type: "gitStatus" }, title: `Git ${i}`, ...over });

  it("shows the newest 30 of 31 cards, and the more button adds the rest", async () => {
    boot(Array.from({ length: 31 }, (_, i) => quick(i)));
    setState({ aiOpen: { [WEB]: true } });
    await mount(<ResultsDock folder={WEB} />);
    expect(root.querySelectorAll("article")).toHaveLength(30);
    expect(root.querySelector("article")!.id).toBe("card-g1");
    await click("Mostrar 1 anteriores (quedan 1)");
    expect(root.querySelectorAll("article")).toHaveLength(31);
    expect(root.textContent).not.toContain("Mostrar");
  });

  it("is absent without quick results, opens while one works and when a new one comes", async () => {
    boot([activity({ id: "x", origin: AI })]);
    await mount(<ResultsDock folder={WEB} />);
    expect(root.querySelector(".dock")).toBeNull();

    boot([quick(1, { status: "running" })]);
    await settle();
    expect(root.querySelector(".dock__sheet")).not.toBeNull();
    await click("Cerrar los resultados");
    expect(root.querySelector(".dock__sheet")).toBeNull();
    expect(button("Resultados 1").getAttribute("aria-expanded")).toBe("false");

    act(() => applyEvent({ kind: "snapshot", activity: quick(2) }));
    await settle();
    expect(root.querySelectorAll("article")).toHaveLength(2);
  });

  it("stays closed when only older cards arrive, and opens for a new one at the end", async () => {
    boot([quick(5, { createdAt: 5000 })]);
    await mount(<ResultsDock folder={WEB} />);
    expect(root.querySelector(".dock__sheet")).toBeNull();
    // A record from earlier (fetched for a view, or kept from before a restart) is not news.
    act(() => applyEvent({ kind: "snapshot", activity: quick(1, { createdAt: 1000 }) }));
    await settle();
    expect(button("Resultados 2").getAttribute("aria-expanded")).toBe("false");
    act(() => applyEvent({ kind: "snapshot", activity: quick(9, { createdAt: 9000 }) }));
    await settle();
    expect(root.querySelector(".dock__sheet")).not.toBeNull();
  });

  it("a revealed old card grows the page, shows it and flashes; Escape closes the dock", async () => {
    boot(Array.from({ length: 40 }, (_, i) => quick(i)));
    await mount(<ResultsDock folder={WEB} />);
    expect(root.querySelector(".dock__sheet")).toBeNull();
    act(() => setState({ reveal: { id: "g2", tick: 1 } }));
    await settle();
    expect(getState().reveal).toBeNull();
    expect(root.querySelector("#card-g2")).not.toBeNull();
    expect(root.querySelector("#card-g2")!.parentElement!.classList.contains("is-flash")).toBe(true);
    // The flash ends by itself: waited for, not timed.
    await vi.waitFor(
      async () => {
        await settle();
        expect(root.querySelector(".is-flash")).toBeNull();
      },
      { timeout: 60_000, interval: 50 },
    );

    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    await settle();
    expect(root.querySelector(".dock__sheet")).toBeNull();
    expect(document.activeElement).toBe(root.querySelector(".dock__head"));
  });

  it("removing a card's activity removes the card", async () => {
    boot([quick(1), quick(2)]);
    setState({ aiOpen: { [WEB]: true } });
    await mount(<ResultsDock folder={WEB} />);
    act(() => applyEvent({ kind: "removed", id: "g1" }));
    await settle();
    expect([...root.querySelectorAll("article")].map((a) => a.id)).toEqual(["card-g2"]);
  });
});
