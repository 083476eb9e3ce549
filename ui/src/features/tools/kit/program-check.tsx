// Whether a program the tool's commands call is on the PATH, and its version.

import { printable } from "../../../lib/printable";
import { missingProgramText } from "../../../lib/programs";
import { Icon } from "../../../primitives";
import { isWindows, useToolContext } from "../operation";
import { CommandButton } from "./controls";
import { toolQuery } from "./query";

export const WINGET_IDS: Record<string, string> = {
  docker: "Docker.DockerDesktop",
  git: "Git.Git",
  node: "OpenJS.NodeJS.LTS",
  npm: "OpenJS.NodeJS.LTS",
  python: "Python.Python.3.13",
  cargo: "Rustlang.Rustup",
  rustc: "Rustlang.Rustup",
  bun: "Oven-sh.Bun",
  pnpm: "pnpm.pnpm",
  nvm: "CoreyButler.NVMforWindows",
};

interface Found {
  path: string | null;
  version: string | null;
}

export function versionLine(name: string, version: string): string {
  return version.toLowerCase().startsWith(name.toLowerCase()) ? version : `${name} ${version}`;
}

export function ProgramCheck({
  name,
  cwd,
  compact = false,
  preview,
}: {
  name: string;
  cwd: string;
  compact?: boolean;
  preview?: Parameters<typeof CommandButton>[0]["preview"];
}) {
  const { platform } = useToolContext();
  const q = toolQuery<Found>(cwd, "program", name);
  const found = q.value && q.value.path !== null ? q.value : null;
  if (compact && found) {
    return (
      <details class="program-check program-check--ok">
        <summary>
          <Icon name="check" size={14} />
          {found.version ? printable(versionLine(name, found.version)) : `${name} · Versión no disponible`}
        </summary>
        <span class="mono">{printable(found.path ?? "")}</span>
      </details>
    );
  }
  const windowsId = isWindows(platform) ? WINGET_IDS[name] : undefined;
  return (
    <div class="program-check" role="status">
      <strong>{name}</strong>{" "}
      {q.loading
        ? "Comprobando…"
        : q.error !== undefined
          ? printable(q.error, true)
          : found
            ? printable(found.version ?? "Versión no disponible")
            : "No encontrado en el PATH de Tevask"}
      {found && <span class="mono"> {printable(found.path ?? "")}</span>}
      {!q.loading && q.error === undefined && !found && (
        <>
          {windowsId && preview && (
            <CommandButton
              label="Instalar con WinGet"
              command={`winget install --id ${windowsId} --exact`}
              warning="Se descargará el instalador. Después puede ser necesario reiniciar Tevask."
              preview={preview}
            />
          )}
          {!isWindows(platform) && <p class="tool-warn">{missingProgramText(name)}</p>}
          <p class="tool-hint">
            {name === "winget" ? "Instala el Instalador de aplicación desde Microsoft Store." : `Comprueba el PATH o instala ${name} y actualiza la vista.`}
          </p>
        </>
      )}
    </div>
  );
}
