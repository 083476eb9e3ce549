// The docker commands a row offers, by tool and container state. Ids and names reach a command only
// when they have the shape docker gives them (hexadecimal ids, plain names), so no row can carry
// anything else into the terminal.

import type { InspectRow } from "../../../lib/types";
import type { RowAction } from "../kit/inspection";
import { gitRefName, hexId } from "../kit/quote";
import { STATE_WARNING } from "./git";

// An image reference as docker pull takes it: "redis:alpine", "ghcr.io/org/app:1.2".
export const imageReference = /^[A-Za-z0-9][A-Za-z0-9_.:/-]*$/;

export function pullCommand(text: string): string {
  const ref = text.trim();
  return imageReference.test(ref) ? `docker pull ${ref}` : "";
}

export function createVolumeCommand(text: string): string {
  const name = text.trim();
  return gitRefName.test(name) ? `docker volume create ${name}` : "";
}

export function logsActions(row: InspectRow): RowAction[] {
  if (!hexId.test(row.id)) return [];
  return [
    { label: "Últimas 100", command: `docker logs --timestamps --tail 100 ${row.id}` },
    { label: "Seguir", command: `docker logs --timestamps --tail 50 --follow ${row.id}` },
  ];
}

export function containerActions(row: InspectRow): RowAction[] {
  const id = row.id;
  if (!hexId.test(id)) return [];
  if (row.state === "paused") return [{ label: "Reanudar", command: `docker unpause ${id}`, warning: STATE_WARNING }];
  if (row.state === "restarting") return [{ label: "Detener", command: `docker stop ${id}`, warning: STATE_WARNING }];
  const logs: RowAction = { label: "Logs", command: `docker logs --timestamps --tail 100 ${id}` };
  if (row.value === true || row.value === 1)
    return [
      { label: "Detener", command: `docker stop ${id}`, warning: "Se interrumpirá el servicio del contenedor." },
      { label: "Reiniciar", command: `docker restart ${id}`, warning: "El servicio se interrumpirá durante el reinicio." },
      logs,
    ];
  return [
    { label: "Iniciar", command: `docker start ${id}` },
    { label: "Quitar", command: `docker rm ${id}`, warning: "Se eliminará el contenedor detenido y su capa de escritura." },
    logs,
  ];
}

export function imageActions(row: InspectRow): RowAction[] {
  const out: RowAction[] = [];
  if (imageReference.test(row.name))
    out.push({ label: "Quitar etiqueta", command: `docker image rm ${row.name}`, warning: "La última etiqueta puede retirar también la imagen." });
  if (hexId.test(row.id))
    out.push({ label: "Retirar imagen", command: `docker image rm ${row.id}`, warning: "Se quitará esta imagen local si no está en uso." });
  return out;
}

export function volumeActions(row: InspectRow): RowAction[] {
  if (!gitRefName.test(row.id)) return [];
  return [
    { label: "Inspeccionar", command: `docker volume inspect ${row.id}` },
    {
      label: "Eliminar",
      command: `docker volume rm ${row.id}`,
      warning: "Se perderá permanentemente el contenido del volumen si no está en uso.",
      extra: { confirmName: row.id },
    },
  ];
}

// The input of the "dockerRefs" query for a row, or null when the id has no plain shape.
export function refsInput(tool: "images" | "volumes", row: InspectRow): string | null {
  if (tool === "images") return hexId.test(row.id) ? `i.${row.id}` : null;
  return gitRefName.test(row.id) ? `v.${row.id}` : null;
}
