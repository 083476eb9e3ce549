// The commands of the file tools, built from a listing and what the user typed. Each returns an
// empty text when the operation is not allowed, which keeps its button disabled.

import { joinPath } from "../../../lib/paths";
import type { Platform, ToolFileEntry } from "../../../lib/types";
import { shellQuote } from "../kit/quote";

export type FileOperation = "file" | "folder" | "rename" | "copy" | "move" | "delete";

export const OPERATION_LABELS: Record<FileOperation, string> = {
  file: "Nuevo archivo",
  folder: "Nueva carpeta",
  rename: "Renombrar",
  copy: "Copiar",
  move: "Mover",
  delete: "Eliminar",
};

type Entry = Pick<ToolFileEntry, "name" | "directory" | "link">;

const WINDOWS_FORBIDDEN = /[<>:"|?*]/;
const WINDOWS_RESERVED = /^(?:con|prn|aux|nul|com[0-9]|lpt[0-9])(?:\..*)?$/i;

export function validNewName(name: string, windows: boolean): boolean {
  if (name.trim() === "" || name.includes("/") || name.includes("\\") || name === "." || name === "..") return false;
  if (!windows) return true;
  return !WINDOWS_FORBIDDEN.test(name) && !/[. ]$/.test(name) && !WINDOWS_RESERVED.test(name);
}

function comparable(path: string, windows: boolean): string {
  const p = windows ? path.replaceAll("\\", "/").toLowerCase() : path;
  return p.endsWith("/") ? p : p + "/";
}

// Whether `inner` is `outer` or lies below it.
export function atOrBelow(outer: string, inner: string, windows: boolean): boolean {
  return comparable(inner, windows).startsWith(comparable(outer, windows));
}

export function fileOperationCommand(platform: Platform, folder: string, entry: Entry | null, operation: FileOperation, value: string): string {
  const windows = platform === "windows";
  const creates = operation === "file" || operation === "folder";
  if (!creates && (!entry || entry.link)) return "";
  if (operation !== "delete" && value.trim() === "") return "";
  if ((creates || operation === "rename") && !validNewName(value, windows)) return "";
  const source = entry ? joinPath(folder, entry.name, platform) : "";
  if ((operation === "copy" || operation === "move") && entry?.directory && atOrBelow(source, value, windows)) return "";
  const target = operation === "move" || operation === "copy" ? joinPath(value, entry!.name, platform) : joinPath(folder, value, platform);
  const S = entry ? shellQuote(source, windows) : "";
  const T = shellQuote(target, windows);
  if ((entry && S === "") || (operation !== "delete" && T === "")) return "";
  if (operation !== "delete" && entry && target === source) return "";
  const dir = !!entry?.directory;
  if (windows) {
    switch (operation) {
      case "file":
        return `[IO.File]::Open(${T}, 'CreateNew').Dispose()`;
      case "folder":
        return `New-Item -ItemType Directory -ErrorAction Stop -Path ${T} | Out-Null`;
      case "rename":
      case "move":
        return `[IO.${dir ? "Directory" : "File"}]::Move(${S}, ${T})`;
      case "copy":
        return dir
          ? `if (Test-Path -LiteralPath ${T}) { throw 'El destino ya existe' } else { Copy-Item -LiteralPath ${S} -Destination ${T} -Recurse }`
          : `[IO.File]::Copy(${S}, ${T})`;
      case "delete":
        return `Add-Type -AssemblyName Microsoft.VisualBasic -ErrorAction Stop; [Microsoft.VisualBasic.FileIO.FileSystem]::Delete${dir ? "Directory" : "File"}(${S}, 'OnlyErrorDialogs', 'SendToRecycleBin')`;
    }
  }
  // "--" ends the options before every path, so no name is ever read as one.
  switch (operation) {
    case "file":
      return `(set -C; : > ${T})`;
    case "folder":
      return `mkdir -- ${T}`;
    case "rename":
    case "move":
      return `test ! -e ${T} && mv -n -- ${S} ${T}`;
    case "copy":
      return `test ! -e ${T} && cp ${dir ? "-Rn" : "-n"} -- ${S} ${T}`;
    case "delete":
      return dir ? `rmdir -- ${S}` : `rm -- ${S}`;
  }
}

function names(list: readonly string[]): string {
  const quoted = list.map((n) => `«${n}»`);
  if (quoted.length <= 1) return quoted.join("");
  const shown = quoted.slice(0, 3);
  const rest = quoted.length - shown.length;
  return rest > 0 ? `${shown.join(", ")} y ${rest} más` : `${shown.slice(0, -1).join(", ")} y ${shown[shown.length - 1]}`;
}

// What a file operation will do, in words, from the same folder, entries and value as its command.
export function fileOperationSays(
  platform: Platform,
  folder: string,
  entries: readonly Pick<ToolFileEntry, "name" | "directory">[],
  operation: FileOperation,
  value: string,
): string {
  const windows = platform === "windows";
  const what = names(entries.map((e) => e.name));
  const many = entries.length > 1;
  const kind = many ? `${entries.length} elementos (${what})` : `${entries[0]?.directory ? "la carpeta" : "el archivo"} ${what}`;
  switch (operation) {
    case "file":
      return `Crear el archivo vacío «${value}» en ${folder}.`;
    case "folder":
      return `Crear la carpeta «${value}» en ${folder}.`;
    case "rename":
      return `Cambiar el nombre de ${what} a «${value}» en ${folder}.`;
    case "copy":
      return `Copiar ${kind} de ${folder} a ${value}, sin sobrescribir nada.`;
    case "move":
      return `Mover ${kind} de ${folder} a ${value}, sin sobrescribir nada.`;
    case "delete":
      return windows ? `Enviar ${kind} de ${folder} a la papelera.` : `Borrar ${kind} de ${folder} para siempre.`;
  }
}

export interface RenameRow {
  name: string;
  next: string;
  command: string;
  undo: string;
  reason: string;
}

export function batchRenamePlan(
  entries: readonly ToolFileEntry[],
  platform: Platform,
  folder: string,
  find: string,
  replace: string,
): { rows: RenameRow[]; command: string } {
  const windows = platform === "windows";
  const norm = (n: string) => (windows ? n.toLowerCase() : n);
  const taken = new Set(entries.map((e) => norm(e.name)));
  const rows: RenameRow[] = [];
  if (find !== "") {
    for (const e of entries) {
      if (e.link || e.directory || !e.name.includes(find)) continue;
      const next = e.name.replaceAll(find, replace);
      const clash = taken.has(norm(next));
      const command = clash ? "" : fileOperationCommand(platform, folder, e, "rename", next);
      taken.add(norm(next));
      const undo = fileOperationCommand(platform, folder, { name: next, directory: false, link: false }, "rename", e.name);
      const reason = next === e.name ? "Sin cambios" : clash ? "El nombre ya existe" : command !== "" ? "" : "Nombre no válido";
      rows.push({ name: e.name, next, command, undo, reason });
    }
  }
  const command = rows.length > 0 && rows.every((r) => r.command !== "") ? rows.map((r) => r.command).join(windows ? "; " : " && ") : "";
  return { rows, command };
}

export function archiveCommand(source: string, destination: string, zip: boolean, includeHidden: boolean, windows: boolean): string {
  if (source === "" || destination === "" || source.startsWith("-") || destination.startsWith("-")) return "";
  const S = shellQuote(source, windows);
  const D = shellQuote(destination, windows);
  if (S === "" || D === "") return "";
  if (!windows) {
    if (!zip) return `test ! -e ${D} && unzip -n ${S} -d ${D}`;
    return `test ! -e ${D} && zip -r ${D} ${S}${includeHidden ? "" : " -x '*/.*'"} && unzip -t ${D}`;
  }
  if (!zip) {
    return `& { if (Test-Path -LiteralPath ${D}) { throw 'El destino existe' }; Expand-Archive -ErrorAction Stop -LiteralPath ${S} -DestinationPath ${D} }`;
  }
  const skipHidden = includeHidden ? "" : " -or ($a -band 2) -or $n.Name.StartsWith('.')";
  return [
    "& { $ErrorActionPreference = 'Stop'",
    `if (Test-Path -LiteralPath ${D}) { throw 'El destino existe' }`,
    "Add-Type -AssemblyName System.IO.Compression.FileSystem",
    `$src = Get-Item -LiteralPath ${S} -Force`,
    `$dst = [IO.Path]::GetFullPath(${D})`,
    "$parent = Split-Path -Parent $src.FullName",
    "if (-not $parent -or ($src.PSIsContainer -and $dst.StartsWith($src.FullName.TrimEnd('\\') + '\\', [StringComparison]::OrdinalIgnoreCase))) { throw 'Usa un destino fuera del origen' }",
    "$sizes = @{}",
    "$zip = [IO.Compression.ZipFile]::Open($dst, 'Create')",
    "try { $stack = New-Object System.Collections.Stack; $stack.Push($src); while ($stack.Count -gt 0) { $n = $stack.Pop(); $a = [int]$n.Attributes; " +
      `if (($a -band 1024)${skipHidden}) { continue }; ` +
      "$rel = $n.FullName.Substring($parent.TrimEnd('\\').Length + 1).Replace('\\', '/'); " +
      "if ($n.PSIsContainer) { [void]$zip.CreateEntry($rel + '/'); Get-ChildItem -LiteralPath $n.FullName -Force | ForEach-Object { $stack.Push($_) } } " +
      "else { [void][IO.Compression.ZipFileExtensions]::CreateEntryFromFile($zip, $n.FullName, $rel); $sizes[$rel] = $n.Length } } } finally { $zip.Dispose() }",
    "$check = [IO.Compression.ZipFile]::OpenRead($dst)",
    "try { foreach ($e in $check.Entries) { if (-not $e.FullName.EndsWith('/')) { if ($e.Length -ne $sizes[$e.FullName]) { throw 'Tamaño distinto' }; $sizes.Remove($e.FullName) } }; " +
      "if ($sizes.Count -gt 0) { throw 'Faltan entradas en el ZIP' }; " +
      "Write-Output ('ZIP verificado · ' + $check.Entries.Count + ' entradas') } finally { $check.Dispose() } }",
  ].join("; ");
}

// The archive's file or folder name: ".zip" is added to a ZIP's name that lacks it.
export function archiveName(name: string, zip: boolean): string {
  const n = name.trim();
  if (!zip || n === "" || n.toLowerCase().endsWith(".zip")) return n;
  return `${n}.zip`;
}

export function lastComponent(path: string): string {
  const parts = path.split(/[\\/]/).filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : "";
}
