import { act } from "preact/test-utils";
import { afterEach, describe, expect, it, vi } from "vitest";
import { applyEvent } from "../../../lib/store";
import { session } from "../../../lib/testing/fixtures";
import type { ToolProcess } from "../../../lib/types";
import { answerQueries, buttonIn, flush, mount, page, press, proc, type, type Mounted } from "./harness";
import { SYSTEM_FORMS } from "./system";


// bash (the shell of terminal 1), a server it started with a helper of its own, and a stranger.
const LIST = [
  proc(100, { name: "bash", memory: 4000 }),
  proc(300, { name: "<b>servidor</b>\u202etxt", parent: 100, ports: [3000, 70000], memory: 9000 }),
  proc(301, { name: "worker", parent: 300, memory: 2000 }),
  proc(400, { name: "postgres", ports: [5432], memory: 8000 }),
];

let m: Mounted;
afterEach(() => m?.unmount());

async function processes(tool: "processes" | "ports", list: unknown = LIST, busy: string | null = null) {
  const p = page({ sessions: [session({ id: "t1", number: 1, busy })] });
  p.core.on("tool_processes", () => list).on("tool_shells", () => ({ "100": "t1" }));
  m = await mount(p, SYSTEM_FORMS[tool], tool);
  return m;
}

const rowText = () => [...m.root.querySelectorAll(".process-row")].map((r) => r.textContent);

describe("processes and ports", () => {
  it("lists listeners by port with their terminal, names as text and ports within range", async () => {
    await processes("ports");
    const rows = rowText();
    expect(rows).toHaveLength(2);
    expect(rows[0]).toContain(":3000");
    expect(rows[0]).not.toContain("70000");
    expect(rows[0]).toContain("<b>servidor</b><U+202E>txt");
    expect(m.root.querySelector(".process-row b")).toBeNull();
    expect(rows[0]).toContain("Tevask · Terminal 1");
    expect(rows[0]).toContain("1 dependiente");
    expect(rows[0]).not.toContain("1 dependientes");
    expect(rows[1]).toContain(":5432");
    expect(rows[1]).toContain("Externo");
    expect(m.root.textContent).toContain("2 procesos · Uso de CPU");
    await type(m.root, "Nombre, PID o puerto", "5432");
    expect(rowText()).toHaveLength(1);
    await type(m.root, "Nombre, PID o puerto", "zzz");
    expect(m.root.textContent).toContain("Ningún proceso coincide con la búsqueda.");
  });

  it("shows the person's own processes first; the switch shows the system's and other accounts', which cannot be stopped", async () => {
    const owned = [
      proc(500, { name: "node", ports: [8765], memory: 9000, owner: "self" }),
      proc(1, { name: "systemd", memory: 8000, owner: "system" }),
      proc(600, { name: "sshd", ports: [22], memory: 7000, owner: "system" }),
      proc(700, { name: "firefox", memory: 6000, owner: "other" }),
    ];
    for (const tool of ["processes", "ports"] as const) {
      await processes(tool, owned);
      const names = () => [...m.root.querySelectorAll(".process-row strong")].map((e) => e.textContent);
      expect(names(), tool).toEqual(["node"]);
      const others = tool === "ports" ? 1 : 3;
      const toggle = [...m.root.querySelectorAll<HTMLLabelElement>("label.tool-check")].find((l) => l.textContent?.includes("Mostrar también"))!;
      expect(toggle.textContent?.trim(), tool).toBe(`Mostrar también los del sistema y de otras cuentas (${others})`);
      await act(async () => {
        toggle.querySelector("input")!.click();
        await flush();
      });
      const rows = [...m.root.querySelectorAll(".process-row")];
      expect(rows.length, tool).toBe(others + 1);
      for (const r of rows) {
        const name = r.querySelector("strong")!.textContent;
        const stop = r.querySelector(".btn--danger");
        if (name === "node") expect(stop, name!).not.toBeNull();
        else {
          expect(stop, name!).toBeNull();
          expect(r.textContent, name!).toContain("No lo puedes detener");
          expect(r.textContent, name!).toContain(name === "firefox" ? "De otro usuario" : "Del sistema");
        }
      }
      m.unmount();
    }
  });

  it("lists every process by memory, and a terminal's shell cannot be stopped from here", async () => {
    await processes("processes");
    const rows = [...m.root.querySelectorAll(".process-row")];
    expect(rows.map((r) => r.querySelector("strong")?.textContent)).toEqual(["<b>servidor</b><U+202E>txt", "postgres", "bash", "worker"]);
    expect(rows[0].textContent).toContain("PID 300 · TCP 3000");
    expect(rows[2].querySelector<HTMLButtonElement>(".btn--danger")?.disabled).toBe(true);
    expect(rows[1].querySelector<HTMLButtonElement>(".btn--danger")?.disabled).toBe(false);
  });

  it("cannot stop Tevask itself or the page it draws, which would close every terminal", async () => {
    await processes("processes", [
      proc(50, { name: "tevask", memory: 9500 }),
      proc(51, { name: "WebKitWebProcess", parent: 50, memory: 9400 }),
      proc(100, { name: "bash", parent: 50, memory: 4000 }),
      proc(300, { name: "servidor", parent: 100, memory: 9000 }),
    ]);
    const stop = (name: string) => [...m.root.querySelectorAll(".process-row")].find((r) => r.querySelector("strong")?.textContent === name)!.querySelector<HTMLButtonElement>(".btn--danger")!;
    expect(stop("tevask").disabled).toBe(true);
    expect(stop("tevask").title).toBe("Es parte de Tevask: ciérralo desde su ventana.");
    expect(stop("WebKitWebProcess").disabled).toBe(true);
    expect(stop("servidor").disabled).toBe(false);
  });

  it("reviews a stop only after the list shows the same process again", async () => {
    await processes("ports");
    const stop = () => act(() => m.root.querySelector<HTMLButtonElement>(".process-row .btn--danger")!.click());
    stop();
    await flush();
    expect(m.preview).toHaveBeenCalledTimes(1);
    const op = m.preview.mock.calls[0][0];
    expect(op).toMatchObject({ label: "Detener <b>servidor</b>\u202etxt · PID 300", alternate: true });
    expect(op.warning).toBe("Se cerrará el proceso completo. Podrías perder cambios sin guardar. Dependientes · worker");
    expect(op.command).toContain("kill -TERM 300");
    expect(op.command).toContain("= 1300 ]");

    const changes: [string, ToolProcess[]][] = [
      ["gone", LIST.filter((p) => p.pid !== 300)],
      ["another start (a reused pid)", LIST.map((p) => (p.pid === 300 ? { ...p, started: "99999" } : p))],
      ["another name", LIST.map((p) => (p.pid === 300 ? { ...p, name: "otro" } : p))],
      ["no longer on its port", LIST.map((p) => (p.pid === 300 ? { ...p, ports: [] } : p))],
    ];
    for (const [why, now] of changes) {
      m.core.on("tool_processes", () => now);
      m.notices.length = 0;
      stop();
      await flush();
      expect(m.preview, why).toHaveBeenCalledTimes(1);
      expect(m.notices.map((n) => n.text), why).toContain("El proceso ha cambiado. Actualiza la lista.");
    }
  });

  it("interrupts a busy terminal's task through its activity, unless the task changed meanwhile", async () => {
    await processes("ports", LIST, "a1");
    expect(buttonIn(m.root, "Interrumpir tarea")).toBeTruthy();
    m.core.on("cancel_activity", () => null);
    act(() => buttonIn(m.root, "Interrumpir tarea").click());
    await flush();
    const op = m.preview.mock.calls[0][0];
    expect(op).toMatchObject({ label: "Interrumpir tarea de Tevask", command: "Terminal 1 · <b>servidor</b>\u202etxt", warning: "Se interrumpirá la tarea de esta terminal." });
    await op.perform!();
    expect(m.core.callsOf("cancel_activity").map((c) => c.args)).toEqual([{ id: "a1" }]);
    act(() => applyEvent({ kind: "session", session: session({ id: "t1", number: 1, busy: "a2" }) }));
    await expect(op.perform!()).rejects.toBe("La tarea ha cambiado.");
    expect(m.core.callsOf("cancel_activity")).toHaveLength(1);
  });

  it("shows the core's refusal with a retry, and an empty list in its own words", async () => {
    const p = page();
    p.core.on("tool_processes", () => Promise.reject("No se pudieron leer los procesos: sin permiso")).on("tool_shells", () => ({}));
    m = await mount(p, SYSTEM_FORMS.processes, "processes");
    expect(m.root.querySelector('[role="alert"]')?.textContent).toContain("No se pudieron leer los procesos: sin permiso");
    expect(buttonIn(m.root, "Reintentar")).toBeTruthy();
    m.unmount();
    await processes("ports", [proc(5)]);
    expect(m.root.textContent).toContain("No hay puertos TCP en escucha visibles.");
  });
});

describe("monitor", () => {
  it("samples every 2 s after the last sample, keeps 30, and stops while paused or under a review", async () => {
    const p = page();
    let cpu = 0;
    p.core.on("tool_processes", () => [proc(10, { name: "node", cpu: String((cpu += 10)), memory: 2048 }), proc(11, { memory: 1024 })]);
    m = await mount(p, SYSTEM_FORMS.monitor, "monitor");
    const calls = () => m.core.callsOf("tool_processes").length;
    expect(calls()).toBe(1);
    const cpus = navigator.hardwareConcurrency || 1;
    expect(m.root.querySelector(".monitor-block h4")?.textContent).toBe(`CPU ${new Intl.NumberFormat("es-ES", { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(10 / cpus)} %`);
    expect(m.root.textContent).toContain("Memoria 3,0 KB");
    expect(m.root.textContent).toContain("Suma de memoria residente de los procesos visibles.");
    // The mount let 300 ms pass already.
    await flush(1600);
    expect(calls()).toBe(1);
    await flush(100);
    expect(calls()).toBe(2);
    for (let i = 0; i < 40; i++) await flush(2000);
    expect(m.root.querySelectorAll(".monitor-chart span")).toHaveLength(30);
    expect(m.root.querySelector(".monitor-top strong")?.textContent).toBe("node");

    await press(m.root, "Pausar");
    const paused = calls();
    await flush(10_000);
    expect(calls()).toBe(paused);
    expect(m.root.textContent).toContain("En pausa");
    await press(m.root, "Reanudar");
    expect(calls()).toBe(paused + 1);
  });

  it("keeps polling after a failed sample and on Windows takes the total from the usage report", async () => {
    const p = page();
    let fail = true;
    p.core.on("tool_processes", () => (fail ? Promise.reject("No se pudieron leer los procesos: x") : [proc(10, { cpu: "5" })]));
    answerQueries(p.core, { usage: () => [{ cpu: 42, total: 1000, used: 250 }] });
    m = await mount(p, SYSTEM_FORMS.monitor, "monitor", { platform: "windows" });
    expect(m.root.querySelector('[role="alert"]')?.textContent).toContain("No se pudieron leer los procesos: x");
    fail = false;
    await flush(2000);
    expect(m.root.querySelector('[role="alert"]')).toBeNull();
    expect(m.root.querySelector(".monitor-block h4")?.textContent).toBe("CPU 42,0 %");
    expect(m.root.querySelectorAll(".monitor-chart")).toHaveLength(2);
    expect(m.root.querySelector(".monitor-top .mono")?.textContent).toBe("0,0 %");
  });

  it("does not sample while a review covers the form", async () => {
    const p = page();
    p.core.on("tool_processes", () => [proc(10)]);
    m = await mount(p, SYSTEM_FORMS.monitor, "monitor", { active: false });
    await flush(6000);
    expect(m.core.callsOf("tool_processes")).toHaveLength(0);
    vi.clearAllTimers();
  });
});

describe("services, startup, hardware and schedule off Windows", () => {
  const commands = () => [...m.root.querySelectorAll<HTMLButtonElement>(".tool-actions button")].map((b) => [b.textContent, b.disabled]);

  it("queries and changes a service only by a plain name, quoted", async () => {
    m = await mount(page(), SYSTEM_FORMS.services, "services");
    expect(commands()).toEqual([
      ["Ver servicios", false],
      ["Consultar", true],
      ["Iniciar", true],
      ["Detener", true],
    ]);
    await type(m.root, "Servicio", "cups; reboot");
    expect(commands().slice(1).every(([, disabled]) => disabled)).toBe(true);
    await type(m.root, "Servicio", "cups");
    await press(m.root, "Detener");
    expect(m.preview.mock.calls.at(-1)?.[0]).toMatchObject({ command: "systemctl stop 'cups'", warning: "Detener un servicio puede interrumpir otras aplicaciones." });
    await press(m.root, "Consultar");
    expect(m.preview.mock.calls.at(-1)?.[0]).toMatchObject({ command: "systemctl status --no-pager 'cups'", readOnly: true, alternate: true });
  });

  const recipes: [string, string[]][] = [
    ["startup", ["ls -1 ~/.config/autostart /etc/xdg/autostart"]],
    ["hardware", ["lscpu", "free -h", "lspci | grep -Ei 'vga|3d|display'", "df -h"]],
    ["schedule", ["crontab -l", "crontab -e"]],
  ];
  it.each(recipes)("%s offers its Linux commands", async (tool, list) => {
    m = await mount(page(), SYSTEM_FORMS[tool], tool);
    for (const b of m.root.querySelectorAll<HTMLButtonElement>(".tool-actions button")) act(() => b.click());
    expect(m.preview.mock.calls.map((c) => c[0].command)).toEqual(list);
  });
});

describe("on Windows", () => {
  it("offers start and stop only for a running or stopped service with a plain id", async () => {
    const p = page();
    answerQueries(p.core, {
      services: () => [
        { name: "Cola de impresión", id: "Spooler", state: "Running", needs: "RPCSS", dependents: "Fax" },
        { name: "Pausado", id: "Pau", state: "Paused" },
        { name: "Raro", id: "a'b", state: "Stopped" },
        { name: "Parado", id: "W32Time", state: "Stopped" },
      ],
    });
    m = await mount(p, SYSTEM_FORMS.services, "services", { platform: "windows" });
    const rows = [...m.root.querySelectorAll(".tool-row")];
    expect(rows[0].textContent).toContain("Requiere · RPCSS");
    expect(rows[0].textContent).toContain("Dependen de este · Fax");
    expect(rows.map((r) => [...r.querySelectorAll("button")].map((b) => b.textContent).filter((t) => t === "Detener" || t === "Iniciar"))).toEqual([
      ["Detener"],
      [],
      [],
      ["Iniciar"],
    ]);
    act(() => buttonIn(rows[0] as HTMLElement, "Detener").click());
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      command: "Stop-Service -Name 'Spooler' -ErrorAction Stop",
      warning: "Se modificará Cola de impresión. Dependientes · Fax",
    });
  });

  it("schedules a daily task only with a plain name, a clock time and a local .ps1", async () => {
    m = await mount(page(), SYSTEM_FORMS.schedule, "schedule", { platform: "windows" });
    const programar = () => buttonIn(m.root, "Programar");
    await type(m.root, "Nombre", "Informe");
    await type(m.root, "Hora local", "9:00");
    await type(m.root, "Script de PowerShell", "C:\\scripts\\informe.ps1");
    expect(programar().disabled).toBe(true);
    await type(m.root, "Hora local", "09:00");
    expect(programar().disabled).toBe(false);
    act(() => programar().click());
    expect(m.preview.mock.calls[0][0].command).toBe(
      "Register-ScheduledTask -TaskName 'Tevask-Informe' -Action (New-ScheduledTaskAction -Execute 'powershell.exe' -Argument '-NoProfile -File \"C:\\scripts\\informe.ps1\"' -WorkingDirectory 'C:\\scripts\\') -Trigger (New-ScheduledTaskTrigger -Daily -At '09:00')",
    );
    for (const [field, value] of [
      ["Nombre", "Mi informe"],
      ["Script de PowerShell", "\\\\servidor\\x.ps1"],
    ]) {
      await type(m.root, field, value);
      expect(programar().disabled, value).toBe(true);
      await type(m.root, field, field === "Nombre" ? "Informe" : "C:\\scripts\\informe.ps1");
    }
  });

  it("acts on the program's own tasks only", async () => {
    const p = page();
    answerQueries(p.core, {
      schedule: () => [
        { name: "Tevask-Copia", user: "ana", program: "powershell.exe", folder: "", next: "", state: "Ready" },
        { name: "OneDrive Update", user: "ana", program: "x.exe", state: "Ready" },
      ],
    });
    m = await mount(p, SYSTEM_FORMS.schedule, "schedule", { platform: "windows" });
    await press(m.root, "Mis tareas");
    const rows = [...m.root.querySelectorAll<HTMLElement>(".tool-row")];
    expect(rows[0].textContent).toContain("ana · powershell.exe · Directorio predeterminado · Próxima ejecución sin fecha");
    expect(rows[1].textContent).not.toContain("Quitar tarea");
    act(() => buttonIn(rows[0], "Quitar tarea").click());
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      label: "Quitar Tevask-Copia",
      command: "Unregister-ScheduledTask -TaskPath '\\' -TaskName 'Tevask-Copia' -Confirm:$false",
      warning: "Se eliminará la tarea Tevask-Copia del Programador de tareas de Windows.",
    });
    expect(buttonIn(rows[0], "Cambiar hora").disabled).toBe(true);
    const time = m.root.querySelector<HTMLInputElement>('input[aria-label="Cambiar horario"]')!;
    act(() => {
      time.value = "07:30";
      time.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await flush();
    act(() => buttonIn(m.root.querySelectorAll<HTMLElement>(".tool-row")[0], "Cambiar hora").click());
    expect(m.preview.mock.calls[1][0].command).toBe(
      "Set-ScheduledTask -TaskPath '\\' -TaskName 'Tevask-Copia' -Trigger (New-ScheduledTaskTrigger -Daily -At '07:30')",
    );
  });
});
