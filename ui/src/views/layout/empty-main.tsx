import { actions } from "../../lib/actions";
import { useStore } from "../../lib/store";
import { Icon } from "../../primitives";

export function EmptyMain() {
  const configured = useStore((s) => s.providers.some((p) => !!p.configured));
  return (
    <div class="empty-main">
      <Icon name="terminal" size={40} />
      <h2>Crea tu primera sesión</h2>
      <div class="empty-main__actions">
        <button type="button" class="btn btn--primary" onClick={() => void actions.newSessionFromDialog()}>
          Nueva sesión
        </button>
        {!configured && (
          <button type="button" class="btn" title="Opcional" onClick={() => actions.openSettings("ai")}>
            Configurar agente
          </button>
        )}
      </div>
    </div>
  );
}
