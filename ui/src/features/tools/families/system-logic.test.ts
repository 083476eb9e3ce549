import { execFileSync, spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import type { ToolProcess } from "../../../lib/types";
import {
  childrenOf,
  cleanProcesses,
  listedProcesses,
  processCpuRows,
  pushSample,
  removeTaskCommand,
  stillSame,
  stopProcessCommand,
  terminalOfProcess,
  topProcesses,
} from "./system-logic";
import { proc } from "./harness";


describe("processCpuRows", () => {
  const cases: {
    name: string;
    now: ToolProcess[];
    before: ToolProcess[] | null;
    dt: number;
    windows: boolean;
    cpus: number;
    percents: number[];
    total: number;
  }[] = [
    {
      name: "off Windows the core's percentage, shared among the processors",
      now: [proc(10, { cpu: "50" }), proc(11, { cpu: "30.5" })],
      before: null,
      dt: 0,
      windows: false,
      cpus: 2,
      percents: [25, 15.25],
      total: 40.25,
    },
    {
      name: "on Windows the processor seconds used between two samples of the same process",
      now: [proc(10, { cpu: "12.5" }), proc(11, { cpu: "3" })],
      before: [proc(10, { cpu: "11.5" }), proc(11, { cpu: "2" })],
      dt: 2,
      windows: true,
      cpus: 1,
      percents: [50, 50],
      total: 100,
    },
    {
      name: "a pid reused since the previous sample (another start) counts nothing yet",
      now: [proc(10, { cpu: "40", started: "200" })],
      before: [proc(10, { cpu: "1", started: "100" })],
      dt: 2,
      windows: true,
      cpus: 1,
      percents: [0],
      total: 0,
    },
    {
      name: "the first Windows sample has no interval and gives 0",
      now: [proc(10, { cpu: "40" })],
      before: null,
      dt: 0,
      windows: true,
      cpus: 4,
      percents: [0],
      total: 0,
    },
    {
      name: "negative and unreadable values become 0 and the total is capped at 100",
      now: [proc(10, { cpu: "-5" }), proc(11, { cpu: "abc" }), proc(12, { cpu: "180" })],
      before: null,
      dt: 0,
      windows: false,
      cpus: 1,
      percents: [0, 0, 180],
      total: 100,
    },
  ];
  it.each(cases)("$name", ({ now, before, dt, windows, cpus, percents, total }) => {
    const r = processCpuRows({ time: 10_000 + dt * 1000, processes: [proc(0, { memory: 5 }), ...now] }, before && { time: 10_000, processes: before }, windows, cpus);
    expect(r.rows.map((x) => x.process.pid)).not.toContain(0);
    expect(r.rows.map((x) => x.percent)).toEqual(percents);
    expect(r.cpu).toBeCloseTo(total);
    expect(r.memory).toBe(now.length * 1000);
  });

  it("keeps the last 30 samples and sorts the top processes by share, then memory", () => {
    let series: number[] = [];
    for (let i = 0; i < 35; i++) series = pushSample(series, i);
    expect(series).toHaveLength(30);
    expect(series[0]).toBe(5);
    const rows = [
      { process: proc(1, { memory: 10 }), percent: 5 },
      { process: proc(2, { memory: 30 }), percent: 5 },
      { process: proc(3, { memory: 20 }), percent: 9 },
    ];
    expect(topProcesses(rows, "CPU").map((r) => r.process.pid)).toEqual([3, 2, 1]);
    expect(topProcesses(rows, "Memoria").map((r) => r.process.pid)).toEqual([2, 3, 1]);
  });
});

describe("terminalOfProcess", () => {
  const shells = { "100": "t1", "200": "t2" };
  const cases: { name: string; list: ToolProcess[]; from: number; terminal: string | null }[] = [
    { name: "the shell itself", list: [proc(100)], from: 100, terminal: "t1" },
    {
      name: "a grandchild of a terminal's shell",
      list: [proc(100, { started: "10" }), proc(300, { parent: 100, started: "20" }), proc(301, { parent: 300, started: "30" })],
      from: 301,
      terminal: "t1",
    },
    { name: "a process without a parent", list: [proc(400)], from: 400, terminal: null },
    { name: "a parent missing from the list", list: [proc(401, { parent: 9 })], from: 401, terminal: null },
    {
      name: "a parent that started after its child holds a reused pid",
      list: [proc(200, { started: "900" }), proc(402, { parent: 200, started: "500" })],
      from: 402,
      terminal: null,
    },
    {
      name: "start times beyond the exact range of a number still compare as integers",
      list: [proc(200, { started: "638700000000000001" }), proc(403, { parent: 200, started: "638700000000000000" })],
      from: 403,
      terminal: null,
    },
    {
      name: "a loop of parents ends",
      list: [proc(500, { parent: 501 }), proc(501, { parent: 500 })],
      from: 500,
      terminal: null,
    },
  ];
  it.each(cases)("$name", ({ list, from, terminal }) => {
    const p = list.find((x) => x.pid === from)!;
    expect(terminalOfProcess(p, list, shells)).toBe(terminal);
  });

  it("counts as children only processes that started after their parent", () => {
    const list = [proc(1, { started: "50" }), proc(2, { parent: 1, started: "60" }), proc(3, { parent: 1, started: "40" })];
    expect(childrenOf(list[0], list).map((p) => p.pid)).toEqual([2]);
  });
});

describe("the process list from the core", () => {
  it("drops records and ports that have no process shape", () => {
    const list = cleanProcesses([
      { pid: 7, parent: 1, name: "<b>srv</b>\u202e", memory: 10, cpu: "1", ports: [70000, 80, 0, -1, 80, 3000.5, 443], started: "12" },
      { pid: -1, name: "x" },
      { pid: 2 ** 53, name: "y" },
      { pid: "9", name: "z" },
      null,
      { pid: 8, name: 5, memory: -3, cpu: 2, ports: "80", started: "12a" },
    ]);
    expect(list).toEqual([
      { pid: 7, parent: 1, name: "<b>srv</b>\u202e", memory: 10, cpu: "1", ports: [80, 443], started: "12" },
      { pid: 8, parent: null, name: "", memory: 0, cpu: "0", ports: [], started: null },
    ]);
    expect(cleanProcesses({ not: "a list" })).toEqual([]);
  });

  it("lists listeners by first port in ports mode and everything by memory otherwise", () => {
    const list = [proc(1, { memory: 5, ports: [8080] }), proc(2, { memory: 9 }), proc(3, { memory: 1, ports: [3000, 9000] })];
    expect(listedProcesses(list, true).map((p) => p.pid)).toEqual([3, 1]);
    expect(listedProcesses(list, false).map((p) => p.pid)).toEqual([2, 1, 3]);
  });

  it("sees the pressed process as the same only with its pid, name, start and, for ports, a listed port", () => {
    const seen = proc(5, { ports: [3000] });
    expect(stillSame(seen, [proc(5, { ports: [3000, 3001] })], true)).toBe(true);
    expect(stillSame(seen, [proc(5, { started: "101", ports: [3000] })], true)).toBe(false);
    expect(stillSame(seen, [proc(5, { name: "otro", ports: [3000] })], false)).toBe(false);
    expect(stillSame(seen, [proc(5, { ports: [] })], true)).toBe(false);
    expect(stillSame(seen, [proc(5, { ports: [] })], false)).toBe(true);
    expect(stillSame(seen, [], false)).toBe(false);
  });
});

describe("stopProcessCommand", () => {
  const refused: [string, ToolProcess][] = [
    ["pid 1", proc(1)],
    ["pid 0", proc(0)],
    ["an unsafe pid", proc(2 ** 53)],
    ["an unknown start", proc(50, { started: null })],
    ["a start that is not a number", proc(50, { started: "1e5" })],
  ];
  it.each(refused)("gives no command for %s", (_name, p) => {
    expect(stopProcessCommand(p, false)).toBe("");
    expect(stopProcessCommand(p, true)).toBe("");
  });

  it("checks the start time on Windows before stopping", () => {
    expect(stopProcessCommand(proc(4321, { started: "638700000000000000" }), true)).toBe(
      "$p = Get-Process -Id 4321 -ErrorAction Stop; if ($p.StartTime.ToUniversalTime().Ticks -eq 638700000000000000) { Stop-Process -InputObject $p } else { throw 'El proceso ha cambiado' }",
    );
  });

  // The start time as the core reports it: boot time and the stat's field 22, in 100 ns units.
  function startedOf(pid: number): string {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const ticks = BigInt(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
    const btime = BigInt(/\nbtime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))![1]);
    const tck = BigInt(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
    return String((btime + 62135596800n) * 10000000n + (ticks / tck) * 10000000n + ((ticks % tck) * 10000000n) / tck);
  }

  const children: ChildProcess[] = [];
  const dirs: string[] = [];
  afterEach(() => {
    for (const c of children.splice(0)) c.kill("SIGKILL");
    for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
  });
  // A process whose name holds ") " too (its program is a link of that name), so the stat line
  // cannot be split at the first ")".
  function victim(): Promise<ChildProcess> {
    const dir = mkdtempSync(join(tmpdir(), "tevask-stop-"));
    dirs.push(dir);
    const link = join(dir, "x) 1 (y");
    symlinkSync(execFileSync("bash", ["-c", "command -v sleep"], { encoding: "utf8" }).trim(), link);
    const c = spawn(link, ["60"], { stdio: "ignore" });
    children.push(c);
    return new Promise((resolve) => c.once("spawn", () => resolve(c)));
  }
  const exited = (c: ChildProcess) => new Promise<string | null>((resolve) => c.once("exit", (_code, signal) => resolve(signal)));

  it.each(["bash", "zsh", "sh"])("in %s stops the reviewed process and nothing with the same pid and another start", async (shell) => {
    const c = await victim();
    const pid = c.pid!;
    expect(readFileSync(`/proc/${pid}/stat`, "utf8")).toContain("(x) 1 (y)");
    const started = startedOf(pid);
    const other = stopProcessCommand(proc(pid, { started: String(BigInt(started) + 10000000n) }), false);
    const refusedRun = spawnSync(shell, ["-c", other], { encoding: "utf8" });
    expect(refusedRun.status).toBe(1);
    expect(refusedRun.stderr).toContain("El proceso ha cambiado");
    expect(c.exitCode).toBeNull();
    expect(c.signalCode).toBeNull();

    const gone = exited(c);
    const run = spawnSync(shell, ["-c", stopProcessCommand(proc(pid, { started }), false)], { encoding: "utf8" });
    expect(run.status).toBe(0);
    expect(await gone).toBe("SIGTERM");
  });

  it("refuses a pid that no longer exists", () => {
    const r = spawnSync("bash", ["-c", stopProcessCommand(proc(4194304 + 7, { started: "5" }), false)], { encoding: "utf8" });
    expect(r.status).toBe(1);
    expect(r.stderr).toContain("El proceso ha cambiado");
  });
});

describe("removeTaskCommand", () => {
  const cases: [string, string][] = [
    ["Tevask-Informe", "Unregister-ScheduledTask -TaskPath '\\' -TaskName 'Tevask-Informe' -Confirm:$false"],
    ["Tevask-copia_1.v2", "Unregister-ScheduledTask -TaskPath '\\' -TaskName 'Tevask-copia_1.v2' -Confirm:$false"],
    ["Otra-Informe", ""],
    ["Tevask-", ""],
    ["Tevask-a b", ""],
    ["Tevask-x'; Remove-Item C:\\", ""],
  ];
  it.each(cases)("%s", (name, command) => expect(removeTaskCommand(name)).toBe(command));
});
