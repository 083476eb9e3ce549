// The providers' marks on a 24-unit square. The drawings are fixed data; a gradient inside one
// carries an id of its own drawing, so several marks on a page never share it.

import { useId } from "preact/hooks";
import type { ProviderId } from "../../lib/types";

const rays = (n: number, inner: number, outer: (i: number) => number) =>
  Array.from({ length: n }, (_, i) => {
    const a = (i / n) * Math.PI * 2 - Math.PI / 2;
    const r = outer(i);
    const f = (v: number) => v.toFixed(2);
    return `M${f(12 + inner * Math.cos(a))} ${f(12 + inner * Math.sin(a))}L${f(12 + r * Math.cos(a))} ${f(12 + r * Math.sin(a))}`;
  }).join(" ");

const CLAUDE_RAYS = rays(12, 1.6, (i) => (i % 2 === 0 ? 10 : 8));

function Gemini({ id }: { id: string }) {
  return (
    <>
      <defs>
        <linearGradient id={id} x1="3" y1="20" x2="21" y2="4" gradientUnits="userSpaceOnUse">
          <stop offset="0" stop-color="#1c7df2" />
          <stop offset="0.45" stop-color="#6e5ff0" />
          <stop offset="0.75" stop-color="#d9649c" />
          <stop offset="1" stop-color="#f2a33a" />
        </linearGradient>
      </defs>
      <path d="M12 2C12.6 7.3 16.7 11.4 22 12 16.7 12.6 12.6 16.7 12 22 11.4 16.7 7.3 12.6 2 12 7.3 11.4 11.4 7.3 12 2Z" fill={`url(#${id})`} />
    </>
  );
}

function Claude() {
  return <path d={CLAUDE_RAYS} stroke="#D97757" stroke-width="2.3" stroke-linecap="round" fill="none" />;
}

function OpenAi() {
  return (
    <g fill="none" stroke="currentColor" stroke-width="1.7">
      {[0, 60, 120].map((r) => (
        <ellipse key={r} cx="12" cy="12" rx="4.2" ry="9" transform={`rotate(${r} 12 12)`} />
      ))}
    </g>
  );
}

function Grok() {
  return (
    <g fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round">
      <path d="M16.5 5.2A8 8 0 0 0 5.2 16.5 M7.5 18.8A8 8 0 0 0 18.8 7.5" />
      <path d="M4 20L20 4" />
    </g>
  );
}

function Local() {
  return (
    <>
      <g fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round">
        <rect x="3" y="4" width="18" height="12.5" rx="2.2" />
        <path d="M12 16.5V20 M8 20h8" />
      </g>
      <path d="M7.5 8l2.5 2.2-2.5 2.2 M12 12.6h4" fill="none" stroke="#30b0c7" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round" />
    </>
  );
}

export const PROVIDER_LOGOS: Readonly<Record<ProviderId, (p: { id: string }) => preact.JSX.Element>> = {
  gemini: Gemini,
  claude: Claude,
  openai: OpenAi,
  grok: Grok,
  local: Local,
};

export function ProviderLogo({ id, size = 16 }: { id: ProviderId; size?: number }) {
  const gradient = `pl-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const Mark = Object.prototype.hasOwnProperty.call(PROVIDER_LOGOS, id) ? PROVIDER_LOGOS[id] : Local;
  return (
    <svg class="provider-logo" width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <Mark id={gradient} />
    </svg>
  );
}
