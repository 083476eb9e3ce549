// The development tools' commands: package managers, project templates, node versions, Python
// environments and session variables, and the readings of winget's table and of the PATH.

import { joinPath } from "../../../lib/paths";
import type { Platform } from "../../../lib/types";
import { identifierName, shellQuote } from "../kit/quote";
import type { RecipeSpec } from "../kit/recipe";
import { isWindows } from "../operation";

export const MANAGERS = ["npm", "pnpm", "yarn", "bun"];
export const PACKAGE_NAME = /^(?:@[A-Za-z0-9][A-Za-z0-9_.-]*\/)?[A-Za-z0-9][A-Za-z0-9_.-]*$/;
export const PACKAGE_VERSION = /^[A-Za-z0-9][A-Za-z0-9_.-]*$/;
export const CHANGE_WARNING = "El gestor puede ejecutar scripts del proyecto o de sus dependencias.";
export const MACHINE_WARNING = "Revisa el destino antes de confirmar. Esta acción modifica el equipo.";

export type PackageOperation = "install" | "add" | "update" | "remove";

const VERBS: Record<Exclude<PackageOperation, "install">, (manager: string) => string> = {
  add: (m) => (m === "npm" ? "install" : "add"),
  update: (m) => (m === "yarn" ? "upgrade" : "update"),
  remove: (m) => (m === "npm" ? "uninstall" : "remove"),
};

export function packageCommand(manager: string, operation: PackageOperation, name: string, dev = false): string {
  if (!MANAGERS.includes(manager)) return "";
  if (operation === "install") return `${manager} install`;
  if (!PACKAGE_NAME.test(name)) return "";
  return [manager, VERBS[operation](manager), ...(operation === "add" && dev ? ["-D"] : []), name].join(" ");
}

// yarn 1 upgrades with "upgrade", later versions with "up"; unknown until its version is read.
export function updateCommand(manager: string, name: string, yarnVersion: string | null | undefined): string {
  const command = packageCommand(manager, "update", name);
  if (manager !== "yarn" || command === "") return command;
  if (!yarnVersion) return "";
  const version = yarnVersion.replace(/^yarn\s+/i, "").replace(/^v/i, "");
  return version.startsWith("1.") ? command : command.replace(/^yarn upgrade /, "yarn up ");
}

export function addCommand(manager: string, name: string, version: string, dev: boolean): string {
  const command = packageCommand(manager, "add", name, dev);
  const v = version.trim();
  if (command === "" || (v !== "" && !PACKAGE_VERSION.test(v))) return "";
  return v === "" ? command : `${command}@${v}`;
}

export function dependencyLine([name, version, group]: readonly [string, string, string]): string {
  return `${name} · ${version} · ${group}`;
}

// What changed between the lines seen before a change and those after it.
export function changedLines(before: readonly string[], after: readonly string[]): string[] {
  const had = new Set(before);
  const has = new Set(after);
  return [...after.filter((l) => !had.has(l)).map((l) => `+ ${l}`), ...before.filter((l) => !has.has(l)).map((l) => `- ${l}`)];
}

// ---- winget ----

export interface WingetRow {
  name: string;
  id: string;
  version: string;
  next: string;
}

const ESCAPES = /\u001b\[[0-9;?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)/g;
const WINGET_ID = /^[A-Za-z0-9][A-Za-z0-9_.-]*$/;
const firstWord = (text: string) => text.trim().split(/\s+/)[0] ?? "";

export function parseWingetTable(text: string): WingetRow[] {
  const lines = text.replace(ESCAPES, "").split(/\r\n|\n|\r/);
  const rule = lines.findIndex((l) => /^-{5,} *$/.test(l));
  if (rule < 1) return [];
  const header = lines[rule - 1];
  const column = (pattern: RegExp, from: number) => {
    const m = pattern.exec(header.slice(from));
    return m ? from + m.index + m[1].length : -1;
  };
  const idAt = column(/(\s)Id\b/i, 1);
  if (idAt < 0) return [];
  const versionAt = column(/(\s)Versi[oó]n\b/i, idAt);
  if (versionAt < 0) return [];
  const nextAt = column(/(\s)(?:Available|Disponible)\b/i, versionAt);
  // A column ends where the header's next one starts (the source column follows them).
  const end = (at: number) => {
    const m = /\S\s+\S/.exec(header.slice(at));
    return m ? at + m.index + m[0].length - 1 : undefined;
  };
  const rows: WingetRow[] = [];
  for (const line of lines.slice(rule + 1)) {
    if (line.length <= versionAt || line[idAt - 1] !== " " || line[versionAt - 1] !== " ") continue;
    const id = line.slice(idAt, versionAt).trim();
    if (!WINGET_ID.test(id)) continue;
    rows.push({
      name: line.slice(0, idAt).trim(),
      id,
      version: firstWord(line.slice(versionAt, end(versionAt))),
      next: nextAt > 0 ? firstWord(line.slice(nextAt, end(nextAt))) : "",
    });
  }
  return rows;
}

export function wingetCommand(verb: "install" | "upgrade" | "uninstall", id: string): string {
  if (!/^[A-Za-z0-9][\w.-]*$/.test(id)) return "";
  const quoted = shellQuote(id, true);
  return quoted === "" ? "" : `winget ${verb} --id ${quoted} --exact --source winget`;
}

// ---- PATH ----

export function pathKey(dir: string, windows: boolean): string {
  if (windows) return dir.toLowerCase().replace(/\\+$/, "");
  return dir.length > 1 ? dir.replace(/\/+$/, "") : dir;
}

// For each entry, whether an earlier entry names the same directory.
export function pathDuplicates(dirs: readonly string[], windows: boolean): boolean[] {
  const seen = new Set<string>();
  return dirs.map((d) => {
    const key = pathKey(d, windows);
    const again = seen.has(key);
    seen.add(key);
    return again;
  });
}

export const ENV_PROGRAMS = ["git", "node", "npm", "pnpm", "yarn", "bun", "nvm", "python", "rustc", "cargo", "docker"];

export function envPrograms(platform: Platform): string[] {
  return isWindows(platform) ? [...ENV_PROGRAMS, "winget"] : ENV_PROGRAMS;
}

// ---- recipes ----

const TEMPLATES = ["React", "Vue", "Vite", "Node.js", "Python", "Rust"];
const VITE_TEMPLATE: Record<string, string> = { React: "react", Vue: "vue", Vite: "vanilla" };

export const PROJECT_RECIPE: RecipeSpec = {
  recipe: ({ values, platform }) => {
    const windows = isWindows(platform);
    const name = values.text.trim();
    const n = identifierName.test(name) ? shellQuote(name, windows) : "";
    const template = values.choice;
    const mkdir = windows ? `New-Item -ItemType Directory -Path ${n} -ErrorAction Stop | Out-Null; ` : `mkdir ${n} && `;
    let command = "";
    if (n !== "") {
      if (template === "Rust") command = `cargo new ${n}`;
      else if (template === "Python") command = `${mkdir}python -m venv ${n}/.venv`;
      else if (template === "Node.js")
        command = windows ? `${mkdir}Push-Location ${n} -ErrorAction Stop; try { npm init -y } finally { Pop-Location }` : `${mkdir}(cd ${n} && npm init -y)`;
      else command = `npm create vite@latest ${n} -- --template ${VITE_TEMPLATE[template] ?? "react"}`;
    }
    return {
      fields: [
        { label: "Plantilla", options: TEMPLATES, key: "choice" },
        { label: "Nombre", hint: "mi-proyecto" },
      ],
      note: template === "Python" ? "Crea una carpeta con un entorno .venv." : "El proyecto se creará en una subcarpeta.",
      actions: [{ label: "Crear proyecto", command, warning: "Se crearán archivos. Algunas plantillas descargan y ejecutan paquetes." }],
    };
  },
  program: ({ values }) => (values.choice === "Rust" ? "cargo" : values.choice === "Python" ? "python" : "npm"),
  warnings: ({ values }) =>
    values.text.trim() !== "" && !identifierName.test(values.text.trim()) ? (
      <p class="tool-hint">Empieza por una letra sin acentos y usa solo letras, números, guiones o guiones bajos.</p>
    ) : null,
  target: ({ values, cwd, platform }) => {
    const name = values.text.trim();
    return identifierName.test(name) ? joinPath(cwd, name, platform) : null;
  },
};

const NODE_VERSION = /^v?[0-9]+(?:\.[0-9]+){0,2}$/;

export const NODE_RECIPE: RecipeSpec = {
  recipe: ({ values, platform }) => {
    const v = values.text.trim();
    const version = NODE_VERSION.test(v) ? v : "";
    return {
      fields: [{ label: "Versión", hint: "22.14.0" }],
      note: "Necesitas nvm en la terminal. En Windows, cambiar de versión puede afectar a otras sesiones.",
      actions: [
        { label: "Ver instaladas", command: "nvm list", readOnly: true },
        { label: "Instalar", command: version && `nvm install ${version}`, warning: MACHINE_WARNING },
        { label: "Usar versión", command: version && `nvm use ${version}`, warning: MACHINE_WARNING },
        { label: "Disponibles", command: isWindows(platform) ? "nvm list available" : "nvm ls-remote --lts", readOnly: true },
      ],
    };
  },
  program: () => "nvm",
};

const VENV_NAME = /^\.?[A-Za-z][A-Za-z0-9_-]*$/;

export function venvName(text: string): string | null {
  const name = text.trim() === "" ? ".venv" : text.trim();
  return VENV_NAME.test(name) ? name : null;
}

export function venvInterpreter(cwd: string, name: string, platform: Platform): string {
  return isWindows(platform) ? joinPath(cwd, `${name}\\Scripts\\python.exe`, platform) : joinPath(cwd, `${name}/bin/python`, platform);
}

export const VENV_RECIPE: RecipeSpec = {
  recipe: ({ values, platform, cwd, probed }) => {
    const windows = isWindows(platform);
    const name = venvName(values.text);
    const interpreter = name ? shellQuote(venvInterpreter(cwd, name, platform), windows) : "";
    return {
      fields: [{ label: "Nombre del entorno", hint: ".venv" }],
      actions: [
        { label: "Crear", command: name ? `${windows ? "python" : "python3"} -m venv ${name}` : "" },
        {
          label: "Activar",
          command: name ? (windows ? `. .\\${name}\\Scripts\\Activate.ps1` : `. ./${name}/bin/activate`) : "",
          warning: "Activa solo entornos de confianza.",
        },
        { label: "Paquetes", command: interpreter && `${windows ? "& " : ""}${interpreter} -m pip list`, readOnly: true },
        { label: "Desactivar", command: "deactivate" },
      ].map((a) => (probed?.value === undefined && a.label !== "Desactivar" ? { ...a, command: "" } : a)),
    };
  },
  program: ({ platform }) => (isWindows(platform) ? "python" : "python3"),
  probe: ({ values, cwd, platform }) => {
    const name = venvName(values.text);
    return name ? venvInterpreter(cwd, name, platform) : null;
  },
  hidden: ({ probed }) => (probed?.value === true ? ["Crear"] : probed?.value === false ? ["Activar", "Paquetes"] : []),
  ownTerminal: true,
  quiet: true,
};

const VARIABLE_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

export const VARIABLES_RECIPE: RecipeSpec = {
  recipe: ({ values, platform }) => {
    const windows = isWindows(platform);
    const n = values.text.trim();
    const named = VARIABLE_NAME.test(n);
    // The value is taken as typed: spaces at its ends may be wanted.
    const quoted = values.empty ? "''" : shellQuote(values.extra, windows);
    const hasValue = values.empty || (values.extra !== "" && quoted !== "");
    let define = "";
    if (named && hasValue) {
      if (!windows) define = `export ${n}=${quoted}`;
      else if (values.empty)
        define = `if ($PSVersionTable.PSVersion -lt [version]'7.5') { throw 'Esta versión de PowerShell no admite valores vacíos' } else { $env:${n} = '' }`;
      else define = `$env:${n} = ${quoted}`;
    }
    return {
      fields: [
        { label: "Nombre", hint: "NODE_ENV" },
        { label: "Valor", hint: "development", key: "extra" },
        { label: "Definir un valor vacío", key: "empty", clears: "extra" },
      ],
      note: "Solo para esta sesión. El comando y su salida pueden quedar en el historial. Evita contraseñas y claves.",
      actions: [
        {
          label: "Consultar",
          command: !named
            ? ""
            : windows
              ? `if (Test-Path Env:${n}) { if ($env:${n} -eq '') { 'Valor vacío' } else { $env:${n} } } else { 'Sin definir' }`
              : `printenv ${n}`,
          readOnly: true,
        },
        { label: "Definir", command: define, warning: "El valor será visible en el historial. No uses secretos." },
        { label: "Quitar", command: named ? (windows ? `Remove-Item Env:${n}` : `unset ${n}`) : "", warning: "Se quitará de la sesión actual." },
      ],
    };
  },
  forget: true,
  ownTerminal: true,
};
