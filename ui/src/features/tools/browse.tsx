// The catalogue as the panel shows it with no tool open: the category bar, the rows with their
// stars, the shortcut hint and the empty state.

import { memo } from "preact/compat";
import { useEffect, useRef } from "preact/hooks";
import { Icon } from "../../primitives";
import { CATEGORIES, CATEGORY_ICONS, toolById, TOOLS, type Category } from "./catalog";
import type { View } from "./panel-model";

export function viewName(view: View): string {
  return view === "quick" ? "Acceso rápido" : view === "all" ? "Todas" : view;
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

export const CategoryBar = memo(function CategoryBar({
  view,
  available,
  onView,
}: {
  view: View;
  available: (id: string) => boolean;
  onView: (view: View) => void;
}) {
  const bar = useRef<HTMLDivElement>(null);
  const counts = new Map<Category, number>(CATEGORIES.map((c) => [c, TOOLS.filter((t) => t.category === c && available(t.id)).length]));
  const total = TOOLS.filter((t) => available(t.id)).length;
  const shown = CATEGORIES.filter((c) => (counts.get(c) ?? 0) > 0);
  useEffect(() => {
    bar.current?.querySelector<HTMLElement>('[aria-pressed="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [view]);
  const entry = (v: View, icon: string, label: string, name: string, count?: number) => (
    <button key={label} type="button" class="tools-cat" aria-pressed={view === v} aria-label={name} title={name} onClick={() => onView(v)}>
      <Icon name={icon} size={15} />
      <span>{label}</span>
      {count !== undefined && <span class="tools-cat__count">{count}</span>}
    </button>
  );
  return (
    <>
      <div ref={bar} class="tools-cats" role="group" aria-label="Categorías de herramientas">
        {entry("quick", "bolt", "Acceso rápido", "Acceso rápido")}
        {entry("all", "grid", "Todas", `Todas · ${plural(total, "herramienta", "herramientas")}`, total)}
        {shown.map((c) => entry(c, CATEGORY_ICONS[c], c, `${c} · ${plural(counts.get(c) ?? 0, "herramienta", "herramientas")}`))}
      </div>
      <select class="tools-cats-select" aria-label="Categoría" value={view} onChange={(e) => onView(e.currentTarget.value as View)}>
        <option value="quick">Acceso rápido</option>
        <option value="all">Todas</option>
        {shown.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
    </>
  );
});

// Every tool the page offers stays drawn, the ones the list leaves out hidden: a keystroke moves
// and shows rows that exist instead of building new ones.
export const ToolRows = memo(function ToolRows({
  ids,
  all,
  highlighted,
  favorites,
  searching,
  onOpen,
  onStar,
  onAll,
}: {
  ids: string[];
  all: readonly string[];
  highlighted: string | null;
  favorites: string[];
  searching: boolean;
  onOpen: (id: string) => void;
  onStar: (id: string) => void;
  onAll: () => void;
}) {
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    if (!highlighted) return;
    list.current?.querySelector<HTMLElement>(`[data-tool="${highlighted}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [highlighted]);
  const shown = new Set(ids);
  const order = [...ids, ...all.filter((id) => !shown.has(id))];
  return (
    <>
      {ids.length === 0 && (
        <div class="tools-empty">
          <p>
            <strong>No hay coincidencias</strong>
          </p>
          <p>Prueba con «crear carpeta» o «liberar puerto».</p>
          <button type="button" class="btn" onClick={onAll}>
            Ver todas las herramientas
          </button>
        </div>
      )}
      <ul ref={list} class="tools-rows" aria-label={searching ? "Resultados" : "Herramientas"} hidden={ids.length === 0}>
        {order.map((id) => {
          const t = toolById(id);
          if (!t) return null;
          const starred = favorites.includes(id);
          return (
            <li key={id} data-tool={id} hidden={!shown.has(id)} class={`tools-row${id === highlighted ? " is-highlighted" : ""}`}>
              <button type="button" class="tools-row__main" aria-label={`${t.title} · ${t.description}`} onClick={() => onOpen(id)}>
                <span class="tools-row__icon">
                  <Icon name={t.icon} size={18} />
                </span>
                <span class="tools-row__text">
                  <strong>{t.title}</strong>
                  <small>{t.description}</small>
                </span>
              </button>
              <button
                type="button"
                class={`btn btn--icon tools-row__star${starred ? " is-on" : ""}`}
                aria-pressed={starred}
                aria-label={starred ? "Quitar de favoritas" : "Añadir a favoritas"}
                title={starred ? "Quitar de favoritas" : "Añadir a favoritas"}
                onClick={() => onStar(id)}
              >
                <Icon name="star" size={15} />
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
});

export function ShortcutHint({ count }: { count: number }) {
  if (count === 0) return null;
  return (
    <p class="tools-hint" aria-hidden="true">
      {count > 1 && (
        <>
          <kbd>↑</kbd>
          <kbd>↓</kbd> Elegir{" "}
        </>
      )}
      <kbd>↵</kbd> Abrir
    </p>
  );
}
