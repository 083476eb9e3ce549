// Small records for page tests: each builder fills what the core always sends, so a test writes
// only the members it is about.

import type { Activity, ProviderDescriptor, Session, TermRun } from "../types";

export function activity(over: Partial<Activity> & { id: string }): Activity {
  return {
    folder: "/home/ana/web",
    dir: "",
    origin: { kind: "quick" },
    prompt: null,
    action: null,
    title: over.id,
    customTitle: null,
    status: "succeeded",
    createdAt: 0,
    progress: null,
    result: null,
    confirmation: null,
    message: null,
    error: null,
    details: [],
    attempts: [],
    runs: [],
    session: null,
    sessionNumber: null,
    clarifications: [],
    explain: null,
    reads: [],
    readRequest: null,
    attachment: null,
    autoRun: false,
    delicate: false,
    agent: null,
    ...over,
  };
}

export function termRun(over: Partial<TermRun> = {}): TermRun {
  return {
    command: "npm test",
    output: "",
    truncated: false,
    exitCode: null,
    startedAt: 1000,
    durationMs: null,
    running: true,
    cwd: null,
    ...over,
  };
}

export function session(over: Partial<Session> & { id: string }): Session {
  return {
    folder: "/home/ana/web",
    number: 1,
    name: null,
    shell: "bash",
    cwd: "/home/ana/web",
    busy: null,
    used: 0,
    ...over,
  };
}

export function provider(over: Partial<ProviderDescriptor> & { id: ProviderDescriptor["id"] }): ProviderDescriptor {
  return {
    name: over.id,
    vendor: "",
    keyHint: "",
    configured: false,
    model: "",
    models: [],
    baseUrl: null,
    effort: "medium",
    effortSupported: false,
    ...over,
  };
}
