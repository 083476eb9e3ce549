// Provider descriptors as the core returns them after a change: a key saved for a paid provider
// takes the hosted free model away from the others, and the active provider follows what is
// configured.

import { firstConfigured, getState, setState, withId } from "../../lib/store";
import type { ProviderDescriptor } from "../../lib/types";

export const FREE_MODEL = "gemini-3.5-flash-lite-gratis";

export function mergeProvider(descriptor: ProviderDescriptor): void {
  if (!withId(descriptor)) return;
  const s = getState();
  const replaced = s.providers.some((p) => p.id === descriptor.id);
  let providers = replaced
    ? s.providers.map((p) => (p.id === descriptor.id ? descriptor : p))
    : [...s.providers, descriptor];
  if (descriptor.configured && descriptor.id !== "local" && descriptor.model !== FREE_MODEL) {
    providers = providers.map((p) => {
      if (p.id === descriptor.id || p.model !== FREE_MODEL) return p;
      const models = (p.models ?? []).filter((m) => m.id !== FREE_MODEL);
      return { ...p, models, configured: false, model: models[0]?.id ?? "" };
    });
  }
  let activeProvider = s.activeProvider;
  const activeOk = providers.some((p) => p.id === activeProvider && p.configured);
  if (descriptor.configured) {
    if (!activeOk) activeProvider = descriptor.id;
  } else if (activeProvider === descriptor.id) {
    activeProvider = firstConfigured(providers);
  }
  setState({ providers, activeProvider });
}
