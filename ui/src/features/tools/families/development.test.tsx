import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import type { ToolDependencies } from "../../../lib/types";
import { DEVELOPMENT_FORMS } from "./development";
import { answerQueries, buttonIn, choose, flush, mount, page, press, type, W, type Mounted } from "./harness";

let m: Mounted;
afterEach(() => m?.unmount());

const DEPS: ToolDependencies = {
  root: W,
  manager: "pnpm",
  packages: [
    ["react", "^18.3.1", "Producción"],
    ["vitest", "^2.0.0", "Desarrollo"],
    ["local-lib", "Referencia externa", "Producción"],
  ],
};

async function packages(deps: ToolDependencies | string, { seed = null as string | null, yarn = "1.22.19" as string | null } = {}) {
  const p = page();
  p.core.on("tool_dependencies", () => (typeof deps === "string" ? Promise.reject(deps) : deps));
  answerQueries(p.core, { program: (name) => ({ path: `/usr/bin/${name}`, version: name === "yarn" ? yarn : "9.0.0" }) });
  m = await mount(p, DEVELOPMENT_FORMS.packages, "packages", { context: { seed } });
  // The manager's version is asked once the list has named it.
  await flush();
}

const names = () => [...m.root.querySelectorAll(".tool-list .tool-row strong")].map((s) => s.textContent);

describe("dependencies", () => {
  it("lists packages by group and builds the manager's commands", async () => {
    await packages(DEPS);
    expect(m.root.textContent).toContain("3 dependencias");
    expect(names()).toEqual(["react", "vitest", "local-lib"]);
    await choose(m.root, "Tipo de dependencia", "Desarrollo");
    expect(names()).toEqual(["vitest"]);
    act(() => buttonIn(m.root, "Quitar").click());
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      label: "Quitar vitest",
      command: "pnpm remove vitest",
      warning: "El gestor puede ejecutar scripts del proyecto o de sus dependencias.",
    });
    await press(m.root, "Instalar todas");
    expect(m.preview.mock.calls[1][0]).toMatchObject({ label: "Instalar dependencias", command: "pnpm install" });
  });

  it("starts with the package named in the search and adds it as a development package", async () => {
    await packages(DEPS, { seed: "@acme/ui" });
    expect(m.root.querySelector<HTMLInputElement>('input[aria-label="Buscar o añadir un paquete"]')?.value).toBe("@acme/ui");
    expect(m.root.textContent).toContain("No hay dependencias instaladas que coincidan.");
    act(() => m.root.querySelector<HTMLInputElement>(".tool-check input")!.click());
    await flush();
    await type(m.root, "Versión o etiqueta", "next");
    await press(m.root, "Instalar");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ label: "Instalar @acme/ui", command: "pnpm add -D @acme/ui@next" });
    await press(m.root, "Ver versiones");
    expect(m.preview.mock.calls[1][0]).toMatchObject({ command: "npm view @acme/ui versions --json", readOnly: true, alternate: true });
    await type(m.root, "Buscar o añadir un paquete", "two words");
    expect(buttonIn(m.root, "Instalar").disabled).toBe(true);
  });

  it("shows what a change added and removed once it succeeded", async () => {
    await packages(DEPS);
    act(() => buttonIn(m.root.querySelectorAll<HTMLElement>(".tool-list .tool-row")[0], "Actualizar").click());
    const op = m.preview.mock.calls[0][0];
    expect(op.command).toBe("pnpm update react");
    m.core.on("tool_dependencies", () => ({ ...DEPS, packages: [["react", "^19.0.0", "Producción"], DEPS.packages[1], DEPS.packages[2]] }));
    act(() => op.success!());
    await m.update({ refresh: 1 });
    expect(m.root.querySelector(".tool-diff")?.textContent).toBe("+ react · ^19.0.0 · Producción\n- react · ^18.3.1 · Producción");
  });

  it("uses yarn up after yarn 1, and disables changes away from the package root", async () => {
    await packages({ ...DEPS, manager: "yarn" }, { yarn: "4.1.0" });
    act(() => buttonIn(m.root, "Actualizar").click());
    expect(m.preview.mock.calls[0][0].command).toBe("yarn up react");
    m.unmount();
    await packages({ ...DEPS, root: "/home/ana" });
    expect(m.root.textContent).toContain("Abre la raíz para modificar las dependencias · /home/ana");
    expect(buttonIn(m.root, "Instalar todas").disabled).toBe(true);
    expect(buttonIn(m.root, "Quitar").disabled).toBe(true);
    m.core.on("term_cd", () => true);
    expect(buttonIn(m.root, "Abrir aquí")).toBeTruthy();
  });

  it("shows the core's refusal without package.json, with a retry", async () => {
    await packages("No se encontró package.json en este proyecto.");
    expect(m.root.querySelector('[role="alert"]')?.textContent).toContain("No se encontró package.json en este proyecto.");
    expect(buttonIn(m.root, "Reintentar")).toBeTruthy();
  });
});

describe("environment", () => {
  it("checks every program and marks the PATH's repeated directories", async () => {
    const p = page();
    answerQueries(p.core, {
      program: (name) => (name === "git" ? { path: "/usr/bin/git", version: "git version 2.39.5" } : { path: null, version: null }),
      paths: () => ["/usr/local/bin", "/usr/bin", "/usr/local/bin/", ""],
    });
    m = await mount(p, DEVELOPMENT_FORMS.env, "env");
    const checks = [...m.root.querySelectorAll(".program-check")].map((c) => c.querySelector("strong")?.textContent);
    expect(checks).toEqual(["git", "node", "npm", "pnpm", "yarn", "bun", "nvm", "python", "rustc", "cargo", "docker"]);
    expect(m.root.textContent).toContain("git version 2.39.5");
    expect(m.root.textContent).toContain("Comprueba el PATH o instala nvm y actualiza la vista.");
    expect(m.root.querySelector(".env-paths summary")?.textContent).toBe("Directorios del PATH · 4");
    expect([...m.root.querySelectorAll(".env-paths li")].map((l) => l.textContent)).toEqual([
      "/usr/local/bin",
      "/usr/bin",
      "Duplicado · /usr/local/bin/",
      "(entrada vacía: la carpeta actual)",
    ]);
  });
});

describe("recipes in their forms", () => {
  it("keeps no typed variable value after the form goes, and the empty option clears the value", async () => {
    m = await mount(page(), DEVELOPMENT_FORMS.variables, "variables");
    await type(m.root, "Nombre", "NODE_ENV");
    await type(m.root, "Valor", " production ");
    await press(m.root, "Definir");
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      command: "export NODE_ENV=' production '",
      warning: "El valor será visible en el historial. No uses secretos.",
    });
    act(() => m.root.querySelector<HTMLInputElement>(".tool-check input")!.click());
    await flush();
    const value = [...m.root.querySelectorAll("label")].find((l) => l.textContent?.startsWith("Valor"))!.querySelector("input")!;
    expect(value.disabled).toBe(true);
    expect(value.value).toBe("");
    await press(m.root, "Definir");
    expect(m.preview.mock.calls[1][0].command).toBe("export NODE_ENV=''");
    // Read-only, but it must read the user's own terminal.
    await press(m.root, "Consultar");
    expect(m.preview.mock.calls[2][0]).toMatchObject({ command: "printenv NODE_ENV", readOnly: true });
    expect(m.preview.mock.calls[2][0].alternate).toBeFalsy();
    m.unmount();
    m = await mount(page(), DEVELOPMENT_FORMS.variables, "variables");
    expect([...m.root.querySelectorAll<HTMLInputElement>('input[type="text"]')].map((i) => i.value)).toEqual(["", ""]);
    expect(m.root.querySelector<HTMLInputElement>('input[type="checkbox"]')?.checked).toBe(false);
  });

  it("offers a venv's activation only once its interpreter exists, in the user's own terminal", async () => {
    const p = page();
    let exists = false;
    answerQueries(p.core, { exists: () => exists, program: () => ({ path: "/usr/bin/python3", version: "Python 3.11.2" }) });
    m = await mount(p, DEVELOPMENT_FORMS.venv, "venv");
    expect(m.root.textContent).toContain("Entorno por crear · /home/ana/web/.venv/bin/python");
    const labels = () => [...m.root.querySelectorAll(".tool-actions button")].map((b) => b.textContent);
    expect(labels()).toEqual(["Crear", "Desactivar"]);
    exists = true;
    await type(m.root, "Nombre del entorno", "env");
    expect(m.root.textContent).toContain("Intérprete encontrado · /home/ana/web/env/bin/python");
    expect(labels()).toEqual(["Activar", "Paquetes", "Desactivar"]);
    await press(m.root, "Paquetes");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ command: "'/home/ana/web/env/bin/python' -m pip list", readOnly: true });
    expect(m.preview.mock.calls[0][0].alternate).toBeFalsy();
  });

  it("says when nvm is not there and still builds the node commands", async () => {
    const p = page();
    answerQueries(p.core, { program: () => ({ path: null, version: null }) });
    m = await mount(p, DEVELOPMENT_FORMS.node, "node");
    expect(m.root.textContent).toContain("No encontrado en el PATH de Tevask");
    await type(m.root, "Versión", "22");
    await press(m.root, "Usar versión");
    expect(m.preview.mock.calls[0][0].command).toBe("nvm use 22");
  });

  it("gives a project name with an accent no command, and the hint", async () => {
    const p = page();
    answerQueries(p.core, { exists: () => false, program: () => ({ path: "/usr/bin/npm", version: "9.2.0" }) });
    m = await mount(p, DEVELOPMENT_FORMS.project, "project");
    await type(m.root, "Nombre", "camión");
    expect(buttonIn(m.root, "Crear proyecto").disabled).toBe(true);
    expect(m.root.textContent).toContain("Empieza por una letra sin acentos y usa solo letras, números, guiones o guiones bajos.");
    await type(m.root, "Nombre", "camion");
    await flush();
    expect(m.root.textContent).toContain("Destino · /home/ana/web/camion");
    await press(m.root, "Crear proyecto");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ command: "npm create vite@latest 'camion' -- --template react", openPath: "/home/ana/web/camion" });
  });
});

describe("winget", () => {
  it("answers «Requiere Windows.» elsewhere", async () => {
    m = await mount(page(), DEVELOPMENT_FORMS.winget, "winget");
    expect(m.root.textContent).toBe("Requiere Windows.");
  });

  it("on Windows lists full ids and acts on the selected one", async () => {
    const p = page();
    const table = ["Nombre  Id              Versión  Disponible", "---------------------------------------------", "Git     Git.Git         2.43.0   2.44.0", "Código  Microsoft.VSCo… 1.85     1.86", ""].join("\n");
    answerQueries(p.core, { program: () => ({ path: "C:\\winget.exe", version: "v1.7" }), updates: () => table });
    m = await mount(p, DEVELOPMENT_FORMS.winget, "winget", { platform: "windows" });
    expect(m.root.textContent).toContain("Busca una aplicación por nombre o consulta las que ya tienes instaladas.");
    expect(buttonIn(m.root, "Buscar").disabled).toBe(true);
    await press(m.root, "Actualizaciones");
    expect(m.root.textContent).toContain("1 identificador completo");
    expect(m.root.textContent).toContain("Git.Git · 2.43.0 → 2.44.0");
    await press(m.root, "Seleccionar");
    await press(m.root, "Actualizar");
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      command: "winget upgrade --id 'Git.Git' --exact --source winget",
      warning: "Revisa el destino antes de confirmar. Esta acción modifica el equipo.",
    });
    expect(m.root.querySelector<HTMLDetailsElement>(".winget-raw")?.open).toBe(false);
  });
});
