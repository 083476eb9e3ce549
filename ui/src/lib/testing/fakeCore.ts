// A scripted core behind the same bridge the window injects (`window.__TEVASK__`), for page
// tests. Each command is answered by a handler the test installs; a command without one is
// refused as the core refuses a command it does not know ("Command … not found").
// Calls are recorded with their argument objects as sent, so tests can check key order.

import type { ChannelHandle } from "../ipc";
import type { AppStateSnapshot, EngineEvent } from "../types";

export type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeCore {
  readonly calls: Call[] = [];
  private handlers = new Map<string, Handler>();
  private listeners = new Map<string, Set<(payload: unknown) => void>>();
  private channels = new Map<number, ChannelHandle<unknown>>();
  private nextChannel = 1;
  // When set, every command is refused with this sentence.
  failAll: string | null = null;

  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  // Answers `cmd` with a promise the test settles later.
  hold(cmd: string): Deferred[] {
    const pending: Deferred[] = [];
    this.on(cmd, () => {
      const d = deferred();
      pending.push(d);
      return d.promise;
    });
    return pending;
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  emit(event: string, payload: unknown): void {
    for (const l of [...(this.listeners.get(event) ?? [])]) l(payload);
  }

  activity(event: EngineEvent): void {
    this.emit("tevask://activity", event);
  }

  send(channelId: number, message: unknown): void {
    this.channels.get(channelId)?.onmessage(message);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  install(): this {
    // eslint-disable-next-line @typescript-eslint/no-this-alias
    const core = this;
    class Channel<T> implements ChannelHandle<T> {
      readonly id: number;
      onmessage: (message: T) => void;
      constructor(onMessage: (message: T) => void) {
        this.id = core.nextChannel++;
        this.onmessage = onMessage;
        core.channels.set(this.id, this as unknown as ChannelHandle<unknown>);
      }
    }
    window.__TEVASK__ = {
      invoke: (cmd, args = {}) => this.invoke(cmd, args),
      listen: (event, handler) => {
        let set = this.listeners.get(event);
        if (!set) this.listeners.set(event, (set = new Set()));
        set.add(handler);
        return () => {
          set.delete(handler);
        };
      },
      Channel: Channel as never,
    };
    return this;
  }

  uninstall(): void {
    delete window.__TEVASK__;
  }

  private async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    // Answers are asynchronous in the real window too.
    await Promise.resolve();
    if (this.failAll !== null) throw this.failAll;
    const h = this.handlers.get(cmd);
    if (!h) throw `Command ${cmd} not found`;
    return await h(args);
  }
}

// A snapshot with every member at its empty value, for tests to override.
export function emptySnapshot(over: Partial<AppStateSnapshot> = {}): AppStateSnapshot {
  return {
    onboardingDone: true,
    activeProvider: null,
    folder: null,
    folders: [],
    providers: [],
    platform: "linux",
    shell: "bash",
    catalog: [],
    activities: [],
    sessions: [],
    savedTerminals: [],
    commands: [],
    folderMeta: {},
    trustedScripts: [],
    shareCommandNames: true,
    shareProjectContext: true,
    aiReadAccess: "allow",
    aiAutonomy: "delicate",
    autostart: [],
    favorites: [],
    recentDirs: [],
    shellChoice: null,
    shells: [],
    sessionLook: {},
    restoreTerminals: true,
    ...over,
  };
}

// Lets every queued promise callback run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
}
