import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { getState } from "../../../lib/store";
import { activity, termRun } from "../../../lib/testing/fixtures";
import { buttonIn, choose, hasButton, mount, page, press, type, type Mounted } from "./harness";
import { UTILITIES_FORMS } from "./utilities";

let m: Mounted;
afterEach(() => m?.unmount());

const result = () => m.root.querySelector(".tool-result")?.textContent ?? null;
const alert = () => m.root.querySelector('[role="alert"]')?.textContent ?? null;

describe("text utilities", () => {
  it("formats JSON, notes repeated keys as it is typed, and compacts", async () => {
    m = await mount(page(), UTILITIES_FORMS.json, "json");
    expect(buttonIn(m.root, "Formatear").disabled).toBe(true);
    await type(m.root, "Entrada", '{"a":1,"a":12345678901234567890}');
    expect(m.root.querySelector(".tool-note")?.textContent).toBe("Se conservan las claves duplicadas · a");
    await press(m.root, "Formatear");
    expect(result()).toBe('{\n  "a": 1,\n  "a": 12345678901234567890\n}');
    await choose(m.root, "Operación", "Compactar");
    expect(result()).toBeNull();
    await press(m.root, "Formatear");
    expect(result()).toBe('{"a":1,"a":12345678901234567890}');
    await type(m.root, "Entrada", "{\n  x");
    expect(alert()).toBe("JSON no válido · línea 2, columna 3 · se esperaba el nombre de una clave entre comillas y hay «x»");
    expect(m.root.querySelector<HTMLTextAreaElement>("textarea")?.value).toBe("{\n  x");
  });

  it("encodes Base64, inverts, and says when decoded bytes are not text", async () => {
    m = await mount(page(), UTILITIES_FORMS.base64, "base64");
    await type(m.root, "Entrada", "abc");
    await press(m.root, "Convertir");
    expect(result()).toBe("YWJj");
    await press(m.root, "Invertir");
    expect(m.root.querySelector<HTMLTextAreaElement>("textarea")?.value).toBe("YWJj");
    expect(m.root.querySelector(".tool-field__label")?.textContent).toBe("Operación");
    await press(m.root, "Convertir");
    expect(result()).toBe("abc");
    await type(m.root, "Base64", "//79");
    await press(m.root, "Convertir");
    expect(alert()).toBe("El contenido es binario o no usa UTF-8.");
  });

  it("hashes an empty text, compares a pasted digest and makes ids", async () => {
    m = await mount(page(), UTILITIES_FORMS.hash, "hash");
    await press(m.root, "Calcular");
    // The digest is computed off the page's thread.
    await vi.waitFor(() => expect(result()).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"), {
      timeout: 60_000,
      interval: 10,
    });
    await type(m.root, "Pega una huella para comparar (opcional)", "  E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855 ");
    expect(m.root.querySelector(".is-good")?.textContent).toBe("Coinciden");
    await type(m.root, "Pega una huella para comparar (opcional)", "00");
    expect(m.root.querySelector(".is-bad")?.textContent).toBe("No coinciden");
    m.unmount();
    m = await mount(page(), UTILITIES_FORMS.uuid, "uuid");
    expect(m.root.textContent).toContain("Elige cuántos identificadores necesitas y pulsa «Generar».");
    await choose(m.root, "Cantidad", "5");
    await press(m.root, "Generar");
    expect(m.root.querySelectorAll(".tool-output li")).toHaveLength(5);
  });

  it("reads a file's digest from the output of its run in the terminal", async () => {
    const p = page();
    p.core.on("plugin:dialog|open", () => "/home/ana/web/it's.iso");
    m = await mount(p, UTILITIES_FORMS.hash, "hash");
    await choose(m.root, "Operación", "SHA-512");
    await press(m.root, "Elegir archivo…");
    const op = m.preview.mock.calls[0]?.[0];
    expect(op).toMatchObject({ label: "SHA-512 · /home/ana/web/it's.iso", command: "sha512sum '/home/ana/web/it'\\''s.iso'", readOnly: true, alternate: true });
    const digest = "AB".repeat(64);
    const run = termRun({ command: op!.command, running: false, exitCode: 0, output: `${"1".repeat(130)}\n${digest}  /home/ana/web/it's.iso\n` });
    await m.update({ activity: activity({ id: "h1", status: "running", runs: [{ ...run, running: true, exitCode: null }] }) });
    expect(result()).toBeNull();
    await m.update({ activity: activity({ id: "h1", status: "succeeded", runs: [run] }) });
    expect(result()).toBe(digest.toLowerCase());
  });

  it("compares texts in two columns and refuses more than 1500 lines", async () => {
    m = await mount(page(), UTILITIES_FORMS.diff, "diff");
    await type(m.root, "Original · 0 líneas", "a\nb");
    await type(m.root, "Modificado · 0 líneas", "a\nc");
    await press(m.root, "Comparar");
    expect(m.root.querySelector(".tool-output strong")?.textContent).toBe("Diferencias");
    const cells = [...m.root.querySelectorAll(".diff-line")].map((l) => [...l.querySelectorAll("span")].map((s) => [s.textContent, s.className]));
    expect(cells).toEqual([
      [["a", ""], ["a", ""]],
      [["b", "is-del"], ["", ""]],
      [["", ""], ["c", "is-add"]],
    ]);
    await type(m.root, "Modificado · 2 líneas", "a\nb");
    await press(m.root, "Comparar");
    expect(m.root.querySelector(".tool-output strong")?.textContent).toBe("Textos idénticos");
    await type(m.root, "Original · 2 líneas", Array.from({ length: 1501 }, (_, i) => i).join("\n"));
    expect(buttonIn(m.root, "Comparar").disabled).toBe(true);
    expect(m.root.querySelector(".tool-warn")?.textContent).toBe("Máximo 1500 líneas y 200 000 caracteres por texto.");
  });
});

describe("command flows", () => {
  const flow = async (commands = [] as { id: string; title: string; command: string }[]) => {
    const snapshot = {
      commands: commands.map((c) => ({ ...c, icon: "terminal", createdAt: 0, folders: [], confirm: false })),
    };
    m = await mount(page(snapshot), UTILITIES_FORMS.workflow, "workflow");
  };
  const statuses = () => [...m.root.querySelectorAll(".workflow-step")].map((s) => s.querySelector(".workflow-step__status, .btn--danger")?.textContent ?? null);

  it("reviews the steps as one command and saves them among the user's commands", async () => {
    await flow([{ id: "c1", title: "Lint", command: "npm run lint" }]);
    expect(buttonIn(m.root, "Revisar flujo").disabled).toBe(true);
    await type(m.root, "Paso 1", " npm ci ");
    await choose(m.root, "Incluir comando guardado", "c1");
    await type(m.root, "Nombre del flujo", "Preparar");
    await press(m.root, "Revisar flujo");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ label: "Preparar", command: "npm ci\nnpm run lint", warning: "Comprueba todos los pasos antes de ejecutar." });
    await press(m.root, "Guardar en Mis comandos");
    expect(getState().commandEditor).toEqual({ id: null, draft: { title: "Preparar", command: "npm ci\nnpm run lint" } });
    await press(m.root, "Añadir paso");
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Paso 3");
    expect(buttonIn(m.root, "Revisar flujo").disabled).toBe(true);
    await press(m.root, "Quitar paso 3");
    await press(m.root, "Subir paso 2");
    expect([...m.root.querySelectorAll<HTMLInputElement>(".workflow-step input")].map((i) => i.value)).toEqual(["npm run lint", " npm ci "]);
  });

  it("marks each step from the runs and resumes from the failed one", async () => {
    await flow();
    await type(m.root, "Paso 1", "true");
    await type(m.root, "Paso 2", "exit 2");
    await press(m.root, "Añadir paso");
    await type(m.root, "Paso 3", "echo tres");
    await press(m.root, "Revisar flujo");
    const op = m.preview.mock.calls[0][0];
    act(() => op.onStart!());
    const runs = [termRun({ command: "true", running: false, exitCode: 0 }), termRun({ command: "exit 2", running: false, exitCode: 2 })];
    await m.update({ activity: activity({ id: "f1", status: "failed", runs }) });
    expect(statuses()).toEqual(["Completado", "Error 2 · Reanudar", "Pendiente"]);
    await press(m.root, "Error 2 · Reanudar");
    const resume = m.preview.mock.calls[1][0];
    expect(resume).toMatchObject({ label: "Reanudar desde el paso 2", command: "exit 2\necho tres", warning: "Se ejecutarán los pasos restantes." });
    act(() => resume.onStart!());
    await m.update({ activity: activity({ id: "f2", status: "running", runs: [termRun({ command: "exit 2", running: true })] }) });
    expect(statuses()).toEqual(["Anterior", "En curso", "Pendiente"]);
    expect(hasButton(m.root, "Error 2 · Reanudar")).toBe(false);
  });

  it("cannot review, save or resume a flow over 4000 characters", async () => {
    await flow();
    await type(m.root, "Paso 1", "echo " + "x".repeat(4000));
    await type(m.root, "Paso 2", "ls");
    expect(buttonIn(m.root, "Revisar flujo").disabled).toBe(true);
    expect(buttonIn(m.root, "Guardar en Mis comandos").disabled).toBe(true);
    expect(m.root.querySelector(".tool-warn")?.textContent).toBe("El flujo supera los 4000 caracteres.");
  });
});
