// Names that come from outside (file names, branches) are shown as text, but a control character
// or a direction control inside one can still hide part of the name or reorder how it reads
// ("factura\u202Etxt.exe"). Each such character is shown as a visible mark instead.

const HIDDEN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;

// `layout` keeps tabs and line ends, for file contents shown as they are laid out.
export function printable(text: string, layout = false): string {
  return text.replace(HIDDEN, (c) => {
    const code = c.charCodeAt(0);
    if (layout && (code === 0x09 || code === 0x0a || code === 0x0d)) return c;
    // C0 controls and DEL have their own pictures (U+2400 to U+2421); the rest get their code.
    if (code < 0x20) return String.fromCharCode(0x2400 + code);
    if (code === 0x7f) return "\u2421";
    return `<U+${code.toString(16).toUpperCase().padStart(4, "0")}>`;
  });
}
