// The ready-made commands by category, with a search that ignores accents.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { CommandIcon } from "../../../primitives";
import { TEMPLATE_CATEGORIES } from "./data";
import { searchTemplates, templatesFor, TEMPLATE_COUNT, type ShownTemplate } from "./logic";

type Chip = "Todas" | (typeof TEMPLATE_CATEGORIES)[number];
const CHIPS: readonly Chip[] = ["Todas", ...TEMPLATE_CATEGORIES];
// The picker's top stays this far below the top of the scrolled body.
const TOP_GAP = 6;

export function TemplatePicker({
  kinds,
  git,
  windows,
  pick,
}: {
  kinds: readonly string[];
  git: boolean;
  windows: boolean;
  pick: (template: ShownTemplate) => void;
}) {
  const [query, setQuery] = useState("");
  const [chip, setChip] = useState<Chip>("Todas");
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const kindsKey = kinds.join("\n");
  const groups = useMemo(() => templatesFor(kinds, git, windows), [kindsKey, git, windows]);
  const searching = query.trim() !== "";
  const shown = searching ? searchTemplates(groups, query) : chip === "Todas" ? groups : groups.filter((g) => g.category === chip);

  useEffect(() => field.current?.focus(), []);

  // A new category or a search starting or ending brings the picker's top back into view.
  const first = useRef(true);
  useLayoutEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const el = box.current;
    const body = el?.closest<HTMLElement>(".sheet__body");
    if (!el || !body) return;
    const top = el.getBoundingClientRect().top - body.getBoundingClientRect().top + body.scrollTop - TOP_GAP;
    if (body.scrollTop > top) body.scrollTop = Math.max(0, top);
  }, [chip, searching]);

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      const t = shown[0]?.templates[0];
      if (t) pick(t);
    } else if (e.key === "Escape" && query !== "") {
      // Only the search is cleared; the editor stays open.
      e.preventDefault();
      e.stopPropagation();
      setQuery("");
    }
  };

  return (
    <div ref={box} class="tpl">
      <div class="tpl__search">
        <input
          ref={field}
          type="search"
          class="tpl__field"
          value={query}
          placeholder={`Buscar entre ${TEMPLATE_COUNT} plantillas`}
          aria-label="Buscar plantilla"
          spellcheck={false}
          autocomplete="off"
          autocapitalize="off"
          onInput={(e) => setQuery(e.currentTarget.value)}
          onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
        />
        {query !== "" && (
          <button
            type="button"
            class="tpl__clear"
            aria-label="Borrar búsqueda"
            title="Borrar búsqueda"
            onClick={() => {
              setQuery("");
              field.current?.focus();
            }}
          >
            ×
          </button>
        )}
      </div>
      <div class="tpl__chips" role="group" aria-label="Categorías">
        {CHIPS.map((c) => {
          const on = !searching && c === chip;
          return (
            <button
              key={c}
              type="button"
              class={`chip${on ? " is-on" : ""}`}
              aria-pressed={on ? "true" : "false"}
              onClick={() => {
                setQuery("");
                setChip(c);
              }}
            >
              {c}
            </button>
          );
        })}
      </div>
      {shown.length === 0 ? (
        <p class="tpl__none">Sin resultados</p>
      ) : (
        shown.map((g) => (
          <section key={g.name} class="tpl__group">
            <h3>{g.name}</h3>
            <div role="group" aria-label={`Plantillas de ${g.name}`}>
              {g.templates.map((t) => (
                <button key={t.title} type="button" class="tpl__row" onClick={() => pick(t)}>
                  <CommandIcon id={t.icon} size={16} />
                  <span class="tpl__title">{t.title}</span>
                  <code class="tpl__command mono" title={t.command}>
                    {t.command}
                  </code>
                </button>
              ))}
            </div>
          </section>
        ))
      )}
    </div>
  );
}
