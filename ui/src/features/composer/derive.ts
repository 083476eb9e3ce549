// What the composer is for at this moment, from the store and its own few choices. Recomputed
// on every change; the component reads nothing of the store directly but through this.

import { focusedTerminal, isOpenActivity, proposalLine, runTarget, stripActivity, terminalName } from "../../lib/selectors";
import type { PageState } from "../../lib/store";
import type { Activity, Interactive, Session } from "../../lib/types";
import { isSecretPrompt } from "../../lib/prompt";
import { composerPlaceholder } from "./logic";

export type Mode = "cmd" | "ai";

export interface ComposerLocal {
  mode: Mode;
  toolsOpen: boolean;
  replyTo: string | null;
}

export interface ComposerView {
  hasAi: boolean;
  terminal: Session | undefined;
  busyActivity: Activity | undefined;
  liveProgram: Interactive | null;
  programLabel: string | null;
  busyCommand: string | null;
  replying: boolean;
  locked: boolean;
  secret: boolean;
  effectiveMode: Mode;
  strip: Activity | undefined;
  stripOpen: boolean;
  confirmCommand: string | null;
  answeringAgent: boolean;
  routeHint: string | null;
  screenLabel: string | null;
  draftKey: string;
  placeholder: string;
}

export function deriveComposer(s: PageState, folder: string, local: ComposerLocal): ComposerView {
  const hasAi = s.providers.some((p) => p.configured);
  const terminal = focusedTerminal(s, folder);
  const busyActivity = terminal?.busy ? s.activities[terminal.busy] : undefined;
  const lastRun = busyActivity?.runs?.[busyActivity.runs.length - 1];
  const liveProgram = lastRun?.running && lastRun.interactive ? lastRun.interactive : null;
  const programLabel = liveProgram && liveProgram.kind !== "screen" ? liveProgram.label : null;
  const screenLabel = liveProgram && liveProgram.kind === "screen" ? liveProgram.label : null;
  const busyCommand = busyActivity && lastRun && !lastRun.interactive ? lastRun.command : null;
  const replying = !!busyActivity && local.replyTo === busyActivity.id && busyCommand !== null;
  const locked = programLabel !== null || replying;
  const pending = busyActivity ? (s.outputs[busyActivity.id]?.pending ?? "") : "";
  const secret = locked && !!busyActivity && isSecretPrompt(pending);
  const effectiveMode: Mode = hasAi && !locked ? local.mode : "cmd";
  const stripId = stripActivity(s, folder);
  const strip = stripId ? s.activities[stripId] : undefined;
  const stripOpen = !!strip && isOpenActivity(strip);
  const confirmCommand = proposalLine(strip);
  const answeringAgent = !!strip && strip.status === "needsClarification" && strip.origin?.kind === "ai" && effectiveMode !== "cmd";
  let routeHint: string | null = null;
  if (effectiveMode === "cmd" && !locked && terminal?.busy) {
    const target = runTarget(s, folder);
    routeHint = `Se ejecutará en ${target ? terminalName(target) : "una terminal nueva"}`;
  }
  const owner = terminal?.id ?? folder;
  const toolsOpen = local.toolsOpen && !locked;
  const draftKey = locked
    ? `reply:${busyActivity?.id ?? ""}:${secret}`
    : toolsOpen
      ? `${owner}:tools`
      : `${owner}:${effectiveMode}`;
  const placeholder = composerPlaceholder({
    toolsOpen,
    answeringAgent,
    confirmCommand,
    locked,
    secret,
    programLabel,
    replying,
    busyCommand,
    screenLabel,
    routeHint,
    mode: effectiveMode,
  });
  return {
    hasAi,
    terminal,
    busyActivity,
    liveProgram,
    programLabel,
    busyCommand,
    replying,
    locked,
    secret,
    effectiveMode,
    strip,
    stripOpen,
    confirmCommand,
    answeringAgent,
    routeHint,
    screenLabel,
    draftKey,
    placeholder,
  };
}

export function isReplyDraft(key: string): boolean {
  return key.startsWith("reply:");
}
