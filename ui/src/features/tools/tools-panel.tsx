// The tools panel the composer shows in tools mode: the catalogue and its search, an open tool's
// form with the review of what it would run, and the feedback of the last run. The composer's
// field is the search; the panel takes its arrow keys, Enter and Escape.

import { printable } from "../../lib/printable";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "preact/hooks";
import { actions } from "../../lib/actions";
import type { ToolsPanelProps, ToolViews } from "../../lib/hosts";
import { folderInfoOf, focusedTerminal } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import { Icon, nextFrame, useFocusTrap } from "../../primitives";
import { CategoryBar, ShortcutHint, ToolRows } from "./browse";
import { packageFromRequest, toolById, TOOLS } from "./catalog";
import { ToolFeedback } from "./feedback";
import { usePanelModel } from "./use-panel-model";
import { isAvailable, toolForm } from "./families";
import { ToolContextValue, type ToolContext } from "./operation";
import { level, shownTools, ToolsPanelModel, type View } from "./panel-model";
import { OperationReview } from "./review";
// The panel's styles load with it.
import "../../styles/tools.css";
import "../../styles/tool-families.css";

// Tools whose content is computed in the page or typed by hand: nothing to read again.
const NO_UPDATE = new Set(["json", "base64", "diff", "uuid", "hash", "http", "workflow", "variables"]);

const FIRST_FIELD =
  'input:not([type="checkbox"]):not([type="radio"]):not([type="time"]):not([type="hidden"]):not([disabled]), textarea:not([disabled])';

// Plays the change of size from the box it had to the one it has now.
function animateBox(el: HTMLElement, from: DOMRect | null): void {
  if (!from || typeof el.animate !== "function") return;
  if (typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches) return;
  const to = el.getBoundingClientRect();
  if (to.width === 0 || to.height === 0) return;
  const dx = from.left - to.left;
  const dy = from.top - to.top;
  const sx = from.width / to.width;
  const sy = from.height / to.height;
  el.animate(
    [{ transformOrigin: "top left", transform: `translate(${dx}px, ${dy}px) scale(${sx}, ${sy})` }, { transformOrigin: "top left", transform: "none" }],
    { duration: 220, easing: "cubic-bezier(0.22, 1, 0.36, 1)" },
  );
}

export function ToolsPanel(props: ToolsPanelProps & { views?: ToolViews }) {
  const { folder, cwd, terminal, query, search, focusField, keys, close, edit, views } = props;
  const model = usePanelModel(() => new ToolsPanelModel({ folder, cwd, terminal: terminal?.id ?? null }));
  const s = model.state;
  const platform = useStore((st) => st.platform);
  const available = useCallback((id: string) => isAvailable(id, platform), [platform]);
  // Every tool this page can open, in catalogue order.
  const offered = useMemo(() => TOOLS.map((t) => t.id).filter(available), [available]);
  const info = useStore((st) => folderInfoOf(st, cwd));
  const live = useStore((st) => focusedTerminal(st, folder));
  const stored = useStore((st) => (s.feedback ? st.activities[s.feedback.id] : undefined));
  const activity = stored ?? s.feedback;
  const running = model.running();
  const dialog = useRef<HTMLDialogElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const expandedSearch = useRef<HTMLInputElement>(null);
  const lastBox = useRef<DOMRect | null>(null);

  useEffect(() => model.setCwd(cwd), [cwd]);
  useEffect(() => {
    if (!info) void actions.refreshFolderInfo(cwd);
  }, [cwd]);

  const searching = query.trim() !== "";
  const freezeKey = JSON.stringify([s.view, searching, s.open, cwd]);
  const listed = useMemo(() => shownTools(s.view, query, info, s.favorites, s.recent, available), [s.view, query, info, s.favorites, s.recent, available]);
  const ids = s.frozen && s.frozen.key === freezeKey && s.view === "quick" && !searching ? s.frozen.ids : listed;
  const highlighted = s.chosen && ids.includes(s.chosen) ? s.chosen : (ids[0] ?? null);
  const lvl = level(s);

  const goBack = () => model.back(query, () => search(""), close);
  const focusSearch = () => (model.state.expanded ? expandedSearch.current?.focus() : focusField());

  // The four keys the composer's field (or the expanded search) hands over.
  const latest = useRef({ ids, highlighted });
  latest.current = { ids, highlighted };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") {
      goBack();
      return;
    }
    if (model.state.open) return;
    const { ids: list, highlighted: current } = latest.current;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (list.length === 0) return;
      const at = current ? list.indexOf(current) : -1;
      const step = e.key === "ArrowDown" ? 1 : -1;
      model.set({ chosen: list[(at + step + list.length) % list.length] });
    } else if (e.key === "Enter") {
      if (current && !model.running()) model.openTool(current);
    }
  };
  const handler = useRef(onKey);
  handler.current = onKey;
  useEffect(() => {
    const h = (e: KeyboardEvent) => handler.current(e);
    keys.add(h);
    return () => {
      keys.delete(h);
    };
  }, [keys]);

  // Typing returns to the search results. This runs before the next event is handled (a layout
  // effect, not one deferred to the next frame), so an Enter that opens a tool right after the
  // last key is never undone by that key's late turn.
  const seenQuery = useRef(query);
  useLayoutEffect(() => {
    if (seenQuery.current === query) return;
    seenQuery.current = query;
    model.searched();
    if (model.state.open && query.trim() !== "") model.closeTool();
  }, [query]);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [s.scrollTick]);

  // With no tool open the search field has the focus; an opened tool's first field takes it.
  useEffect(() => {
    if (s.open === null) {
      focusSearch();
      return;
    }
    return nextFrame(() => {
      const box = dialog.current;
      if (!box || box.contains(document.activeElement) && document.activeElement?.matches(FIRST_FIELD)) return;
      const form = box.querySelector<HTMLElement>(".tools-form");
      const first = form?.querySelector<HTMLElement>(FIRST_FIELD) ?? box.querySelector<HTMLElement>(".tools-head button");
      first?.focus();
    });
  }, [s.open, s.expanded]);

  // The normal panel is a dialog in the composer; the expanded one is modal.
  useLayoutEffect(() => {
    const el = dialog.current;
    if (!el) return;
    if (el.open) el.close();
    if (s.expanded && typeof el.showModal === "function") el.showModal();
    else if (typeof el.show === "function") el.show();
    else el.setAttribute("open", "");
    animateBox(el, lastBox.current);
    lastBox.current = null;
  }, [s.expanded]);
  useFocusTrap(s.expanded, dialog, goBack, expandedSearch);

  const resize = (expanded: boolean) => {
    lastBox.current = dialog.current?.getBoundingClientRect() ?? null;
    model.setExpanded(expanded);
  };
  const chooseView = (view: View) => {
    model.setView(view);
    focusSearch();
  };
  // The rows and the category bar are drawn again only when what they show changes, not on every
  // keystroke of a search that lists the same tools: their handlers are stable and read the latest
  // state through this ref.
  const latestRows = useRef({ ids, searching, freezeKey, chooseView, search });
  latestRows.current = { ids, searching, freezeKey, chooseView, search };
  const rowHandlers = useMemo(
    () => ({
      open: (id: string) => model.openTool(id),
      star: (id: string) => {
        const { ids: now, searching: typing, freezeKey: key } = latestRows.current;
        model.toggleFavorite(id, model.state.view === "quick" && !typing ? { ids: now, key } : null);
      },
      all: () => {
        latestRows.current.search("");
        latestRows.current.chooseView("all");
      },
      view: (view: View) => latestRows.current.chooseView(view),
    }),
    [],
  );

  const tool = s.open ? toolById(s.open) : undefined;
  const Form = s.open ? toolForm(s.open) : undefined;
  const scope = JSON.stringify([folder, terminal?.id ?? "", cwd, s.open ?? ""]);
  const ctx: ToolContext = {
    scope,
    refresh: s.refresh,
    seed: packageFromRequest(query),
    activity: activity ?? null,
    go: (id) => model.openTool(id),
    reload: () => model.reload(),
    beforeOverlay: () => resize(false),
    platform,
    folder,
    views,
  };
  const terminalBusy = !!live?.busy;
  const sizeButton = (
    <button
      type="button"
      class="btn btn--icon"
      aria-label={s.expanded ? "Reducir" : "Ampliar"}
      title={s.expanded ? "Reducir" : "Ampliar"}
      onClick={() => resize(!s.expanded)}
    >
      <Icon name={s.expanded ? "shrink" : "expand"} size={15} />
    </button>
  );
  const closeButton = (
    <button type="button" class="btn btn--icon" aria-label="Cerrar herramientas" title="Cerrar herramientas" onClick={close}>
      <Icon name="close" size={15} />
    </button>
  );

  return (
    <dialog
      ref={dialog}
      class={`tools-panel${s.expanded ? " is-expanded" : ""}`}
      aria-label="Herramientas"
      data-level={lvl}
      data-back={s.back ? "" : undefined}
      onKeyDown={(e) => {
        if (e.key !== "Escape" || e.defaultPrevented) return;
        e.preventDefault();
        goBack();
      }}
      onCancel={(e) => {
        e.preventDefault();
        resize(false);
      }}
      onClick={(e) => {
        const el = dialog.current;
        if (!s.expanded || !el || e.target !== el) return;
        const r = el.getBoundingClientRect();
        const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
        if (!inside || (e.clientX === 0 && e.clientY === 0)) resize(false);
      }}
    >
      {s.expanded && (
        <div class="tools-search">
          <Icon name="search" size={15} />
          <input
            ref={expandedSearch}
            type="search"
            aria-label="Buscar en el catálogo"
            placeholder="Buscar herramienta o acción"
            maxLength={12000}
            autocomplete="off"
            spellcheck={false}
            value={query}
            onInput={(e) => search(e.currentTarget.value)}
            onKeyDown={(e) => {
              const composing = e.isComposing || e.keyCode === 229;
              const plain = !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;
              if (plain && !composing && ["ArrowUp", "ArrowDown", "Enter", "Escape"].includes(e.key)) {
                e.preventDefault();
                onKey(e);
              }
            }}
          />
        </div>
      )}
      {tool ? (
        <>
          <header class="tools-head">
            <button type="button" class="btn btn--icon" aria-label={s.review ? "Volver al formulario" : "Volver a herramientas"} onClick={goBack}>
              <Icon name="back" size={15} />
            </button>
            <span class="tools-head__icon">
              <Icon name={tool.icon} size={18} />
            </span>
            <div class="tools-head__text">
              <h2>{tool.title}</h2>
              <p>{s.review ? "Revisa la operación antes de continuar" : tool.description}</p>
            </div>
            {!NO_UPDATE.has(tool.id) && !s.review && (
              <button type="button" class="btn" disabled={running} onClick={() => model.update()}>
                Actualizar
              </button>
            )}
            {sizeButton}
            {closeButton}
          </header>
          <div ref={scroller} class="tools-body">
            <ToolContextValue.Provider value={ctx}>
              {Form && (
                <div class="tools-form" hidden={!!s.review}>
                  <Form
                    key={scope}
                    tool={tool.id}
                    cwd={cwd}
                    preview={(op) => model.preview(op)}
                    terminal={terminal?.id ?? null}
                    active={!s.review}
                  />
                </div>
              )}
              {s.review && (
                <OperationReview
                  op={s.review}
                  cwd={cwd}
                  running={running}
                  terminalBusy={terminalBusy}
                  draftOwner={terminal?.id ?? folder}
                  draftConflict={s.draftConflict}
                  typedName={s.typedName}
                  onTyped={(typedName) => model.set({ typedName })}
                  onConflict={() => model.set({ draftConflict: true })}
                  onCancel={goBack}
                  onRun={() => void model.run(s.review!)}
                  edit={edit}
                />
              )}
              {s.error !== null && (
                <p class="tool-alert" role="alert">
                  {printable(s.error, true)}
                </p>
              )}
              <ToolFeedback
                state={s}
                activity={activity ?? null}
                running={s.busy}
                tool={s.open}
                folder={folder}
                terminal={live?.id ?? null}
                views={views}
                onCancel={() => activity && void actions.cancelActivity(activity.id)}
                onRepeat={(op) => model.preview(op)}
                onUndo={() => model.preview(model.undoOperation())}
                onConflicts={() => model.openTool("conflicts")}
                onClose={close}
                onAdopt={(a) => model.adopt(a)}
                beforeOverlay={() => resize(false)}
              />
            </ToolContextValue.Provider>
          </div>
        </>
      ) : (
        <>
          <header class="tools-top">
            <h2>
              {searching ? `${ids.length} ${ids.length === 1 ? "resultado" : "resultados"}` : `Herramientas ${ids.length}`}
            </h2>
            {searching && (
              <button type="button" class="btn" onClick={() => search("")}>
                Limpiar
              </button>
            )}
            <ShortcutHint count={ids.length} />
            {sizeButton}
            {closeButton}
          </header>
          <CategoryBar view={s.view} available={available} onView={rowHandlers.view} />
          <div ref={scroller} class="tools-body">
            <ToolRows
              ids={ids}
              all={offered}
              highlighted={highlighted}
              favorites={s.favorites}
              searching={searching}
              onOpen={rowHandlers.open}
              onStar={rowHandlers.star}
              onAll={rowHandlers.all}
            />
          </div>
          <p class="sr-only" role="status">
            {highlighted ? `${toolById(highlighted)?.title ?? ""}, ${ids.indexOf(highlighted) + 1} de ${ids.length}` : "Sin resultados"}
          </p>
        </>
      )}
    </dialog>
  );
}
