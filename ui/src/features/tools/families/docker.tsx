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

// The header of images and volumes: one remembered field and the command it makes; and below each
// row, the containers that use it.
function FieldTool({
  props,
  tool,
  field,
  hint,
  action,
  command,
  actions,
}: {
  props: ToolFormProps;
  tool: "images" | "volumes";
  field: string;
  hint: string;
  action: string;
  command: (text: string) => string;
  actions: (row: InspectRow) => ReturnType<typeof imageActions>;
}) {
  const [text, setText] = toolField(tool === "images" ? "image" : "volume", "");
  const below = (row: InspectRow) => {
    const input = refsInput(tool, row);
    return input ? <AssociatedContainers cwd={props.cwd} input={input} /> : null;
  };
  const header = (
    <div class="tool-inline">
      <ToolTextField label={field} hint={hint} value={text} change={setText} />
      <CommandButton label={`${action} · ${text.trim()}`} text={action} command={command(text)} tone="filled" preview={props.preview} />
    </div>
  );
  return <DockerList props={props} spec={{ actions, below }} header={header} />;
}

const ImagesTool = (props: ToolFormProps) => (
  <FieldTool props={props} tool="images" field="Imagen y etiqueta" hint="redis:alpine" action="Descargar" command={pullCommand} actions={imageActions} />
);

const VolumesTool = (props: ToolFormProps) => (
  <FieldTool props={props} tool="volumes" field="Nombre del volumen" hint="datos" action="Crear volumen" command={createVolumeCommand} actions={volumeActions} />
);

export const DOCKER_FORMS: ToolForms = {
  containers: ContainersTool,
  compose: ContainersTool,
  logs: LogsTool,
  images: ImagesTool,
  volumes: VolumesTool,
};
