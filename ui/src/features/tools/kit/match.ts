// Word matching for the catalogue and every filter of the forms: accents and case do not count,
// and each typed word must occur somewhere in the text.

function fold(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

export function matchesAllWords(text: string, query: string): boolean {
  const words = fold(query).trim().split(/\s+/u).filter((w) => w !== "");
  if (words.length === 0) return true;
  const hay = fold(text);
  return words.every((w) => hay.includes(w));
}
