// Whether the programs a prepared command calls are installed, asked before anything is typed: a
// person who never used a console should read which program is missing, not the shell's error.

import { api } from "./api";

export function missingProgramText(name: string): string {
  return `Falta el programa «${name}». Instálalo con tu gestor de paquetes.`;
}

// Words the shell runs itself, and those that only introduce the next command.
const BUILTINS = new Set(
  (
    "! : . [ [[ ]] { } alias break case cd command continue declare do done echo elif else esac eval exec exit " +
    "export false fi for function getopts hash if in kill let local popd printf pushd pwd read readonly return " +
    "select set shift source test then time trap true type typeset ulimit umask unalias unset until wait while"
  ).split(" "),
);
const INTRODUCERS = new Set(["!", "then", "do", "else", "elif", "if", "while", "until", "time", "{", "exec", "command"]);
const PLAIN = /^[A-Za-z0-9][A-Za-z0-9._+-]*$/;

// The programs named at the start of each command of a POSIX line, as the shell would look them up
// on PATH. Quoted text is never split, so a file name holding "&&" or ";" names no program. A word
// the page cannot read for certain (a path, an expansion, a quote) is left out: this check only
// spares the person the shell's error, the shell still has the last word.
export function commandPrograms(line: string): string[] {
  const found: string[] = [];
  let word = "";
  let plain = true;
  let first = true;
  const endWord = () => {
    if (word === "" && plain) return;
    if (first) {
      if (plain && /^[A-Za-z_][A-Za-z0-9_]*=/.test(word)) {
        // An assignment before the command: the program is the next word.
      } else if (plain && INTRODUCERS.has(word)) {
        // The command follows.
      } else {
        if (plain && PLAIN.test(word) && !BUILTINS.has(word) && !found.includes(word)) found.push(word);
        first = false;
      }
    }
    word = "";
    plain = true;
  };
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === "'" || c === '"') {
      const end = line.indexOf(c, i + 1);
      plain = false;
      i = end < 0 ? line.length : end;
      word += "x";
      continue;
    }
    if (c === "\\") {
      plain = false;
      i += 1;
      word += "x";
      continue;
    }
    if (c === " " || c === "\t") {
      endWord();
      continue;
    }
    if (";&|()\n`".includes(c)) {
      endWord();
      first = true;
      continue;
    }
    if (c === "$" && (line.startsWith("$((", i) || line[i + 1] === "{")) {
      // Arithmetic and parameter expansions name no program.
      const close = line[i + 1] === "{" ? "}" : "))";
      const end = line.indexOf(close, i + 2);
      plain = false;
      word += "x";
      i = end < 0 ? line.length : end + close.length - 1;
      continue;
    }
    if (c === "$" || c === "<" || c === ">" || c === "*" || c === "?" || c === "~" || c === "/") plain = false;
    word += c;
  }
  endWord();
  return found;
}

// The first program of the line that is not on PATH, or null. A failed look-up says nothing: the
// command then runs and the shell answers as it would.
export async function missingProgram(folder: string, line: string): Promise<string | null> {
  for (const name of commandPrograms(line)) {
    try {
      const found = await api.report<{ path: string | null }>(folder, "program", name);
      if (found && found.path === null) return name;
    } catch {
      return null;
    }
  }
  return null;
}
