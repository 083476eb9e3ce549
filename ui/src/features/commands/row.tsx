// One saved command in the aside: a click runs it, its menu edits or deletes it.

import { actions } from "../../lib/actions";
import { printable } from "../../lib/printable";
import { runTargetLabel } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import type { SavedCommand } from "../../lib/types";
import { CommandIcon, SidebarRow, type MenuItem, type RowHandlers } from "../../primitives";
import { deleteCommand } from "./actions";

export function CommandRow({
  command,
  disabled,
  reorder,
  compact,
}: {
  command: SavedCommand;
  disabled: boolean;
  reorder?: RowHandlers;
  compact: boolean;
}) {
  const target = useStore(runTargetLabel);
  const title = printable(command.title);
  const items = (): MenuItem[] => [
    { label: "Editar…", run: () => actions.editCommand(command.id) },
    {
      label: "Eliminar…",
      destructive: true,
      confirm: `¿Eliminar «${title}»?`,
      run: () => void deleteCommand(command.id),
    },
  ];
  const tip = disabled
    ? "Abre una sesión para ejecutarlo"
    : `Ejecutar en ${printable(target)}\n${printable(command.command)}\nArrástralo para cambiar el orden (o Alt+↑/↓)`;
  return (
    <li data-command={command.id}>
      <SidebarRow label={`Opciones de ${title}`} items={items} reorder={reorder} class={`srow--cmd${compact ? " is-compact" : ""}`}>
        {/* Disabled by aria only, so that the tooltip still says why. */}
        <button
          type="button"
          class="srow__main"
          aria-disabled={disabled ? "true" : undefined}
          aria-label={compact ? title : undefined}
          title={tip}
          onClick={() => {
            if (!disabled) void actions.runSavedCommand(command.id);
          }}
        >
          <CommandIcon id={command.icon} size={16} />
          {!compact && <bdi class="srow__name">{title}</bdi>}
        </button>
      </SidebarRow>
    </li>
  );
}
