// The full card of an activity in the results dock, with its error box, the AI's question and
// what was sent to the AI.

import { useEffect, useRef, useState } from "preact/hooks";
import { actions } from "../../../lib/actions";
import { formatClock } from "../../../lib/format";
import { activityTitle, providerName, QUICK_ACTIONS } from "../../../lib/selectors";
import { useStore } from "../../../lib/store";
import type { Activity, ProviderId } from "../../../lib/types";
import { Icon, Menu, Pulse, useRename } from "../../../primitives";
import { FilesResult, GitResultView, ScanProgress, ScriptsView } from "../results";
import { RunList } from "../runs/run-list";
import { useCall } from "./use-call";
import { indicatorOf, isActive, isAi, isBusyCard, kindLabel, statusLabel } from "./logic";
import { dismissActivity, renameActivity, retryActivity } from "../actions";

function Indicator({ status }: { status: Activity["status"] }) {
  const kind = indicatorOf(status);
  const label = statusLabel(status);
  if (kind === "active" || kind === "resting") return <Pulse active={kind === "active"} label={label} />;
  if (!kind) return null;
  const icon = { ok: "check", err: "close", stop: "stop", question: "question" }[kind];
  return (
    <span class={`card__mark card__mark--${kind}`} role="img" aria-label={label}>
      <Icon name={icon} size={13} />
    </span>
  );
}

function Bar({ label }: { label: string }) {
  return <div class="result-progress" role="progressbar" aria-label={label} />;
}

export function ActivityCard({ activity: a, recent = false }: { activity: Activity; recent?: boolean }) {
  const providers = useStore((s) => s.providers);
  const terminalOpen = useStore((s) => !!a.session && a.session in s.sessions);
  const runsHere = useStore((s) => !!a.session && s.sessions[a.session]?.busy === a.id);
  const [asking, setAsking] = useState(false);
  const [cancelling, cancelCall] = useCall();
  const [closing, closeCall] = useCall();
  const closeBtn = useRef<HTMLButtonElement>(null);
  const title = activityTitle(a);
  const rename = useRename((value) => {
    if (value.trim() !== title) void renameActivity(a.id, value);
  });
  const active = isActive(a);
  const busy = isBusyCard(a);
  const ai = isAi(a);
  const runs = a.runs.length;
  // Lists the core may leave out of an older or damaged record.
  const reads = a.reads ?? [];
  const asked = a.clarifications ?? [];

  useEffect(() => {
    if (!busy) setAsking(false);
  }, [busy]);

  const dismiss = () => void closeCall(() => dismissActivity(a.id));


  const meta: (string | preact.JSX.Element)[] = [statusLabel(a.status)];
  if (a.origin?.kind === "ai") {
    meta.push(
      <>
        {providerName(providers, a.origin.provider)} <code>{a.origin.model}</code>
      </>,
    );
  } else meta.push("Acción rápida");
  if (runs > 1) meta.push(`${runs} comandos`);
  if ((a.sessionNumber ?? 0) > 1) meta.push(`Terminal ${a.sessionNumber}`);
  meta.push(formatClock(a.createdAt));

  const status = <StatusView activity={a} />;
  const list = runs > 0 && <RunList activity={a} recent={recent} />;
  let body;
  if (ai && runs > 0) {
    const waiting = ["interpreting", "awaitingConfirmation", "needsClarification", "outOfCatalog"].includes(a.status);
    const running = a.status === "running";
    body = (
      <>
        {list}
        {waiting ? (
          status
        ) : (
          <>
            {a.status === "failed" && a.error?.provider && <ErrorBox activity={a} />}
            {a.message && (!running || !a.error) && <p class={running ? "card__note" : "card__summary"}>{a.message}</p>}
          </>
        )}
      </>
    );
  } else
    body = (
      <>
        {status}
        {list}
      </>
    );

  return (
    <article id={`card-${a.id}`} class={`card card--${a.status}`} aria-busy={active ? "true" : undefined}>
      {a.prompt && <p class="card__prompt">«{a.prompt}»</p>}
      {a.attachment && <p class="card__about">Sobre la {a.attachment.label}</p>}
      {reads.length > 0 && (
        <ul class="card__reads" aria-label="Lo que ha consultado la IA">
          {reads.map((r, i) => (
            <li key={i}>
              <span title={r.allowed ? r.observation : undefined}>{r.allowed ? "Consultado" : "No permitido"}</span> {r.label}
            </li>
          ))}
        </ul>
      )}
      {asked.length > 0 && (
        <ul class="card__asked" aria-label="Aclaraciones">
          {asked.map((c, i) => (
            <li key={i}>
              <span class="muted">{c.question}</span> {c.answer}
            </li>
          ))}
        </ul>
      )}
      <header class="card__head">
        <Indicator status={a.status} />
        <div class="card__titles">
          {rename.renaming ? (
            <input
              {...rename.fieldProps}
              class="card__rename"
              aria-label="Nombre del bloque"
              maxLength={80}
              defaultValue={title}
            />
          ) : (
            <h3 class="card__title" title={`${title}\nDoble clic para cambiarle el nombre`} onDblClick={rename.start}>
              {title}
              <button
                ref={rename.button}
                class="btn--icon card__tool"
                aria-label={`Cambiar nombre de «${title}»`}
                title="Cambiar nombre del bloque"
                onClick={rename.start}
              >
                ✎
              </button>
            </h3>
          )}
          <p class="card__meta">
            {meta.map((m, i) => (
              <span key={i}>
                {i > 0 && " · "}
                {m}
              </span>
            ))}
          </p>
        </div>
        <div class="card__tools">
          {active && (
            <button class="btn" disabled={cancelling} onClick={() => void cancelCall(() => actions.cancelActivity(a.id))}>
              Cancelar
            </button>
          )}
          {runsHere && a.session && (
            <button
              class="btn btn--icon"
              aria-label={`Ir a la terminal de «${title}»`}
              title="Ir a su terminal (para teclear en ella)"
              onClick={() => actions.goToTerminal(a.folder, a.session!)}
            >
              <Icon name="terminal" size={14} />
            </button>
          )}
          <button
            ref={closeBtn}
            class="btn btn--icon"
            aria-label={busy ? `Cerrar «${title}» y detenerlo` : `Cerrar «${title}»`}
            title={busy ? "Cerrar el bloque y detener lo que tiene en marcha" : "Cerrar"}
            onClick={() => (busy ? setAsking(true) : dismiss())}
          >
            <Icon name="close" size={14} />
          </button>
        </div>
      </header>
      {asking && (
        <div
          class="card__ask"
          role="alert"
          onKeyDown={(e) => {
            if (e.key !== "Escape") return;
            e.preventDefault();
            setAsking(false);
            closeBtn.current?.focus();
          }}
        >
          <strong>{`¿Cerrar «${title}»?`}</strong>
          <span>{`Hay algo en marcha en este bloque: cerrarlo lo detendrá${terminalOpen ? " y cerrará su terminal." : "."}`}</span>
          <button class="btn btn--danger" ref={(el) => el?.focus()} disabled={closing} onClick={dismiss}>
            Cerrar y detener
          </button>
          <button class="btn" onClick={() => setAsking(false)}>
            Cancelar
          </button>
        </div>
      )}
      <div class="card__body">{body}</div>
      {ai && !active && <AiDetails activity={a} />}
    </article>
  );
}

function StatusView({ activity: a }: { activity: Activity }) {
  const catalog = useStore((s) => s.catalog);
  switch (a.status) {
    case "interpreting": {
      const model = a.origin?.kind === "ai" ? ` con ${a.origin.model}` : "";
      const what = a.runs.length > 0 ? "Viendo cómo ha ido y decidiendo el siguiente paso" : "Interpretando tu petición";
      return (
        <div class="card__progress">
          <p>{`${what}${model}…`}</p>
          <Bar label="Interpretando la petición" />
        </div>
      );
    }
    case "needsClarification":
      return <AnswerBubble activity={a} />;
    case "outOfCatalog":
      return (
        <div class="card__out">
          {a.message && <p>{a.message}</p>}
          <button class="btn" onClick={() => actions.setComposerDraft("", "cmd")}>
            Escribir comando
          </button>
          {catalog.map((c) => {
            const quick = QUICK_ACTIONS.find((q) => q.label === c.title);
            return (
              quick && (
                <button key={c.id} class="btn btn--tinted" title={c.description} onClick={() => void actions.startCatalogAction(quick.action)}>
                  {c.title}
                </button>
              )
            );
          })}
        </div>
      );
    case "running":
      return a.action?.type === "largeFiles" ? <ScanProgress activity={a} /> : <Bar label="En curso" />;
  }
  const r = a.result;
  return (
    <>
      {r?.type === "largeFiles" && <FilesResult activity={a} result={r} />}
      {r?.type === "git" && <GitResultView activity={a} result={r} />}
      {r?.type === "scripts" && <ScriptsView activity={a} result={r} />}
      {a.status === "failed" && a.error && <ErrorBox activity={a} />}
      {(a.status === "cancelled" || a.status === "declined") && !r && <p class="card__summary">{a.message || "Cancelado."}</p>}
      {a.status === "unknown" && !r && <p class="card__summary">{a.message || "No se pudo leer el resultado."}</p>}
    </>
  );
}

export function ErrorBox({ activity: a }: { activity: Activity }) {
  const providers = useStore((s) => s.providers);
  const [menu, setMenu] = useState(false);
  const switcher = useRef<HTMLButtonElement>(null);
  const e = a.error;
  if (!e) return null;
  const ai = a.origin?.kind === "ai" ? a.origin : null;
  const own = (ai?.provider ?? e.provider) as ProviderId | null;
  const offer = (!a.action || !!e.provider) && !!a.prompt;
  const others = providers.filter((p) => p.configured && p.id !== own);
  const retry = (p: ProviderId) => void retryActivity(a.id, p);
  return (
    <div class="error-box" role="alert">
      <p class="error-box__title">
        <Icon name="alert" size={14} />
        {kindLabel(e.kind)}
        {e.status ? ` · HTTP ${e.status}` : ""}
      </p>
      <p>{e.message}</p>
      {e.detail && e.kind !== "actionFailed" && <pre class="error-box__detail mono">{e.detail}</pre>}
      {offer && (
        <div class="error-box__actions">
          {own && (
            <button class="btn btn--primary" onClick={() => retry(own)}>
              {`Reintentar con ${providerName(providers, own)}`}
            </button>
          )}
          <button
            ref={switcher}
            class="btn"
            aria-haspopup="menu"
            aria-expanded={menu}
            onClick={() => (others.length ? setMenu(!menu) : actions.openSettings("ai"))}
          >
            Cambiar de proveedor
          </button>
          {ai && ["keyRejected", "notConfigured", "modelNoAccess"].includes(e.kind) && (
            <button class="btn" onClick={() => actions.openSettings(ai.provider)}>
              Revisar clave y modelo
            </button>
          )}
          {menu && (
            <Menu
              anchor={switcher.current}
              trigger={switcher.current}
              label="Cambiar de proveedor"
              items={others.map((p) => ({ label: `${p.name} · ${p.model}`, icon: "ai", run: () => retry(p.id) }))}
              onClose={(back) => {
                setMenu(false);
                if (back) switcher.current?.focus();
              }}
            />
          )}
        </div>
      )}
    </div>
  );
}

export function AiDetails({ activity: a }: { activity: Activity }) {
  const providers = useStore((s) => s.providers);
  const steps = (a.details ?? []).filter((d) => d.kind === "ai");
  const attempts = a.attempts ?? [];
  if (steps.length === 0 && attempts.length === 0) return null;
  return (
    <details class="ai-details">
      <summary>Qué se envió a la IA</summary>
      {steps.map((d, i) => (
        <dl key={i}>
          <dt class="ai-details__step">{d.title + (d.durationMs !== null && d.durationMs !== undefined ? ` · ${d.durationMs} ms` : "")}</dt>
          {(d.params ?? []).map((p, j) => (
            <div key={j}>
              <dt>{p.name}</dt>
              <dd class={p.name === "Texto enviado" ? "ai-details__text" : "mono"}>{p.value}</dd>
            </div>
          ))}
          {d.error && (
            <div>
              <dt>Error</dt>
              <dd>{d.error}</dd>
            </div>
          )}
        </dl>
      ))}
      {attempts.length > 1 && (
        <ul aria-label="Intentos">
          {attempts.map((t, i) => (
            <li key={i}>{`${providerName(providers, t.provider)} ${t.model}: ${t.ok ? "correcto" : (t.message ?? "error")}`}</li>
          ))}
        </ul>
      )}
    </details>
  );
}

export function AnswerBubble({ activity: a }: { activity: Activity }) {
  const hasAi = useStore((s) => s.activeProvider !== null);
  const [text, setText] = useState("");
  const [sending, call] = useCall();
  const message = a.message ?? "";
  const send = async (e: Event) => {
    e.preventDefault();
    const answer = text.trim();
    if (answer && (await call(() => actions.answerClarification(a.id, answer)))) setText("");
  };
  return (
    <div class="answer">
      <p class="answer__question">
        <Icon name="question" size={14} /> {message}
      </p>
      {hasAi ? (
        <form class="answer__form" onSubmit={send}>
          <input
            placeholder="Tu respuesta"
            aria-label={`Respuesta a: ${message}`}
            maxLength={1000}
            value={text}
            onInput={(e) => setText(e.currentTarget.value)}
          />
          <button type="submit" class="btn btn--primary" disabled={sending || text.trim() === ""}>
            {sending ? "Enviando…" : "Responder"}
          </button>
        </form>
      ) : (
        <button class="btn" onClick={() => actions.openSettings("ai")}>
          Configura una IA para responder
        </button>
      )}
    </div>
  );
}
