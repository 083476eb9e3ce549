import { describe, expect, it } from "vitest";
import { terminalStarting } from "./term-card";

describe("a new terminal says it is starting", () => {
  const cases: [string, { tracked?: boolean; shell: string; busy: string | null }, boolean][] = [
    ["bash before its first prompt", { tracked: false, shell: "Bash", busy: null }, true],
    ["zsh once it has reported its prompt", { tracked: true, shell: "Zsh", busy: null }, false],
    ["sh, which never reports a prompt", { tracked: false, shell: "sh", busy: null }, false],
    ["a core that does not say", { shell: "Bash", busy: null }, false],
    ["a terminal already running a command", { tracked: false, shell: "Bash", busy: "a" }, false],
  ];
  it.each(cases)("%s", (_name, t, starting) => {
    expect(terminalStarting(t)).toBe(starting);
  });
});
