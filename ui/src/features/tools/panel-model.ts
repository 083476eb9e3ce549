// The tools panel's own state and what changes it: navigation, favourites and recent tools, the
// review, the runner and its undo stack. It lives as long as the panel is shown (the composer
// drops it when it leaves tools mode) and reads the page store only for terminals and activities.
//
// A generation counter orders everything that awaits: it moves on when a tool opens, when a run
// starts, when a tool closes and when the panel goes away, and an awaited answer is applied only
// while it still has the value it had when the call began.

import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { infoNotice } from "../../lib/notices";
import { sameFolder } from "../../lib/paths";
import { missingProgram, missingProgramText } from "../../lib/programs";
import { focusedTerminal } from "../../lib/selectors";
import { readToolIds, STORAGE_KEYS, writeToolIds } from "../../lib/storage";
import { getState, subscribe } from "../../lib/store";
import type { Activity, FolderInfo } from "../../lib/types";
import { allToolsByTitle, BUILT_IN, CATEGORIES, searchTools, suggestedTools, TOOL_IDS, TOOLS, type Category } from "./catalog";
import { tooLong, type PathCheck, type ToolOperation, type ToolStep } from "./operation";

export const WAIT_TEXT = "Espera a que termine la operación en curso.";
export const NEEDS_TRACKING = "Para comprobar el resultado de cada paso hace falta una terminal con seguimiento.";
export const CHECK_TERMINAL = "Revisa la terminal y su carpeta antes de ejecutar.";
export const TOO_LONG_TEXT = "El comando supera los 4000 caracteres.";
export const FOLDER_CHANGED = "La carpeta ha cambiado. Revisa la operación.";
export const UNDO_WARNING = "Se revertirán los cambios completados en orden inverso.";

export type View = "quick" | "all" | Category;

export interface UndoEntry {
  command: string;
  checks?: PathCheck[];
}

export interface PanelState {
  view: View;
  // The tool last chosen with the keys.
  chosen: string | null;
  open: string | null;
  review: ToolOperation | null;
  expanded: boolean;
  refresh: number;
  busy: boolean;
  // The feedback activity as last received; the store's live record is shown when it has one.
  feedback: Activity | null;
  feedbackOp: ToolOperation | null;
  progress: { step: number; count: number } | null;
  undo: UndoEntry[];
  error: string | null;
  draftConflict: boolean;
  typedName: string;
  favorites: string[];
  recent: string[];
  // Flipped on every step back, for the reverse animation.
  back: boolean;
  // Asks the view to scroll the form area to the top.
  scrollTick: number;
  // "Acceso rápido" as it was when a star changed, until what it was shown for changes.
  frozen: { ids: string[]; key: string } | null;
}

export interface PanelEnv {
  folder: string;
  cwd: string;
  // The focused terminal the panel was opened with.
  terminal: string | null;
}

export function isRunning(a: Activity | null | undefined): boolean {
  return !!a && (a.status === "running" || (a.runs ?? []).some((r) => r.running));
}

export function activityFailed(a: Activity): boolean {
  return a.status !== "succeeded" || (a.runs ?? []).some((r) => r.exitCode !== null && r.exitCode !== 0);
}

// Settles with the store's record once neither the activity nor any of its runs is running; an
// activity removed from the store after it was there settles as cancelled.
export function waitForActivity(activity: Activity): Promise<Activity> {
  return new Promise((resolve) => {
    let seen = false;
    let done = false;
    let off: () => void = () => {};
    const check = () => {
      if (done) return;
      const current = getState().activities[activity.id];
      if (current) seen = true;
      else if (seen) {
        done = true;
        off();
        resolve({ ...activity, status: "cancelled" });
        return;
      }
      const a = current ?? activity;
      if (!isRunning(a)) {
        done = true;
        off();
        resolve(a);
      }
    };
    off = subscribe(check);
    check();
  });
}

// The list the browsing view shows; `available` keeps out tools without a form on this page.
export function shownTools(
  view: View,
  query: string,
  info: FolderInfo | undefined,
  favorites: string[],
  recent: string[],
  available: (id: string) => boolean,
): string[] {
  let ids: string[];
  if (query.trim() !== "") ids = searchTools(query, info);
  else if (view === "all") ids = allToolsByTitle();
  else if (view === "quick") ids = [...new Set([...favorites, ...recent, ...suggestedTools(info)])];
  else ids = TOOLS.filter((t) => t.category === view).map((t) => t.id);
  return ids.filter(available);
}

export function level(s: Pick<PanelState, "open" | "review">): 0 | 1 | 2 {
  return s.review ? 2 : s.open ? 1 : 0;
}

type Listener = () => void;

// What opening or closing a tool leaves behind of the one before.
const TOOL_CLEARED: Partial<PanelState> = {
  feedback: null,
  feedbackOp: null,
  review: null,
  undo: [],
  error: null,
  progress: null,
  busy: false,
  draftConflict: false,
  typedName: "",
  frozen: null,
};

export class ToolsPanelModel {
  state: PanelState;
  env: PanelEnv;
  generation = 0;
  private listeners = new Set<Listener>();

  constructor(env: PanelEnv) {
    this.env = env;
    this.state = {
      view: "quick",
      chosen: null,
      open: null,
      review: null,
      expanded: false,
      refresh: 0,
      busy: false,
      feedback: null,
      feedbackOp: null,
      progress: null,
      undo: [],
      error: null,
      draftConflict: false,
      typedName: "",
      favorites: readToolIds(STORAGE_KEYS.toolsFavorites, TOOL_IDS),
      recent: readToolIds(STORAGE_KEYS.toolsRecent, TOOL_IDS),
      back: false,
      scrollTick: 0,
      frozen: null,
    };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  set(part: Partial<PanelState>): void {
    this.state = { ...this.state, ...part };
    for (const l of [...this.listeners]) l();
  }

  // The feedback activity as the store holds it now.
  feedbackActivity(): Activity | null {
    const f = this.state.feedback;
    if (!f) return null;
    return getState().activities[f.id] ?? f;
  }

  running(): boolean {
    return this.state.busy || isRunning(this.feedbackActivity());
  }

  dispose(): void {
    this.generation += 1;
    this.listeners.clear();
  }

  // ---- navigation ----

  setView(view: View): void {
    this.set({ view, chosen: null, frozen: null });
  }

  // The search text changed: the keyboard choice and a frozen quick list no longer apply.
  searched(): void {
    this.set({ chosen: null, frozen: null });
  }

  setExpanded(expanded: boolean): void {
    this.set({ expanded });
  }

  openTool(id: string): void {
    const recent = [id, ...this.state.recent.filter((x) => x !== id)].slice(0, 8);
    writeToolIds(STORAGE_KEYS.toolsRecent, recent);
    this.generation += 1;
    this.set({
      ...TOOL_CLEARED,
      recent,
      open: id,
      chosen: this.state.open === null ? id : this.state.chosen,
      scrollTick: this.state.scrollTick + 1,
    });
    if (BUILT_IN[id]) void this.startBuiltIn();
  }

  closeTool(): void {
    this.generation += 1;
    this.set({ ...TOOL_CLEARED, open: null });
  }

  toggleFavorite(id: string, freeze: { ids: string[]; key: string } | null): void {
    const on = this.state.favorites.includes(id);
    const favorites = on ? this.state.favorites.filter((x) => x !== id) : [id, ...this.state.favorites];
    writeToolIds(STORAGE_KEYS.toolsFavorites, favorites);
    this.set({ favorites, frozen: freeze ?? this.state.frozen });
  }

  // One level back; `clearSearch` empties the composer's text, `close` leaves tools mode.
  back(query: string, clearSearch: () => void, close: () => void): void {
    const s = this.state;
    const flip = { back: !s.back };
    if (s.review) this.set({ ...flip, review: null, draftConflict: false, typedName: "" });
    else if (s.open) {
      this.closeTool();
      this.set(flip);
    } else if (query.trim() !== "") {
      this.set({ ...flip, chosen: null });
      clearSearch();
    } else if (s.view !== "quick") this.set({ ...flip, view: "quick", chosen: null });
    else if (s.expanded) this.set({ ...flip, expanded: false });
    else close();
  }

  // The working folder changed under an open panel.
  setCwd(cwd: string): void {
    if (cwd === this.env.cwd) return;
    this.env = { ...this.env, cwd };
    this.set({ review: null, draftConflict: false, typedName: "", frozen: null });
    if (this.state.open && BUILT_IN[this.state.open]) void this.startBuiltIn();
  }

  reload(): void {
    this.set({ refresh: this.state.refresh + 1 });
  }

  // "Actualizar" of an open tool.
  update(): void {
    this.reload();
    if (this.state.open && BUILT_IN[this.state.open]) void this.startBuiltIn();
  }

  async startBuiltIn(): Promise<void> {
    const id = this.state.open;
    const action = id ? BUILT_IN[id] : undefined;
    if (!action) return;
    const gen = this.generation;
    this.set({ busy: true, error: null });
    try {
      const a = await api.startAction(this.env.folder, action, null, this.env.terminal, this.env.cwd);
      if (gen === this.generation) this.set({ feedback: a });
    } catch (e) {
      if (gen === this.generation) this.set({ error: errorText(e) });
    } finally {
      if (gen === this.generation) this.set({ busy: false });
    }
  }

  // A result view started something of its own (a package script): it becomes the feedback.
  adopt(activity: Activity): void {
    this.set({ feedback: activity });
  }

  // ---- review and run ----

  private previewGen = 0;

  preview(op: ToolOperation): void {
    const gen = ++this.previewGen;
    this.set({ draftConflict: false, typedName: "", error: null });
    if (!op.steps && !op.perform && tooLong(op.command)) {
      this.set({ error: TOO_LONG_TEXT });
      return;
    }
    if (op.perform || getState().platform === "windows") {
      this.reviewOrRun(op);
      return;
    }
    // A missing program is said before the review, so nothing is typed only to fail.
    void missingProgram(this.env.cwd, op.command).then((missing) => {
      if (gen !== this.previewGen) return;
      if (missing) this.set({ error: missingProgramText(missing) });
      else this.reviewOrRun(op);
    });
  }

  private reviewOrRun(op: ToolOperation): void {
    if (op.readOnly && !op.warning) {
      void this.run(op);
      return;
    }
    this.set({ review: op });
  }

  undoOperation(): ToolOperation {
    const stack = this.state.undo;
    return {
      label: "Deshacer cambios",
      command: stack.map((u) => u.command).join("\n"),
      steps: stack.map((u) => ({ command: u.command, checks: u.checks })),
      warning: UNDO_WARNING,
    };
  }

  private async pathsAsShown(checks: PathCheck[]): Promise<boolean> {
    for (const c of checks) {
      const exists = await api.report<boolean>(this.env.cwd, "exists", c.path);
      if (exists !== c.exists) return false;
    }
    return true;
  }

  async run(op: ToolOperation): Promise<void> {
    if (this.running()) {
      infoNotice(WAIT_TEXT);
      return;
    }
    const { folder, cwd, terminal } = this.env;
    const focused = focusedTerminal(getState(), folder);
    if (focused && focused.tracked === false && (op.steps || this.state.open === "workflow")) {
      this.set({ review: null, error: NEEDS_TRACKING });
      return;
    }
    if (!focused || focused.id !== terminal || !sameFolder(focused.cwd, cwd) || (focused.busy && !op.alternate)) {
      infoNotice(CHECK_TERMINAL);
      return;
    }
    const gen = ++this.generation;
    const live = () => gen === this.generation;
    op.onStart?.();
    this.set({
      scrollTick: this.state.scrollTick + 1,
      busy: true,
      review: null,
      feedback: null,
      feedbackOp: op,
      error: null,
      progress: null,
      undo: [],
    });
    try {
      if (op.perform) await op.perform();
      else {
        const target = op.alternate ? await actions.pickRunTerminal(folder) : focused.id;
        const steps: ToolStep[] = op.steps ?? [{ command: op.command, undo: op.undo, checks: op.checks, undoChecks: op.undoChecks }];
        for (let i = 0; i < steps.length; i++) {
          if (!live()) return;
          const step = steps[i];
          if (steps.length > 1) this.set({ progress: { step: i + 1, count: steps.length } });
          if (step.checks && step.checks.length > 0) {
            const same = await this.pathsAsShown(step.checks);
            if (!live()) return;
            if (!same) {
              this.set({ error: FOLDER_CHANGED, ...(op.steps ? { refresh: this.state.refresh + 1 } : {}) });
              return;
            }
          }
          const started = await api.startAction(folder, { type: "exec", command: step.command }, null, target, cwd);
          if (!live()) return;
          this.set({ feedback: started });
          const settled = await waitForActivity(started);
          if (!live()) return;
          this.set({ feedback: settled });
          if (activityFailed(settled)) {
            if (op.steps) this.set({ refresh: this.state.refresh + 1 });
            return;
          }
          if (step.undo) this.set({ undo: [{ command: step.undo, checks: step.undoChecks }, ...this.state.undo] });
        }
      }
      if (!live()) return;
      op.success?.();
      if (!op.readOnly) {
        this.set({ refresh: this.state.refresh + 1 });
        void actions.refreshFolderInfo(cwd);
      }
    } catch (e) {
      if (live()) this.set({ error: errorText(e) });
    } finally {
      if (live()) this.set({ busy: false });
    }
  }
}

export const CATEGORY_VIEWS: readonly View[] = ["quick", "all", ...CATEGORIES];
