// The process list as the system tools read it: processor shares between two samples, the
// program's own terminal a process runs under, and the stop command that refuses to hit a process
// id the system has handed to another process since the list was read.

import type { ToolProcess } from "../../../lib/types";
import { shellQuote, simpleName } from "../kit/quote";

export const SAMPLE_LIMIT = 30;
export const POLL_MS = 2000;

// Records from the core that do not have the shape of a process are dropped, and so are ports
// outside the TCP range: nothing malformed reaches a command or a row.
export function cleanProcesses(list: unknown): ToolProcess[] {
  if (!Array.isArray(list)) return [];
  const out: ToolProcess[] = [];
  for (const p of list as Partial<ToolProcess>[]) {
    if (!p || typeof p !== "object") continue;
    const pid = p.pid;
    if (typeof pid !== "number" || !Number.isSafeInteger(pid) || pid < 0 || pid > 0xffffffff) continue;
    const parent = typeof p.parent === "number" && Number.isSafeInteger(p.parent) && p.parent >= 0 ? p.parent : null;
    const ports = Array.isArray(p.ports) ? p.ports.filter((n) => Number.isInteger(n) && n >= 1 && n <= 65535) : [];
    out.push({
      pid,
      parent,
      name: typeof p.name === "string" ? p.name : "",
      memory: typeof p.memory === "number" && Number.isFinite(p.memory) && p.memory >= 0 ? p.memory : 0,
      cpu: typeof p.cpu === "string" ? p.cpu : "0",
      ports: [...new Set(ports)].sort((a, b) => a - b),
      started: typeof p.started === "string" && /^[0-9]+$/.test(p.started) ? p.started : null,
      ...(p.owner === "self" || p.owner === "system" || p.owner === "other" ? { owner: p.owner } : {}),
    });
  }
  return out;
}

export interface Sample {
  time: number;
  processes: ToolProcess[];
}

export interface CpuRow {
  process: ToolProcess;
  percent: number;
}

export interface CpuRows {
  rows: CpuRow[];
  cpu: number;
  memory: number;
}

const number = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};

// On Windows `cpu` is the processor seconds used so far, so a share needs the previous sample of
// the same process (same pid and start); elsewhere the core already gives a percentage.
export function processCpuRows(sample: Sample, previous: Sample | null, windows: boolean, processors: number): CpuRows {
  const dt = previous ? (sample.time - previous.time) / 1000 : 0;
  const before = new Map<number, ToolProcess>();
  if (previous) for (const p of previous.processes) before.set(p.pid, p);
  const cpus = Math.max(1, processors);
  const rows: CpuRow[] = [];
  let cpu = 0;
  let memory = 0;
  for (const p of sample.processes) {
    if (p.pid === 0) continue;
    let percent: number;
    if (windows) {
      const old = before.get(p.pid);
      const used = old && old.started === p.started ? number(p.cpu) - number(old.cpu) : 0;
      percent = dt > 0 ? (used * 100) / dt : 0;
    } else percent = number(p.cpu);
    percent = Math.max(0, percent) / cpus;
    rows.push({ process: p, percent });
    cpu += percent;
    memory += p.memory;
  }
  return { rows, cpu: Math.min(100, cpu), memory };
}

export function pushSample(series: readonly number[], value: number): number[] {
  return [...series, value].slice(-SAMPLE_LIMIT);
}

export function topProcesses(rows: readonly CpuRow[], by: "CPU" | "Memoria", count = 20): CpuRow[] {
  const sorted = [...rows].sort((a, b) =>
    by === "CPU" ? b.percent - a.percent || b.process.memory - a.process.memory : b.process.memory - a.process.memory,
  );
  return sorted.slice(0, count);
}

// Start times are decimal texts of 100-nanosecond units, too large for a number to hold exactly.
function laterThan(a: string | null, b: string | null): boolean {
  if (a === null || b === null) return false;
  return BigInt(a) > BigInt(b);
}

// A list's lookups, built once per list: every row of a long list asks them.
interface ListIndex {
  byPid: Map<number, ToolProcess>;
  children: Map<number, ToolProcess[]>;
}
const indexes = new WeakMap<readonly ToolProcess[], ListIndex>();

function indexOf(all: readonly ToolProcess[]): ListIndex {
  let index = indexes.get(all);
  if (!index) {
    index = { byPid: new Map(), children: new Map() };
    for (const p of all) {
      index.byPid.set(p.pid, p);
      if (p.parent === null || p.parent === p.pid) continue;
      const list = index.children.get(p.parent);
      if (list) list.push(p);
      else index.children.set(p.parent, [p]);
    }
    indexes.set(all, index);
  }
  return index;
}

export function terminalOfProcess(process: ToolProcess, all: readonly ToolProcess[], shells: Record<string, string>): string | null {
  const { byPid } = indexOf(all);
  const seen = new Set<number>();
  let current: ToolProcess | undefined = process;
  while (current && !seen.has(current.pid)) {
    const terminal = Object.prototype.hasOwnProperty.call(shells, String(current.pid)) ? shells[String(current.pid)] : undefined;
    if (terminal !== undefined) return terminal;
    seen.add(current.pid);
    if (current.parent === null) return null;
    const parent = byPid.get(current.parent);
    // A parent that started after its child holds a reused pid: it is not the child's parent.
    if (!parent || laterThan(parent.started, current.started)) return null;
    current = parent;
  }
  return null;
}

export function isShell(process: ToolProcess, shells: Record<string, string>): boolean {
  return Object.prototype.hasOwnProperty.call(shells, String(process.pid));
}

// Tevask itself, the parent of its terminals' shells, and what it started beside them (its
// window's page processes): stopping one closes or breaks the window and every terminal in it.
export function isAppProcess(process: ToolProcess, all: readonly ToolProcess[], shells: Record<string, string>): boolean {
  const { byPid } = indexOf(all);
  const app = new Set<number>();
  for (const pid of Object.keys(shells)) {
    const shell = byPid.get(Number(pid));
    if (shell?.parent != null) app.add(shell.parent);
  }
  if (app.has(process.pid)) return true;
  return process.parent !== null && app.has(process.parent) && !isShell(process, shells);
}

export function childrenOf(process: ToolProcess, all: readonly ToolProcess[]): ToolProcess[] {
  return (indexOf(all).children.get(process.pid) ?? []).filter((p) => !laterThan(process.started, p.started));
}

// The seconds between 0001-01-01 and 1970-01-01 in the calendar the start times count by.
const EPOCH_SECONDS = 62135596800;

// Both forms check, when they run, that the pid still names the process that was reviewed (same
// start time): a pid the system reused meanwhile is never signalled. The POSIX form rebuilds the
// start time the core reports from procfs (field 22 of the process's stat, counted after the last
// ")" since the name may hold one) and the boot time, in a subshell so the session keeps no
// variable.
// The person's own process, which they may stop; a core that does not say whose counts as one.
export function isOwnProcess(p: Pick<ToolProcess, "owner">): boolean {
  return p.owner === undefined || p.owner === "self";
}

export function stopProcessCommand(process: ToolProcess, windows: boolean): string {
  const pid = process.pid;
  if (!Number.isSafeInteger(pid) || pid <= 1) return "";
  const started = process.started;
  if (started === null || !/^[0-9]+$/.test(started)) return "";
  if (windows)
    return `$p = Get-Process -Id ${pid} -ErrorAction Stop; if ($p.StartTime.ToUniversalTime().Ticks -eq ${started}) { Stop-Process -InputObject $p } else { throw 'El proceso ha cambiado' }`;
  return (
    `(s=$(sed 's/.*) //' /proc/${pid}/stat 2>/dev/null | cut -d ' ' -f 20); b=$(sed -n 's/^btime //p' /proc/stat); t=$(getconf CLK_TCK); ` +
    `if [ -n "$s" ] && [ "$(( (b + ${EPOCH_SECONDS}) * 10000000 + s / t * 10000000 + s % t * 10000000 / t ))" = ${started} ]; ` +
    `then kill -TERM ${pid}; else echo 'El proceso ha cambiado' >&2; exit 1; fi)`
  );
}

export function removeTaskCommand(name: string): string {
  if (!name.startsWith("Tevask-") || !simpleName.test(name.slice("Tevask-".length))) return "";
  const quoted = shellQuote(name, true);
  return quoted === "" ? "" : `Unregister-ScheduledTask -TaskPath '\\' -TaskName ${quoted} -Confirm:$false`;
}

// The rows a process list shows: in ports mode only listeners, by their first port; otherwise all,
// largest memory first.
export function listedProcesses(all: readonly ToolProcess[], ports: boolean): ToolProcess[] {
  if (ports) return all.filter((p) => p.ports.length > 0).sort((a, b) => a.ports[0] - b.ports[0]);
  return [...all].sort((a, b) => b.memory - a.memory);
}

// Whether the process the user pressed on is still the one listed now.
export function stillSame(seen: ToolProcess, now: readonly ToolProcess[], ports: boolean): boolean {
  const p = now.find((x) => x.pid === seen.pid);
  if (!p || p.name !== seen.name || p.started !== seen.started) return false;
  return !ports || seen.ports.some((port) => p.ports.includes(port));
}
