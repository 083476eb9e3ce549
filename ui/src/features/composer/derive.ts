// What the composer is for at this moment, from the few records it shows and its own choices.
// Each record is selected on its own, so output of runs the composer does not show (another
// folder's, or a run that is not its terminal's) does not render it.

import { useMemo } from "preact/hooks";
import { isSecretPrompt } from "../../lib/prompt";
import { focusedTerminal, isOpenActivity, proposalLine, runTarget, stripActivity, terminalName } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import type { Activity, Interactive, Session } from "../../lib/types";
import { composerPlaceholder, waitsForInput } from "./logic";

export type Mode = "cmd" | "ai";

export interface ComposerLocal {
  mode: Mode;
  toolsOpen: boolean;
  replyTo: string | null;
  // The busy activity whose waiting the person put aside with the toggle: no reply is offered first.
  declined?: string | null;
}

// The store's part in it: records as the store holds them, and one flag read off live output.
export interface ComposerInput {
  folder: string;
  hasAi: boolean;
  terminal: Session | undefined;
  busyActivity: Activity | undefined;
  secretPrompt: boolean;
  // The busy command is plainly waiting for what the person types.
  waitingInput?: boolean;
  strip: Activity | undefined;
  routeTarget: Session | undefined;
}

export interface ComposerView {
  hasAi: boolean;
  terminal: Session | undefined;
  busyActivity: Activity | undefined;
  liveProgram: Interactive | null;
  programLabel: string | null;
  busyCommand: string | null;
  replying: boolean;
  // Replying because the program waits, not because the person chose it: the composer says so.
  replyOffered: boolean;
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

export function deriveComposer(input: ComposerInput, local: ComposerLocal): ComposerView {
  const { folder, hasAi, terminal, busyActivity, strip } = input;
  const lastRun = busyActivity?.runs?.[busyActivity.runs.length - 1];
  const liveProgram = lastRun?.running && lastRun.interactive ? lastRun.interactive : null;
  const programLabel = liveProgram && liveProgram.kind !== "screen" ? liveProgram.label : null;
  const screenLabel = liveProgram && liveProgram.kind === "screen" ? liveProgram.label : null;
  const busyCommand = busyActivity && lastRun && !lastRun.interactive ? lastRun.command : null;
  const chosen = !!busyActivity && local.replyTo === busyActivity.id && busyCommand !== null;
  const replyOffered = !chosen && !!busyActivity && busyCommand !== null && !!input.waitingInput && local.declined !== busyActivity.id;
  const replying = chosen || replyOffered;
  const locked = programLabel !== null || replying;
  const secret = locked && !!busyActivity && input.secretPrompt;
  const effectiveMode: Mode = hasAi && !locked ? local.mode : "cmd";
  const stripOpen = !!strip && isOpenActivity(strip);
  const confirmCommand = proposalLine(strip);
  const answeringAgent = !!strip && strip.status === "needsClarification" && strip.origin?.kind === "ai" && effectiveMode !== "cmd";
  let routeHint: string | null = null;
  if (effectiveMode === "cmd" && !locked && terminal?.busy) {
    const target = input.routeTarget;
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
    replyOffered,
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

export function useComposerView(folder: string, local: ComposerLocal): ComposerView {
  const hasAi = useStore((s) => s.providers.some((p) => p.configured));
  const terminal = useStore((s) => focusedTerminal(s, folder));
  const busyId = terminal?.busy ?? null;
  const busyActivity = useStore((s) => (busyId ? s.activities[busyId] : undefined));
  // Only the busy run's unfinished line can make the reply secret; any other output is not read.
  const secretPrompt = useStore((s) => (busyId ? isSecretPrompt(s.outputs[busyId]?.pending ?? "") : false));
  const waitingInput = useStore((s) => {
    const runs = busyId ? s.activities[busyId]?.runs : undefined;
    const last = runs?.[runs.length - 1];
    return !!busyId && !!last?.running && !last.interactive && waitsForInput(last.command, s.outputs[busyId]);
  });
  const stripId = useStore((s) => stripActivity(s, folder));
  const strip = useStore((s) => (stripId ? s.activities[stripId] : undefined));
  const routeTarget = useStore((s) => (terminal?.busy ? runTarget(s, folder) : undefined));
  return useMemo(
    () => deriveComposer({ folder, hasAi, terminal, busyActivity, secretPrompt, waitingInput, strip, routeTarget }, local),
    [folder, hasAi, terminal, busyActivity, secretPrompt, waitingInput, strip, routeTarget, local.mode, local.toolsOpen, local.replyTo, local.declined],
  );
}

export function isReplyDraft(key: string): boolean {
  return key.startsWith("reply:");
}
