// Word matching for the catalogue and every filter of the forms: accents and case do not count,
// and each typed word must occur somewhere in the text.

export function foldText(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

function words(query: string): string[] {
  return foldText(query).trim().split(/\s+/u).filter((w) => w !== "");
}

// For a text folded once with `foldText` and searched many times.
export function matchesFolded(folded: string, query: string): boolean {
  return words(query).every((w) => folded.includes(w));
}

export function matchesAllWords(text: string, query: string): boolean {
  const ws = words(query);
  if (ws.length === 0) return true;
  const hay = foldText(text);
  return ws.every((w) => hay.includes(w));
}
