// The safety boundary of every tool command: each path, name or free text a form puts into a
// command is single-quoted here, and a text a quote cannot make harmless is refused (empty), which
// leaves the command empty and its button disabled.

// Control characters, line and paragraph separators and direction controls change what a line
// does or how it reads on screen whatever the quoting.
const REFUSED = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/u;
// PowerShell takes the typographic single quotes for quotes as well.
const TYPOGRAPHIC_QUOTES = /[\u2018\u2019\u201a\u201b]/u;

export function shellQuote(text: string, windows: boolean): string {
  if (REFUSED.test(text)) return "";
  if (windows) {
    if (TYPOGRAPHIC_QUOTES.test(text)) return "";
    return `'${text.replaceAll("'", "''")}'`;
  }
  return `'${text.replaceAll("'", "'\\''")}'`;
}

// The name patterns the forms share; each matches the whole text.
export const simpleName = /^[A-Za-z0-9_][A-Za-z0-9_.-]*$/;
export const identifierName = /^[A-Za-z][A-Za-z0-9_-]*$/;
export const hostName = /^[A-Za-z0-9][A-Za-z0-9.-]{0,252}$/;
export const clockTime = /^(?:[01][0-9]|2[0-3]):[0-5][0-9]$/;
export const gitRefName = /^[A-Za-z0-9][A-Za-z0-9_.-]*$/;
export const hexId = /^[0-9A-Fa-f]{6,64}$/;
