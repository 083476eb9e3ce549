// Ordering and searching the ready-made commands.

import { TEMPLATE_CATEGORIES, TEMPLATE_GROUPS, type CommandIcon, type TemplateCategory, type TemplateGroup } from "./data";

// A template as the picker shows it: the command already in the platform's form.
export interface ShownTemplate {
  title: string;
  icon: CommandIcon;
  command: string;
  confirm?: true;
}

export interface ShownGroup {
  name: string;
  category: TemplateCategory;
  templates: ShownTemplate[];
}

export const TEMPLATE_COUNT = TEMPLATE_GROUPS.reduce((n, g) => n + g.templates.length, 0);

function relevant(group: TemplateGroup, kinds: readonly string[], git: boolean): boolean {
  if (!group.kind) return false;
  return group.kind === "Git" ? git : kinds.includes(group.kind);
}

// Groups of the folder's project first, then by category; no group is dropped.
export function templatesFor(
  kinds: readonly string[],
  git: boolean,
  windows: boolean,
  groups: readonly TemplateGroup[] = TEMPLATE_GROUPS,
): ShownGroup[] {
  const keyed = groups.map((g, i) => ({ g, i, first: relevant(g, kinds, git) ? 0 : 1, cat: TEMPLATE_CATEGORIES.indexOf(g.category) }));
  keyed.sort((a, b) => a.first - b.first || a.cat - b.cat || a.i - b.i);
  return keyed.map(({ g }) => ({
    name: g.name,
    category: g.category,
    templates: g.templates.map((t) => ({
      title: t.title,
      icon: t.icon,
      command: windows && t.win ? t.win : t.command,
      ...(t.confirm ? { confirm: true as const } : {}),
    })),
  }));
}

export function normaliseForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

const has = (text: string, words: readonly string[]) => words.every((w) => text.includes(w));

// The groups that hold every word of the query; templates whose title holds them come first,
// and so do the groups that have such a title.
export function searchTemplates(groups: readonly ShownGroup[], query: string): ShownGroup[] {
  const words = normaliseForSearch(query).split(/\s+/u).filter(Boolean);
  if (words.length === 0) return groups.slice();
  const found: { group: ShownGroup; titled: boolean }[] = [];
  for (const group of groups) {
    const byTitle: ShownTemplate[] = [];
    const byText: ShownTemplate[] = [];
    for (const t of group.templates) {
      if (has(normaliseForSearch(t.title), words)) byTitle.push(t);
      else if (has(normaliseForSearch([t.title, t.command, group.name, group.category].join(" ")), words)) byText.push(t);
    }
    if (byTitle.length + byText.length === 0) continue;
    found.push({ group: { ...group, templates: [...byTitle, ...byText] }, titled: byTitle.length > 0 });
  }
  return [...found.filter((f) => f.titled), ...found.filter((f) => !f.titled)].map((f) => f.group);
}
