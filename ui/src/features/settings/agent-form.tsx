// The agent's limits, memory and remote tools. The form edits its own copy of the stored options;
// what the person entered stays when the core refuses it.

import { useEffect, useState } from "preact/hooks";
import { api, errorText } from "../../lib/api";
import { setState, useStore } from "../../lib/store";
import type { Options } from "../../lib/types";
import { DEFAULT_AGENT_OPTIONS } from "./pages";
import { Switch } from "./switch";

const LIMITS: readonly { key: "commands" | "reads" | "questions"; label: string; max: number }[] = [
  { key: "commands", label: "Comandos por tarea", max: 50 },
  { key: "reads", label: "Consultas por tarea", max: 60 },
  { key: "questions", label: "Aclaraciones por tarea", max: 12 },
];

const SWITCHES: readonly { key: "memory" | "guides" | "web"; label: string }[] = [
  { key: "memory", label: "Recordar las últimas cuatro tareas de esta terminal y proveedor" },
  { key: "guides", label: "Consultar AGENTS.md con la lectura y el contexto activados" },
  { key: "web", label: "Habilitar consultas web con permiso" },
];

export function AgentOptionsForm() {
  const stored = useStore((s) => s.agent) ?? DEFAULT_AGENT_OPTIONS;
  const [values, setValues] = useState<Options>(stored);
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ text: string; error: boolean } | null>(null);
  useEffect(() => setValues(stored), [stored]);

  const put = (part: Partial<Options>) => {
    setValues((v) => ({ ...v, ...part }));
    setResult(null);
  };
  const unchanged = JSON.stringify(values) === JSON.stringify(stored);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (saving || unchanged) return;
    setSaving(true);
    const sent = values;
    try {
      await api.agentOptions(sent);
      setState({ agent: sent });
      setResult({ text: "Ajustes guardados.", error: false });
    } catch (err) {
      setResult({ text: errorText(err), error: true });
    } finally {
      setSaving(false);
    }
  };

  return (
    <form class="agent-form" onSubmit={submit}>
      <section class="settings__section">
        <div class="settings__group">
          {LIMITS.map((l) => (
            <label key={l.key} class="settings__field">
              <span>{l.label}</span>
              <input
                type="number"
                required
                min={1}
                max={l.max}
                step={1}
                value={values[l.key] === 0 ? "" : String(values[l.key])}
                onInput={(e) => {
                  const n = Number.parseInt(e.currentTarget.value, 10);
                  put({ [l.key]: Number.isFinite(n) ? n : 0 } as Partial<Options>);
                }}
              />
            </label>
          ))}
        </div>
      </section>
      <section class="settings__section">
        <div class="settings__group">
          {SWITCHES.map((w) => (
            <Switch key={w.key} label={w.label} checked={values[w.key]} onChange={(on) => put({ [w.key]: on } as Partial<Options>)} />
          ))}
        </div>
      </section>
      <section class="settings__section">
        <div class="settings__group">
          {values.web && (
            <label class="settings__field settings__field--wide">
              <span>Buscador SearXNG</span>
              <input
                type="url"
                class="mono"
                spellcheck={false}
                placeholder="Vacío para usar DuckDuckGo"
                value={values.searchUrl}
                onInput={(e) => put({ searchUrl: e.currentTarget.value.trim() })}
              />
            </label>
          )}
          <label class="settings__field settings__field--wide">
            <span>Servidor MCP por HTTP</span>
            <input
              type="url"
              class="mono"
              spellcheck={false}
              placeholder="https://servidor/mcp"
              value={values.mcpUrl}
              onInput={(e) => put({ mcpUrl: e.currentTarget.value.trim() })}
            />
          </label>
          <p class="settings__note">Sin credenciales. Cada uso requiere tu permiso. El modelo recibe los resultados.</p>
        </div>
      </section>
      <div class="ps__actions">
        <button type="submit" class="btn btn--primary" disabled={unchanged || saving}>
          Guardar ajustes del agente
        </button>
      </div>
      {result && (
        <p class={`ps__message ${result.error ? "is-err" : "is-ok"}`} role={result.error ? "alert" : "status"}>
          {result.error ? `✕ ${result.text}` : `✓ ${result.text}`}
        </p>
      )}
    </form>
  );
}
