// The page's side of the bridge to the core. The window injects `__TEVASK__` before any page
// script runs; every call is answered once, with a value or one Spanish sentence.

export type Unlisten = () => void;

interface Bridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  Channel: new <T>(onMessage: (message: T) => void) => ChannelHandle<T>;
}

export interface ChannelHandle<T> {
  readonly id: number;
  onmessage: (message: T) => void;
}

declare global {
  interface Window {
    __TEVASK__?: Bridge;
  }
}

function bridge(): Bridge {
  const b = window.__TEVASK__;
  if (!b) throw new Error("No hay conexión con Tevask.");
  return b;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return bridge().listen(event, handler as (payload: unknown) => void);
}

export function channel<T>(onMessage: (message: T) => void): ChannelHandle<T> {
  const B = bridge();
  return new B.Channel<T>(onMessage);
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

// The native picker: the chosen path (a list with `multiple`), or null when cancelled.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}

// The native frame's theme; null follows the system again.
export function setWindowTheme(theme: "light" | "dark" | null): Promise<null> {
  return invoke("plugin:window|set_theme", { theme });
}
