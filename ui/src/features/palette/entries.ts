// The palette's entries, in the order a person scans them: terminals, what can be done with the
// current one, sessions, then the page's own actions; saved commands come last. Pure over the
// store's state; each entry's `run` calls the actions.

import { actions } from "../../lib/actions";
import { sameFolder } from "../../lib/paths";
import {
  commandsForFolder,
  focusedTerminal,
  folderInfoOf,
  folderTerminals,
  folderMetaOf,
  QUICK_ACTIONS,
  sessionName,
  terminalName,
} from "../../lib/selectors";
import { setState, type PageState } from "../../lib/store";
import type { Action, FolderInfo, SavedSession } from "../../lib/types";
import { fold } from "./fold";

export interface Entry {
  key: string;
  label: string;
  hint: string;
  icon: string;
  // A saved command's own icon, drawn from the command icons.
  commandIcon?: string;
  tag?: "Ir a" | "Ejecutar";
  run: () => void;
  // The label, a space and the hint, folded once.
  folded: string;
}

type Fields = Pick<
  PageState,
  "platform" | "folder" | "folders" | "folderMeta" | "folderInfo" | "panes" | "sessions" | "sleeping" | "commands" | "focusTerm"
>;

export function modKey(platform: string): string {
  return platform === "macos" ? "⌘" : "Ctrl+";
}

export function searchHint(platform: string): string {
  return platform === "macos" ? "⌘⇧F" : "Ctrl+Mayús+F";
}

// The quick catalog actions a folder offers, by what is known of it.
export function quickActionsFor(info: FolderInfo | undefined): { label: string; action: Action }[] {
  return QUICK_ACTIONS.filter(({ action }) => {
    if (action.type === "gitStatus") return !!info?.git;
    if (action.type === "listScripts") return !!info?.kinds?.includes("Node.js");
    return true;
  });
}

function entry(key: string, label: string, hint: string, icon: string, run: () => void, extra: Partial<Entry> = {}): Entry {
  return { key, label, hint, icon, run, folded: fold(`${label} ${hint}`), ...extra };
}

function terminalHint(s: Fields, folder: string, resting: boolean, cwd: string | null): string {
  return [sessionName(s as PageState, folder), resting ? "En reposo" : null, cwd].filter(Boolean).join(" · ");
}

export function buildEntries(s: Fields): Entry[] {
  const st = s as PageState;
  const mod = modKey(s.platform);
  const out: Entry[] = [];

  // Open terminals by sidebar order and number, then the resting ones.
  for (const f of s.folders) {
    for (const t of folderTerminals(st, f)) {
      out.push(entry(`term:${t.id}`, terminalName(t), terminalHint(s, f, false, t.cwd), "terminal", () => void actions.showTerminal(f, t.id), { tag: "Ir a" }));
    }
  }
  for (const f of s.folders) {
    for (const t of (s.sleeping[f] ?? []) as SavedSession[]) {
      if (t.id in s.sessions) continue;
      const name = t.name || `Terminal ${t.number}`;
      out.push(entry(`rest:${t.id}`, name, terminalHint(s, f, true, t.cwd), "terminal", () => void actions.resumeTerminal(f, t.id), { tag: "Ir a" }));
    }
  }

  const current = s.folder;
  const focused = current ? focusedTerminal(st, current) : undefined;
  if (focused?.cwd) {
    out.push(entry("cd", "Cambiar directorio", `${mod}L`, "folder", () => setState({ pathRequest: focused.id })));
  }
  if (current) {
    out.push(
      entry("history", "Historial de ejecuciones", `${mod}F`, "activity", () =>
        setState({ workDialog: { kind: "history", folder: current, terminal: focusedTerminal(st, current)?.id ?? null } }),
      ),
    );
  }
  out.push(entry("processes", "Procesos y puertos", "Terminales", "activity", () => setState({ workDialog: { kind: "processes" } })));
  out.push(
    entry("zen", "Modo concentración", s.platform === "macos" ? "⌘⇧Z" : "Ctrl+Mayús+Z", "zen", () =>
      setState((x) => ({ zen: !x.zen })),
    ),
  );

  const where = focused?.cwd ?? (current ? (folderMetaOf(st, current).dir ?? current) : null);
  const commands = commandsForFolder(s.commands, where).map((c) =>
    entry(`cmd:${c.id}`, c.title, c.command, "terminal", () => void actions.runSavedCommand(c.id), { tag: "Ejecutar", commandIcon: c.icon }),
  );
  out.push(...commands);

  if (current) {
    for (const q of quickActionsFor(where ? folderInfoOf(st, where) : undefined)) {
      out.push(entry(`quick:${q.action.type}`, q.label, "Herramienta", "sparkles", () => void actions.startCatalogAction(q.action)));
    }
  }

  s.folders.forEach((f, i) => {
    out.push(entry(`session:${f}`, sessionName(st, f), i < 9 ? `Sesión · ${mod}${i + 1}` : "Sesión", "folder", () => void actions.switchFolder(f)));
  });
  const inPane = (f: string) => s.panes.some((p) => sameFolder(p, f));
  for (const f of s.folders) {
    if ((current && sameFolder(f, current)) || inPane(f)) continue;
    out.push(entry(`beside:${f}`, `Abrir al lado: ${sessionName(st, f)}`, `Vista dividida · ${mod}\\`, "split", () => actions.openBeside(f)));
  }
  if (s.panes.length === 2) out.push(entry("unsplit", "Cerrar la vista dividida", `${mod}\\`, "split", () => actions.toggleSplit()));

  out.push(entry("search", "Buscar en todas las sesiones", searchHint(s.platform), "search", () => setState({ searchOpen: true })));
  if (current) {
    out.push(entry("new-terminal", "Nueva terminal", `${mod}T`, "plus", () => void actions.newTerminal()));
    out.push(entry("split-terminal", "Dividir la terminal", `${mod}D`, "split", () => void actions.splitTerminal(current)));
  }
  out.push(entry("add-command", "Agregar comando", "Mis comandos", "plus", () => actions.editCommand(null)));
  out.push(entry("new-session", "Nueva sesión", "Elegir carpeta", "folder", () => void actions.newSessionFromDialog()));
  out.push(entry("settings", "Ajustes", `${mod},`, "gear", () => actions.openSettings()));

  // The saved commands go last; every other entry keeps its place.
  return [...out.filter((e) => !commands.includes(e)), ...commands];
}

// The entries whose label and hint hold the query, then the search for it.
export function filterEntries(entries: readonly Entry[], query: string, platform: string): readonly Entry[] {
  const q = query.trim();
  if (q === "") return entries;
  const folded = fold(q);
  const found = entries.filter((e) => e.folded.includes(folded));
  return [...found, entry("search-query", `Buscar «${q}» en las sesiones`, searchHint(platform), "search", () => setState({ searchOpen: true, searchSeed: q }))];
}
