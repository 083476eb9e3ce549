// The tools panel in the real window with a real bash on fixture folders and repositories: the
// catalogue's search, a folder made and a file renamed and put back, a batch rename, a verified
// ZIP, duplicates found and a long scan cancelled, a branch created and switched, a stash popped
// only while it is still the listed one, and a conflict resolved and marked. Every change is
// reviewed in the panel and then runs as an ordinary activity in the folder's terminal.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, truncateSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeHome, Session, waitFor } from "./support.mjs";

const ENTER = "\uE007";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const git = (cwd, ...args) => execFileSync("git", args, { cwd, encoding: "utf8" }).trim();

// A repository with one committed file.
function newRepo(dir, file, content, subject) {
  mkdirSync(dir);
  git(dir, "init", "-q", "-b", "main");
  git(dir, "config", "user.name", "Ana");
  git(dir, "config", "user.email", "ana@example.com");
  writeFileSync(join(dir, file), content);
  git(dir, "add", file);
  git(dir, "commit", "-qm", subject);
}

describe("the tools panel", { timeout: 600000 }, () => {
  let home;
  let s;
  let project;
  let repo;
  let conflicted;
  let big;
  let shop;

  const invoke = (cmd, args) =>
    s.runAsync((c, a) => window.__TEVASK__.invoke(c, a).then((v) => ({ ok: v }), (e) => ({ err: String(e) })), cmd, args);
  const text = (css) => s.run((q) => document.querySelector(q)?.textContent ?? null, css);
  const texts = (css) => s.run((q) => [...document.querySelectorAll(q)].map((e) => e.textContent), css);

  // A button found by what a person reads on it or hears for it, clicked with the pointer once it
  // is enabled and stays where it is: the panel sits on the composer and grows upwards, so while a
  // list reloads its rows and header move, and a reloaded list has new buttons. Each look finds the
  // button afresh.
  async function press(name, within = "") {
    const xpath = `${within}//button[normalize-space()="${name}" or @aria-label="${name}"]`;
    let last = null;
    await waitFor(
      `the button «${name}» to click`,
      async () => {
        const found = await s.command("POST", "/element", { using: "xpath", value: xpath }).catch(() => null);
        if (!found) return false;
        const id = Object.values(found)[0];
        const box = await s
          .run((el) => {
            if (el.disabled) return null;
            el.scrollIntoView({ block: "nearest" });
            const r = el.getBoundingClientRect();
            return `${r.x},${r.y},${r.width},${r.height}`;
          }, { [ELEMENT]: id })
          .catch(() => null);
        const still = box !== null && box === last;
        last = box;
        if (!still) return false;
        return s.click(id).then(
          () => true,
          (e) => {
            if (["element not interactable", "element click intercepted", "stale element reference"].includes(e.webdriver)) return false;
            throw e;
          },
        );
      },
      60000,
    );
  }

  // Types into a form's field found by its label; a field its form drew again is found again.
  async function fill(label, value) {
    const xpath = `//label[contains(@class,"tool-field")][.//span[normalize-space()="${label}"]]//input | //input[@aria-label="${label}"]`;
    await waitFor(
      `the field «${label}»`,
      async () => {
        const found = await s.command("POST", "/element", { using: "xpath", value: xpath }).catch(() => null);
        if (!found) return false;
        const id = Object.values(found)[0];
        try {
          await s.command("POST", `/element/${id}/clear`, {});
          if (value !== "") await s.command("POST", `/element/${id}/value`, { text: value });
          return true;
        } catch (e) {
          if (e.webdriver === "stale element reference" || e.webdriver === "element not interactable") return false;
          throw e;
        }
      },
      60000,
    );
  }

  async function search(query) {
    const field = await s.find(".composer-field");
    await s.command("POST", `/element/${field}/clear`, {});
    if (query !== "") await s.command("POST", `/element/${field}/value`, { text: query });
    return field;
  }

  const panelOpen = () => s.run(() => !!document.querySelector('dialog[aria-label="Herramientas"][open]'));

  // Opens a tool as a person does: the search, then Enter on the highlighted row.
  async function openTool(query, title) {
    if (await panelOpen()) await closePanel();
    await press("Herramientas");
    await waitFor("the panel", panelOpen, 60000);
    const field = await search(query);
    await waitFor(`«${title}» highlighted`, async () => (await text(".tools-row.is-highlighted strong")) === title, 60000);
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor(`the tool «${title}»`, async () => (await text(".tools-head h2")) === title, 60000);
  }

  async function closePanel() {
    await press("Cerrar herramientas");
    await waitFor("the panel closed", async () => !(await panelOpen()), 60000);
  }

  const status = () => text(".tool-feedback__status strong");
  async function settled(expected) {
    return waitFor(`the run to end with «${expected}»`, async () => {
      const now = await status();
      return now && !now.startsWith("En curso") ? now : null;
    }, 60000).then((now) => {
      assert.match(now, expected);
      return now;
    });
  }
  const output = () => text(".tool-output__text");

  async function terminal() {
    const { ok } = await invoke("get_app_state", {});
    return ok.sessions.find((t) => t.folder === ok.folder);
  }

  // Moves the terminal to another folder as a person typing cd would, and waits for the page to
  // know it.
  async function cdTo(dir) {
    if (await panelOpen()) await closePanel();
    const t = await terminal();
    await invoke("term_write", { id: t.id, data: `cd '${dir}'\r` });
    await waitFor(`the terminal in ${dir}`, async () => (await terminal())?.cwd === dir, 20000);
    await waitFor(
      "the page to know it",
      () => s.run((d) => document.querySelector(".pathbar__trigger")?.getAttribute("aria-label") === `Cambiar directorio · ${d}`, dir),
      20000,
    );
  }

  before(async () => {
    home = makeHome();
    home.env.SHELL = "/bin/bash";
    project = join(home.root, "proyecto");
    mkdirSync(join(project, "web"), { recursive: true });
    writeFileSync(join(project, "web", "index.html"), "<p>hola</p>\n");
    writeFileSync(join(project, "web", ".env"), "SECRETO=1\n");
    for (const n of ["a.txt", "b.txt", "c.txt"]) writeFileSync(join(project, n), "la misma línea\n");
    writeFileSync(join(project, "informe.txt"), "informe\n");
    writeFileSync(join(project, "borrable.txt"), "x\n");
    writeFileSync(join(project, "foto-1.jpg"), "1");
    writeFileSync(join(project, "foto-2.jpg"), "2");

    // Two sparse files of one size: a scan that reads them for long enough to show its progress.
    big = join(home.root, "grande");
    mkdirSync(big);
    for (const n of ["uno.bin", "dos.bin"]) {
      writeFileSync(join(big, n), "");
      truncateSync(join(big, n), 1070 * 1024 * 1024);
    }

    shop = join(home.root, "tienda");
    mkdirSync(shop);
    writeFileSync(join(shop, "package.json"), JSON.stringify({ name: "tienda", dependencies: { "@acme/ui": "1.4.0" }, devDependencies: { vitest: "^3.0.0" } }));

    repo = join(home.root, "repo");
    newRepo(repo, "app.js", "const v = 1;\n", "Primera versión");

    conflicted = join(home.root, "conflicto");
    newRepo(conflicted, "precio.txt", "10\n", "Precio");
    git(conflicted, "checkout", "-qb", "oferta");
    writeFileSync(join(conflicted, "precio.txt"), "8\n");
    git(conflicted, "commit", "-qam", "Oferta");
    git(conflicted, "checkout", "-q", "main");
    writeFileSync(join(conflicted, "precio.txt"), "12\n");
    git(conflicted, "commit", "-qam", "Subida");
    try {
      git(conflicted, "merge", "oferta");
    } catch {
      // The conflict is the fixture.
    }

    s = await Session.start(home, [project]);
    await waitFor("the terminal screen", () => s.run(() => !!document.querySelector(".term-card .xterm-screen")), 30000);
    await waitFor("the terminal's folder", async () => (await terminal())?.cwd === project, 30000);
  });

  after(async () => {
    await s?.close();
    home?.remove();
  });

  test("«npm i @acme/ui» lists only «Dependencias», whose form starts with the package and reviews its install", async () => {
    await cdTo(shop);
    await press("Herramientas");
    await waitFor("the panel", panelOpen, 60000);
    const field = await search("npm i @acme/ui");
    await waitFor("one result", async () => (await text(".tools-top h2")) === "1 resultado", 60000);
    assert.deepEqual(await texts(".tools-row:not([hidden]) strong"), ["Dependencias"]);
    await s.command("POST", `/element/${field}/value`, { text: ENTER });
    await waitFor("the form", async () => (await text(".tools-head h2")) === "Dependencias", 60000);
    await waitFor("the seeded field", () => s.run(() => document.querySelector('.dependencies-tool input[aria-label="Buscar o añadir un paquete"]')?.value === "@acme/ui"), 60000);
    assert.equal(await text(".dependencies-tool .tool-count"), "2 dependencias");
    assert.deepEqual(await texts(".dependencies-tool .tool-row strong"), ["@acme/ui"]);
    await fill("Versión o etiqueta", "2.1.0");
    await press("Instalar", '//div[contains(@class,"dependencies-tool")]');
    await waitFor("the review", async () => (await text(".tool-review__command")) === "npm install @acme/ui@2.1.0", 60000);
    assert.equal(await text(".tool-review h3"), "Instalar @acme/ui");
    await press("Cancelar", '//dialog[@aria-label="Herramientas"]//div[contains(@class,"tool-review")]');
    await closePanel();
    await cdTo(project);
  });

  test("«Nueva carpeta» is reviewed as mkdir of the quoted path, run in the terminal and seen on disk", async () => {
    await openTool("archivos y carpetas", "Archivos y carpetas");
    await press("Nueva carpeta");
    await fill("Nueva carpeta", "x");
    await press("Revisar comando");
    await waitFor("the review", async () => (await text(".tool-review__command")) === `mkdir -- '${project}/x'`, 60000);
    await press("Ejecutar");
    await settled(/^Completado/);
    assert.ok(existsSync(join(project, "x")));
    await closePanel();
  });

  test("a rename is undone, and a file that vanished after the review is not touched", async () => {
    await openTool("archivos y carpetas", "Archivos y carpetas");
    await press("Acciones · informe.txt");
    await press("Renombrar");
    await fill("Nuevo nombre", "resumen.txt");
    await press("Revisar comando");
    await press("Ejecutar");
    await settled(/^Completado/);
    assert.ok(existsSync(join(project, "resumen.txt")) && !existsSync(join(project, "informe.txt")));
    await press("Deshacer · 1");
    await waitFor("the undo's review", async () => (await text(".tool-review h3")) === "Deshacer cambios", 60000);
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.ok(existsSync(join(project, "informe.txt")) && !existsSync(join(project, "resumen.txt")));

    await press("Acciones · borrable.txt");
    await press("Renombrar");
    await fill("Nuevo nombre", "otro.txt");
    await press("Revisar comando");
    await waitFor("the review", async () => (await text(".tool-review h3")) === "Renombrar · borrable.txt", 60000);
    unlinkSync(join(project, "borrable.txt"));
    const before = (await invoke("get_app_state", {})).ok.activities.length;
    await press("Ejecutar");
    await waitFor("the refusal", async () => (await text(".tool-alert")) === "La carpeta ha cambiado. Revisa la operación.", 20000);
    assert.equal((await invoke("get_app_state", {})).ok.activities.length, before);
    assert.ok(!existsSync(join(project, "otro.txt")));
    await closePanel();
  });

  test("a batch rename renames every matching file in turn", async () => {
    await openTool("renombrar en lote", "Renombrar en lote");
    await fill("Texto que buscar", "foto");
    await fill("Sustituir por", "viaje");
    await waitFor("the plan", async () => (await texts(".rename-row")).length === 2, 60000);
    await press("Renombrar · 2");
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.deepEqual(
      readdirSync(project).filter((n) => n.endsWith(".jpg")).sort(),
      ["viaje-1.jpg", "viaje-2.jpg"],
    );
    await closePanel();
  });

  test("a ZIP is created without hidden files and tested", async () => {
    await openTool("comprimir", "Comprimir");
    await fill("Origen", join(project, "web"));
    await fill("Nombre del ZIP", "web");
    await press("Crear ZIP");
    await waitFor("the review", async () => (await text(".tool-review__command"))?.startsWith(`test ! -e '${project}/web.zip' && (cd -- `), 60000);
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.match(await output(), /No errors detected/);
    const listed = execFileSync("unzip", ["-Z1", join(project, "web.zip")], { encoding: "utf8" });
    assert.match(listed, /index\.html/);
    assert.doesNotMatch(listed, /\.env/);
    // Named from the chosen folder down, nothing of the home's path above it.
    assert.ok(listed.split("\n").filter(Boolean).every((line) => line.startsWith("web/")), listed);
    await closePanel();
  });

  test("duplicates are found, and a long scan shows its progress and is cancelled", async () => {
    await openTool("archivos duplicados", "Archivos duplicados");
    await waitFor("the groups", async () => (await texts(".dup-group strong")).some((g) => g.startsWith("3 copias")), 60000);
    await cdTo(big);
    await openTool("archivos duplicados", "Archivos duplicados");
    await waitFor("the scan's progress", async () => /elementos · .* leídos/.test((await text(".scan-line")) ?? ""), 60000);
    await press("Cancelar análisis");
    await waitFor("the cancellation", async () => (await text(".tool-alert"))?.includes("Análisis cancelado."), 60000);
    await cdTo(project);
  });

  test("a branch is created and switched to, and the first one switched back to", async () => {
    await cdTo(repo);
    await openTool("ramas", "Ramas");
    await fill("Buscar o crear rama", "feature/panel");
    await press("Crear y cambiar");
    await waitFor("the review", async () => (await text(".tool-review__command")) === "git switch -c feature/panel", 60000);
    await press("Ejecutar");
    await settled(/^Completado/);
    assert.equal(git(repo, "branch", "--show-current"), "feature/panel");
    const current = (branch) =>
      s.run((b) => [...document.querySelectorAll(".branches-tool .tool-row")].some((r) => r.textContent === `${b}Actual`), branch);
    await waitFor("the new branch shown as the current one", () => current("feature/panel"), 60000);
    await fill("Buscar o crear rama", "main");
    await press("Cambiar", '//li[.//span[normalize-space()="main"]]');
    await press("Ejecutar");
    await waitFor("back on main", () => git(repo, "branch", "--show-current") === "main", 30000);
    await waitFor("main shown as the current branch", () => current("main"), 60000);
    await closePanel();
  });

  test("a stash is popped only while it is still the listed one", async () => {
    await cdTo(repo);
    writeFileSync(join(repo, "app.js"), "const v = 2;\n");
    await openTool("guardar cambios aparte", "Guardar cambios aparte");
    await fill("Mensaje opcional", "primera copia");
    await press("Guardar cambios");
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    const row = '//li[contains(@class,"tool-row")][.//strong[contains(normalize-space(),"primera copia")]]';
    await waitFor("the listed copy", async () => (await texts(".tool-row strong")).some((n) => n.includes("primera copia")), 30000);
    // Behind the panel's back another copy is put first: the listed one moves to stash@{1}.
    writeFileSync(join(repo, "app.js"), "const v = 3;\n");
    git(repo, "stash", "push", "-q", "-m", "segunda copia");
    await press("Aplicar y retirar", row);
    await press("Confirmar y ejecutar");
    await settled(/^Error/);
    assert.match(await output(), /La lista ha cambiado/);
    assert.equal(git(repo, "stash", "list").split("\n").length, 2);
    await press("Actualizar");
    await waitFor("both copies listed", async () => (await texts(".tool-row strong")).length === 2, 30000);
    await press("Aplicar y retirar", row);
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.match(git(repo, "stash", "list"), /segunda copia/);
    assert.doesNotMatch(git(repo, "stash", "list"), /primera copia/);
    assert.equal(execFileSync("cat", [join(repo, "app.js")], { encoding: "utf8" }), "const v = 2;\n");
    await closePanel();
  });

  test("a conflict is compared, resolved on disk and marked resolved", async () => {
    await cdTo(conflicted);
    await openTool("resolver conflictos", "Resolver conflictos");
    await press("Comparar versiones");
    await waitFor("the markers", async () => (await s.run(() => document.body.textContent.includes("Quedan marcadores de conflicto."))), 30000);
    assert.deepEqual(await texts(".conflict-side h4"), ["Actual · ours", "Entrante · theirs"]);
    assert.deepEqual(await texts(".conflict-side pre"), ["12\n", "8\n"]);
    writeFileSync(join(conflicted, "precio.txt"), "9\n");
    await press("Ocultar comparación");
    await press("Comparar versiones");
    await press("Marcar resuelto");
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.equal(git(conflicted, "diff", "--name-only", "--diff-filter=U"), "");
    await waitFor("nothing left", async () => (await s.run(() => document.body.textContent.includes("No quedan conflictos pendientes."))), 30000);
    await press("Finalizar fusión");
    await press("Confirmar y ejecutar");
    await settled(/^Completado/);
    assert.match(git(conflicted, "log", "-1", "--format=%s"), /Merge branch 'oferta'/);
    await closePanel();
  });
});
