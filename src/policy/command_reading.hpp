// A command line as the shell will run it: the simple commands in the order they run, each with
// its words after quote removal, the assignments in front of it and its redirections. What the
// risk rule judges; a reading that could not follow the line says so instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevask::policy {

struct Word {
  std::string text;  // after quote removal; an expansion is kept as written
  // False when the shell rewrites the word when it runs it: a parameter, command or arithmetic
  // expansion, a glob, a brace expansion, a tilde naming another user, an ANSI-C or translated
  // string.
  bool certain = true;
  // The shell may make several words of it: an expansion outside quotes, a glob, a brace
  // expansion.
  bool split = false;
  bool operator==(const Word&) const = default;
};

enum class RedirectKind : std::uint8_t {
  Write,      // ">", ">|", "&>", "<>": creates or empties the target
  Append,     // ">>", "&>>"
  Read,       // "<": the command's input is the file
  Text,       // a here-string or a here-document: the input is text of the line
  Duplicate,  // ">&2", "<&0", "2>&-"
};

struct Redirect {
  RedirectKind kind = RedirectKind::Write;
  Word target;
  bool operator==(const Redirect&) const = default;
};

struct Command {
  std::vector<Word> assignments;  // "NAME=value" in front of the program, or on their own
  std::vector<Word> words;        // the program and its arguments; empty for assignments alone
  std::vector<Redirect> redirects;
  bool piped = false;  // its input is the output of the command before it
  bool operator==(const Command&) const = default;
};

struct Reading {
  std::vector<Command> commands;
  // False when the line could not be read with certainty: a syntax error, a construct the
  // reading does not follow, a command substitution, a history expansion.
  bool certain = true;
  // Something besides simple commands joined by "|", "&&", "||" and ";": a loop, a group, a
  // subshell, a test, a function, a declaration. Read, but outside what the risk rule admits.
  bool compound = false;
  bool operator==(const Reading&) const = default;
};

}  // namespace tevask::policy
