// The mode switch under the field: command, agent, or the tools panel; and the way to set up an
// agent when there is none.

import { actions } from "../../lib/actions";
import type { Mode } from "./derive";

export function ModeSwitch({
  mode,
  tools,
  locked,
  hasAi,
  onMode,
  onTools,
}: {
  mode: Mode;
  tools: boolean;
  locked: boolean;
  hasAi: boolean;
  onMode: (mode: Mode) => void;
  onTools: () => void;
}) {
  const lockTitle = locked ? "Estás respondiendo a la terminal" : undefined;
  return (
    <div class="composer__modes" role="group" aria-label="Modo de entrada">
      <button type="button" aria-pressed={!tools && mode === "cmd"} disabled={locked} title={lockTitle} onClick={() => onMode("cmd")}>
        Comando
      </button>
      <button
        type="button"
        aria-pressed={!tools && mode === "ai"}
        disabled={locked || !hasAi}
        title={lockTitle ?? (!hasAi ? "Configura un proveedor de IA en Ajustes" : undefined)}
        onClick={() => onMode("ai")}
      >
        Agente
      </button>
      <button type="button" aria-pressed={tools} disabled={locked} title={lockTitle} onClick={onTools}>
        Herramientas
      </button>
      {!hasAi && (
        <button type="button" class="btn" title="El agente es opcional" onClick={() => actions.openSettings("ai")}>
          Configurar agente
        </button>
      )}
    </div>
  );
}
