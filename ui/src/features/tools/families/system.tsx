// System tools: a live processor and memory monitor, the process list with listening ports and
// the program's own terminals, services, startup programs, hardware and scheduled tasks.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { errorNotice } from "../../../lib/notices";
import { api, errorText } from "../../../lib/api";
import { countOf, formatBytes, formatDecimalText, formatNumber, formatPercent } from "../../../lib/format";
import { printable } from "../../../lib/printable";
import { getState, useStore } from "../../../lib/store";
import { Segmented } from "../../../primitives";
import type { ToolProcess } from "../../../lib/types";
import { CommandButton, ToolFilter, ToolList } from "../kit/controls";
import { toolField } from "../kit/fields";
import { LoadFailure, Loading, useLoad } from "../kit/loader";
import { matchesAllWords } from "../kit/match";
import { clockTime, shellQuote, simpleName } from "../kit/quote";
import { RecipeTool, type RecipeSpec } from "../kit/recipe";
import { ToolSelect } from "../kit/select";
import { isWindows, useToolContext, type ToolFormProps, type ToolOperation } from "../operation";
import { MACHINE_WARNING } from "./development-logic";
import { ReportView } from "./network";
import type { ReportRow } from "./network-logic";
import {
  childrenOf,
  cleanProcesses,
  isAppProcess,
  isShell,
  listedProcesses,
  POLL_MS,
  processCpuRows,
  pushSample,
  removeTaskCommand,
  stillSame,
  isOwnProcess,
  stopProcessCommand,
  terminalOfProcess,
  topProcesses,
  type CpuRows,
  type Sample,
} from "./system-logic";
import type { ToolForms } from "./types";

const percentText = formatPercent;
const timeOfDay = new Intl.DateTimeFormat("es-ES", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

// ---- monitor ----

interface Monitor {
  cpu: number[];
  memory: number[];
  last: CpuRows | null;
  total: { cpu: number | null; memory: number } | null;
  time: number | null;
  error: string | null;
}

const NO_MONITOR: Monitor = { cpu: [], memory: [], last: null, total: null, time: null, error: null };

function Bars({ series, label }: { series: number[]; label: string }) {
  return (
    <div class="monitor-chart" role="img" aria-label={label}>
      {series.map((v, i) => (
        <span key={i} style={{ height: `${Math.max(3, Math.min(100, v))}%` }} />
      ))}
    </div>
  );
}

function MonitorTool({ cwd, active }: ToolFormProps) {
  const { platform } = useToolContext();
  const windows = isWindows(platform);
  const [paused, setPaused] = useState(false);
  const [sort, setSort] = useState<"CPU" | "Memoria">("CPU");
  const [m, setM] = useState<Monitor>(NO_MONITOR);
  const previous = useRef<Sample | null>(null);
  useEffect(() => {
    if (paused || !active) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = async () => {
      try {
        const [list, usage] = await Promise.all([
          api.toolProcesses(),
          windows ? api.report<{ cpu?: number; total?: number; used?: number }[]>(cwd, "usage") : Promise.resolve(null),
        ]);
        if (!live) return;
        const sample: Sample = { time: Date.now(), processes: cleanProcesses(list) };
        const had = previous.current !== null;
        const rows = processCpuRows(sample, previous.current, windows, navigator.hardwareConcurrency || 1);
        previous.current = sample;
        const u = Array.isArray(usage) && usage[0] && typeof usage[0] === "object" ? usage[0] : null;
        setM((old) => {
          let cpu: number | null = rows.cpu;
          let memory = rows.memory;
          let memorySeries = old.memory;
          if (u) {
            cpu = typeof u.cpu === "number" ? u.cpu : cpu;
            memory = typeof u.used === "number" ? u.used : memory;
            if (typeof u.total === "number" && u.total > 0 && typeof u.used === "number") memorySeries = pushSample(old.memory, (100 * u.used) / u.total);
          }
          const counts = !!u || !windows || had;
          return {
            cpu: counts && cpu !== null ? pushSample(old.cpu, cpu) : old.cpu,
            memory: memorySeries,
            last: rows,
            total: { cpu: counts ? cpu : null, memory },
            time: sample.time,
            error: null,
          };
        });
      } catch (e) {
        if (live) setM((old) => ({ ...old, error: errorText(e) }));
      }
      // The next sample waits for this one, so a slow list never piles calls up.
      if (live) timer = setTimeout(() => void tick(), POLL_MS);
    };
    void tick();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [paused, active, cwd, windows]);
  const top = m.last ? topProcesses(m.last.rows, sort) : [];
  const cpuNow = m.total?.cpu ?? null;
  return (
    <div class="tool-form monitor-tool">
      <p class="tool-line monitor-head">
        <span>{`${paused ? "En pausa" : "Cada 2 s"} · ${m.time !== null ? timeOfDay.format(new Date(m.time)) : "Midiendo…"}`}</span>
        <button type="button" class="btn" onClick={() => setPaused(!paused)}>
          {paused ? "Reanudar" : "Pausar"}
        </button>
      </p>
      {m.error !== null && (
        <p class="tool-alert" role="alert">
          {printable(m.error, true)}
        </p>
      )}
      <section class="monitor-block">
        <h4>{`CPU ${cpuNow !== null ? percentText(cpuNow) : "Calculando…"}`}</h4>
        <Bars series={m.cpu} label="Últimas 30 muestras de CPU" />
      </section>
      <section class="monitor-block">
        <h4>{`Memoria ${m.total ? formatBytes(m.total.memory) : "Midiendo…"}`}</h4>
        {m.memory.length > 0 ? (
          <Bars series={m.memory} label="Últimas 30 muestras de memoria" />
        ) : (
          <p class="tool-note">Suma de memoria residente de los procesos visibles. Puede incluir memoria compartida.</p>
        )}
      </section>
      <section class="monitor-block">
        <div class="tool-inline">
          <h4>Procesos principales</h4>
          <ToolSelect label="Ordenar por" value={sort} options={["CPU", "Memoria"]} inline change={(v) => setSort(v === "Memoria" ? "Memoria" : "CPU")} />
        </div>
        <ul class="tool-list monitor-top">
          {top.map(({ process: p, percent }) => (
            <li key={p.pid} class="tool-row">
              <div class="tool-row__main">
                <strong>{printable(p.name)}</strong>
                <span class="tool-row__detail">{`PID ${p.pid} · ${formatBytes(p.memory)}`}</span>
              </div>
              <meter min={0} max={100} value={percent} aria-label={`CPU ${printable(p.name)}`} />
              <span class="mono">{percentText(percent)}</span>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

// ---- processes and ports ----

interface ProcessList {
  list: ToolProcess[];
  shells: Record<string, string>;
}

async function loadProcesses(): Promise<ProcessList> {
  const [list, shells] = await Promise.all([api.toolProcesses(), api.toolShells()]);
  const map: Record<string, string> = {};
  if (shells && typeof shells === "object") for (const [k, v] of Object.entries(shells)) if (typeof v === "string") map[k] = v;
  return { list: cleanProcesses(list), shells: map };
}

const STOP_WARNING = "Se cerrará el proceso completo. Podrías perder cambios sin guardar.";

function ProcessRow({
  p,
  data,
  ports,
  windows,
  press,
}: {
  p: ToolProcess;
  data: ProcessList;
  ports: boolean;
  windows: boolean;
  press: (p: ToolProcess) => void;
}) {
  const terminal = terminalOfProcess(p, data.list, data.shells);
  const session = useStore((s) => (terminal ? s.sessions[terminal] : undefined));
  const kids = childrenOf(p, data.list);
  const shell = isShell(p, data.shells);
  const own = isOwnProcess(p);
  const app = isAppProcess(p, data.list, data.shells);
  const stoppable = stopProcessCommand(p, windows) !== "" && !shell && !app;
  return (
    <li class="tool-row process-row">
      {ports && <span class="mono process-row__ports">{p.ports.map((n) => `:${n}`).join(" ")}</span>}
      <div class="tool-row__main">
        <strong>{printable(p.name)}</strong>
        <span class="tool-row__detail">{`PID ${p.pid}${!ports && p.ports.length > 0 ? ` · TCP ${p.ports.join(", ")}` : ""}`}</span>
      </div>
      {terminal && session ? (
        <button
          type="button"
          class="btn btn--tinted"
          onClick={() => {
            void actions.switchFolder(session.folder).then(() => actions.focusTerminal(session.folder, session.id));
          }}
        >
          {`Tevask · Terminal ${session.number}`}
        </button>
      ) : (
        <span class="tag">{terminal ? "Tevask" : p.owner === "system" ? "Del sistema" : p.owner === "other" ? "De otro usuario" : "Externo"}</span>
      )}
      {kids.length > 0 && (
        <span class="tool-row__detail" title={printable(kids.map((k) => k.name).join(", "))}>
          {countOf(kids.length, "dependiente", "dependientes")}
        </span>
      )}
      <span class="tool-row__detail">{`${formatBytes(p.memory)} · CPU ${formatDecimalText(p.cpu, windows ? "s" : "%")}`}</span>
      {own ? (
        <button
          type="button"
          class="btn btn--danger"
          disabled={!stoppable}
          title={app ? "Es parte de Tevask: ciérralo desde su ventana." : undefined}
          onClick={() => press(p)}
        >
          {session?.busy ? "Interrumpir tarea" : "Detener"}
        </button>
      ) : (
        <span class="tool-row__detail" title={p.owner === "system" ? "Es parte del sistema: detenerlo no te corresponde." : "Es de otra cuenta del equipo."}>
          No lo puedes detener
        </span>
      )}
    </li>
  );
}

function ProcessesTool({ tool, preview }: ToolFormProps) {
  const { platform } = useToolContext();
  const windows = isWindows(platform);
  const ports = tool === "ports";
  const [filter, setFilter] = toolField("filter", "");
  const [all, setAll] = toolField("all", false);
  const got = useLoad(loadProcesses, tool);
  if (got.error !== undefined) return <LoadFailure error={got.error} />;
  if (!got.value) return <Loading />;
  const data = got.value;
  const listed = listedProcesses(data.list, ports);
  const others = listed.filter((p) => !isOwnProcess(p)).length;
  const rows = listed.filter((p) => (all || isOwnProcess(p)) && matchesAllWords(`${p.name} ${p.pid} ${p.ports.join(" ")}`, filter));
  const press = async (p: ToolProcess) => {
    let now: ToolProcess[];
    try {
      now = cleanProcesses(await api.toolProcesses());
    } catch (e) {
      errorNotice(errorText(e));
      return;
    }
    if (!stillSame(p, now, ports)) {
      errorNotice("El proceso ha cambiado. Actualiza la lista.");
      return;
    }
    const terminal = terminalOfProcess(p, data.list, data.shells);
    const session = terminal ? getState().sessions[terminal] : undefined;
    const kids = childrenOf(p, data.list);
    let op: ToolOperation;
    if (session?.busy) {
      const seen = session.busy;
      op = {
        label: "Interrumpir tarea de Tevask",
        says: `Interrumpir lo que hace ${p.name} en la terminal ${session.number}, como al pulsar Detener en ella.`,
        command: `Terminal ${session.number} · ${p.name}`,
        alternate: true,
        warning: "Se interrumpirá la tarea de esta terminal.",
        perform: async () => {
          if (getState().sessions[session.id]?.busy !== seen) throw "La tarea ha cambiado.";
          await api.cancelActivity(seen);
        },
      };
    } else
      op = {
        label: `Detener ${p.name} · PID ${p.pid}`,
        says: `Pedir al programa ${p.name} (PID ${p.pid}) que se cierre.${kids.length > 0 ? " Lo que depende de él puede cerrarse también." : ""}`,
        command: stopProcessCommand(p, windows),
        alternate: true,
        warning: `${STOP_WARNING}${kids.length > 0 ? ` Dependientes · ${kids.map((k) => k.name).join(", ")}` : ""}`,
      };
    preview(op);
  };
  return (
    <div class="tool-form processes-tool">
      <ToolFilter value={filter} change={setFilter} label="Nombre, PID o puerto" autoFocus />
      <p class="tool-count">
        {`${countOf(rows.length, "proceso", "procesos")} · ${windows ? "CPU acumulada" : "Uso de CPU"}`}
      </p>
      {others > 0 && (
        <label class="tool-check">
          <input type="checkbox" checked={all} onChange={(e) => setAll(e.currentTarget.checked)} />{" "}
          {`Mostrar también los del sistema y de otras cuentas (${formatNumber(others)})`}
        </label>
      )}
      <ToolList
        list={rows}
        empty={
          filter.trim() !== "" ? "Ningún proceso coincide con la búsqueda." : ports ? "No hay puertos TCP en escucha visibles." : "No hay procesos visibles."
        }
        render={(p) => <ProcessRow key={p.pid} p={p} data={data} ports={ports} windows={windows} press={(x) => void press(x)} />}
      />
    </div>
  );
}

// ---- services ----

const SERVICE_ID = /^[A-Za-z0-9_.$-]+$/;

function serviceActions(row: ReportRow, preview: (op: ToolOperation) => void) {
  const id = typeof row.id === "string" ? row.id : "";
  const quoted = SERVICE_ID.test(id) ? shellQuote(id, true) : "";
  const running = row.state === "Running";
  if (quoted === "" || (!running && row.state !== "Stopped")) return null;
  const name = typeof row.name === "string" ? row.name : id;
  const dependents = typeof row.dependents === "string" && row.dependents !== "" ? `. Dependientes · ${row.dependents}` : "";
  const label = running ? "Detener" : "Iniciar";
  return (
    <CommandButton
      label={`${label} · ${name}`}
      text={label}
      command={`${running ? "Stop-Service" : "Start-Service"} -Name ${quoted} -ErrorAction Stop`}
      warning={`Se modificará ${name}${dependents}`}
      tone={running ? "destructive" : "gray"}
      preview={preview}
    />
  );
}

const SERVICES_RECIPE: RecipeSpec = {
  recipe: ({ values, platform }) => {
    const name = values.text.trim();
    const q = simpleName.test(name) ? shellQuote(name, false) : "";
    return {
      fields: [{ label: "Servicio", hint: "cups" }],
      actions: [
        { label: "Ver servicios", command: platform === "macos" ? "launchctl list" : "systemctl list-units --type=service --no-pager", readOnly: true },
        { label: "Consultar", says: `Ver el estado del servicio «${name}».`, command: q && `systemctl status --no-pager ${q}`, readOnly: true },
        { label: "Iniciar", says: `Poner en marcha el servicio «${name}» del sistema.`, command: q && `systemctl start ${q}`, warning: MACHINE_WARNING },
        {
          label: "Detener",
          says: `Parar el servicio «${name}» del sistema.`,
          command: q && `systemctl stop ${q}`,
          warning: "Detener un servicio puede interrumpir otras aplicaciones.",
        },
      ],
    };
  },
  hidden: ({ platform }) => (platform === "macos" ? ["Consultar", "Iniciar", "Detener"] : []),
  quiet: true,
};

function ServicesTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  if (isWindows(platform)) return <ReportView {...props} rowActions={(r) => serviceActions(r, props.preview)} />;
  return <RecipeTool {...props} spec={SERVICES_RECIPE} />;
}

// ---- startup and hardware ----

const STARTUP_RECIPE: RecipeSpec = {
  recipe: ({ platform }) => ({
    fields: [],
    note: "Programas de inicio visibles para tu cuenta. No incluye todos los servicios ni tareas programadas.",
    actions: [
      {
        label: "Ver programas de inicio",
        command: isWindows(platform)
          ? "Get-CimInstance Win32_StartupCommand | Format-Table Name,Location,User -AutoSize"
          : platform === "macos"
            ? "ls -1 ~/Library/LaunchAgents /Library/LaunchAgents"
            : "ls -1 ~/.config/autostart /etc/xdg/autostart",
        readOnly: true,
      },
      ...(isWindows(platform) ? [{ label: "Abrir configuración de inicio", command: "Start-Process 'ms-settings:startupapps'" }] : []),
    ],
  }),
};

const HARDWARE_RECIPE: RecipeSpec = {
  recipe: ({ platform }) => {
    const mac = platform === "macos";
    return {
      fields: [],
      actions: [
        { label: "Procesador", command: mac ? "sysctl -n machdep.cpu.brand_string" : "lscpu", readOnly: true },
        { label: "Memoria", command: mac ? "sysctl hw.memsize" : "free -h", readOnly: true },
        { label: "Gráficos", command: mac ? "system_profiler SPDisplaysDataType" : "lspci | grep -Ei 'vga|3d|display'", readOnly: true },
        { label: "Discos", command: "df -h", readOnly: true },
      ],
    };
  },
};

function HardwareTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  return isWindows(platform) ? <ReportView {...props} /> : <RecipeTool {...props} spec={HARDWARE_RECIPE} />;
}

// ---- scheduled tasks ----

const TASK_NAME = /^Tevask-[A-Za-z0-9_.-]+$/;
const TASK_SCRIPT = /^[A-Za-z]:\\[^"]*\.ps1$/i;

export function scheduleCommand(name: string, time: string, script: string): string {
  if (!simpleName.test(name) || !clockTime.test(time) || !TASK_SCRIPT.test(script)) return "";
  const task = shellQuote(`Tevask-${name}`, true);
  const argument = shellQuote(`-NoProfile -File "${script}"`, true);
  const folder = shellQuote(script.slice(0, script.lastIndexOf("\\") + 1), true);
  const at = shellQuote(time, true);
  if (!task || !argument || !folder || !at) return "";
  return (
    `Register-ScheduledTask -TaskName ${task} -Action (New-ScheduledTaskAction -Execute 'powershell.exe' -Argument ${argument} ` +
    `-WorkingDirectory ${folder}) -Trigger (New-ScheduledTaskTrigger -Daily -At ${at})`
  );
}

const NEW_TASK_RECIPE: RecipeSpec = {
  recipe: ({ values }) => ({
    fields: [
      { label: "Nombre", hint: "Informe" },
      { label: "Hora local", hint: "09:00", key: "extra" },
      { label: "Script de PowerShell", hint: "Ruta absoluta .ps1", key: "script", picker: "file" },
    ],
    note: "Se ejecutará a diario con tu cuenta. El nombre llevará el prefijo Tevask-.",
    actions: [
      {
        label: "Programar",
        command: scheduleCommand(values.text.trim(), values.extra.trim(), values.script.trim()),
        warning: "Confirma que conoces el script y quieres ejecutarlo a diario.",
      },
    ],
  }),
  quiet: true,
};

const CRON_RECIPE: RecipeSpec = {
  recipe: () => ({
    fields: [],
    note: "El editor del sistema permite añadir y modificar las tareas del usuario.",
    actions: [
      { label: "Listar tareas", command: "crontab -l", readOnly: true },
      { label: "Editar horario", command: "crontab -e", warning: MACHINE_WARNING },
    ],
  }),
};

function taskActions(row: ReportRow, time: string, preview: (op: ToolOperation) => void) {
  const name = typeof row.name === "string" ? row.name : "";
  if (!TASK_NAME.test(name)) return null;
  const quoted = shellQuote(name, true);
  return (
    <>
      <CommandButton
        label={`Probar ahora · ${name}`}
        text="Probar ahora"
        command={`Start-ScheduledTask -TaskPath '\\' -TaskName ${quoted}`}
        warning="Se ejecutará el script de esta tarea."
        preview={preview}
      />
      <CommandButton
        label={`Cambiar hora · ${name}`}
        text="Cambiar hora"
        command={clockTime.test(time) ? `Set-ScheduledTask -TaskPath '\\' -TaskName ${quoted} -Trigger (New-ScheduledTaskTrigger -Daily -At '${time}')` : ""}
        warning="Se sustituirán los desencadenadores por un horario diario."
        preview={preview}
      />
      <CommandButton
        label={`Quitar ${name}`}
        text="Quitar tarea"
        command={removeTaskCommand(name)}
        warning={`Se eliminará la tarea ${name} del Programador de tareas de Windows.`}
        tone="destructive"
        preview={preview}
      />
    </>
  );
}

function taskDetail(row: ReportRow) {
  if (typeof row.name !== "string" || !TASK_NAME.test(row.name)) return null;
  const s = (v: unknown) => (typeof v === "string" ? v : "");
  return (
    <span class="tool-row__detail">
      {printable(`${s(row.user)} · ${s(row.program)} · ${s(row.folder) || "Directorio predeterminado"} · Próxima ejecución ${s(row.next) || "sin fecha"}`)}
    </span>
  );
}

function MyTasks(props: ToolFormProps) {
  const [time, setTime] = toolField("time", "");
  const header = (
    <div class="tool-inline">
      <CommandButton
        label="Ver tareas en la terminal"
        command="Get-ScheduledTask -TaskName 'Tevask-*' | Format-Table TaskName,State"
        readOnly
        alternate
        preview={props.preview}
      />
      <label class="tool-field">
        <span class="tool-field__label">Nueva hora local</span>
        <input type="time" aria-label="Cambiar horario" value={time} onInput={(e) => setTime(e.currentTarget.value.slice(0, 5))} />
      </label>
    </div>
  );
  return <ReportView {...props} header={header} rowActions={(r) => taskActions(r, time, props.preview)} rowDetail={taskDetail} />;
}

const AGENDA = [
  { value: "Nueva tarea", label: "Nueva tarea" },
  { value: "Mis tareas", label: "Mis tareas" },
];

function ScheduleTool(props: ToolFormProps) {
  const { platform } = useToolContext();
  const [agenda, setAgenda] = toolField("agenda", "Nueva tarea");
  if (!isWindows(platform)) return <RecipeTool {...props} spec={CRON_RECIPE} />;
  return (
    <div class="tool-form schedule-tool">
      <Segmented value={agenda} options={AGENDA} onChange={setAgenda} label="Tareas" />
      {agenda === "Mis tareas" ? <MyTasks {...props} /> : <RecipeTool {...props} spec={NEW_TASK_RECIPE} />}
    </div>
  );
}

export const SYSTEM_FORMS: ToolForms = {
  monitor: MonitorTool,
  processes: ProcessesTool,
  ports: ProcessesTool,
  services: ServicesTool,
  startup: (props) => <RecipeTool {...props} spec={STARTUP_RECIPE} />,
  hardware: HardwareTool,
  schedule: ScheduleTool,
};
