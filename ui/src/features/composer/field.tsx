// The composer's field: the text and its draft, completion with the ghost continuation and the
// suggestion list, history, the keys, and submitting. It answers the store's focus, draft and
// insert requests when its composer is the active one.

import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { errorNotice, infoNotice } from "../../lib/notices";
import { composerFieldId } from "../../lib/selectors";
import { getState, setState, useStore, type Draft } from "../../lib/store";
import type { Completion, CompletionItem } from "../../lib/types";
import { submitPrompt } from "./actions";
import { isReplyDraft, type ComposerView, type Mode } from "./derive";
import { storeDraft } from "./drafts";
import { commonPrefix, folderCommandHistory, ghostSuggestion, nextWord, rankByHistory, rankedHistory, withTrailingSpace } from "./logic";
import { suggestionsId, Suggestions, type SuggestionControl } from "./suggestions";

const MAX_HEIGHT = 180;
const PENDING_RETRY_MS = 300;
const PENDING_RETRIES = 20;

interface Cycle {
  before: string;
  items: CompletionItem[];
  index: number;
  text: string;
  token: string;
}

interface HistoryNav {
  list: string[];
  index: number;
  draft: string;
}

// What the tools panel receives of the keys typed in the field while it is open.
export type ToolsKeys = Set<(e: KeyboardEvent) => void>;

export function ComposerField({
  folder,
  pane,
  v,
  tools,
  active,
  field,
  toolsKeys,
  toolsSearch,
  onText,
  onMode,
  onCloseTools,
}: {
  folder: string;
  pane: number;
  v: ComposerView;
  tools: boolean;
  active: boolean;
  field: RefObject<HTMLTextAreaElement | null>;
  toolsKeys: ToolsKeys;
  // Filled with what sets the text from the tools panel (its own search field, "Limpiar").
  toolsSearch?: RefObject<((text: string) => void) | null>;
  onText: (text: string) => void;
  onMode: (mode: Mode) => void;
  onCloseTools: () => void;
}) {
  const [sending, setSending] = useState(false);
  const [text, setTextState] = useState("");
  const [result, setResult] = useState<{ text: string; completion: Completion } | null>(null);
  const [cycle, setCycle] = useState<Cycle | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [caretAtEnd, setCaretAtEnd] = useState(true);
  const [focused, setFocused] = useState(false);
  const [nav, setNav] = useState<HistoryNav | null>(null);
  const [activeOption, setActiveOption] = useState<string | null>(null);
  const suggestions = useRef<SuggestionControl | null>(null);
  const textRef = useRef(text);
  textRef.current = text;
  const cmd = v.effectiveMode === "cmd" && !tools;

  const setText = (next: string) => {
    setTextState(next);
    onText(next);
  };

  const setCaret = (pos: number) => {
    requestAnimationFrame(() => {
      const el = field.current;
      if (!el) return;
      el.setSelectionRange(pos, pos);
      setCaretAtEnd(pos >= el.value.length);
    });
  };

  // Loading the draft of the key whenever the key changes.
  useLayoutEffect(() => {
    const d: Draft | undefined = isReplyDraft(v.draftKey) ? undefined : getState().drafts[v.draftKey];
    setText(d?.text ?? "");
    setNav(null);
    setCycle(null);
    setResult(null);
    setDismissed(false);
    const el = field.current;
    if (el && d) {
      el.value = d.text;
      el.setSelectionRange(d.start, d.end);
    }
  }, [v.draftKey]);

  const edit = (next: string, start = next.length, end = start) => {
    setText(next);
    storeDraft(v.draftKey, next, start, end);
  };
  if (toolsSearch) toolsSearch.current = tools ? (next: string) => edit(next) : null;

  // Grows with its content up to the limit.
  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(MAX_HEIGHT, el.scrollHeight)}px`;
  }, [text]);

  // ---- store requests, answered only by the active composer ----
  // Each is answered as soon as it is drawn, not after the next paint: a click that comes before
  // that paint (a loaded machine delays it) would otherwise be undone by the older request.
  const focusTick = useStore((s) => s.composerFocusTick);
  const seenTick = useRef(focusTick);
  useLayoutEffect(() => {
    if (focusTick === seenTick.current) return;
    seenTick.current = focusTick;
    if (!active) return;
    if (!getState().composerFocusKeepsTools) onCloseTools();
    field.current?.focus();
  }, [focusTick, active]);

  const draftRequest = useStore((s) => s.composerDraft);
  useLayoutEffect(() => {
    if (!draftRequest || !active) return;
    onCloseTools();
    setState({ composerDraft: null });
    if (v.locked) {
      infoNotice("Sal de Responder para editarlo");
      return;
    }
    const target: Mode = v.hasAi ? draftRequest.mode : "cmd";
    const owner = v.terminal?.id ?? folder;
    const len = draftRequest.text.length;
    storeDraft(`${owner}:${target}`, draftRequest.text, len, len);
    if (target === v.effectiveMode) setText(draftRequest.text);
    onMode(target);
    setCaret(len);
    field.current?.focus();
  }, [draftRequest, active]);

  const insertRequest = useStore((s) => s.composerInsert);
  const seenInsert = useRef(insertRequest?.tick ?? 0);
  useLayoutEffect(() => {
    if (!insertRequest || insertRequest.tick === seenInsert.current) return;
    seenInsert.current = insertRequest.tick;
    if (!active) return;
    onCloseTools();
    const owner = v.terminal?.id ?? folder;
    const key = `${owner}:cmd`;
    const inCmd = v.effectiveMode === "cmd" && !v.locked && !tools;
    const stored = getState().drafts[key];
    const base = inCmd ? textRef.current : (stored?.text ?? "");
    const el = field.current;
    const start = inCmd && el ? el.selectionStart : (stored?.start ?? base.length);
    const end = inCmd && el ? el.selectionEnd : (stored?.end ?? base.length);
    const before = base.slice(0, start);
    const piece = before !== "" && !/\s$/u.test(before) ? ` ${insertRequest.text}` : insertRequest.text;
    const next = before + piece + base.slice(end);
    const caret = before.length + piece.length;
    storeDraft(key, next, caret, caret);
    if (inCmd) setText(next);
    onMode("cmd");
    setCaret(caret);
    el?.focus();
  }, [insertRequest, active]);

  // ---- completion ----
  const wantsCompletion = cmd && !v.locked && text.trim() !== "" && !text.includes("\n") && nav === null;
  const completionSeq = useRef(0);
  const completionChain = useRef<Promise<void>>(Promise.resolve());
  const cwd = v.terminal?.cwd ?? null;
  useEffect(() => {
    const seq = ++completionSeq.current;
    if (!wantsCompletion) return;
    const asked = text;
    // One request at a time: a newer text waits for the one in flight, then asks for itself.
    completionChain.current = completionChain.current.then(async () => {
      for (let attempt = 0; attempt <= PENDING_RETRIES; attempt++) {
        if (seq !== completionSeq.current) return;
        let answer: Completion | null = null;
        try {
          answer = await api.complete(folder, cwd, asked);
        } catch {
          answer = null;
        }
        if (seq !== completionSeq.current) return;
        if (!answer || !Array.isArray(answer.items)) return setResult(null);
        const history = rankedHistory(getState(), folder, Date.now());
        const items = rankByHistory(answer.items, asked.slice(0, answer.start), history);
        const completion = { ...answer, items };
        if (!answer.pending || items.length > 0) setResult({ text: asked, completion });
        if (!answer.pending || attempt === PENDING_RETRIES) return;
        await new Promise((r) => setTimeout(r, PENDING_RETRY_MS));
      }
    });
  }, [text, wantsCompletion]);

  const current = result && result.text === text ? result.completion : null;
  // Ranked once per text: the store's other changes (output above all) leave the text alone.
  const history = useMemo(() => (text.trim() === "" ? [] : rankedHistory(getState(), folder, Date.now())), [folder, text]);
  const ghost = cmd && focused && caretAtEnd && !dismissed && nav === null ? ghostSuggestion(text, history, result) : null;
  const cycling = cycle && cycle.text === text ? cycle : null;
  const listItems = useMemo(() => cycling?.items ?? current?.items ?? [], [cycling?.items, current?.items]);
  const showList = focused && cmd && !dismissed && listItems.length > 1;
  const listToken = current?.token ?? cycling?.token ?? "";
  const listBefore = text.slice(0, current?.start ?? cycling?.before.length ?? 0);

  const applyItem = (item: CompletionItem, before: string) => {
    const next = withTrailingSpace(before + item.insert, item);
    setCycle(null);
    if (next === text) {
      setDismissed(true);
      return;
    }
    edit(next);
    setCaret(next.length);
  };

  const submit = async () => {
    const sent = text;
    if (sent.trim() === "" || sending) return;
    setSending(true);
    setResult(null);
    setCycle(null);
    const key = v.draftKey;
    let ok = false;
    try {
      if (v.locked && v.busyActivity) {
        try {
          await api.sendToSession(v.busyActivity.id, v.secret ? sent : sent.trim(), v.secret);
          ok = true;
        } catch (e) {
          errorNotice(errorText(e));
        }
      } else if (v.answeringAgent && v.strip) {
        ok = await actions.answerClarification(v.strip.id, sent.trim());
      } else {
        if (v.strip && !v.stripOpen) actions.markStripSeen(folder, v.strip.id);
        ok = v.effectiveMode === "cmd" ? await actions.runCommand(sent.trim(), folder) : await submitPrompt(sent.trim(), folder);
      }
    } finally {
      setSending(false);
    }
    if (!ok) return;
    const stored = getState().drafts[key];
    if (stored && stored.text === sent) storeDraft(key, "", 0, 0);
    if (textRef.current === sent) setText("");
    setNav(null);
    field.current?.focus();
  };

  const completeWithTab = (back: boolean) => {
    if (cycling) {
      const n = cycling.items.length;
      const index = (cycling.index + (back ? -1 : 1) + n) % n;
      const next = cycling.before + cycling.items[index].insert;
      setCycle({ ...cycling, index, text: next });
      setText(next);
      storeDraft(v.draftKey, next, next.length, next.length);
      return;
    }
    if (ghost && !back) {
      const next = ghost.item ? withTrailingSpace(ghost.accepted, ghost.item) : ghost.accepted;
      edit(next);
      setCaret(next.length);
      return;
    }
    if (!current) return;
    const before = text.slice(0, current.start);
    if (current.items.length === 1) return applyItem(current.items[0], before);
    const prefix = commonPrefix(current.items.map((i) => i.insert));
    if (prefix.length > current.token.length) {
      const next = before + prefix;
      edit(next);
      setCaret(next.length);
      return;
    }
    const index = back ? current.items.length - 1 : 0;
    const next = before + current.items[index].insert;
    setCycle({ before, items: current.items, index, text: next, token: current.token });
    setText(next);
    storeDraft(v.draftKey, next, next.length, next.length);
  };

  const browseHistory = (older: boolean): boolean => {
    let list: string[];
    if (nav) list = nav.list;
    else if (v.locked) {
      const inputs = v.busyActivity?.runs?.[v.busyActivity.runs.length - 1]?.inputs ?? [];
      list = [...new Set([...inputs].reverse())];
    } else list = folderCommandHistory(getState(), folder);
    if (list.length === 0) return false;
    const state = nav ?? { list, index: -1, draft: text };
    const index = state.index + (older ? 1 : -1);
    if (index >= list.length || index < -1) return true;
    const next = index === -1 ? state.draft : list[index];
    setNav({ ...state, index });
    setText(next);
    setCaret(next.length);
    return true;
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const composing = e.isComposing || e.keyCode === 229;
    const el = e.currentTarget as HTMLTextAreaElement;
    const atEnd = el.selectionStart === el.value.length && el.selectionEnd === el.value.length;
    const plain = !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey;
    if (tools) {
      if (plain && !composing && ["ArrowUp", "ArrowDown", "Enter", "Escape"].includes(e.key)) {
        // The tools panel takes these; Enter never submits the search.
        e.preventDefault();
        for (const handler of toolsKeys) handler(e);
      }
      return;
    }
    // 1. Ctrl+C without a selection interrupts the busy terminal, or clears a command.
    if (e.key.toLowerCase() === "c" && e.ctrlKey && !e.metaKey && !e.shiftKey && !e.altKey && el.selectionStart === el.selectionEnd) {
      if (v.terminal?.busy) {
        e.preventDefault();
        void actions.cancelActivity(v.terminal.busy);
        return;
      }
      if (v.effectiveMode === "cmd" && text !== "") {
        e.preventDefault();
        edit("");
        return;
      }
    }
    // 2. A proposal waiting for the person, answered from an empty field.
    if (text === "" && !v.locked && v.strip) {
      if (e.key === "Enter" && !composing && v.confirmCommand !== null) {
        e.preventDefault();
        void actions.confirmActivity(v.strip.id, null, e.shiftKey);
        return;
      }
      if (e.key === "Escape" && v.confirmCommand !== null) {
        e.preventDefault();
        void actions.declineActivity(v.strip.id);
        return;
      }
      if (e.key === "Escape" && !v.stripOpen) {
        e.preventDefault();
        actions.markStripSeen(folder, v.strip.id);
        return;
      }
    }
    // The row the arrow keys highlighted is what Tab or Enter applies.
    const chosen = suggestions.current?.chosen() ?? null;
    // 3. Tab completes.
    if (e.key === "Tab" && cmd && !e.altKey && !e.ctrlKey && !e.metaKey && !dismissed && atEnd) {
      if (chosen && !e.shiftKey) {
        e.preventDefault();
        applyItem(chosen, listBefore);
        return;
      }
      const items = current?.items ?? [];
      if (cycling || ghost || items.length > 1 || (items.length === 1 && items[0].insert !== current?.token)) {
        e.preventDefault();
        completeWithTab(e.shiftKey);
        return;
      }
    }
    // 4. Arrow Right takes the ghost, or only its next word with a modifier.
    if (e.key === "ArrowRight" && !e.shiftKey && ghost && atEnd) {
      e.preventDefault();
      const next = e.ctrlKey || e.metaKey || e.altKey ? text + nextWord(ghost.suffix) : ghost.accepted;
      edit(next);
      setCaret(next.length);
      return;
    }
    // 5. Escape hides the suggestions until the text changes.
    if (e.key === "Escape" && v.effectiveMode === "cmd") {
      e.preventDefault();
      setDismissed(true);
      setCycle(null);
      return;
    }
    if (e.key === "Enter" && !e.shiftKey && !composing) {
      e.preventDefault();
      // 6. A highlighted item (cycled with Tab or chosen with the arrows) is applied first.
      if (cycling) return applyItem(cycling.items[cycling.index], cycling.before);
      if (chosen) return applyItem(chosen, listBefore);
      // 7. Submit.
      void submit();
      return;
    }
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && plain) {
      // 8. Moving in the suggestions.
      if (showList && !cycling && suggestions.current?.move(e.key === "ArrowDown")) {
        e.preventDefault();
        return;
      }
      if (showList && cycling) {
        e.preventDefault();
        completeWithTab(e.key === "ArrowUp");
        return;
      }
      // 9. History.
      if (v.effectiveMode === "cmd" && !v.secret && (!text.includes("\n") || nav !== null)) {
        if (browseHistory(e.key === "ArrowUp")) e.preventDefault();
      }
    }
  };

  const onInput = (e: Event) => {
    const el = e.currentTarget as HTMLTextAreaElement;
    setDismissed(false);
    setCycle(null);
    setNav(null);
    setCaretAtEnd(el.selectionStart === el.value.length);
    edit(el.value, el.selectionStart, el.selectionEnd);
  };

  const blank = text.trim() === "";
  const screenRunning = v.screenLabel !== null;
  const submitDisabled = (blank && (v.locked || v.confirmCommand === null)) || sending || screenRunning;
  const fieldLabel = tools ? "Buscar herramientas" : v.effectiveMode === "cmd" ? "Comando" : "Petición para el agente";

  return (
    <>
      <Suggestions
        pane={pane}
        items={listItems}
        token={listToken}
        shown={showList}
        cycled={cycling ? cycling.index : null}
        control={suggestions}
        onActive={setActiveOption}
        onPick={(item) => applyItem(item, listBefore)}
      />
      <div class="composer__row">
        <div class="composer__input">
          <textarea
            ref={field}
            id={composerFieldId(pane)}
            class={`composer-field${v.secret ? " is-secret" : ""}`}
            rows={1}
            value={text}
            maxLength={v.effectiveMode === "cmd" && !tools ? 4000 : 12000}
            spellcheck={v.effectiveMode === "ai" && !tools}
            autocomplete="off"
            aria-label={fieldLabel}
            aria-autocomplete={cmd ? "list" : undefined}
            aria-controls={showList ? suggestionsId(pane) : undefined}
            aria-expanded={cmd ? showList : undefined}
            aria-activedescendant={showList && activeOption ? activeOption : undefined}
            placeholder={v.placeholder}
            onInput={onInput}
            onKeyDown={(e) => onKeyDown(e as unknown as KeyboardEvent)}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
            onSelect={(e) => {
              const el = e.currentTarget as HTMLTextAreaElement;
              setCaretAtEnd(el.selectionStart === el.value.length);
            }}
          />
          {ghost && (
            <span class="composer__ghost" aria-hidden="true">
              <span class="composer__ghost-typed">{text}</span>
              {ghost.suffix}
            </span>
          )}
        </div>
        {!tools && (
          <button
            type="button"
            class="composer__submit"
            aria-label={v.effectiveMode === "cmd" ? "Ejecutar comando" : "Enviar petición"}
            title={v.effectiveMode === "cmd" ? "Ejecutar (Intro)" : "Enviar (Intro)"}
            disabled={submitDisabled}
            onClick={() => {
              if (blank && v.confirmCommand !== null && v.strip) void actions.confirmActivity(v.strip.id, null, false);
              else void submit();
            }}
          >
            ↵
          </button>
        )}
      </div>
    </>
  );
}
