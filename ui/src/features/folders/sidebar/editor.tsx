// The session editor ("Personalizar sesión"), its theme grid and preview, and the delete sheet.
import "../state";
import { useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { sameFolder } from "../../../lib/paths";
import { folderInfoOf, folderMetaOf, folderTerminals, isWorkspace, sessionName } from "../../../lib/selectors";
import type { CursorStyle } from "../../../lib/storage";
import { getState, setState, useStore } from "../../../lib/store";
import { currentMode, lookStyle, normalizeThemeId, resolveLook, terminalTheme, THEME_CHOICES, type ResolvedLook } from "../../../theme";
import { Icon, Segmented, useRadioKeys } from "../../../primitives";
import { Sheet } from "../../../primitives/sheet";
import { COLORS, colorClass, defaultName, draftOf, ICON_GROUPS, metaToSave, pickTheme, shownName, type Draft } from "./model";
import { SessionIcon } from "./sidebar";
import { deleteWorkspace, setFolderMeta } from "../actions";

export function ThemeGrid({ value, onChange }: { value: string | null | undefined; onChange: (id: string) => void }) {
  const chosen = value || "app";
  const radio = useRadioKeys(THEME_CHOICES.length, THEME_CHOICES.findIndex((t) => t.id === chosen), (i) => onChange(THEME_CHOICES[i].id));
  return (
    <div class="tg" role="radiogroup" aria-label="Tema de la sesión">
      {THEME_CHOICES.map((t, i) => (
        <button
          key={t.id}
          {...radio(i)}
          role="radio"
          class="tg-item"
          aria-checked={t.id === chosen ? "true" : "false"}
          onClick={() => onChange(t.id)}
        >
          <span class="tg-swatch mono" style={t.code ? { background: t.code, color: t.label } : undefined}>
            ❯ _
            <span class="tg-dots">
              {t.swatch.map((c, i) => (
                <i key={i} style={{ background: c }} />
              ))}
            </span>
            {t.id === chosen && <Icon name="check" size={12} />}
          </span>
          <span class="tg-name">{t.name}</span>
        </button>
      ))}
    </div>
  );
}

export function ThemePreview({
  look,
  name,
  dir,
  branch,
  cursor,
}: {
  look: ResolvedLook;
  name: string;
  dir: string | null;
  branch?: string | null;
  cursor?: { style: CursorStyle; blink: boolean };
}) {
  const term = terminalTheme(look, currentMode());
  const parts = shownName(dir ?? "").split(/[\\/]/).filter(Boolean);
  const last = parts.pop() ?? "";
  return (
    <div class="tp" style={lookStyle(look)} data-folder-theme={look.theme ?? undefined} aria-hidden="true">
      <div class="tp-bar">
        <span class={`session-dot ${colorClass("bg", look.color)}`} />
        <bdi>{name}</bdi>
      </div>
      <div class={`tp-card ${colorClass("c", look.color)}`}>
        <div class="tp-head">Terminal 1</div>
        <pre class="tp-term mono" style={{ background: term.background, color: term.foreground }}>
          <span style={{ color: term.magenta }}>❯</span> npm run build{"\n"}
          <span style={{ color: term.cyan }}>vite v6.0.3</span> building for production…{"\n"}
          <span style={{ color: term.green }}>✓</span> 42 modules transformed.{"\n"}
          <span style={{ color: term.brightBlack }}>dist/</span>index.html   0.46 kB{"\n"}
          <span style={{ color: term.magenta }}>❯</span>{" "}
          {cursor && (
            <span
              class={`tp-cursor is-${cursor.style}${cursor.blink ? " is-blink" : ""}`}
              style={{ "--cursor": term.cursor }}
            />
          )}
        </pre>
      </div>
      <div class="tp-composer">
        <span class="mono">
          {parts.length > 0 && `${parts[parts.length - 1]} /`} <b>{last}</b>
        </span>
        {branch && <bdi class="mono">{shownName(branch)}</bdi>}
        <span class="tp-hint">Escribe un comando</span>
        <span class="tp-chips">
          <span class="is-on">Comando</span>
          <span>Agente</span>
          <span>Herramientas</span>
        </span>
      </div>
    </div>
  );
}

const clip = (text: string, n: number) => Array.from(text).slice(0, n).join("");

function Editor({ folder }: { folder: string }) {
  const look = useStore((s) => s.sessionLook);
  const [d, setD] = useState<Draft>(() => draftOf(folder, folderMetaOf(getState(), folder)));
  const [first] = useState(() => defaultName(folder, d.dir));
  const [tab, setTab] = useState<"session" | "theme">("session");
  const [saving, setSaving] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const ws = isWorkspace(folder);
  const fallback = defaultName(folder, d.dir);
  const where = ws ? d.dir : folder;
  const info = useStore((s) => (where ? folderInfoOf(s, where) : undefined));
  const put = (part: Partial<Draft>) => setD((x) => ({ ...x, ...part }));
  // "Sin color" first, then the eight colours.
  const colorRadio = useRadioKeys(COLORS.length + 1, d.color ? COLORS.findIndex(([id]) => id === d.color) + 1 : 0, (i) =>
    put({ color: i === 0 ? null : COLORS[i - 1][0] }),
  );
  const close = () => setState({ folderEditor: null });

  const selected = useRef(false);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const ok = await setFolderMeta(folder, metaToSave(folder, d, first));
    setSaving(false);
    if (ok && getState().folderEditor === folder) close();
  };
  const pick = async () => {
    const chosen = await actions.pickFolder("¿Desde qué carpeta parten sus terminales?", d.dir);
    if (chosen) put({ dir: chosen });
  };
  const detected = info && (info.git || info.kinds?.length) ? [info.git ? `Git${info.branch ? ` (${info.branch})` : ""}` : "", ...(info.kinds ?? [])].filter(Boolean).join(" · ") : "";
  const shown = resolveLook({ color: d.color, theme: d.theme }, look);
  const effective = d.theme ?? normalizeThemeId(look.theme) ?? "app";

  return (
    <Sheet title="Personalizar sesión" class="folder-editor" onClose={close} initialFocus={nameRef}>
      <div ref={body} class="fe-body">
        <Segmented
          label="Qué personalizar"
          value={tab}
          options={[
            { value: "session", label: "Sesión" },
            { value: "theme", label: "Tema" },
          ]}
          onChange={(v) => {
            setTab(v);
            const box = body.current?.closest(".sheet__body");
            if (box) box.scrollTop = 0;
          }}
        />
        <div class="fe-cols">
          <div class="fe-form">
            {tab === "session" ? (
              <>
                <label class="field">
                  <span>Nombre</span>
                  <input
                    ref={nameRef}
                    type="text"
                    value={d.alias}
                    placeholder={fallback}
                    onFocus={(e) => {
                      if (selected.current) return;
                      selected.current = true;
                      e.currentTarget.select();
                    }}
                    onInput={(e) => {
                      const el = e.currentTarget;
                      const v = clip(el.value, 40);
                      if (v !== el.value) el.value = v;
                      put({ alias: v });
                    }}
                    onKeyDown={(e) => {
                      if (e.key === "Enter") {
                        e.preventDefault();
                        void save();
                      }
                    }}
                  />
                </label>
                <div class="field">
                  <span>Carpeta</span>
                  {ws && (
                    <button class="btn fe-dir mono" onClick={pick}>
                      <Icon name="folder" size={14} />
                      <bdi>{d.dir ? shownName(d.dir) : "Carpeta personal"}</bdi>
                    </button>
                  )}
                  <small>{ws ? "Las terminales nuevas empiezan aquí." : shownName(folder)}</small>
                </div>
                <div class="field">
                  <span>Color</span>
                  <div class="swatches" role="radiogroup" aria-label="Color">
                    <button
                      {...colorRadio(0)}
                      role="radio"
                      class="swatch swatch--none"
                      aria-checked={d.color ? "false" : "true"}
                      aria-label="Sin color"
                      title="Sin color (el del tema)"
                      onClick={() => put({ color: null })}
                    />
                    {COLORS.map(([id, label], i) => (
                      <button
                        key={id}
                        {...colorRadio(i + 1)}
                        role="radio"
                        class={`swatch folder-bg-${id}`}
                        aria-checked={d.color === id ? "true" : "false"}
                        aria-label={label}
                        title={label}
                        onClick={() => put({ color: id })}
                      />
                    ))}
                  </div>
                </div>
                <div class="field">
                  <span>Icono</span>
                  {ICON_GROUPS.map(([group, rows]) => (
                    <div key={group} class="ip" role="group" aria-label={group}>
                      <small>{group}</small>
                      <div class="ip-grid">
                        {rows.map(([id, label]) => (
                          <button
                            key={id}
                           
                            class="ip-item"
                            aria-pressed={(d.icon ?? "terminal") === id ? "true" : "false"}
                            aria-label={label}
                            title={label}
                            onClick={() => put({ icon: id })}
                          >
                            <SessionIcon id={id} size={16} />
                          </button>
                        ))}
                      </div>
                    </div>
                  ))}
                </div>
                {detected && <p class="fe-detected">Detectado: {shownName(detected)}</p>}
              </>
            ) : (
              <>
                <div class="fe-theme-head">
                  <h3>Tema</h3>
                  {d.theme && (
                    <button class="btn" title="El tema elegido en Ajustes" onClick={() => put({ theme: null })}>
                      Por defecto
                    </button>
                  )}
                </div>
                <ThemeGrid value={effective} onChange={(id) => put({ theme: pickTheme(id, look.theme) })} />
              </>
            )}
          </div>
          <ThemePreview look={shown} name={shownName(d.alias.trim() || fallback)} dir={where} branch={info?.branch} />
        </div>
        <footer class="sheet__foot">
          <button class="btn" onClick={close}>
            Cancelar
          </button>
          <button class="btn btn--primary" disabled={saving} onClick={() => void save()}>
            Guardar
          </button>
        </footer>
      </div>
    </Sheet>
  );
}

export function FolderEditor() {
  const folder = useStore((s) => s.folderEditor);
  return folder ? <Editor key={folder} folder={folder} /> : null;
}

function DeleteAsk({ folder }: { folder: string }) {
  const name = useStore((s) => shownName(sessionName(s, folder)));
  const busy = useStore((s) => folderTerminals(s, folder).some((t) => t.busy));
  const cancel = useRef<HTMLButtonElement>(null);
  const close = () => setState({ deleteAsk: null });
  return (
    <Sheet title={`¿Eliminar «${name}»?`} class="delete-ask" role="alertdialog" onClose={close} initialFocus={cancel}>
      <p>{`Se cerrarán sus terminales${busy ? " y lo que tienen en marcha" : ""} y se borrará su historial.`}</p>
      <footer class="sheet__foot">
        <button ref={cancel} class="btn" onClick={close}>
          Cancelar
        </button>
        <button
         
          class="btn btn--danger"
          onClick={() => {
            close();
            void deleteWorkspace(folder);
          }}
        >
          Eliminar sesión
        </button>
      </footer>
    </Sheet>
  );
}

export function DeleteSessionSheet() {
  const folder = useStore((s) => s.deleteAsk);
  const listed = useStore((s) => !!s.deleteAsk && s.folders.some((f) => sameFolder(f, s.deleteAsk)));
  return folder && listed ? <DeleteAsk folder={folder} /> : null;
}

