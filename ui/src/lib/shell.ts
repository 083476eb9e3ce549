// Quoting a value for the shell that new terminals get. A quoted value cannot stop a control
// character, a line or paragraph separator or a direction control from changing what the line
// does or how it reads on screen, so such a value is refused (null) rather than quoted.

const REFUSED = /[\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/;
// PowerShell reads the typographic single quotes as quotes too.
const POWERSHELL_QUOTES = /[\u2018\u2019\u201a\u201b]/;

export type ShellSyntax = "powershell" | "cmd" | "posix";

export function shellSyntax(shellName: string): ShellSyntax {
  const name = shellName.toLowerCase();
  if (name.includes("powershell") || name.includes("pwsh")) return "powershell";
  if (/\bcmd\b/.test(name) || name.includes("command prompt")) return "cmd";
  return "posix";
}

export function quoteForShell(text: string, shellName: string): string | null {
  if (REFUSED.test(text)) return null;
  switch (shellSyntax(shellName)) {
    case "powershell":
      if (POWERSHELL_QUOTES.test(text)) return null;
      return `'${text.replaceAll("'", "''")}'`;
    case "cmd":
      return `"${text.replaceAll('"', '""')}"`;
    case "posix":
      return `'${text.replaceAll("'", "'\\''")}'`;
  }
}
