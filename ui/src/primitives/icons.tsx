// Line drawings on a 24-unit grid in the current text colour. Paths are fixed data; an unknown
// name never reaches the markup.
const P: Record<string, string> = {
  terminal: "M4 5h16v14H4z M7.5 9.5l3 2.5-3 2.5 M12.5 15h4",
  play: "M7 5l12 7-12 7z",
  hammer: "M14 4l6 6-2 2-6-6z M12 8l-8 8 2 2 8-8",
  flask: "M9 3h6 M10 3v6l-5 9a2 2 0 0 0 2 3h10a2 2 0 0 0 2-3l-5-9V3 M7.5 15h9",
  rocket: "M12 3c3 2 5 6 4 11l-2 3h-4l-2-3c-1-5 1-9 4-11z M12 9.5v.5 M8 14l-3 3 3 1 M16 14l3 3-3 1",
  broom: "M15 3l-4 8 M7 11h8l2 10H5z M9 15v6 M13 15v6",
  package: "M12 3l8 4.5v9L12 21l-8-4.5v-9z M4 7.5l8 4.5 8-4.5 M12 12v9",
  branch: "M6 4v16 M6 15c0-4 12-2 12-8 M6 4a0 0 0 0 0 0 0 M18 7a2 2 0 1 1 0-.01 M6 20a2 2 0 1 1 0-.01",
  download: "M12 4v11 M7 10l5 5 5-5 M5 20h14",
  upload: "M12 20V9 M7 14l5-5 5 5 M5 4h14",
  server: "M4 4h16v7H4z M4 13h16v7H4z M8 7.5h.01 M8 16.5h.01",
  database: "M5 6c0-3 14-3 14 0v12c0 3-14 3-14 0z M5 6c0 3 14 3 14 0 M5 12c0 3 14 3 14 0",
  bug: "M8 9h8v6a4 4 0 0 1-8 0z M9 9a3 3 0 0 1 6 0 M4 13h4 M16 13h4 M5 8l3 2 M19 8l-3 2 M5 19l3-2 M19 19l-3-2",
  refresh: "M19 8a8 8 0 1 0 1 6 M19 3v5h-5",
  search: "M10.5 4a6.5 6.5 0 1 1 0 13 6.5 6.5 0 0 1 0-13z M15.5 15.5L20 20",
  sparkles: "M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2z M19 15l.8 2 2 .8-2 .8-.8 2-.8-2-2-.8 2-.8z",
  sidebar: "M4 5h16v14H4z M9.5 5v14",
  plus: "M12 5v14 M5 12h14",
  close: "M6 6l12 12 M18 6L6 18",
  split: "M4 5h16v14H4z M12 5v14",
  activity: "M3 12h4l3-7 4 14 3-7h4",
  gear: "M12 9a3 3 0 1 1 0 6 3 3 0 0 1 0-6z M12 2v3 M12 19v3 M2 12h3 M19 12h3 M4.9 4.9l2.1 2.1 M17 17l2.1 2.1 M4.9 19.1L7 17 M17 7l2.1-2.1",
  check: "M5 12.5l4.5 4.5L19 7",
  chevronDown: "M6 9l6 6 6-6",
  chevronRight: "M9 6l6 6-6 6",
  folder: "M3 6h6l2 2h10v11H3z",
  copy: "M9 9h11v11H9z M5 15H4V4h11v1",
  alert: "M12 3l10 18H2z M12 10v5 M12 18h.01",
  info: "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z M12 11v6 M12 7.5h.01",
  more: "M5 12h.01 M12 12h.01 M19 12h.01",
  trash: "M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13",
  stop: "M6 6h12v12H6z",
  zen: "M4 9V4h5 M20 9V4h-5 M4 15v5h5 M20 15v5h-5",
  ai: "M12 3l2 5 5 2-5 2-2 5-2-5-5-2 5-2z",
  star: "M12 3.5l2.6 5.3 5.8.8-4.2 4.1 1 5.8-5.2-2.7-5.2 2.7 1-5.8-4.2-4.1 5.8-.8z",
  clock: "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z M12 7v5l3.5 2",
  question: "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5 M12 17.5h.01",
  back: "M19 12H5 M11 6l-6 6 6 6",
  up: "M12 19V5 M6 11l6-6 6 6",
  chevronLeft: "M15 6l-6 6 6 6",
  // The tools panel: its categories and tools.
  archive: "M4 4h16v4H4z M5 8v12h14V8 M10 12h4",
  pencil: "M4 20l1-5L16 4l4 4L9 19z M14 6l4 4",
  columns: "M4 5h7v14H4z M13 5h7v14h-7z",
  merge: "M7 4v16 M7 8c0 6 10 4 10 10v2 M17 4v3",
  undo: "M9 14L4 9l5-5 M4 9h10a6 6 0 0 1 0 12h-3",
  globe: "M12 3a9 9 0 1 1 0 18 9 9 0 0 1 0-18z M3 12h18 M12 3c3 3 3 15 0 18 M12 3c-3 3-3 15 0 18",
  code: "M8 7l-5 5 5 5 M16 7l5 5-5 5 M14 4l-4 16",
  box: "M3 7h18v10H3z M7.5 7v10 M12 7v10 M16.5 7v10",
  list: "M9 6h11 M9 12h11 M9 18h11 M4 6h.01 M4 12h.01 M4 18h.01",
  plug: "M9 3v5 M15 3v5 M6 8h12v3a6 6 0 0 1-12 0z M12 17v4",
  chip: "M7 7h10v10H7z M10 3v4 M14 3v4 M10 17v4 M14 17v4 M3 10h4 M3 14h4 M17 10h4 M17 14h4",
  disk: "M3 14h18v5H3z M5 14l3-9h8l3 9 M17 16.5h.01",
  key: "M8 11a4 4 0 1 1 0 8 4 4 0 0 1 0-8z M11 12l9-9 M17 6l3 3 M15 8l2 2",
  flow: "M5 4h6v5H5z M13 15h6v5h-6z M8 9v4h8v2",
  apps: "M4 4h6v6H4z M14 4h6v6h-6z M4 14h6v6H4z M14 14h6v6h-6z",
  grid: "M4 4h16v16H4z M4 12h16 M12 4v16",
  wrench: "M14.5 4a4.5 4.5 0 0 0-4.2 6.1L4 16.4 7.6 20l6.3-6.3A4.5 4.5 0 0 0 20 9.5l-3 3-3-1-1-3 3-3a4.5 4.5 0 0 0-1.5-.5z",
  bolt: "M13 3L5 14h6l-1 7 8-11h-6z",
  expand: "M14 4h6v6 M20 4l-7 7 M10 20H4v-6 M4 20l7-7",
  shrink: "M4 14h6v6 M3 21l7-7 M20 10h-6V4 M21 3l-7 7",
};

export const ICON_NAMES: readonly string[] = Object.keys(P);
const COMMAND_ICONS = new Set(["terminal", "play", "hammer", "flask", "rocket", "broom", "package", "branch", "download", "upload", "server", "database", "bug", "refresh", "search", "sparkles"]);

export function Icon({ name, size = 16 }: { name: string; size?: number }) {
  return <Glyph d={Object.prototype.hasOwnProperty.call(P, name) ? P[name] : P.terminal} size={size} />;
}

// A drawing given as its fixed path data (views keep their own tables of it).
export function Glyph({ d, size = 16 }: { d: string; size?: number }) {
  return (
    <svg
      class="icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {d.split(" M").map((seg, i) => (
        <path key={i} d={i === 0 ? seg : "M" + seg} />
      ))}
    </svg>
  );
}

export function CommandIcon({ id, size }: { id: string | null | undefined; size?: number }) {
  return <Icon name={id && COMMAND_ICONS.has(id) ? id : "terminal"} size={size} />;
}

// The app mark: two narrow needles turned −35°, a ring and a white centre on a dark tile.
export function AppLogo({ size = 64, label }: { size?: number; label?: string }) {
  return (
    <svg
      class="app-logo"
      width={size}
      height={size}
      viewBox="0 0 64 64"
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : "true"}
      focusable="false"
    >
      <rect width="64" height="64" rx="14" fill="#1c1c1e" />
      <g transform="rotate(-35 32 32)">
        <path d="M32 32 L29.5 4 L34.5 4 Z" fill="#bf5af2" />
        <path d="M32 32 L29.5 60 L34.5 60 Z" fill="#bf5af2" fill-opacity="0.72" />
      </g>
      <circle cx="32" cy="32" r="10.5" fill="none" stroke="#bf5af2" stroke-opacity="0.45" stroke-width="1.4" />
      <circle cx="32" cy="32" r="5.1" fill="#fff" />
    </svg>
  );
}

export function Pulse({ active, label, small }: { active: boolean; label?: string; small?: boolean }) {
  const cls = `pulse${active ? " pulse--active" : ""}${small ? " pulse--small" : ""}`;
  return label ? (
    <span class={cls} role="img" aria-label={label} />
  ) : (
    <span class={cls} aria-hidden="true" />
  );
}
