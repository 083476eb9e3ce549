import { beforeEach, describe, expect, it } from "vitest";
import { getState, loadSnapshot, resetStore } from "../../lib/store";
import { emptySnapshot } from "../../lib/testing/fakeCore";
import { provider } from "../../lib/testing/fixtures";
import { FREE_MODEL, mergeProvider } from "./providers";

beforeEach(() => {
  localStorage.clear();
  resetStore();
});

describe("mergeProvider", () => {
  const free = { id: FREE_MODEL, label: "gratis", recommended: true };
  const pro = { id: "gemini-pro", label: "pro", recommended: false };

  beforeEach(() => {
    loadSnapshot(
      emptySnapshot({
        providers: [
          provider({ id: "gemini", configured: true, model: FREE_MODEL, models: [free, pro] }),
          provider({ id: "claude" }),
          provider({ id: "local" }),
        ],
        activeProvider: "gemini",
      }),
    );
  });

  it("takes the free model away from the others when a provider gets a key", () => {
    mergeProvider(provider({ id: "claude", configured: true, model: "claude-x" }));
    const gemini = getState().providers.find((p) => p.id === "gemini")!;
    expect(gemini).toMatchObject({ configured: false, model: "gemini-pro", models: [pro] });
    expect(getState().activeProvider).toBe("claude");
  });

  it("leaves the free model with a local server", () => {
    mergeProvider(provider({ id: "local", configured: true, model: "llama" }));
    expect(getState().providers[0].model).toBe(FREE_MODEL);
    expect(getState().activeProvider).toBe("gemini");
  });

  it("passes the active role on when the active provider loses its key", () => {
    mergeProvider(provider({ id: "claude", configured: true, model: FREE_MODEL }));
    mergeProvider(provider({ id: "gemini", configured: false }));
    expect(getState().activeProvider).toBe("claude");
    mergeProvider(provider({ id: "claude", configured: false }));
    expect(getState().activeProvider).toBeNull();
  });
});
