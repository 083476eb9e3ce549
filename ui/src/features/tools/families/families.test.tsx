import { render, type ComponentType } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ToolViews } from "../../../lib/hosts";
import { loadSnapshot, setState, type Notice } from "../../../lib/store";
import { emptySnapshot, type FakeCore } from "../../../lib/testing/fakeCore";
import { activity } from "../../../lib/testing/fixtures";
import { clearPage, freshPage } from "../../../lib/testing/page";
import type { Commit, InspectRow, LargeFilesResult, Platform, ToolFileEntry } from "../../../lib/types";
import { forgetFields } from "../kit/fields";
import { NO_CONTEXT, ToolContextValue, type ToolFormProps, type ToolOperation } from "../operation";
import { ANALYSIS_FORMS, DiskDrillDown } from "./analysis";
import { FILE_FORMS } from "./files";
import { GIT_FORMS } from "./git";

const W = "/home/ana/web";
let core: FakeCore;
let root: HTMLDivElement;
let notices: Notice[];
let preview: ReturnType<typeof vi.fn<(op: ToolOperation) => void>>;

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(300)));

async function mount(Form: ComponentType<ToolFormProps>, tool: string, { platform = "linux" as Platform, terminal = "t1" as string | null, views }: { platform?: Platform; terminal?: string | null; views?: ToolViews } = {}) {
  preview = vi.fn();
  await act(async () =>
    render(
      <ToolContextValue.Provider value={{ ...NO_CONTEXT, scope: `scope-${tool}`, platform, folder: W, views }}>
        <Form tool={tool} cwd={W} preview={preview} terminal={terminal} active />
      </ToolContextValue.Provider>,
      root,
    ),
  );
  // A git tool first learns whether its folder is a repository, then loads its own.
  await flush();
  await flush();
}

function button(name: string): HTMLButtonElement {
  const b = [...root.querySelectorAll<HTMLButtonElement>("button")].find((x) => x.textContent?.trim() === name || x.getAttribute("aria-label") === name);
  if (!b) throw new Error(`no button «${name}»; text: ${root.textContent}`);
  return b;
}
const has = (name: string) => [...root.querySelectorAll("button")].some((x) => x.textContent?.trim() === name);
async function click(name: string) {
  act(() => button(name).click());
  await flush();
}
async function fill(label: string, value: string) {
  const input =
    [...root.querySelectorAll<HTMLLabelElement>("label.tool-field")].find((l) => l.querySelector(".tool-field__label")?.textContent === label)?.querySelector("input") ??
    root.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`);
  if (!input) throw new Error(`no field «${label}»`);
  act(() => {
    input.value = value;
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await flush();
}
const lastOp = () => preview.mock.calls.at(-1)?.[0];
const entry = (name: string, over: Partial<ToolFileEntry> = {}): ToolFileEntry => ({ name, directory: false, size: 10, link: false, ...over });

function queries(answers: Record<string, (input: string) => unknown>) {
  core.on("tool_query", (args) => {
    const answer = answers[args.kind as string];
    if (!answer) throw `Consulta desconocida.`;
    return answer(args.input as string);
  });
}

beforeEach(() => {
  ({ core, root, notices } = freshPage());
  forgetFields();
  vi.useFakeTimers();
  loadSnapshot(emptySnapshot({ folder: W, folders: [W] }));
});
afterEach(() => {
  vi.useRealTimers();
  clearPage(root, core);
});

describe("FilesTool", () => {
  const listing = (path: string, entries: ToolFileEntry[]) => ({ path, parent: path === "/" ? null : "/home/ana", entries, omitted: 0 });

  it("renames an entry after checking the target, with its undo and the paths the review showed", async () => {
    core.on("tool_files", (a) => listing(a.path as string, [entry("src", { directory: true }), entry("a.txt")]));
    const exists = new Set([`${W}/taken.txt`]);
    queries({ exists: (p) => exists.has(p) });
    await mount(FILE_FORMS.files, "files");
    expect([...root.querySelectorAll(".files-row__size")].map((s) => s.textContent)).toEqual(["Carpeta", "10 B"]);
    await click("Acciones · a.txt");
    await click("Renombrar");
    const input = root.querySelector<HTMLInputElement>(".tool-field input")!;
    expect(input.value).toBe("a.txt");
    expect(button("Revisar comando").disabled).toBe(true);
    await fill("Nuevo nombre", "taken.txt");
    expect(root.textContent).toContain("El destino ya existe.");
    expect(button("Revisar comando").disabled).toBe(true);
    await fill("Nuevo nombre", " b.txt ");
    await click("Revisar comando");
    expect(lastOp()).toMatchObject({
      label: "Renombrar · a.txt",
      command: `test ! -e '${W}/b.txt' && mv -n -- '${W}/a.txt' '${W}/b.txt'`,
      undo: `test ! -e '${W}/a.txt' && mv -n -- '${W}/b.txt' '${W}/a.txt'`,
      checks: [
        { path: `${W}/a.txt`, exists: true },
        { path: `${W}/b.txt`, exists: false },
      ],
      undoChecks: [
        { path: `${W}/b.txt`, exists: true },
        { path: `${W}/a.txt`, exists: false },
      ],
    });
  });

  it("deletes only after a review that says the deletion is permanent on Linux", async () => {
    core.on("tool_files", (a) => listing(a.path as string, [entry("vacía", { directory: true }), entry("l", { link: true })]));
    queries({ exists: () => false });
    await mount(FILE_FORMS.files, "files");
    // A link has no checkbox and no rename, move, copy or delete.
    expect(root.querySelectorAll('input[type="checkbox"]')).toHaveLength(1);
    await click("Acciones · l");
    expect(has("Renombrar")).toBe(false);
    await click("Más…");
    expect(has("Eliminar")).toBe(false);
    await click("Volver a archivos");
    await click("Acciones · vacía");
    await click("Más…");
    await click("Eliminar");
    await click("Revisar eliminación");
    expect(lastOp()).toMatchObject({
      label: "Eliminar · vacía",
      command: `rmdir -- '${W}/vacía'`,
      warning: "El borrado es permanente. Solo se admiten archivos y carpetas vacías.",
    });
  });

  it("moves a selection as a batch into a chosen folder, each step with its way back", async () => {
    const dest = "/home/ana/docs";
    core.on("tool_files", (a) =>
      a.path === dest ? listing(dest, [entry("ya.txt")]) : listing(W, [entry("a.txt"), entry("b.txt"), entry("ya.txt"), entry("c.txt")]),
    );
    core.on("plugin:dialog|open", () => dest);
    queries({ exists: () => false });
    await mount(FILE_FORMS.files, "files");
    const check = (name: string) => act(() => root.querySelector<HTMLInputElement>(`input[aria-label="Seleccionar ${name}"]`)!.click());
    check("a.txt");
    check("b.txt");
    await flush();
    expect(root.textContent).toContain("2 seleccionados");
    await click("Mover");
    const op = lastOp()!;
    expect(op.label).toBe("Mover · 2");
    expect(op.warning).toBe("Se procesará la selección en orden, sin sobrescribir.");
    expect(op.steps?.map((s) => [s.command, s.undo])).toEqual([
      [`test ! -e '${dest}/a.txt' && mv -n -- '${W}/a.txt' '${dest}/a.txt'`, `test ! -e '${W}/a.txt' && mv -n -- '${dest}/a.txt' '${W}/a.txt'`],
      [`test ! -e '${dest}/b.txt' && mv -n -- '${W}/b.txt' '${dest}/b.txt'`, `test ! -e '${W}/b.txt' && mv -n -- '${dest}/b.txt' '${W}/b.txt'`],
    ]);
    expect(op.command.split("\n")).toHaveLength(2);
    // A name already in the destination stops the whole batch before any review.
    check("ya.txt");
    await flush();
    preview.mockClear();
    await click("Mover");
    expect(preview).not.toHaveBeenCalled();
    expect(notices.map((n) => n.text)).toEqual(["El destino ya contiene ya.txt"]);
  });

  it("shows outside names with their hidden characters as marks, and can still act on them", async () => {
    core.on("tool_files", (a) => listing(a.path as string, [entry("factura\u202etxt.exe"), entry("dos\nlíneas")]));
    queries({ exists: () => false });
    await mount(FILE_FORMS.files, "files");
    const names = [...root.querySelectorAll(".files-row__name")].map((b) => b.textContent);
    expect(names).toEqual(["factura<U+202E>txt.exe", "dos\u240alíneas"]);
    await click("Acciones · dos\u240alíneas");
    await click("Renombrar");
    await fill("Nuevo nombre", "dos-líneas");
    // The old name cannot be quoted: no command, whatever the new name.
    expect(button("Revisar comando").disabled).toBe(true);
  });

  it("a folder that vanished says so with «Reintentar», and keeps its crumbs to leave it", async () => {
    core.on("tool_files", () => Promise.reject("No se pudo leer la carpeta: No such file or directory (os error 2)"));
    const views: ToolViews = { ActionResult: () => null, FilesResult: () => null, ScanProgress: () => null, PathTrail: ({ cwd }) => <nav class="trail-stub">{cwd}</nav> };
    await mount(FILE_FORMS.files, "files", { views });
    expect(root.querySelector("[role=alert]")?.textContent).toBe("No se pudo leer la carpeta: No such file or directory (os error 2)Reintentar");
    expect(root.querySelector(".trail-stub")?.textContent).toBe(W);
  });

  it("lists an empty folder and a filter without matches in their own words", async () => {
    core.on("tool_files", (a) => listing(a.path as string, a.path === W ? [entry("a.txt")] : []));
    await mount(FILE_FORMS.files, "files");
    await fill("Buscar en esta carpeta", "zzz");
    expect(root.textContent).toContain("Ningún archivo o carpeta coincide con la búsqueda.");
  });
});

describe("BatchRenameTool", () => {
  it("previews old and new names and reviews them as steps with undo", async () => {
    core.on("tool_files", () => ({ path: W, parent: "/home/ana", entries: [entry("informe-1.txt"), entry("informe-2.txt"), entry("notas.md")], omitted: 0 }));
    await mount(FILE_FORMS.rename, "rename");
    expect(root.textContent).toContain("Escribe el texto que quieres cambiar para ver los nombres antes y después.");
    await fill("Texto que buscar", "informe");
    await fill("Sustituir por", "resumen");
    expect([...root.querySelectorAll(".rename-row")].map((r) => r.textContent)).toEqual(["informe-1.txt→resumen-1.txt", "informe-2.txt→resumen-2.txt"]);
    expect(root.textContent).toContain("Solo archivos de esta carpeta. No se sobrescriben nombres existentes.");
    await click("Renombrar · 2");
    const op = lastOp()!;
    expect(op.steps).toHaveLength(2);
    expect(op.steps![1]).toMatchObject({ undo: `test ! -e '${W}/informe-2.txt' && mv -n -- '${W}/resumen-2.txt' '${W}/informe-2.txt'` });
    expect(op.warning).toBe("Se modificarán los nombres indicados. Si un paso falla, los anteriores pueden haber terminado.");
    await fill("Sustituir por", "informe");
    expect(button("Renombrar · 2").disabled).toBe(true);
    expect(root.textContent).toContain("Sin cambios");
  });
});

describe("ArchiveTool", () => {
  it("zips a folder to a new name outside it, and refuses one inside or existing", async () => {
    const existing = new Set([`${W}/viejo.zip`]);
    queries({ exists: (p) => existing.has(p) });
    await mount(FILE_FORMS.zip, "zip");
    await fill("Origen", `${W}/src`);
    await fill("Nombre del ZIP", "fuentes");
    expect(root.querySelector(".tool-foot")?.textContent).toContain(`Destino · ${W}/fuentes.zip`);
    await click("Crear ZIP");
    expect(lastOp()).toMatchObject({
      command: `test ! -e '${W}/fuentes.zip' && (cd -- '${W}' && zip -r '${W}/fuentes.zip' './src' -x '*/.*') && unzip -t '${W}/fuentes.zip'`,
      warning: "Revisa los archivos incluidos antes de compartir el ZIP.",
      openPath: W,
    });
    act(() => root.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
    await flush();
    await click("Crear ZIP");
    expect(lastOp()?.command).not.toContain("-x");
    await fill("Nombre del ZIP", "viejo");
    expect(root.textContent).toContain("Ese destino ya existe. Elige otro nombre.");
    expect(button("Crear ZIP").disabled).toBe(true);
    await fill("Origen", W);
    await fill("Nombre del ZIP", "todo");
    expect(root.textContent).toContain("Elige un destino fuera del origen.");
    await fill("Origen", `${W}/src`);
    await fill("Nombre del ZIP", "a/b");
    expect(root.textContent).toContain("Nombre no válido.");
  });

  it("extracts only a .zip, into a folder that does not exist yet", async () => {
    queries({ exists: (p) => p === `${W}/datos` });
    await mount(FILE_FORMS.unzip, "unzip");
    await fill("Archivo ZIP", `${W}/datos.tar`);
    await fill("Carpeta nueva", "nuevos");
    expect(root.textContent).toContain("Elige un archivo con la extensión .zip.");
    await fill("Archivo ZIP", `${W}/datos.ZIP`);
    await click("Extraer");
    expect(lastOp()).toMatchObject({ command: `test ! -e '${W}/nuevos' && unzip -n '${W}/datos.ZIP' -d '${W}/nuevos'`, openPath: `${W}/nuevos` });
    await fill("Carpeta nueva", "datos");
    expect(root.textContent).toContain("Ese destino ya existe. Elige otro nombre.");
  });
});

const row = (over: Partial<InspectRow> & { id: string }): InspectRow => ({ name: over.id, detail: "", value: 0, bytes: null as unknown as number, state: "", ...over });

describe("folder analysis", () => {
  it("groups three identical files into one group of three copies with the saving of two", async () => {
    core.on("tool_inspect", () => ({
      context: "",
      rows: [row({ id: `${W}/b.txt`, name: "b.txt", detail: "Igual a a.txt", value: 100 }), row({ id: `${W}/c.txt`, name: "c.txt", detail: "Igual a a.txt", value: 100 })],
      omitted: 0,
    }));
    core.on("scan_progress", () => null);
    await mount(ANALYSIS_FORMS.duplicates, "duplicates");
    expect(root.querySelector(".dup-group strong")?.textContent).toBe("3 copias · 100 B cada una · Ahorro posible 200 B");
    expect([...root.querySelectorAll(".dup-group button")].map((b) => b.textContent)).toEqual([`${W}/a.txt`, `${W}/b.txt`, `${W}/c.txt`]);
  });

  it("shows every scanned node_modules again when the age goes from 90 to 0, without a new scan", async () => {
    core.on("tool_inspect", () => ({
      context: "",
      rows: [row({ id: "/p/a/node_modules", value: 200, bytes: 2048 }), row({ id: "/p/b/node_modules", value: 3, bytes: 1024 })],
      omitted: 0,
    }));
    core.on("scan_progress", () => null);
    await mount(ANALYSIS_FORMS.modules, "modules");
    expect(root.textContent).toContain("Recuperable · 2,0 KB · 1 proyecto");
    const select = root.querySelector<HTMLSelectElement>('select[aria-label="Antigüedad"]')!;
    act(() => {
      select.value = "0";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await flush();
    expect(root.textContent).toContain("Recuperable · 3,0 KB · 2 proyectos");
    expect(core.callsOf("tool_inspect")).toHaveLength(1);
  });

  it("compares only once a second folder is chosen, and filters by the kind of difference", async () => {
    core.on("plugin:dialog|open", () => "/home/ana/copia");
    core.on("scan_progress", () => null);
    core.on("tool_inspect", () => ({
      context: "",
      rows: [row({ id: "/x/a", name: "a", detail: "Solo en la primera", value: 5 }), row({ id: "/x/b", name: "b", detail: "Contenido distinto", value: 7 })],
      omitted: 0,
    }));
    await mount(ANALYSIS_FORMS.compare, "compare");
    expect(core.callsOf("tool_inspect")).toHaveLength(0);
    await click("Elegir segunda carpeta");
    await flush();
    expect(core.callsOf("tool_inspect")[0].args).toMatchObject({ kind: "compare", other: "/home/ana/copia" });
    expect(root.querySelector(".tool-count")?.textContent).toBe("2 diferencias");
    const select = [...root.querySelectorAll("select")].at(-1)!;
    act(() => {
      select.value = "Contenido distinto";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await flush();
    expect(root.querySelector(".tool-count")?.textContent).toBe("1 diferencia");
  });

  it("keeps «Vista previa» of old temporary files for 1 to 9999 days only", async () => {
    await mount(ANALYSIS_FORMS.temp, "temp");
    expect(root.textContent).toContain("Solo consulta. La limpieza mediante papelera está disponible en Windows.");
    for (const [days, ok] of [["0", false], ["10000", false], ["01", false], ["1", true], ["9999", true]] as const) {
      await fill("Antigüedad mínima en días", days);
      expect(button("Vista previa").disabled, days).toBe(!ok);
    }
    await click("Vista previa");
    expect(lastOp()).toMatchObject({ command: 'find /tmp -maxdepth 1 -user "$(id -un)" -type f -mtime +9999', readOnly: true });
  });

  it("drills two levels into the disk result and back twice to the activity's own", async () => {
    const big = (root: string): LargeFilesResult => ({
      distribution: [["sub/", 10]],
      root,
      limit: 10,
      hideTechnical: true,
      hiddenDirs: 0,
      files: [],
      scannedFiles: 1,
      scannedDirs: 1,
      totalBytes: 10,
      skipped: [],
      skippedTotal: 0,
      symlinksSkipped: 0,
      cancelled: false,
      durationMs: 1,
    });
    core.on("tool_query", (a) => big(a.folder as string));
    const views: ToolViews = {
      ActionResult: () => null,
      ScanProgress: () => null,
      PathTrail: () => null,
      FilesResult: ({ result, onDrill, nested }) => (
        <div class="shown" data-nested={String(!!nested)}>
          {result.root}
          <button type="button" onClick={() => onDrill?.("sub/")}>
            bajar
          </button>
        </div>
      ),
    };
    await act(async () => render(<DiskDrillDown activity={activity({ id: "d" })} result={big(W)} views={views} />, root));
    const shown = () => root.querySelector(".shown")!;
    await click("bajar");
    await click("bajar");
    expect(shown().textContent).toContain(`${W}/sub/sub`);
    expect(core.callsOf("tool_query").map((c) => c.args)).toEqual([
      { folder: `${W}/sub`, kind: "disk", input: "hide" },
      { folder: `${W}/sub/sub`, kind: "disk", input: "hide" },
    ]);
    await click("← Volver a la carpeta anterior");
    await click("← Volver a la carpeta anterior");
    expect(shown().textContent).toContain(W);
    expect(shown().getAttribute("data-nested")).toBe("false");
    expect(has("← Volver a la carpeta anterior")).toBe(false);
  });
});

describe("git tools", () => {
  const info = (git: boolean) => ({ canonicalPath: W, exists: true, git, branch: git ? "main" : null, kinds: [], changes: 0, ahead: 0, behind: 0 });
  beforeEach(() => {
    core.on("folder_info", () => info(true));
  });
  const commits = (n: number, merge = false): Commit[] =>
    Array.from({ length: n }, (_, i) => ({
      hash: (i + 0x1000).toString(16).padStart(7, "0"),
      parents: merge && i === 0 ? ["aaaa111", "bbbb222"] : [(i + 0x1001).toString(16).padStart(7, "0")],
      date: "2024-05-01",
      author: "Ana",
      subject: `Cambio ${i}`,
    }));

  it.each(Object.keys(GIT_FORMS).filter((id) => id !== "clone"))("«%s» outside a repository says so and asks git nothing", async (id) => {
    core.on("folder_info", () => info(false));
    await mount(GIT_FORMS[id], id);
    expect(root.textContent).toBe("No es un repositorio Git");
    expect(core.calls.filter((c) => c.cmd !== "folder_info")).toEqual([]);
  });

  it("offers «Cargar más» only for a full page below 1000 commits", async () => {
    queries({ operation: () => null });
    core.on("tool_history", (a) => commits(a.limit === 50 ? 50 : 49));
    await mount(GIT_FORMS.history, "history");
    expect(root.querySelector(".tool-count")?.textContent).toBe("50 commitsCargar más");
    await click("Cargar más");
    expect(core.callsOf("tool_history").at(-1)?.args).toEqual({ folder: W, limit: 100 });
    expect(has("Cargar más")).toBe(false);
  });

  it("a merge commit has no «Revertir» and says to choose the parent in git", async () => {
    queries({ operation: () => null });
    core.on("tool_history", () => commits(2, true));
    await mount(GIT_FORMS.history, "history");
    const rows = [...root.querySelectorAll(".history-row")];
    expect(rows[0].textContent).toContain("Ana · 2024-05-01 · Fusión, elige el padre desde Git");
    expect([...rows[0].querySelectorAll("button")].map((b) => b.textContent)).toEqual(["0001000", "Ver cambios"]);
    expect([...rows[1].querySelectorAll("button")].map((b) => b.textContent)).toEqual(["0001001", "Ver cambios", "Revertir"]);
    act(() => (rows[1].querySelectorAll("button")[2] as HTMLButtonElement).click());
    expect(lastOp()).toMatchObject({ command: "git revert --no-edit 0001001", warning: "Se creará un commit inverso. Revisa antes el parche." });
  });

  it("creates a branch only with a name git accepts that is not taken, through the core's switch", async () => {
    core.on("local_branches", () => ["main", "dev"]);
    queries({ branch: (name) => (name === "bad name" ? Promise.reject("Git no admite ese nombre de rama.") : true) });
    core.on("switch_branch", () => null);
    await mount(GIT_FORMS.branches, "branches");
    await fill("Buscar o crear rama", "dev");
    expect(root.textContent).toContain("Ya existe una rama con ese nombre.");
    expect(button("Crear y cambiar").disabled).toBe(true);
    await fill("Buscar o crear rama", "bad name");
    expect(root.textContent).toContain("Git rechaza este nombre.");
    await fill("Buscar o crear rama", "feature/x");
    await click("Crear y cambiar");
    const op = lastOp()!;
    expect(op).toMatchObject({ label: "Crear rama y cambiar a ella", command: "git switch -c feature/x" });
    await op.perform!();
    expect(core.callsOf("switch_branch").map((c) => c.args)).toEqual([{ id: "t1", folder: W, branch: "feature/x", create: true }]);
  });

  it("cannot switch or create without a focused terminal", async () => {
    core.on("local_branches", () => ["main", "dev"]);
    queries({ branch: () => true });
    await mount(GIT_FORMS.branches, "branches", { terminal: null });
    await fill("Buscar o crear rama", "nueva");
    expect(button("Crear y cambiar").disabled).toBe(true);
    await fill("Buscar o crear rama", "");
    expect([...root.querySelectorAll<HTMLButtonElement>(".tool-row button")].map((b) => b.disabled)).toEqual([true, true]);
  });

  it.each([
    ["rebase", "Continuar rebase", "git rebase --continue", "Abortar rebase", "git rebase --abort"],
    ["cherry-pick", "Continuar cherry-pick", "git cherry-pick --continue", "Abortar cherry-pick", "git cherry-pick --abort"],
    ["revert", "Continuar revert", "git revert --continue", "Abortar revert", "git revert --abort"],
  ])("offers continue and abort of a %s once no conflicted file is left", async (op, go, goCommand, abort, abortCommand) => {
    queries({ operation: () => op });
    core.on("tool_inspect", () => ({ context: "", rows: [], omitted: 0 }));
    await mount(GIT_FORMS.conflicts, "conflicts");
    expect(root.textContent).toContain("No quedan conflictos pendientes.");
    await click(go);
    expect(lastOp()).toMatchObject({ command: goCommand, warning: "Esta operación cambiará el estado del proyecto. Revisa los cambios pendientes." });
    await click(abort);
    expect(lastOp()?.command).toBe(abortCommand);
  });

  it("a bisect in progress is ended, not continued", async () => {
    queries({ operation: () => "bisect" });
    core.on("tool_inspect", () => ({ context: "", rows: [], omitted: 0 }));
    await mount(GIT_FORMS.conflicts, "conflicts");
    expect(root.textContent).toContain("Hay una búsqueda con bisect en curso.");
    expect(root.textContent).not.toContain("Continuar");
    await click("Terminar bisect");
    expect(lastOp()?.command).toBe("git bisect reset");
  });

  it("marks a conflicted file resolved only once no markers are left", async () => {
    let markers: boolean | null = true;
    queries({ operation: () => "merge", conflict: () => ({ ours: "uno\n", theirs: null, markers }) });
    core.on("tool_inspect", () => ({ context: "", rows: [row({ id: "docs/it's.md", detail: "Sin resolver" })], omitted: 0 }));
    await mount(GIT_FORMS.conflicts, "conflicts");
    expect(root.textContent).toContain("Resuelve los archivos pendientes para continuar.");
    await click("Versión actual");
    expect(lastOp()?.command).toBe("git checkout --ours -- ':(top,literal)docs/it'\\''s.md'");
    await click("Comparar versiones");
    expect([...root.querySelectorAll(".conflict-side")].map((s) => s.textContent)).toEqual(["Actual · oursuno\n", "Entrante · theirsAusente o no legible"]);
    expect(root.textContent).toContain("Quedan marcadores de conflicto.");
    expect(has("Marcar resuelto")).toBe(false);
    markers = false;
    await click("Ocultar comparación");
    await click("Comparar versiones");
    await click("Marcar resuelto");
    expect(lastOp()).toMatchObject({ command: "git add -- ':(top,literal)docs/it'\\''s.md'", warning: "Confirma que revisaste el archivo." });
  });

  it("merges another branch only after its comparison loaded", async () => {
    setState({ folderInfo: { [W]: { canonicalPath: W, exists: true, git: true, branch: "main", kinds: [], changes: 0, ahead: 0, behind: 0 } } });
    core.on("local_branches", () => ["main"]);
    queries({ operation: () => null });
    await mount(GIT_FORMS.merge, "merge");
    expect(root.textContent).toContain("No hay otras ramas locales para fusionar.");
    render(null, root);
    core.on("local_branches", () => ["main", "feature"]);
    const diff = core.hold("tool_query");
    await mount(GIT_FORMS.merge, "merge");
    diff[0].resolve(null);
    await flush();
    await click("Comparar");
    expect(root.textContent).toContain("Comparando…");
    expect(has("Fusionar")).toBe(false);
    diff[1].resolve(" a.txt | 2 +-\n 1 file changed\n");
    await flush();
    await click("Fusionar");
    expect(lastOp()).toMatchObject({ command: "git merge -- 'refs/heads/feature'", warning: "Se fusionará feature en main." });
  });

  it("sets changes apart only when there are some it would take", async () => {
    core.on("tool_inspect", () => ({ context: "", rows: [], omitted: 0 }));
    queries({ stashFiles: () => "?? nuevo.txt\n" });
    await mount(GIT_FORMS.stash, "stash");
    await flush();
    expect(root.textContent).toContain("Sin archivos con cambios");
    expect(button("Guardar cambios").disabled).toBe(true);
    await act(() => root.querySelector<HTMLInputElement>(".stash-head input[type=checkbox]")!.click());
    await click("Guardar cambios");
    expect(lastOp()).toMatchObject({ command: "git stash push -u", warning: "Se incluirán los archivos nuevos." });
  });

  it("adds a remote only with a plain name and an address without credentials", async () => {
    core.on("tool_inspect", () => ({ context: "", rows: [row({ id: "origin", detail: "github.com/ana/web.git" })], omitted: 0 }));
    await mount(GIT_FORMS.remotes, "remotes");
    await fill("Nombre", "copia");
    await fill("URL del repositorio", "https://ana:token@github.com/ana/web.git");
    expect(button("Añadir remoto").disabled).toBe(true);
    await fill("URL del repositorio", "git@github.com:ana/web.git");
    await click("Añadir remoto");
    expect(lastOp()?.command).toBe("git remote add copia 'git@github.com:ana/web.git'");
    await click("Quitar");
    expect(lastOp()).toMatchObject({ label: "Quitar · origin", command: "git remote remove origin" });
  });

  it("clones into a folder that does not exist yet", async () => {
    queries({ program: () => ({ path: "/usr/bin/git", version: "git version 2.39.5" }), exists: (p) => p === `${W}/web` });
    await mount(GIT_FORMS.clone, "clone");
    expect(root.querySelector(".program-check summary")?.textContent).toBe("git version 2.39.5");
    await fill("Repositorio", "https://github.com/ana/web.git");
    expect(root.textContent).toContain("El destino ya existe. Elige otro nombre.");
    expect(button("Clonar aquí").disabled).toBe(true);
    await fill("Carpeta opcional", "web2");
    await click("Clonar aquí");
    expect(lastOp()).toMatchObject({ command: "git clone -- 'https://github.com/ana/web.git' 'web2'", openPath: `${W}/web2` });
    await fill("Carpeta opcional", "../fuera");
    expect(button("Clonar aquí").disabled).toBe(true);
  });
});
