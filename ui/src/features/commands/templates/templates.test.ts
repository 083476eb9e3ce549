/// <reference types="node" />
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { placeholdersOf } from "../../../lib/placeholders";
import { commandIconIds } from "../../../lib/selectors";
import { TEMPLATE_CATEGORIES, TEMPLATE_GROUPS } from "./data";
import { normaliseForSearch, searchTemplates, templatesFor, TEMPLATE_COUNT } from "./logic";

// The groups in order: name, category, kind, how many templates.
const GROUPS: [string, string, string | undefined, number][] = [
  ["Node.js", "Desarrollo", "Node.js", 16],
  ["pnpm, Yarn y Bun", "Desarrollo", "Node.js", 9],
  ["Crear proyectos", "Desarrollo", undefined, 9],
  ["Python", "Desarrollo", "Python", 14],
  ["Rust", "Desarrollo", "Rust", 9],
  ["Go", "Desarrollo", "Go", 7],
  ["Java", "Desarrollo", "Java", 6],
  [".NET", "Desarrollo", undefined, 6],
  ["PHP", "Desarrollo", "PHP", 5],
  ["Ruby", "Desarrollo", "Ruby", 4],
  ["Día a día", "Git", "Git", 14],
  ["Deshacer", "Git", "Git", 7],
  ["Ramas y versiones", "Git", "Git", 8],
  ["GitHub", "Git", undefined, 8],
  ["Docker Compose", "Docker", "Docker", 8],
  ["Contenedores", "Docker", undefined, 11],
  ["Kubernetes", "Docker", undefined, 7],
  ["Bases de datos", "Datos", undefined, 8],
  ["JSON y texto", "Datos", undefined, 4],
  ["Explorar", "Archivos", undefined, 9],
  ["Tamaños", "Archivos", undefined, 3],
  ["Crear y mover", "Archivos", undefined, 7],
  ["Procesos", "Sistema", undefined, 5],
  ["Equipo", "Sistema", undefined, 7],
  ["Conexión", "Red", undefined, 6],
  ["Puertos y HTTP", "Red", undefined, 5],
  ["SSH", "Red", undefined, 4],
  ["Instalar programas", "Programas", undefined, 6],
  ["Versiones", "Programas", undefined, 5],
  ["Limpieza", "Limpieza", undefined, 9],
];

const TITLES: Record<string, string[]> = {
  "Node.js": ["Instalar dependencias", "Arrancar en desarrollo", "Arrancar", "Compilar", "Pasar los tests", "Revisar el código", "Ver los scripts", "Añadir un paquete", "Añadir paquete de desarrollo", "Quitar un paquete", "Paquetes desactualizados", "Actualizar paquetes", "Revisar vulnerabilidades", "Instalación limpia", "Ejecutar sin instalar", "Publicar el paquete"],
  "pnpm, Yarn y Bun": ["Instalar con pnpm", "Arrancar con pnpm", "Añadir con pnpm", "Instalar con Yarn", "Arrancar con Yarn", "Añadir con Yarn", "Instalar con Bun", "Arrancar con Bun", "Ejecutar un archivo con Bun"],
  "Crear proyectos": ["Proyecto con Vite", "Proyecto con Next.js", "Proyecto con Astro", "package.json vacío", "Proyecto de Rust", "Proyecto de Python con uv", "Módulo de Go", "Consola de .NET", "Repositorio de Git"],
  "Python": ["Crear entorno virtual", "Activar el entorno", "Instalar requisitos", "Añadir un paquete", "Guardar requisitos", "Paquetes desactualizados", "Ejecutar un script", "Pasar los tests", "Revisar con Ruff", "Formatear con Ruff", "Sincronizar con uv", "Ejecutar con uv", "Servidor de Django", "Servir esta carpeta"],
  "Rust": ["Compilar", "Comprobar rápido", "Ejecutar", "Pasar los tests", "Revisar el código", "Formatear", "Compilar para producción", "Añadir una dependencia", "Actualizar dependencias"],
  "Go": ["Ejecutar", "Compilar", "Pasar los tests", "Ordenar dependencias", "Añadir una dependencia", "Formatear", "Revisar el código"],
  "Java": ["Compilar con Maven", "Tests con Maven", "Arrancar Spring Boot", "Compilar con Gradle", "Tests con Gradle", "Arrancar con Gradle"],
  ".NET": ["Compilar", "Ejecutar", "Ejecutar y recargar", "Pasar los tests", "Restaurar paquetes", "Añadir un paquete"],
  "PHP": ["Instalar dependencias", "Añadir un paquete", "Servidor de Laravel", "Migrar la base de datos", "Servidor de PHP"],
  "Ruby": ["Instalar gemas", "Servidor de Rails", "Migrar la base de datos", "Pasar los tests"],
  "Día a día": ["Estado de Git", "Bajar cambios", "Subir cambios", "Guardar todos los cambios", "Ver diferencias", "Últimos commits", "Historial en árbol", "Cambiar de rama", "Crear una rama", "Ver las ramas", "Actualizar ramas remotas", "Apartar cambios", "Recuperar lo apartado", "Clonar un repositorio"],
  "Deshacer": ["Descartar cambios de un archivo", "Quitar del próximo commit", "Corregir el último commit", "Deshacer el último commit", "Revertir un commit", "Borrar una rama", "Igualar con el remoto"],
  "Ramas y versiones": ["Fusionar una rama", "Rebasar sobre una rama", "Traer un commit", "Etiquetar versión", "Subir la etiqueta", "Quién cambió cada línea", "Commits por persona", "Buscar en el historial"],
  "GitHub": ["Crear pull request", "Ver pull requests", "Probar una pull request", "Estado de los checks", "Seguir la CI", "Ver issues", "Abrir en el navegador", "Clonar de GitHub"],
  "Docker Compose": ["Levantar servicios", "Levantar y reconstruir", "Parar servicios", "Ver los registros", "Estado de los servicios", "Reiniciar servicios", "Bajar imágenes nuevas", "Entrar en un servicio"],
  "Contenedores": ["Contenedores en marcha", "Todos los contenedores", "Registros de un contenedor", "Entrar en un contenedor", "Parar un contenedor", "Consumo en directo", "Ver imágenes", "Construir una imagen", "Probar una imagen", "Espacio que ocupa", "Limpiar lo que no se usa"],
  "Kubernetes": ["Contexto actual", "Ver los pods", "Ver los servicios", "Registros de un pod", "Detalle de un pod", "Aplicar un manifiesto", "Abrir un puerto local"],
  "Bases de datos": ["Conectar a PostgreSQL", "Copia de PostgreSQL", "Conectar a MySQL", "Copia de MySQL", "Abrir SQLite", "Comprobar Redis", "Consola de Redis", "Conectar a MongoDB"],
  "JSON y texto": ["Ver JSON bonito", "Contar líneas", "Primeras líneas", "Comparar dos archivos"],
  "Explorar": ["Listar con ocultos", "Árbol de carpetas", "Buscar un archivo", "Buscar texto", "Buscar texto con ripgrep", "Ver un archivo", "Seguir un registro", "Abrir esta carpeta", "Abrir en VS Code"],
  "Tamaños": ["Tamaño de las carpetas", "Archivos más grandes", "Huella de un archivo"],
  "Crear y mover": ["Crear una carpeta", "Crear un archivo", "Copiar", "Mover o renombrar", "Comprimir en ZIP", "Descomprimir un ZIP", "Borrar"],
  "Procesos": ["Lo que más CPU usa", "Lo que más memoria usa", "Buscar un proceso", "Cerrar un proceso", "Liberar un puerto"],
  "Equipo": ["Espacio libre en discos", "Datos del sistema", "Tiempo encendido", "Variables de entorno", "Ver el PATH", "Dónde está un programa", "Batería"],
  "Conexión": ["Mi dirección IP", "Mi IP pública", "Probar conexión", "Ruta hasta un servidor", "Consultar DNS", "Vaciar caché DNS"],
  "Puertos y HTTP": ["Qué usa un puerto", "Puertos a la escucha", "Petición HTTP", "Enviar JSON", "Descargar un archivo"],
  "SSH": ["Conectar por SSH", "Enviar un archivo", "Crear una clave", "Ver la clave pública"],
  "Instalar programas": ["Buscar un programa", "Instalar un programa", "Ver actualizaciones", "Actualizar todo", "Programas instalados", "Desinstalar un programa"],
  "Versiones": ["Versiones de Node", "Usar otra versión de Node", "Paquetes globales de npm", "Actualizar Rust", "Versiones instaladas"],
  "Limpieza": ["Borrar node_modules", "Borrar dist y build", "Limpiar caché de npm", "Limpiar caché de pip", "Limpiar compilación de Rust", "Qué borraría git clean", "Borrar lo que Git no sigue", "Vaciar la papelera", "Borrar temporales"],
};

// Group, title: the command, its Windows form ("" when none), icon, confirmation.
const TELLING: [string, string, string, string, string, boolean][] = [
  ["Node.js", "Publicar el paquete", "npm publish", "", "rocket", true],
  ["Deshacer", "Descartar cambios de un archivo", "git restore {{archivo}}", "", "refresh", true],
  ["Deshacer", "Borrar una rama", "git branch -d {{rama}}", "", "broom", true],
  ["Deshacer", "Igualar con el remoto", "git fetch; git reset --hard '@{u}'", "", "refresh", true],
  ["Contenedores", "Limpiar lo que no se usa", "docker system prune -f", "", "broom", true],
  ["Crear y mover", "Borrar", "rm -r {{ruta}}", "Remove-Item -Recurse {{ruta}}", "broom", true],
  ["Procesos", "Cerrar un proceso", "pkill {{proceso}}", "Stop-Process -Name {{proceso}}", "broom", true],
  [
    "Procesos",
    "Liberar un puerto",
    "kill $(lsof -t -i :{{puerto}})",
    "Get-NetTCPConnection -LocalPort {{puerto}} | ForEach-Object { Stop-Process -Id $_.OwningProcess -Force }",
    "broom",
    true,
  ],
  ["Conexión", "Vaciar caché DNS", "resolvectl flush-caches", "Clear-DnsClientCache", "broom", true],
  ["Instalar programas", "Desinstalar un programa", "sudo apt remove {{programa}}", "winget uninstall {{programa}}", "broom", true],
  ["Limpieza", "Borrar node_modules", "rm -rf node_modules", "Remove-Item -Recurse -Force node_modules", "broom", true],
  ["Limpieza", "Borrar dist y build", "rm -rf dist build", "Remove-Item -Recurse -Force dist, build -ErrorAction SilentlyContinue", "broom", true],
  ["Limpieza", "Borrar lo que Git no sigue", "git clean -fd", "", "broom", true],
  ["Limpieza", "Vaciar la papelera", "gio trash --empty", "Clear-RecycleBin -Force", "broom", true],
  ["Python", "Crear entorno virtual", "python3 -m venv .venv", "python -m venv .venv", "package", false],
  ["Python", "Guardar requisitos", "pip freeze > requirements.txt", "pip freeze | Out-File -Encoding utf8 requirements.txt", "upload", false],
  ["Python", "Servir esta carpeta", "python3 -m http.server {{puerto}}", "python -m http.server {{puerto}}", "server", false],
  ["Kubernetes", "Abrir un puerto local", "kubectl port-forward {{pod}} {{puerto}}:{{puerto}}", "", "server", false],
  [
    "JSON y texto",
    "Ver JSON bonito",
    "jq . {{archivo}}",
    "Get-Content {{archivo}} | ConvertFrom-Json | ConvertTo-Json -Depth 20",
    "search",
    false,
  ],
  [
    "JSON y texto",
    "Comparar dos archivos",
    "diff {{archivo}} {{otro}}",
    "Compare-Object (Get-Content {{archivo}}) (Get-Content {{otro}})",
    "search",
    false,
  ],
  ["Explorar", "Buscar texto", "grep -rn {{texto}} .", "Get-ChildItem -Recurse -File | Select-String -Pattern {{texto}}", "search", false],
  ["Explorar", "Árbol de carpetas", "find . -maxdepth 2 -type d -not -path '*/.*'", "tree", "branch", false],
  ["Tamaños", "Huella de un archivo", "sha256sum {{archivo}}", "Get-FileHash {{archivo}}", "search", false],
  [
    "Crear y mover",
    "Comprimir en ZIP",
    "zip -r {{carpeta}}.zip {{carpeta}}",
    "Compress-Archive -Path {{carpeta}} -DestinationPath {{carpeta}}.zip",
    "package",
    false,
  ],
  [
    "Procesos",
    "Lo que más CPU usa",
    "ps aux | sort -nrk 3 | head -10",
    "Get-Process | Sort-Object CPU -Descending | Select-Object -First 10",
    "server",
    false,
  ],
  ["Conexión", "Probar conexión", "ping -c 4 {{servidor}}", "Test-NetConnection {{servidor}}", "refresh", false],
  [
    "Puertos y HTTP",
    "Enviar JSON",
    "curl -X POST -H 'Content-Type: application/json' -d {{json}} {{url}}",
    "Invoke-RestMethod -Method Post -ContentType 'application/json' -Body {{json}} {{url}}",
    "upload",
    false,
  ],
  ["Instalar programas", "Instalar un programa", "sudo apt install {{programa}}", "winget install {{programa}}", "download", false],
  [
    "Versiones",
    "Versiones instaladas",
    "node -v; npm -v; git --version; python3 --version",
    "node -v; npm -v; git --version; python --version",
    "search",
    false,
  ],
];

const NAMES =
  "archivo base carpeta commit contenedor correo crate destino dominio imagen json mensaje modulo nombre numero origen otro paquete pod proceso programa puerto rama repo ruta servicio servidor texto url usuario version".split(
    " ",
  );

const find = (group: string, title: string) => {
  const t = TEMPLATE_GROUPS.find((g) => g.name === group)?.templates.find((x) => x.title === title);
  if (!t) throw new Error(`no template ${group} / ${title}`);
  return t;
};
const all = TEMPLATE_GROUPS.flatMap((g) => g.templates.map((t) => ({ group: g.name, ...t })));

describe("the template list", () => {
  it("has the 30 groups in order with their categories, kinds and sizes, 226 templates in all", () => {
    expect(TEMPLATE_GROUPS.map((g) => [g.name, g.category, g.kind, g.templates.length])).toEqual(GROUPS);
    expect(TEMPLATE_COUNT).toBe(226);
    expect([...TEMPLATE_CATEGORIES]).toEqual(["Desarrollo", "Git", "Docker", "Datos", "Archivos", "Sistema", "Red", "Programas", "Limpieza"]);
  });

  it("has the titles of each group in order", () => {
    expect(Object.fromEntries(TEMPLATE_GROUPS.map((g) => [g.name, g.templates.map((t) => t.title)]))).toEqual(TITLES);
  });

  it.each(TELLING)("%s · %s", (group, title, command, win, icon, confirm) => {
    const t = find(group, title);
    expect([t.command, t.win ?? "", t.icon, !!t.confirm]).toEqual([command, win, icon, confirm]);
  });

  it("writes the prose-described ones as a careful user would", () => {
    expect(find("Día a día", "Guardar todos los cambios").command).toBe("git add -A && git commit -m {{mensaje}}");
    expect(find("Conexión", "Mi IP pública").command).toMatch(/^curl -s https:\/\//);
    expect(find("Conexión", "Mi IP pública").win).toMatch(/^curl\.exe -s https:\/\//);
    const temp = find("Limpieza", "Borrar temporales");
    expect([temp.icon, temp.confirm]).toEqual(["broom", true]);
    expect(temp.win).toMatch(/Remove-Item -Recurse -Force "\$env:TEMP\\\*" -ErrorAction SilentlyContinue/);
  });

  it("names only the listed placeholders, each one somewhere, with no quotes of its own", () => {
    const used = new Set(all.flatMap((t) => [...placeholdersOf(t.command), ...placeholdersOf(t.win ?? "")]));
    expect([...used].sort()).toEqual([...NAMES].sort());
    for (const t of all) for (const form of [t.command, t.win ?? ""]) expect(form, t.title).not.toMatch(/['"]\{\{|\}\}['"]/);
  });

  it("uses the command icons, keeps 68 Windows forms and asks before every delete", () => {
    expect(all.every((t) => commandIconIds.includes(t.icon))).toBe(true);
    expect(all.filter((t) => t.win).length).toBe(68);
    for (const t of all) if (/(^|;\s*)rm |rm -rf|Remove-Item|system prune|clean -f|uninstall|apt remove|\bp?kill\b/.test(t.command)) expect(t.confirm, t.title).toBe(true);
  });
});

describe("«Borrar temporales» in a real bash", () => {
  const root = mkdtempSync(join(tmpdir(), "tevask-temp-"));
  afterAll(() => rmSync(root, { recursive: true, force: true }));
  const line = find("Limpieza", "Borrar temporales").command;
  const bash = (env: Record<string, string>) =>
    execFileSync("bash", ["--noprofile", "--norc", "-c", line], { env: { PATH: process.env.PATH ?? "/usr/bin:/bin", ...env }, encoding: "utf8" });

  it("empties the top of TMPDIR and leaves the folder itself", () => {
    const dir = join(root, "mine");
    mkdirSync(join(dir, "sub", "deep"), { recursive: true });
    writeFileSync(join(dir, "a file"), "x");
    writeFileSync(join(dir, "-rf"), "x");
    writeFileSync(join(dir, "sub", "deep", "f"), "x");
    bash({ TMPDIR: dir });
    expect(readdirSync(dir)).toEqual([]);
  });

  it.each<{ name: string; env: Record<string, string> }>([
    { name: "unset", env: {} },
    { name: "empty", env: { TMPDIR: "" } },
  ])("with TMPDIR $name it works on /tmp, never on /", ({ env }) => {
    // A find that only reports where it was sent.
    const bin = join(root, "bin-" + Object.keys(env).length);
    mkdirSync(bin);
    writeFileSync(join(bin, "find"), '#!/bin/sh\nprintf "%s\\n" "$@"\n', { mode: 0o755 });
    const args = bash({ ...env, PATH: `${bin}:${process.env.PATH}` }).split("\n");
    expect(args.slice(0, 7)).toEqual(["/tmp", "-mindepth", "1", "-maxdepth", "1", "-user", execFileSync("id", ["-un"], { encoding: "utf8" }).trim()]);
  });
});

describe("templatesFor", () => {
  const names = (kinds: string[], git: boolean) => templatesFor(kinds, git, false).map((g) => g.name);
  it("puts a Python repository's groups first, in category order", () => {
    expect(names(["Python"], true).slice(0, 4)).toEqual(["Python", "Día a día", "Deshacer", "Ramas y versiones"]);
  });
  it.each([
    { name: "no project keeps the table order", kinds: [], git: false, first: GROUPS.map((g) => g[0]) },
    { name: "the git flag alone", kinds: [], git: true, first: ["Día a día", "Deshacer", "Ramas y versiones", "Node.js"] },
    { name: "Node.js and Docker, no git", kinds: ["Docker", "Node.js"], git: false, first: ["Node.js", "pnpm, Yarn y Bun", "Docker Compose", "Crear proyectos"] },
    { name: "a kind no group has", kinds: ["Fortran"], git: false, first: ["Node.js", "pnpm, Yarn y Bun"] },
  ])("$name", ({ kinds, git, first }) => {
    const got = names(kinds, git);
    expect(got.slice(0, first.length)).toEqual(first);
    expect(got).toHaveLength(30);
  });
  it("takes the Windows form on Windows and keeps confirm only when true", () => {
    const pick = (windows: boolean) => templatesFor([], false, windows).find((g) => g.name === "Crear y mover")!.templates;
    expect(pick(true).find((t) => t.title === "Borrar")).toEqual({ title: "Borrar", icon: "broom", command: "Remove-Item -Recurse {{ruta}}", confirm: true });
    expect(pick(false).find((t) => t.title === "Borrar")!.command).toBe("rm -r {{ruta}}");
    expect("confirm" in pick(false).find((t) => t.title === "Copiar")!).toBe(false);
    // No Windows form: the same line everywhere.
    expect(templatesFor([], false, true)[0].templates[0].command).toBe("npm install");
  });
});

describe("searchTemplates", () => {
  const groups = templatesFor([], false, false);
  const titles = (q: string) => searchTemplates(groups, q).map((g) => [g.name, g.templates.map((t) => t.title)]);

  it("puts title matches first in a group and groups with them first", () => {
    const found = searchTemplates(groups, "ramas");
    expect(found.length).toBeGreaterThan(1);
    expect(found[0].name).toBe("Día a día");
    expect(found[0].templates.slice(0, 2).map((t) => t.title)).toEqual(["Ver las ramas", "Actualizar ramas remotas"]);
    const firstWithout = found.findIndex((g) => !g.templates.some((t) => normaliseForSearch(t.title).includes("ramas")));
    expect(found.slice(firstWithout).every((g) => !g.templates.some((t) => normaliseForSearch(t.title).includes("ramas")))).toBe(true);
  });

  it.each([
    { name: "accents folded both ways", a: "cafe", b: "café" },
    { name: "case folded", a: "DOCKER", b: "docker" },
    { name: "word order and extra spaces", a: "  rama   crear ", b: "crear rama" },
    { name: "a title word and its accent", a: "migrar", b: "MIGRAR" },
  ])("$name", ({ a, b }) => {
    expect(titles(a)).toEqual(titles(b));
  });

  it.each([
    { name: "a command word finds a title without it", q: "system prune", want: [["Contenedores", ["Limpiar lo que no se usa"]]] },
    { name: "a group name counts", q: "kubernetes contexto", want: [["Kubernetes", ["Contexto actual"]]] },
    { name: "every word must match", q: "docker zzz", want: [] },
    { name: "emoji find nothing", q: "🐳🔥", want: [] },
  ])("$name", ({ q, want }) => {
    expect(titles(q)).toEqual(want);
  });

  it("a blank query gives the groups unchanged", () => {
    expect(searchTemplates(groups, "   ")).toEqual(groups);
  });
});
