// The input at the bottom of a pane: commands, agent requests, the tools search and answers to
// a running program. It holds the mode, the tools panel's flag and the reply choice; the context
// line, the strip host, the field and the mode switch are its parts.

import { useEffect, useRef, useState } from "preact/hooks";
import { folderMetaOf } from "../../lib/selectors";
import { readComposerMode, writeComposerMode } from "../../lib/storage";
import { setState, useStore } from "../../lib/store";
import { ContextLine } from "./context-line";
import { useComposerView, type Mode } from "./derive";
import { storeDraft } from "./drafts";
import { ComposerField, type ToolsKeys } from "./field";
import { NO_HOSTS, type ComposerHosts } from "./hosts";
import { ModeSwitch } from "./mode-switch";
import { StripHost } from "./strip-host";

export function Composer({ folder, pane = 0, hosts = NO_HOSTS }: { folder: string; pane?: number; hosts?: ComposerHosts }) {
  const [mode, setMode] = useState<Mode>(() => readComposerMode());
  const [toolsOpen, setToolsOpen] = useState(false);
  const [replyTo, setReplyTo] = useState<string | null>(null);
  const [declined, setDeclined] = useState<string | null>(null);
  const [text, setText] = useState("");
  const field = useRef<HTMLTextAreaElement>(null);
  const toolsKeys = useRef<ToolsKeys>(new Set());
  const toolsSearch = useRef<((text: string) => void) | null>(null);

  const v = useComposerView(folder, { mode, toolsOpen, replyTo, declined });
  const active = useStore((s) => s.focusPane === pane || s.panes.length <= 1);
  const attach = useStore((s) => s.composerAttach);
  const startDir = useStore((s) => folderMetaOf(s, folder).dir ?? null);
  const tools = toolsOpen && !v.locked;

  // The person's reply is for one busy activity; another one asks anew.
  const busyId = v.busyActivity?.id ?? null;
  useEffect(() => {
    setReplyTo(null);
    setDeclined(null);
  }, [busyId]);
  useEffect(() => {
    if (v.locked) setToolsOpen(false);
  }, [v.locked]);

  const chooseMode = (m: Mode) => {
    setToolsOpen(false);
    setMode(m);
    writeComposerMode(m);
    field.current?.focus();
  };

  const { Tools, ModelPicker } = hosts;
  return (
    <div class={`composer${v.secret ? " is-secret" : ""}`} data-pane={pane}>
      <ContextLine
        folder={folder}
        v={v}
        hosts={hosts}
        onReply={(id) => {
          setReplyTo(id);
          // Turning off a reply the composer offered writes a normal command from then on.
          if (id === null && busyId) setDeclined(busyId);
          field.current?.focus();
        }}
      />
      {attach && v.effectiveMode !== "cmd" && !tools && active && (
        <div class="chip composer__attach" title="Su salida (las últimas líneas) irá con tu pregunta">
          {`Sobre «${attach.label}»`}
          <button type="button" aria-label="Quitar lo adjuntado" onClick={() => setState({ composerAttach: null })}>
            ×
          </button>
        </div>
      )}
      <StripHost folder={folder} hosts={hosts}>
        {tools && Tools && (
          <Tools
            key={`${folder}\n${v.terminal?.id ?? ""}`}
            folder={folder}
            cwd={v.terminal?.cwd ?? startDir ?? folder}
            terminal={v.terminal ?? null}
            query={text}
            search={(t) => toolsSearch.current?.(t)}
            focusField={() => field.current?.focus()}
            keys={toolsKeys.current}
            close={() => {
              setToolsOpen(false);
              field.current?.focus();
            }}
            edit={(command) => {
              storeDraft(`${v.terminal?.id ?? folder}:cmd`, command, command.length, command.length);
              setToolsOpen(false);
              setMode("cmd");
              writeComposerMode("cmd");
              field.current?.focus();
            }}
          />
        )}
      </StripHost>
      <ComposerField
        folder={folder}
        pane={pane}
        v={v}
        tools={tools}
        active={active}
        field={field}
        toolsKeys={toolsKeys.current}
        toolsSearch={toolsSearch}
        onText={setText}
        onMode={(m) => {
          setMode(m);
          writeComposerMode(m);
        }}
        onCloseTools={() => setToolsOpen(false)}
      />
      {v.replyOffered && v.busyCommand !== null && (
        <p class="composer__route composer__offer" role="status">
          {`«${v.busyCommand}» está esperando que le respondas: lo que escribas irá a él. Para escribir otro comando, pulsa «Responder».`}
        </p>
      )}
      {v.routeHint && text !== "" && (
        <p class="composer__route" role="status">
          {v.routeHint}
        </p>
      )}
      <ModeSwitch
        mode={v.effectiveMode}
        tools={tools}
        locked={v.locked}
        hasAi={v.hasAi}
        onMode={chooseMode}
        onTools={() => {
          storeDraft(`${v.terminal?.id ?? folder}:tools`, "", 0, 0);
          setToolsOpen(true);
          field.current?.focus();
        }}
      />
      {ModelPicker && v.effectiveMode === "ai" && !tools && <ModelPicker />}
    </div>
  );
}
