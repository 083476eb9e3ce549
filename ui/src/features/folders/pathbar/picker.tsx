// The floating folder browser: favourites and recent folders, the browsed folder's entries, a
// typed or pasted path, and "Abrir aquí".

import { useEffect, useId, useMemo, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { api } from "../../../lib/api";
import { sameFolder } from "../../../lib/paths";
import { printable } from "../../../lib/printable";
import { useStore } from "../../../lib/store";
import type { DirEntry } from "../../../lib/types";
import { Icon, Portal, usePopoverPlacement } from "../../../primitives";
import { parentPath, parseTypedPath, pathSegments, pickerRows, type PickerRow } from "./paths";
import { toggleFavorite } from "../actions";

interface Listing {
  path: string;
  entries: DirEntry[] | null;
  failed: boolean;
}

export interface DirectoryPickerProps {
  cwd: string;
  anchor: HTMLElement | null;
  host?: Element | null;
  onClose: () => void;
  onChoose: (folder: string) => void | Promise<unknown>;
}

export function DirectoryPicker({ cwd, anchor, host, onClose, onChoose }: DirectoryPickerProps) {
  const favorites = useStore((s) => s.favorites);
  const recentDirs = useStore((s) => s.recentDirs);
  const platform = useStore((s) => s.platform);
  const ids = `picker${useId()}`;
  const [hist, setHist] = useState({ paths: [cwd], index: 0 });
  const [typed, setTyped] = useState("");
  const [listing, setListing] = useState<Listing | null>(null);
  const [highlight, setHighlight] = useState<number | null>(null);
  const [applying, setApplying] = useState(false);
  const [nativeOpen, setNativeOpen] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const search = useRef<HTMLInputElement | null>(null);
  const returnTo = useRef<Element | null>(document.activeElement);
  const place = usePopoverPlacement(true, anchor, "start", 8, "above");
  const browsed = hist.paths[hist.index];
  const parsed = parseTypedPath(typed, browsed);
  const listFor = parsed ? parsed.base : browsed;

  // Only the answer for the folder still asked for is kept.
  const asked = useRef(listFor);
  useEffect(() => {
    asked.current = listFor;
    setListing(null);
    api.listDir(listFor).then(
      (r) => asked.current === listFor && setListing({ path: listFor, entries: Array.isArray(r?.entries) ? r.entries : [], failed: false }),
      () => asked.current === listFor && setListing({ path: listFor, entries: [], failed: true }),
    );
  }, [listFor]);

  useEffect(() => search.current?.focus(), []);

  const close = () => {
    onClose();
    if (returnTo.current instanceof HTMLElement) returnTo.current.focus();
  };

  useEffect(() => {
    const outside = (t: EventTarget | null) => t instanceof Node && !box.current?.contains(t) && !anchor?.contains(t);
    const onDown = (e: Event) => {
      if (!nativeOpen && outside(e.target)) onClose();
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("focusin", onDown, true);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("focusin", onDown, true);
    };
  }, [nativeOpen, anchor]);

  const source = {
    folder: browsed,
    listing: listing && listing.entries ? { path: listing.path, entries: listing.entries } : null,
    favorites,
    recentDirs,
  };
  const rows = useMemo(() => pickerRows(source, typed), [listing, typed, favorites, recentDirs, browsed]);
  const searching = typed.trim() !== "" && !parsed;
  const inFolder = `En ${printable(pathSegments(browsed).at(-1)?.name ?? browsed)}`;
  const shortcutRows = rows.filter((r) => r.group === "Favoritas" || r.group === "Recientes");
  const folderRows = rows.filter((r) => !(r.group === "Favoritas" || r.group === "Recientes"));
  const loading = listing === null;
  const failed = listing?.failed ?? false;
  const defaultHighlight = searching || parsed ? 0 : shortcutRows.length;
  const lit = highlight ?? (rows.length > defaultHighlight ? defaultHighlight : 0);

  const browse = (path: string) => {
    if (applying) return;
    if (!sameFolder(path, browsed)) setHist((h) => ({ paths: [...h.paths.slice(0, h.index + 1), path], index: h.index + 1 }));
    setTyped("");
    setHighlight(null);
    search.current?.focus();
  };

  const choose = async () => {
    setApplying(true);
    try {
      await onChoose(browsed);
    } finally {
      setApplying(false);
    }
  };

  const explore = async () => {
    setNativeOpen(true);
    const chosen = await actions.pickFolder("Explorar carpeta", browsed);
    setNativeOpen(false);
    if (chosen) browse(chosen);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "l") {
      e.preventDefault();
      search.current?.select();
      return;
    }
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
    }
  };

  const onSearchKey = (e: KeyboardEvent) => {
    if (e.isComposing) return;
    const n = rows.length;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (n) setHighlight((lit + (e.key === "ArrowDown" ? 1 : -1) + n) % n);
    } else if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && typed === "" && !parsed) {
      e.preventDefault();
      const inShortcuts = lit < shortcutRows.length;
      const pos = inShortcuts ? lit : lit - shortcutRows.length;
      if (e.key === "ArrowRight" && inShortcuts && folderRows.length) setHighlight(shortcutRows.length + Math.min(pos, folderRows.length - 1));
      if (e.key === "ArrowLeft" && !inShortcuts && shortcutRows.length) setHighlight(Math.min(pos, shortcutRows.length - 1));
    } else if (e.key === "Enter") {
      e.preventDefault();
      const row = rows[lit];
      if (row) browse(row.path);
    } else if (e.key === "Backspace" && typed === "") {
      const up = parentPath(browsed);
      if (up) {
        e.preventDefault();
        browse(up);
      }
    }
  };

  const isFavorite = favorites.some((f) => sameFolder(f, browsed));
  const up = parentPath(browsed);
  const emptyText = loading ? "Buscando…" : failed ? "No se pudo leer la carpeta." : searching || parsed ? "Ninguna carpeta coincide." : "No hay subcarpetas.";

  const rowView = (row: PickerRow, index: number, ownEntry: boolean) => (
    <li
      key={`${row.group}:${row.path}`}
      id={`${ids}-${index}`}
      role="option"
      aria-selected={index === lit}
      class={`picker__row${index === lit ? " is-lit" : ""}`}
      onPointerEnter={() => setHighlight(index)}
      onClick={() => browse(row.path)}
    >
      <span class="picker__icon">
        <Icon name={row.group === "Favoritas" ? "star" : row.group === "Recientes" ? "clock" : "folder"} size={14} />
      </span>
      {row.group === "Ir a" && <span class="picker__go">Ir a</span>}
      <span class="picker__name">{printable(row.name)}</span>
      {row.entry?.git && <span class="badge">Git</span>}
      {(row.entry?.kinds ?? []).map((k) => (
        <span key={k} class="badge">
          {printable(k)}
        </span>
      ))}
      {!ownEntry && <span class="picker__parent">{printable(parentPath(row.path) ?? "")}</span>}
      {index === lit && <span aria-hidden="true">↵</span>}
    </li>
  );

  const dialog = (
    <div
      ref={(el) => {
        box.current = el;
        place.ref(el);
      }}
      class="popover picker"
      role="dialog"
      aria-label="Cambiar directorio"
      style={place.style}
      onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
    >
      <div class="picker__top">
        <input
          ref={search}
          type="text"
          role="combobox"
          aria-expanded="true"
          aria-autocomplete="list"
          aria-controls={searching || parsed ? `${ids}-results` : `${ids}-shortcuts ${ids}-entries`}
          aria-activedescendant={rows[lit] ? `${ids}-${lit}` : undefined}
          aria-label="Ir a una carpeta"
          placeholder="Buscar carpeta o pegar ruta"
          value={typed}
          onInput={(e) => {
            setTyped((e.currentTarget as HTMLInputElement).value);
            setHighlight(null);
          }}
          onKeyDown={(e) => onSearchKey(e as unknown as KeyboardEvent)}
        />
        <button type="button" class="btn" onClick={close}>
          Esc
        </button>
      </div>
      <div class="picker__nav">
        <button type="button" aria-label="Atrás" disabled={hist.index === 0} onClick={() => setHist((h) => ({ ...h, index: h.index - 1 }))}>
          ‹
        </button>
        <button
          type="button"
          aria-label="Adelante"
          disabled={hist.index >= hist.paths.length - 1}
          onClick={() => setHist((h) => ({ ...h, index: h.index + 1 }))}
        >
          ›
        </button>
        <button
          type="button"
          aria-label={up ? `Subir a ${printable(pathSegments(up).at(-1)?.name ?? up)}` : "Subir un nivel"}
          title={up ? `Subir a ${printable(up)}` : undefined}
          disabled={!up}
          onClick={() => up && browse(up)}
        >
          <Icon name="up" size={14} />
        </button>
        <PathTrail cwd={browsed} visit={browse} />
      </div>
      {searching || parsed ? (
        <section class="picker__pane" aria-label="Resultados">
          <ul role="listbox" id={`${ids}-results`} aria-label="Resultados">{rows.length ? rows.map((r, i) => rowView(r, i, r.group !== "Resultados" && !!r.entry)) : <li class="picker__empty">{emptyText}</li>}</ul>
        </section>
      ) : (
        <div class="picker__panes">
          <section class="picker__pane" aria-label="Favoritas y recientes">
            <ul role="listbox" id={`${ids}-shortcuts`} aria-label="Favoritas y recientes">
              {shortcutRows.length ? shortcutRows.map((r, i) => rowView(r, i, false)) : <li class="picker__empty">Sin favoritas ni recientes.</li>}
            </ul>
          </section>
          <section class="picker__pane" aria-label={inFolder}>
            <h3>{inFolder}</h3>
            <ul role="listbox" id={`${ids}-entries`} aria-label={inFolder}>
              {folderRows.length ? folderRows.map((r, i) => rowView(r, shortcutRows.length + i, true)) : <li class="picker__empty">{emptyText}</li>}
            </ul>
          </section>
        </div>
      )}
      <div class="picker__foot">
        <button
          type="button"
          class="btn"
          aria-pressed={isFavorite}
          title={`${isFavorite ? "Quitar de favoritas" : "Añadir a favoritas"} · ${printable(browsed)}`}
          onClick={() => void toggleFavorite(browsed)}
        >
          <Icon name="star" size={14} />
          {isFavorite ? "Quitar de favoritas" : "Añadir a favoritas"}
        </button>
        <button type="button" class="btn" onClick={() => void explore()}>
          {platform === "macos" ? "Finder…" : "Explorador…"}
        </button>
        <button
          type="button"
          class="btn btn--primary"
          disabled={searching || loading || failed || applying}
          title={searching ? "Entra en una carpeta para abrirla" : printable(browsed)}
          onClick={() => void choose()}
        >
          Abrir aquí
        </button>
      </div>
    </div>
  );
  const modal = anchor?.closest("[role=dialog][aria-modal=true]");
  return <Portal container={host ?? modal ?? undefined}>{dialog}</Portal>;
}

export function PathTrail({ cwd, visit, selectable = false }: { cwd: string; visit: (path: string) => void; selectable?: boolean }) {
  const crumbs = pathSegments(cwd);
  const trail = useRef<HTMLElement | null>(null);
  const end = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const el = trail.current;
    if (el) el.scrollLeft = el.scrollWidth;
  }, [cwd]);
  return (
    <nav ref={trail} class="trail" aria-label="Ruta">
      {crumbs.map((c, i) => {
        const last = i === crumbs.length - 1;
        if (last && selectable)
          return (
            <button
              key={c.path}
              ref={end}
              type="button"
              class="trail__end"
              aria-label={`Cambiar carpeta · ${printable(c.path)}`}
              title={`${printable(c.path)} · Cambiar carpeta`}
              onClick={() => setOpen((o) => !o)}
            >
              {printable(c.name)}
            </button>
          );
        if (last)
          return (
            <b key={c.path} class="trail__crumb">
              {printable(c.name)}
            </b>
          );
        return (
          <button key={c.path} type="button" class="trail__crumb" onClick={() => visit(c.path)}>
            {printable(c.name)}
          </button>
        );
      })}
      {open && (
        <DirectoryPicker
          cwd={cwd}
          anchor={end.current}
          onClose={() => setOpen(false)}
          onChoose={(folder) => {
            setOpen(false);
            if (!sameFolder(folder, cwd)) visit(folder);
          }}
        />
      )}
    </nav>
  );
}
