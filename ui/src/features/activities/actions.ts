// Operations on an activity that only its card, strip and results offer.

import "./state";
import { actions, run, fail } from "../../lib/actions";
import { api } from "../../lib/api";
import { setState } from "../../lib/store";
import type { Action, GitOp, Proposal, ProviderId } from "../../lib/types";

export const dismissActivity = (id: string) => run(() => api.dismissActivity(id));

export const rerunActivity = (id: string, action: Action | null) => run(() => api.rerunActivity(id, action));

export const renameActivity = (id: string, title: string) => run(() => api.renameActivity(id, title));

export const controlAgent = (id: string, paused: boolean, change = "") => run(() => api.controlAgent(id, paused, change));

export const approveAgent = (id: string, allow: boolean, proposal: Proposal) =>
  run(() => api.approveAgent(id, allow, proposal));

export const answerRead = (id: string, allow: boolean, always = false) => run(() => api.answerRead(id, allow, always));

export async function retryActivity(id: string, provider: ProviderId): Promise<void> {
  try {
    await api.retryActivity(id, provider, actions.modelOf(provider));
    setState({ activeProvider: provider });
  } catch (e) {
    fail(e);
  }
}

export async function gitOp(id: string, op: GitOp): Promise<boolean> {
  return run(() => api.gitOp(id, op));
}
