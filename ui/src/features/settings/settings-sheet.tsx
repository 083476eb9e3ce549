// "Ajustes": one modal sheet with a root page and sub-pages, each control saved the moment it
// changes. The current page lives in the store (`settingsFocus`); the sheet keeps its own copies
// only of the preferences that live in local storage, read again each time it opens.

import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { PACKAGE_INFO } from "../../lib/package-info";
import { printable } from "../../lib/printable";
import { folderMetaOf, isWorkspace } from "../../lib/selectors";
import { notificationsOn, setNotificationsOn, type CursorStyle, type NotifyAfter } from "../../lib/storage";
import { getState, setState, useStore } from "../../lib/store";
import type { AiReadAccess, ProviderDescriptor, ProviderId } from "../../lib/types";
import { focusableIn, Icon, Portal, Segmented, Select, useFocusTrap } from "../../primitives";
import {
  availableUiFonts,
  DEFAULT_MONO,
  DEFAULT_MONO_SIZE,
  fontInstalled,
  loadMonoFont,
  MONO_SIZES,
  normalizeThemeId,
  PAGE_MONO_FONTS,
  resolveLook,
  safeFontName,
  setAppTheme,
  setUiFont,
  SYSTEM_MONO_FONTS,
  themePreference,
  uiFontPreference,
  type ThemePreference,
  type UiFont,
} from "../../theme";
import * as settings from "./actions";
import { AgentOptionsForm } from "./agent-form";
import { NO_SETTINGS_HOSTS, type SettingsHosts } from "./hosts";
import { ProviderLogo } from "./logos";
import {
  alertsValue,
  APP_THEME_OPTIONS,
  AUTO_SHELL,
  AUTONOMY_OPTIONS,
  autonomyValue,
  backLabel,
  CURSOR_OPTIONS,
  cursorValue,
  DEFAULT_FONT,
  fontValue,
  isProviderId,
  lookValue,
  lookWith,
  monoFontChoices,
  monoSizeChoices,
  NOTIFY_AFTER_OPTIONS,
  notifyAfterLabel,
  pageDepth,
  pageTitle,
  parentOf,
  privacyValue,
  providersValue,
  resolvePage,
  type PageId,
} from "./pages";
import { ProviderSetup } from "./provider-setup";
import { Switch } from "./switch";

type Page = PageId | ProviderId | null;

// Installed system faces are measured once per page load: measuring draws text.
let systemFonts: string[] | null = null;
function installedSystemFonts(): string[] {
  return (systemFonts ??= SYSTEM_MONO_FONTS.filter((f) => fontInstalled(f)));
}

const go = (page: Page) => setState({ settingsFocus: page });
const close = () => setState({ settingsOpen: false, settingsFocus: null });

// In the body's layer of dialogs: opened from another dialog (the model picker of the saved-command
// editor), it stacks above it as the latest one there.
export function SettingsSheet({ hosts = NO_SETTINGS_HOSTS }: { hosts?: SettingsHosts }) {
  const open = useStore((s) => s.settingsOpen);
  return open ? (
    <Portal>
      <SettingsDialog hosts={hosts} />
    </Portal>
  ) : null;
}

// What the sheet keeps of local storage while it is open.
interface Local {
  notify: boolean;
  theme: ThemePreference;
  uiFont: UiFont["id"];
}

function SettingsDialog({ hosts }: { hosts: SettingsHosts }) {
  const focus = useStore((s) => s.settingsFocus);
  const trusted = useStore((s) => s.trustedScripts.length);
  const providers = useStore((s) => s.providers);
  const page = resolvePage(focus, trusted);
  const [local, setLocal] = useState<Local>(() => ({ notify: notificationsOn(), theme: themePreference(), uiFont: uiFontPreference() }));
  const box = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const first = useRef<HTMLElement | null>(null);

  useEffect(() => {
    for (const f of PAGE_MONO_FONTS) void loadMonoFont(f);
  }, []);

  // Escape goes up one page, and closes the sheet from the root.
  useFocusTrap(true, box, () => (page === null ? close() : go(parentOf(page))), first);

  // The slide follows the depth; the first page after opening has none.
  const last = useRef<{ page: Page; left: Page; slide: string }>({ page, left: null, slide: "" });
  if (last.current.page !== page) {
    const slide = pageDepth(page) < pageDepth(last.current.page) ? "back" : "forward";
    last.current = { page, left: last.current.page, slide };
  }
  const opened = useRef(false);
  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    const lead = last.current.left === null ? null : el.querySelector<HTMLElement>(`[data-page="${last.current.left}"]`);
    const target = lead ?? focusableIn(el)[0] ?? null;
    first.current = target;
    if (!opened.current) {
      // The focus trap gives the first focus once the sheet is laid out.
      opened.current = true;
      return;
    }
    el.scrollTop = 0;
    target?.focus();
  }, [page]);

  const name = (id: ProviderId) => printable(providers.find((p) => p.id === id)?.name ?? id);
  const parent = page === null ? undefined : parentOf(page);

  return (
    <div class="sheet-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div ref={box} class="sheet settings" role="dialog" aria-modal="true" aria-label="Ajustes">
        <header class="settings__head">
          <div class="settings__head-start">
            {page !== null && (
              <button type="button" class="settings__back" onClick={() => go(parent ?? null)}>
                <Icon name="chevronRight" size={14} />
                {backLabel(page)}
              </button>
            )}
          </div>
          <h2>{pageTitle(page, name)}</h2>
          <div class="settings__head-end">
            <button type="button" class="btn btn--primary settings__done" onClick={close}>
              Listo
            </button>
          </div>
        </header>
        <div ref={body} class="settings__body">
          <div key={page ?? "root"} class={`settings__page${last.current.slide ? ` is-${last.current.slide}` : ""}`}>
            <PageBody page={page} hosts={hosts} local={local} setLocal={(part) => setLocal((l) => ({ ...l, ...part }))} />
          </div>
        </div>
      </div>
    </div>
  );
}

function PageBody({ page, hosts, local, setLocal }: { page: Page; hosts: SettingsHosts; local: Local; setLocal: (part: Partial<Local>) => void }) {
  if (page === null) return <RootPage local={local} setLocal={setLocal} />;
  if (isProviderId(page)) return <ProviderPage id={page} />;
  switch (page) {
    case "ai":
      return <AiPage />;
    case "agent":
      return <AgentOptionsForm />;
    case "autonomy":
      return <AutonomyPage />;
    case "privacy":
      return <PrivacyPage />;
    case "font":
    case "cursor":
    case "look":
      return <LookPage page={page} hosts={hosts} />;
    case "alerts":
      return <AlertsPage local={local} setLocal={setLocal} />;
    case "scripts":
      return <ScriptsPage />;
  }
}

export function Section({ title, children }: { title?: string; children: ComponentChildren }) {
  return (
    <section class="settings__section">
      {title && <h3>{title}</h3>}
      <div class="settings__group">{children}</div>
    </section>
  );
}

export function SettingsRow({
  page,
  title,
  value,
  sub,
  icon,
  tint,
}: {
  page: PageId | ProviderId;
  title: string;
  value?: string;
  sub?: string;
  icon?: ComponentChildren;
  tint?: boolean;
}) {
  return (
    <button type="button" class="settings__row settings__nav" data-page={page} onClick={() => go(page)}>
      {icon && <span class={`settings__tile${tint ? " is-tinted" : ""}`}>{icon}</span>}
      <span class="settings__row-text">
        <span class="settings__row-title">{title}</span>
        {sub && <span class="settings__row-hint">{sub}</span>}
      </span>
      {value !== undefined && <span class="settings__value">{value}</span>}
      <Icon name="chevronRight" size={14} />
    </button>
  );
}

// A labelled control on one row: the label is visible, the control carries its own name.
function Field({ label, hint, children }: { label: string; hint?: string; children: ComponentChildren }) {
  return (
    <div class="settings__field">
      <span class="settings__row-text">
        <span class="settings__row-title">{label}</span>
        {hint && <span class="settings__row-hint">{hint}</span>}
      </span>
      {children}
    </div>
  );
}

const RESTORE_OPTIONS = [
  { value: "restore", label: "Recuperar terminales", title: "Las de la última vez, con lo que se veía" },
  { value: "clean", label: "Empezar limpio", title: "Una terminal nueva en cada sesión" },
] as const;

function RootPage({ local, setLocal }: { local: Local; setLocal: (part: Partial<Local>) => void }) {
  const providers = useStore((x) => x.providers);
  const shellList = useStore((x) => x.shells);
  const shellChoice = useStore((x) => x.shellChoice);
  const restoreTerminals = useStore((x) => x.restoreTerminals);
  const sessionLook = useStore((x) => x.sessionLook);
  const cursorStyle = useStore((x) => x.cursorStyle);
  const notifyAfter = useStore((x) => x.notifyAfter);
  const trustedScripts = useStore((x) => x.trustedScripts);
  const s = { providers, sessionLook, cursorStyle, notifyAfter, trustedScripts, shellChoice };
  const shells = [{ value: AUTO_SHELL, label: "Automática" }, ...shellList.map((sh) => ({ value: sh.id, label: printable(sh.name) }))];
  const restore = restoreTerminals ? "restore" : "clean";
  const uiFonts = availableUiFonts();
  return (
    <>
      <Section>
        <SettingsRow page="ai" title="Inteligencia artificial" value={providersValue(s)} icon={<Icon name="ai" size={16} />} tint />
      </Section>
      <Section title="Terminal">
        <Field label="Shell">
          <Select
            label="Shell de las terminales nuevas"
            value={s.shellChoice ?? AUTO_SHELL}
            options={shells}
            onChange={(v) => void settings.setShell(v === AUTO_SHELL ? null : v)}
          />
        </Field>
        <SettingsRow page="font" title="Letra" value={printable(fontValue(s))} />
        <SettingsRow page="cursor" title="Cursor" value={cursorValue(s)} />
        <Field label="Al abrir Tevask" hint={RESTORE_OPTIONS.find((o) => o.value === restore)?.title}>
          <Segmented
            label="Al abrir Tevask"
            value={restore}
            options={RESTORE_OPTIONS}
            onChange={(v) => void settings.setRestoreTerminals(v === "restore")}
          />
        </Field>
      </Section>
      <Section title="Apariencia">
        <Field label="Tema">
          <Segmented
            label="Tema"
            value={local.theme}
            options={APP_THEME_OPTIONS}
            onChange={(v) => {
              setAppTheme(v);
              setLocal({ theme: v });
            }}
          />
        </Field>
        <Field label="Letra">
          <Segmented
            label="Letra de la interfaz"
            value={local.uiFont}
            options={uiFonts.map((f) => ({ value: f.id, label: f.name }))}
            onChange={(v) => {
              setUiFont(v);
              setLocal({ uiFont: v });
            }}
          />
        </Field>
        <SettingsRow page="look" title="Tema de sesión" value={lookValue(s)} />
      </Section>
      <Section title="General">
        <SettingsRow page="alerts" title="Avisos" value={alertsValue(local.notify, s)} />
        {s.trustedScripts.length > 0 && <SettingsRow page="scripts" title="Scripts de confianza" value={String(s.trustedScripts.length)} />}
      </Section>
      <p class="settings__footer">{`Tevask v${PACKAGE_INFO.version}`}</p>
    </>
  );
}

function AiPage() {
  const providers = useStore((x) => x.providers);
  const aiAutonomy = useStore((x) => x.aiAutonomy);
  const shareProjectContext = useStore((x) => x.shareProjectContext);
  const shareCommandNames = useStore((x) => x.shareCommandNames);
  const aiReadAccess = useStore((x) => x.aiReadAccess);
  return (
    <>
      <Section title="Proveedores">
        {providers.map((p: ProviderDescriptor) => (
          <SettingsRow
            key={p.id}
            page={p.id}
            title={printable(p.name)}
            sub={printable(p.configured && p.model ? p.model : p.vendor)}
            value={p.id === "local" ? (p.configured ? "Servidor configurado" : "Sin configurar") : p.configured ? "Clave guardada" : "Sin clave"}
            icon={<ProviderLogo id={p.id} size={18} />}
          />
        ))}
      </Section>
      <Section title="Comportamiento">
        <SettingsRow page="agent" title="Agente" />
        <SettingsRow page="autonomy" title="Permisos" value={autonomyValue({ aiAutonomy })} />
        <SettingsRow page="privacy" title="Qué puede ver" value={privacyValue({ shareProjectContext, shareCommandNames, aiReadAccess })} />
      </Section>
    </>
  );
}

function AutonomyPage() {
  const value = useStore((s) => s.aiAutonomy);
  return (
    <section class="settings__section">
      <h3 id="autonomy-title">Antes de ejecutar lo que propone la IA</h3>
      <div class="settings__group" role="radiogroup" aria-labelledby="autonomy-title">
        {AUTONOMY_OPTIONS.map((o) => (
          <button
            key={o.value}
            type="button"
            role="radio"
            class="settings__row settings__choice"
            aria-checked={o.value === value ? "true" : "false"}
            onClick={() => void settings.setAiAutonomy(o.value)}
          >
            <span class="settings__check">{o.value === value && <Icon name="check" size={16} />}</span>
            <span class="settings__row-text">
              <span class="settings__row-title">{o.label}</span>
              <span class="settings__row-hint">{o.explain}</span>
            </span>
          </button>
        ))}
      </div>
    </section>
  );
}

// Reading files may be allowed, asked each time, or refused.
const READ_OPTIONS: readonly { value: AiReadAccess; label: string }[] = [
  { value: "allow", label: "Sí" },
  { value: "ask", label: "Preguntar" },
  { value: "never", label: "No" },
];

function PrivacyPage() {
  const project = useStore((s) => s.shareProjectContext);
  const names = useStore((s) => s.shareCommandNames);
  const read = useStore((s) => s.aiReadAccess);
  return (
    <Section>
      <Switch
        label="Resumen de la carpeta"
        hint="Enviar a la IA el tipo de proyecto de la carpeta"
        checked={project}
        onChange={(on) => void settings.setShareProjectContext(on)}
      />
      <Switch
        label="Nombres de mis comandos"
        hint="Enviar a la IA los nombres de mis comandos"
        checked={names}
        onChange={(on) => void settings.setShareCommandNames(on)}
      />
      <Field label="Consultar archivos" hint="La IA puede consultar archivos">
        <Segmented
          label="La IA puede consultar archivos"
          value={read === "ask" || read === "never" ? read : "allow"}
          options={READ_OPTIONS}
          onChange={(v) => void settings.setAiReadAccess(v)}
        />
      </Field>
    </Section>
  );
}

const fontStyle = (name: string) => {
  const safe = safeFontName(name);
  return safe ? { fontFamily: `"${safe}", monospace` } : undefined;
};

function LookPage({ page, hosts }: { page: "font" | "cursor" | "look"; hosts: SettingsHosts }) {
  const look = useStore((s) => s.sessionLook);
  const cursorStyle = useStore((s) => s.cursorStyle);
  const cursorBlink = useStore((s) => s.cursorBlink);
  const dir = useStore((s) => folderMetaOf(s, s.folder).dir ?? (s.folder && !isWorkspace(s.folder) ? s.folder : null));
  const { ThemeGrid, ThemePreview } = hosts;
  const shown = resolveLook(null, { ...look, theme: normalizeThemeId(look.theme) });
  const set = (change: Parameters<typeof lookWith>[1]) => void settings.setSessionLook(lookWith(getState().sessionLook, change));
  const fonts = [
    { value: DEFAULT_FONT, label: `Por defecto (${DEFAULT_MONO})` },
    ...monoFontChoices(look.monoFont, PAGE_MONO_FONTS, installedSystemFonts()).map((f) => ({ value: f, label: printable(f) })),
  ];
  const sizes = monoSizeChoices(look.fontSize, MONO_SIZES).map((n) => ({ value: String(n), label: String(n) }));
  return (
    <>
      {ThemePreview && (
        <ThemePreview look={shown} name="Sesión" dir={dir} cursor={page === "cursor" ? { style: cursorStyle, blink: cursorBlink } : undefined} />
      )}
      {page === "font" && (
        <Section>
          <Field label="Tipo">
            <Select
              label="Letra de la terminal"
              value={look.monoFont || DEFAULT_FONT}
              options={fonts}
              optionStyle={(v) => fontStyle(v === DEFAULT_FONT ? DEFAULT_MONO : v)}
              render={(v) => <span style={fontStyle(v === DEFAULT_FONT ? DEFAULT_MONO : v)}>{fonts.find((f) => f.value === v)?.label ?? printable(v)}</span>}
              onChange={(v) => set({ monoFont: v === DEFAULT_FONT ? null : v })}
            />
          </Field>
          <Field label="Tamaño">
            <Segmented
              label="Tamaño de la letra de la terminal"
              value={String(look.fontSize ?? DEFAULT_MONO_SIZE)}
              options={sizes}
              onChange={(v) => set({ fontSize: Number(v) })}
            />
          </Field>
        </Section>
      )}
      {page === "cursor" && (
        <Section>
          <Field label="Forma">
            <Segmented label="Forma del cursor" value={cursorStyle} options={CURSOR_OPTIONS} onChange={(v: CursorStyle) => settings.setCursorStyle(v)} />
          </Field>
          <Switch label="Parpadeo" name="Cursor parpadeante" checked={cursorBlink} onChange={(on) => settings.setCursorBlink(on)} />
        </Section>
      )}
      {page === "look" && ThemeGrid && (
        <Section>
          <ThemeGrid value={normalizeThemeId(look.theme) ?? "app"} onChange={(id) => set({ theme: id })} />
        </Section>
      )}
    </>
  );
}

function AlertsPage({ local, setLocal }: { local: Local; setLocal: (part: Partial<Local>) => void }) {
  const after = useStore((s) => s.notifyAfter);
  return (
    <Section>
      <Switch
        label="Avisar en segundo plano"
        hint="Al terminar un comando o si una terminal espera tu respuesta"
        checked={local.notify}
        onChange={(on) => {
          setNotificationsOn(on);
          setLocal({ notify: on });
        }}
      />
      <Field label="Solo comandos de más de">
        <Segmented
          label="Solo comandos de más de"
          value={String(after)}
          options={NOTIFY_AFTER_OPTIONS.map((n) => ({ value: String(n), label: notifyAfterLabel(n), disabled: !local.notify }))}
          onChange={(v) => settings.setNotifyAfter(Number(v) as NotifyAfter)}
        />
      </Field>
    </Section>
  );
}

function ScriptsPage() {
  const scripts = useStore((s) => s.trustedScripts);
  return (
    <Section>
      {scripts.map((t) => (
        <div key={`${t.folder}\n${t.name}`} class="settings__row settings__script">
          <span class="settings__row-text">
            <span class="settings__row-title mono">{printable(t.name)}</span>
            <span class="settings__row-hint mono">{printable(t.folder)}</span>
          </span>
          <button type="button" class="btn btn--small" onClick={() => void settings.untrustScript(t.folder, t.name)}>
            Volver a preguntar
          </button>
        </div>
      ))}
    </Section>
  );
}

function ProviderPage({ id }: { id: ProviderId }) {
  const p = useStore((s) => s.providers.find((x) => x.id === id));
  if (!p) return null;
  return (
    <>
      <div class="ps__head">
        <ProviderLogo id={id} size={30} />
        <div>
          <p class="ps__name">{printable(p.name)}</p>
          <p class="ps__vendor">{printable(p.vendor)}</p>
        </div>
      </div>
      <ProviderSetup provider={id} />
    </>
  );
}
