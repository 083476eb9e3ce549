// The provider, model and reasoning popover of the composer's agent mode. Choosing a configured
// provider makes it the active one at once; one without a key or server leads to its setup page.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { api, errorText } from "../../lib/api";
import { errorNotice } from "../../lib/notices";
import { printable } from "../../lib/printable";
import { isModalOpen } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import type { ProviderDescriptor, ProviderId } from "../../lib/types";
import { Icon, Portal, Segmented, useOutsideClose, usePopoverPlacement } from "../../primitives";
import * as settings from "./actions";
import { ProviderLogo } from "./logos";
import { EFFORT_OPTIONS, effortLabel } from "./pages";
import { mergeProvider } from "./providers";

export function pickerLabel(p: ProviderDescriptor | undefined): { text: string; name: string; hint: string } {
  if (!p) return { text: "Sin IA", name: "Sin IA", hint: "Elegir proveedor y modelo" };
  const effort = p.effortSupported ? effortLabel(p.effort) : null;
  return {
    text: p.model,
    name: `${p.name}: ${p.model}${effort ? `, razonamiento ${effort.toLowerCase()}` : ""}`,
    hint: `${p.name} · elegir proveedor, modelo y razonamiento`,
  };
}

export function ModelPicker() {
  const providers = useStore((s) => s.providers);
  const activeId = useStore((s) => s.activeProvider);
  const active = providers.find((p) => p.id === activeId);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const label = pickerLabel(active);
  const effort = active?.effortSupported ? effortLabel(active.effort) : null;
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        class="model-picker"
        aria-haspopup="dialog"
        aria-expanded={open ? "true" : "false"}
        aria-label={printable(label.name)}
        title={printable(label.hint)}
        onClick={() => setOpen((o) => !o)}
      >
        {active && <ProviderLogo id={active.id} size={14} />}
        <span class={active ? "mono" : undefined}>{printable(label.text)}</span>
        {effort && <span class="model-picker__effort">{effort}</span>}
        <Icon name="chevronDown" size={12} />
      </button>
      {open && <PickerPopover anchor={button.current} providers={providers} active={active} onClose={close} />}
    </>
  );
}

function PickerPopover({
  anchor,
  providers,
  active,
  onClose,
}: {
  anchor: HTMLElement | null;
  providers: ProviderDescriptor[];
  active: ProviderDescriptor | undefined;
  onClose: (refocus: boolean) => void;
}) {
  const [shownId, setShownId] = useState<ProviderId | undefined>(active?.id ?? providers[0]?.id);
  const [other, setOther] = useState("");
  const [refreshing, setRefreshing] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const place = usePopoverPlacement(true, anchor, "start", 6, "below");
  const shown = providers.find((p) => p.id === shownId);
  const latest = useRef(onClose);
  latest.current = onClose;
  // A dialog opening over the page (by a shortcut, say) takes the popover away; one it was opened
  // in (the saved-command editor) does not.
  const modal = useStore(isModalOpen);
  const wasModal = useRef(modal);
  useEffect(() => {
    if (modal && !wasModal.current) latest.current(false);
    wasModal.current = modal;
  }, [modal]);

  useOutsideClose(true, () => [box.current, anchor], () => box.current, () => latest.current(false));

  // The popover is hidden until placed; then the shown provider's button takes the focus.
  const placed = place.style.visibility !== "hidden";
  useEffect(() => {
    if (placed) box.current?.querySelector<HTMLElement>('[role="radio"][aria-checked="true"]')?.focus();
  }, [placed]);

  const choose = (p: ProviderDescriptor) => {
    setShownId(p.id);
    setOther("");
    if (p.configured && p.id !== active?.id) void settings.setActiveProvider(p.id);
  };
  const useModel = async (model: string) => {
    if (!shown || !model) return;
    if (await settings.setProviderModel(shown.id, model)) onClose(true);
  };
  const refresh = async () => {
    if (!shown || refreshing) return;
    setRefreshing(true);
    try {
      mergeProvider(await api.listProviderModels(shown.id, null));
    } catch (e) {
      errorNotice(`No se pudieron cargar los modelos: ${errorText(e)}`);
    } finally {
      setRefreshing(false);
    }
  };

  const models = shown ? [...(shown.models ?? [])] : [];
  if (shown?.model && !models.some((m) => m.id === shown.model)) models.unshift({ id: shown.model, label: shown.model, recommended: false });
  const local = shown?.id === "local";

  return (
    <Portal>
      <div
        ref={(el) => {
          box.current = el;
          place.ref(el);
        }}
        class={`popover model-popover${place.up ? " is-up" : ""}`}
        role="dialog"
        aria-label="Proveedor y modelo"
        style={place.style}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          e.preventDefault();
          e.stopPropagation();
          onClose(true);
        }}
      >
        <div
          class="model-popover__providers"
          role="radiogroup"
          aria-label="Proveedor"
          onKeyDown={(e) => {
            const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
            if (!step || providers.length === 0) return;
            e.preventDefault();
            const at = providers.findIndex((p) => p.id === shownId);
            const next = providers[(at + step + providers.length) % providers.length];
            choose(next);
            box.current?.querySelector<HTMLElement>(`[data-provider="${next.id}"]`)?.focus();
          }}
        >
          {providers.map((p) => (
            <button
              key={p.id}
              type="button"
              role="radio"
              class={`model-popover__provider${p.configured ? "" : " is-dim"}`}
              aria-checked={p.id === shownId ? "true" : "false"}
              data-provider={p.id}
              tabIndex={p.id === shownId ? 0 : -1}
              onClick={() => choose(p)}
            >
              <ProviderLogo id={p.id} size={16} />
              <span>{printable(p.name)}</span>
            </button>
          ))}
        </div>
        {shown && shown.configured && (
          <div class="model-popover__body">
            <div class="model-popover__line">
              <span class="tag tag--ok" title={local ? printable(shown.baseUrl ?? "") : undefined}>
                {local ? "Servidor configurado" : "Clave configurada"}
              </span>
              <button
                type="button"
                class={`btn btn--small model-popover__refresh${refreshing ? " is-spinning" : ""}`}
                title="Consultar sus modelos disponibles"
                disabled={refreshing}
                onClick={refresh}
              >
                <Icon name="refresh" size={12} />
                {`Consultar los modelos de ${printable(shown.name)}`}
              </button>
            </div>
            <div class="model-popover__models" role="listbox" aria-label={`Modelos de ${printable(shown.name)}`}>
              {models.length === 0 && <p class="model-popover__empty">Sin modelos</p>}
              {models.map((m) => (
                <button
                  key={m.id}
                  type="button"
                  role="option"
                  class="model-popover__model"
                  aria-selected={m.id === shown.model && shown.id === active?.id ? "true" : "false"}
                  title={m.label && m.label !== m.id ? printable(m.label) : undefined}
                  onClick={() => void useModel(m.id)}
                >
                  <span class="model-popover__check">{m.id === shown.model && <Icon name="check" size={14} />}</span>
                  <span class="mono">{printable(m.id)}</span>
                </button>
              ))}
            </div>
            <form
              class="model-popover__other"
              onSubmit={(e) => {
                e.preventDefault();
                void useModel(other.trim());
              }}
            >
              <input
                class="mono"
                type="text"
                spellcheck={false}
                placeholder="Otro modelo…"
                aria-label="Otro identificador de modelo"
                value={other}
                onInput={(e) => setOther(e.currentTarget.value)}
              />
              {other.trim() !== "" && (
                <button type="submit" class="btn btn--small">
                  Usar
                </button>
              )}
            </form>
            <div class="model-popover__line">
              <span>Razonamiento</span>
              {shown.effortSupported ? (
                <Segmented
                  small
                  label={`Razonamiento de ${printable(shown.name)}`}
                  value={shown.effort}
                  options={EFFORT_OPTIONS.map((o) => ({ value: o.value, label: o.label, title: o.explain }))}
                  onChange={(v) => void settings.setProviderEffort(shown.id, v)}
                />
              ) : (
                <span class="model-popover__muted">Este modelo no razona</span>
              )}
            </div>
          </div>
        )}
        {shown && !shown.configured && (
          <div class="model-popover__body model-popover__setup">
            <ProviderLogo id={shown.id} size={24} />
            <p>{local ? "Sin servidor configurado" : "Sin clave configurada"}</p>
            <button
              type="button"
              class="btn btn--primary"
              onClick={() => {
                onClose(false);
                actions.openSettings(shown.id);
              }}
            >
              {local ? "Configurar servidor" : "Configurar clave"}
            </button>
          </div>
        )}
      </div>
    </Portal>
  );
}
