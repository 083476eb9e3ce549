// The rules of a provider's setup page over what the person typed: which model would be used,
// whether the local address changed, and which buttons can act. Pure, so each rule is checked
// on its own.

import type { ModelOption, ProviderDescriptor } from "../../lib/types";
import { FREE_MODEL } from "./providers";

export interface Typed {
  key: string;
  model: string;
  other: string;
  address: string;
}

export const keyTyped = (t: Typed) => t.key.trim() !== "";

export function modelToUse(t: Typed): string {
  return t.other.trim() || t.model;
}

export function addressChanged(p: ProviderDescriptor, t: Typed): boolean {
  return p.id === "local" && t.address.trim() !== (p.baseUrl ?? "").trim();
}

// "local" sends its typed address before a test, a save, a model list or a probe when the
// address changed, or when nothing is saved yet and an address is typed.
export function addressFirst(p: ProviderDescriptor, t: Typed): boolean {
  return p.id === "local" && (addressChanged(p, t) || (!p.configured && t.address.trim() !== ""));
}

function reachable(p: ProviderDescriptor, t: Typed): boolean {
  return p.configured || (p.id === "local" ? t.address.trim() !== "" : keyTyped(t));
}

export function canTest(p: ProviderDescriptor, t: Typed): boolean {
  return modelToUse(t) !== "" && reachable(p, t);
}

export const canListModels = reachable;

export function canSaveUntested(p: ProviderDescriptor, t: Typed): boolean {
  const model = modelToUse(t);
  const changed = addressChanged(p, t);
  const nothingNew = !keyTyped(t) && !changed && model === p.model;
  const nothingAtAll = model === "" && !changed && !keyTyped(t);
  return !nothingNew && !nothingAtAll;
}

// "Gemini gratis" is offered while Gemini has no key, no paid provider is set up and no key is
// typed; the core lists the free model only when this build can reach it.
export function offersFreeGemini(p: ProviderDescriptor, all: readonly ProviderDescriptor[], t: Typed): boolean {
  return (
    p.id === "gemini" &&
    !p.configured &&
    !keyTyped(t) &&
    (p.models ?? []).some((m) => m.id === FREE_MODEL) &&
    !all.some((o) => o.id !== "local" && o.configured && o.model !== FREE_MODEL)
  );
}

// The model list's options: the descriptor's models (the free one left out while a key is
// typed), the chosen model first when it is not among them.
export function modelOptions(p: ProviderDescriptor, chosen: string, typedKey: boolean): ModelOption[] {
  const listed = (p.models ?? []).filter((m) => !(typedKey && m.id === FREE_MODEL));
  if (chosen && !listed.some((m) => m.id === chosen)) return [{ id: chosen, label: chosen, recommended: false }, ...listed];
  return listed;
}

// A key typed over the free model moves the choice to the first paid model, or to none.
export function modelAfterKey(p: ProviderDescriptor, chosen: string, key: string): string {
  if (key.trim() === "" || chosen !== FREE_MODEL) return chosen;
  return (p.models ?? []).find((m) => m.id !== FREE_MODEL)?.id ?? "";
}
