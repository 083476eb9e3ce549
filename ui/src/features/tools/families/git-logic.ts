// The git tools' pure rules: repository addresses, the lane graph of a history and the commands
// built from listed names.

import { shellQuote } from "../kit/quote";

const HOST = "[A-Za-z0-9.-]+";
const REPOSITORY = new RegExp(`^(?:https://${HOST}(?::[0-9]{1,5})?/|git@${HOST}:)[A-Za-z0-9_./~-]+$`, "i");

// An HTTPS address or the git@host:path form; a user name, password, query or fragment never passes.
export function isRepositoryUrl(text: string): boolean {
  return REPOSITORY.test(text);
}

export function historyGraph(commits: readonly { hash: string; parents: readonly string[] }[]): string[] {
  const lanes: string[] = [];
  return commits.map((c) => {
    if (!lanes.includes(c.hash)) lanes.push(c.hash);
    const at = lanes.indexOf(c.hash);
    let text = lanes.map((_, i) => (i === at ? "●" : "│")).join(" ");
    if (c.parents.length > 1) text += " ╲";
    const fresh = c.parents.filter((p, i) => !lanes.includes(p) && c.parents.indexOf(p) === i);
    lanes.splice(at, 1, ...fresh);
    return text;
  });
}

const HASH = /^[0-9A-Fa-f]{4,64}$/;

export function showCommand(hash: string, reverse: boolean): string {
  return HASH.test(hash) ? `git --no-pager show --no-ext-diff --no-textconv --format=fuller ${reverse ? "-R " : ""}${hash} --` : "";
}

export function revertCommand(hash: string): string {
  return HASH.test(hash) ? `git revert --no-edit ${hash}` : "";
}

// Pops the entry only while it is still the one listed at that place.
export function stashPopCommand(hash: string, index: number, windows: boolean): string {
  if (!/^[0-9A-Fa-f]{6,64}$/.test(hash) || !Number.isSafeInteger(index) || index < 0) return "";
  const ref = `stash@{${index}}`;
  if (windows) {
    return `if ((git rev-parse '${ref}') -eq '${hash}') { git stash pop '${ref}'; if (!$?) { throw 'No se pudo aplicar la copia' } } else { throw 'La lista ha cambiado' }`;
  }
  return `test "$(git rev-parse '${ref}')" = '${hash}' || { echo 'La lista ha cambiado' >&2; false; } && git stash pop '${ref}'`;
}

export function stashPushCommand(fresh: boolean, message: string, windows: boolean): string {
  const text = message.trim();
  if (text === "") return `git stash push${fresh ? " -u" : ""}`;
  const quoted = shellQuote(text, windows);
  return quoted === "" ? "" : `git stash push${fresh ? " -u" : ""} -m ${quoted}`;
}

// The pathspec of a conflicted file named from the repository's top, taken literally.
export function conflictPathspec(path: string, windows: boolean): string {
  return shellQuote(`:(top,literal)${path}`, windows);
}

export function mergeCommand(branch: string, windows: boolean): string {
  const ref = shellQuote(`refs/heads/${branch}`, windows);
  return ref === "" ? "" : `git merge -- ${ref}`;
}

// The folder a clone creates: the one given, or the repository's last part without ".git".
export function cloneTarget(repository: string, folder: string): string {
  if (folder.trim() !== "") return folder.trim();
  const parts = repository.trim().split(/[\\/:]/).filter((p) => p !== "");
  const last = parts[parts.length - 1] ?? "";
  return last.replace(/\.git$/i, "");
}
