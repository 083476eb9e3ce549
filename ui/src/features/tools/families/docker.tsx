// Docker tools: containers, images, volumes, logs and compose. Each lists what docker reports for
// the folder, headed by the docker check, with the row's docker commands to review and run. The
// header's own commands stay usable when the list cannot be read (no engine running).

import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { printable } from "../../../lib/printable";
import type { InspectRow } from "../../../lib/types";
import { CommandButton, ToolTextField } from "../kit/controls";
import { toolField } from "../kit/fields";
import { InspectionList, type InspectionSpec } from "../kit/inspection";
import { ProgramCheck } from "../kit/program-check";
import { toolQuery } from "../kit/query";
import type { ToolFormProps, ToolOperation } from "../operation";
import { containerActions, createVolumeCommand, imageActions, logsActions, pullCommand, refsInput, volumeActions } from "./docker-logic";
import type { ToolForms } from "./types";

function DockerList({ props, spec, header }: { props: ToolFormProps; spec: InspectionSpec; header?: ComponentChildren }) {
  return (
    <div class="tool-form docker-tool">
      <ProgramCheck name="docker" cwd={props.cwd} compact preview={props.preview} />
      {header}
      <InspectionList {...props} spec={spec} />
    </div>
  );
}

// The containers that use an image or a volume, read when the section is opened.
function AssociatedContainers({ cwd, input }: { cwd: string; input: string }) {
  const [open, setOpen] = useState(false);
  const refs = toolQuery<string>(cwd, "dockerRefs", input, open);
  return (
    <details class="docker-refs" onToggle={(e) => setOpen((e.currentTarget as HTMLDetailsElement).open)}>
      <summary>Contenedores asociados</summary>
      {!open ? null : refs.loading ? (
        <p class="tool-status">Buscando…</p>
      ) : refs.error !== undefined ? (
        <p class="tool-alert" role="alert">
          {refs.error}
        </p>
      ) : (refs.value ?? "").trim() === "" ? (
        <p class="tool-empty">Sin referencias</p>
      ) : (
        <pre class="mono tool-pre">{printable((refs.value ?? "").trim(), true)}</pre>
      )}
    </details>
  );
}

function ContainersTool(props: ToolFormProps) {
  const compose = props.tool === "compose";
  const header = compose ? <ComposeHeader preview={props.preview} /> : undefined;
  return <DockerList props={props} spec={{ actions: containerActions }} header={header} />;
}

function ComposeHeader({ preview }: { preview: (op: ToolOperation) => void }) {
  return (
    <div class="tool-actions">
      <CommandButton
        label="Levantar servicios"
        command="docker compose up -d"
        warning="Se ejecutarán los servicios definidos en el archivo Compose del proyecto."
        tone="filled"
        preview={preview}
      />
      <CommandButton label="Detener todos" command="docker compose stop" warning="Se detendrán los servicios del proyecto." preview={preview} />
      <CommandButton label="Desmontar" command="docker compose down" warning="Se quitarán los contenedores y redes del proyecto." preview={preview} />
    </div>
  );
}

function LogsTool(props: ToolFormProps) {
  return <DockerList props={props} spec={{ actions: logsActions }} />;
}

function ImagesTool(props: ToolFormProps) {
  const [image, setImage] = toolField("image", "");
  const below = (row: InspectRow) => {
    const input = refsInput("images", row);
    return input ? <AssociatedContainers cwd={props.cwd} input={input} /> : null;
  };
  const header = (
    <div class="tool-inline">
      <ToolTextField label="Imagen y etiqueta" hint="redis:alpine" value={image} change={setImage} />
      <CommandButton label={`Descargar · ${image.trim()}`} text="Descargar" command={pullCommand(image)} tone="filled" preview={props.preview} />
    </div>
  );
  return <DockerList props={props} spec={{ actions: imageActions, below }} header={header} />;
}

function VolumesTool(props: ToolFormProps) {
  const [name, setName] = toolField("volume", "");
  const below = (row: InspectRow) => {
    const input = refsInput("volumes", row);
    return input ? <AssociatedContainers cwd={props.cwd} input={input} /> : null;
  };
  const header = (
    <div class="tool-inline">
      <ToolTextField label="Nombre del volumen" hint="datos" value={name} change={setName} />
      <CommandButton
        label={`Crear volumen · ${name.trim()}`}
        text="Crear volumen"
        command={createVolumeCommand(name)}
        tone="filled"
        preview={props.preview}
      />
    </div>
  );
  return <DockerList props={props} spec={{ actions: volumeActions, below }} header={header} />;
}

export const DOCKER_FORMS: ToolForms = {
  containers: ContainersTool,
  compose: ContainersTool,
  logs: LogsTool,
  images: ImagesTool,
  volumes: VolumesTool,
};
