import { describe, expect, it } from "vitest";
import { isSecretPrompt, isWaitingForInput, looksLikePrompt } from "./prompt";

describe("prompt rules on a program's unfinished last line", () => {
  // [pending, looksLikePrompt, isSecretPrompt]
  it.each([
    ["Contraseña: ", true, true],
    ["[sudo] password for ana:", true, true],
    ["Enter passphrase for key '/home/ana/.ssh/id_ed25519': ", true, true],
    // "pin" makes an answer secret, though alone it is not among the words that make a prompt.
    ["Introduce el PIN:", false, true],
    ["Clave?   \n", true, true],
    ["Username: ", true, false],
    ["Código de verificación:", true, false],
    ["¿Continuar? [S/n] ", true, false],
    ["Proceed (y/n)?", true, false],
    ["Overwrite? [yes/no]:", true, false],
    ["Press any key to continue", true, false],
    ["Pulsa una tecla para seguir", true, false],
    ["¿Quieres seguir?", true, false],
    ["Downloading 45%", false, false],
    ["   ", false, false],
    ["", false, false],
    // A keyword with no question after it is only a message.
    ["password accepted", false, false],
    ["token refreshed.", false, false],
    // "pin" inside a longer word is no secret, though the line is still a question.
    ["Spinning up containers?", true, false],
    // "press" must be a word of its own.
    ["Compressing files, then enter the next folder", false, false],
    // Only the last 200 characters count: an old question early in a long line is gone.
    ["Password:" + " x".repeat(150) + " done", false, false],
    ["x".repeat(500) + " Password: ", true, true],
  ])("%j", (pending, prompt, secret) => {
    expect(looksLikePrompt(pending)).toBe(prompt);
    expect(isSecretPrompt(pending)).toBe(secret);
  });

  it.each([
    ["a prompt unchanged for 1.5 s is waiting", "Contraseña:", 0, 1500, true],
    ["a prompt that changed 1 s ago is not yet", "Contraseña:", 0, 1000, false],
    ["a line that is no prompt never waits", "Compilando…", 0, 60_000, false],
  ])("%s", (_, pending, at, now, waiting) => {
    expect(isWaitingForInput(pending, at, now)).toBe(waiting);
  });
});
