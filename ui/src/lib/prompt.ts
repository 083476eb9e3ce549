// Whether a running program's unfinished last line asks the person for something, and whether
// that answer is secret. Only the line's end matters: a long progress line must not hide the
// question at its tail, nor an old question make a later line look like one.

const B = "(?<![\\p{L}\\p{N}])"; // word start
const E = "(?![\\p{L}\\p{N}])"; // word end

const ASKS = new RegExp("(?:password|contraseña|passphrase|clave|username|usuario|token|otp|código).*[:?] ?$", "iu");
const YES_NO = new RegExp("[\\[(] *(?:y|yes|s|si|sí) */ *(?:n|no) *[\\])] *[:?]? *$", "iu");
const PRESS = new RegExp(`${B}(?:press|pulsa|presiona)${E}.*${B}(?:enter|intro|key|tecla|continue|continuar)${E}`, "iu");
const QUESTION = /\? ?$/u;
const SECRET = new RegExp(`(?:password|contraseña|passphrase|passcode|clave|token|otp|pin)${E}.*[:?] ?$`, "iu");

export const WAIT_MS = 1500;

function tail(pending: string): string {
  const text = (pending ?? "").replace(/\s+$/u, " ");
  const chars = Array.from(text);
  return chars.length > 200 ? chars.slice(-200).join("") : text;
}

export function looksLikePrompt(pending: string): boolean {
  const t = tail(pending);
  if (t.trim() === "") return false;
  return ASKS.test(t) || YES_NO.test(t) || PRESS.test(t) || QUESTION.test(t);
}

export function isWaitingForInput(pending: string, at: number, now: number): boolean {
  return now - at >= WAIT_MS && looksLikePrompt(pending);
}

export function isSecretPrompt(pending: string): boolean {
  const t = tail(pending);
  return t.trim() !== "" && SECRET.test(t);
}
