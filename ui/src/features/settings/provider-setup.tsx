// A provider's setup page: its key, its model, the local server's address, and the checks that
// prove they work. What the person types lives only here while the page is shown: a typed key
// never reaches the store, and it is dropped once saved.

import { useEffect, useRef, useState } from "preact/hooks";
import { api, errorText } from "../../lib/api";
import { countOf, formatDuration } from "../../lib/format";
import { printable } from "../../lib/printable";
import { useStore } from "../../lib/store";
import type { ProviderDescriptor, ProviderId, ProviderTestResult } from "../../lib/types";
import { Select } from "../../primitives";
import { ERROR_KIND_LABELS } from "./pages";
import {
  addressFirst,
  canListModels,
  canSaveUntested,
  canTest,
  keyTyped,
  modelAfterKey,
  modelOptions,
  modelToUse,
  offersFreeGemini,
  type Typed,
} from "./provider-logic";
import { FREE_MODEL, mergeProvider } from "./providers";

type Op = "test" | "save" | "models" | "delete" | "probe" | "address" | "free";
type Tone = "ok" | "err" | "info";

export const LOCAL_PLACEHOLDER = "http://localhost:11434";

export function ProviderSetup({ provider, onConnected }: { provider: ProviderId; onConnected?: (d: ProviderDescriptor) => void }) {
  const p = useStore((s) => s.providers.find((x) => x.id === provider));
  return p ? <Setup key={provider} p={p} onConnected={onConnected} /> : null;
}

function Setup({ p, onConnected }: { p: ProviderDescriptor; onConnected?: (d: ProviderDescriptor) => void }) {
  const all = useStore((s) => s.providers);
  const [key, setKey] = useState("");
  const [model, setModel] = useState(p.model ?? "");
  const [other, setOther] = useState("");
  // A server not set up yet shows its default address as the field's placeholder, never as text
  // a typed address would be appended to; the empty field stands for that default.
  const [address, setAddress] = useState(p.configured ? (p.baseUrl ?? "") : "");
  const typedAddress = address.trim() === "" && !p.configured ? (p.baseUrl ?? LOCAL_PLACEHOLDER) : address;
  const [op, setOp] = useState<Op | null>(null);
  const [result, setResult] = useState<ProviderTestResult | null>(null);
  const [message, setMessage] = useState<{ text: string; tone: Tone } | null>(null);
  const [confirming, setConfirming] = useState(false);
  // Answers that arrive after the page closed still reach the store, never this page's state.
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  useEffect(() => {
    if (model === "" && p.model) setModel(p.model);
  }, [p.model]);

  const local = p.id === "local";
  const t: Typed = { key, model, other, address: typedAddress };
  const typedKey = keyTyped(t);
  const use = modelToUse(t);
  const keyArg = typedKey ? key.trim() : null;
  const say = (text: string, tone: Tone) => live.current && setMessage({ text, tone });
  const merge = (d: ProviderDescriptor) => {
    mergeProvider(d);
    return d;
  };

  // One operation at a time; its failure is said on this page, never as a notice.
  const perform = async (which: Op, work: () => Promise<void>, failure = "") => {
    if (op) return;
    setOp(which);
    setMessage(null);
    try {
      await work();
    } catch (e) {
      say(failure + errorText(e), "err");
    } finally {
      if (live.current) setOp(null);
    }
  };

  // The typed address goes first when the server the action needs is not the saved one.
  const sendAddress = async () => {
    if (!addressFirst(p, t)) return;
    const d = merge(await api.setLocalUrl(typedAddress));
    if (live.current) setAddress(d.baseUrl ?? typedAddress);
  };

  const clearTyped = () => {
    if (!live.current) return;
    setKey("");
    setOther("");
  };

  const test = () =>
    perform("test", async () => {
      setResult(null);
      await sendAddress();
      const r = await api.testProviderConnection(p.id, use, keyArg);
      if (live.current) setResult(r);
      if (!r?.ok) return;
      clearTyped();
      if (live.current) setModel(use);
      const connected = merge(await api.setProviderModel(p.id, use));
      onConnected?.(connected);
    });

  const saveUntested = () =>
    perform("save", async () => {
      await sendAddress();
      if (keyArg !== null) merge(await api.saveProviderKey(p.id, keyArg));
      if (use !== "") {
        merge(await api.setProviderModel(p.id, use));
        if (live.current) setModel(use);
      }
      clearTyped();
      say("Guardado. Puedes probar la conexión cuando quieras.", "ok");
    });

  const listModels = () =>
    perform(
      "models",
      async () => {
        await sendAddress();
        const { listed: count, ...card } = await api.listProviderModels(p.id, keyArg);
        const listed = merge(card).models ?? [];
        if (!live.current) return;
        if (model === "" && listed.length > 0) setModel(listed[0].id);
        const n = count ?? listed.length;
        say(`${countOf(n, "modelo disponible", "modelos disponibles")}${local ? " en el servidor." : " para esta clave."}`, "info");
      },
      "No se pudieron consultar los modelos: ",
    );

  const probe = () =>
    perform("probe", async () => {
      await sendAddress();
      await api.probeAgent(p.id, use, keyArg);
      say(`${use} ha llamado correctamente a la herramienta de prueba.`, "ok");
    });

  const saveAddress = () =>
    perform("address", async () => {
      const d = merge(await api.setLocalUrl(typedAddress));
      if (live.current) setAddress(d.baseUrl ?? "");
      say(d.configured ? "Dirección guardada" : "Dirección quitada", d.configured ? "ok" : "info");
    });

  const useFree = () =>
    perform("free", async () => {
      const connected = merge(await api.setProviderModel("gemini", FREE_MODEL));
      if (live.current) setModel(FREE_MODEL);
      onConnected?.(connected);
    });

  const remove = () =>
    perform("delete", async () => {
      if (local) {
        merge(await api.setLocalUrl(""));
        if (live.current) setAddress("");
        say("Dirección del servidor eliminada.", "info");
      } else {
        merge(await api.deleteProviderKey(p.id));
        say("Clave eliminada del almacén seguro.", "info");
      }
      if (live.current) {
        setResult(null);
        setConfirming(false);
      }
    });

  const busy = op !== null;
  const options = modelOptions(p, model, typedKey);
  const testable = canTest(p, t);

  return (
    <div class="ps">
      {offersFreeGemini(p, all, t) && (
        <section class="settings__section">
          <h3>Gemini gratis</h3>
          <div class="settings__group">
            <p class="ps__note">
              Con cuota limitada. Al usarlo, la petición y el contexto que autorices pasan por los servidores de Tevask hasta Google.
            </p>
            <div class="ps__actions">
              <button type="button" class="btn btn--tinted" disabled={busy} onClick={useFree}>
                Usar Gemini sin clave
              </button>
            </div>
          </div>
        </section>
      )}

      {local && (
        <section class="settings__section">
          <h3>Servidor</h3>
          <div class="settings__group">
            <label class="settings__field">
              <span>Dirección</span>
              <input
                class="mono"
                type="text"
                spellcheck={false}
                autocomplete="off"
                placeholder={LOCAL_PLACEHOLDER}
                aria-label="Dirección del servidor de IA local"
                value={address}
                onInput={(e) => setAddress(e.currentTarget.value)}
              />
              <button type="button" class="btn" disabled={busy} onClick={saveAddress}>
                Guardar
              </button>
            </label>
          </div>
        </section>
      )}

      <section class="settings__section">
        <h3>{local ? "Clave (opcional)" : "Clave de API"}</h3>
        <div class="settings__group">
          <label class="settings__field">
            <span>Clave</span>
            <input
              type="password"
              autocomplete="off"
              spellcheck={false}
              placeholder={local ? "Clave (opcional)" : p.configured ? "Guardada · escribe otra para reemplazarla" : printable(p.keyHint ?? "")}
              aria-label={`${p.configured && !local ? "Reemplazar clave de " : "Clave de API de "}${printable(p.name)}`}
              value={key}
              onInput={(e) => {
                const v = e.currentTarget.value;
                setKey(v);
                setModel((m) => modelAfterKey(p, m, v));
              }}
            />
            {!local && (
              <button type="button" class="btn btn--small" onClick={() => void api.openProviderConsole(p.id).catch(() => undefined)}>
                Conseguir clave
              </button>
            )}
          </label>
        </div>
      </section>

      <section class="settings__section">
        <h3>Modelo</h3>
        <div class="settings__group">
          <div class="settings__field">
            <span>Modelo</span>
            <Select
              value={model}
              label={`Modelo de ${printable(p.name)}`}
              options={
                options.length > 0
                  ? options.map((m) => ({ value: m.id, label: printable(m.id), hint: m.recommended ? "Recomendado" : undefined }))
                  : [{ value: "", label: "Ninguno elegido" }]
              }
              render={(v) => (v ? <span class="mono">{printable(v)}</span> : "Ninguno")}
              onChange={(v) => setModel(v)}
            />
          </div>
          <label class="settings__field">
            <span>Otro</span>
            <input
              class="mono"
              type="text"
              spellcheck={false}
              autocomplete="off"
              placeholder="Escribir un identificador de modelo"
              value={other}
              onInput={(e) => setOther(e.currentTarget.value)}
            />
          </label>
          <button type="button" class="settings__row settings__row--button" disabled={busy || !canListModels(p, t)} onClick={listModels}>
            <span class="settings__row-title">{op === "models" ? "Consultando…" : "Consultar modelos del proveedor"}</span>
          </button>
        </div>
      </section>

      <div class="ps__actions">
        <button type="button" class="btn btn--primary" disabled={busy || !testable} onClick={test}>
          {op === "test" ? "Probando…" : "Probar conexión"}
        </button>
        <button type="button" class="btn" disabled={busy || !canSaveUntested(p, t)} onClick={saveUntested}>
          Guardar sin probar
        </button>
        <button
          type="button"
          class="btn"
          title="Pide al modelo una llamada de prueba sin ejecutar comandos ni guardar la clave"
          disabled={busy || !testable}
          onClick={probe}
        >
          {op === "probe" ? "Comprobando…" : "Probar herramientas"}
        </button>
      </div>

      <div class="ps__result" aria-live="polite">
        {result?.ok && (
          <p class="ps__ok">
            {"✓ Conexión correcta con "}
            <code class="mono">{printable(result.model)}</code>
            {` (${formatDuration(result.latencyMs ?? 0)})${result.saved ? ". Clave guardada." : "."}`}
          </p>
        )}
        {result && !result.ok && result.error && (
          <div class="ps__fail">
            <p>
              <b>{`✕ ${ERROR_KIND_LABELS[result.error.kind] ?? "Error"}${result.error.status ? ` · HTTP ${result.error.status}` : ""}`}</b>
            </p>
            <p>{printable(result.error.message ?? "")}</p>
            {result.error.detail && <pre class="mono ps__detail">{printable(result.error.detail)}</pre>}
          </div>
        )}
        {message && (
          <p class={`ps__message is-${message.tone}`} role={message.tone === "err" ? "alert" : undefined}>
            {message.tone === "err" ? "✕ " : message.tone === "ok" ? "✓ " : ""}
            {printable(message.text)}
          </p>
        )}
      </div>

      {p.configured && (
        <div class="settings__group ps__remove">
          {confirming ? (
            <div class="ps__confirm" role="group">
              <p>{local ? "¿Desconectar el servidor de IA local?" : `¿Eliminar la clave de ${printable(p.name)}?`}</p>
              <button type="button" class="btn btn--danger" disabled={busy} onClick={remove}>
                {local ? "Desconectar" : "Eliminar"}
              </button>
              <button type="button" class="btn" onClick={() => setConfirming(false)}>
                Cancelar
              </button>
            </div>
          ) : (
            <button type="button" class="settings__row settings__row--button is-destructive" disabled={busy} onClick={() => setConfirming(true)}>
              <span class="settings__row-title">{local ? "Quitar servidor" : "Eliminar clave"}</span>
            </button>
          )}
        </div>
      )}
    </div>
  );
}
