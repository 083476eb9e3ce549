// Judging one program's words by its record: options read by the program's own grammar, each
// option and other word weighed by what the record says it is, subcommands and the commands
// runners start judged by their own records.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "policy/programs/record.hpp"

namespace tevask::policy {

struct Judgement {
  std::string_view reason;  // empty: normal
  bool network = false;     // a program of it reads from the network
  [[nodiscard]] bool delicate() const { return !reason.empty(); }
};

// What the words of one simple command share with the line they stand in.
struct CommandContext {
  const PathFacts& facts;
  bool piped = false;
  bool input_given = false;
  std::vector<std::string>* written = nullptr;  // paths the line writes, in order
  int depth = 0;
  // Judges a command line met inside a word (`watch 'make test'`).
  Judgement (*line)(std::string_view line, const PathFacts& facts, int depth) = nullptr;
};

// The command whose program is `words[0]`.
[[nodiscard]] Judgement judge_command(std::span<const Arg> words, CommandContext& context);

// The reason `args` are delicate to `program`, read as the words of `like`'s line; for a check
// that reads its words in another form first.
[[nodiscard]] std::string_view judge_as(const Program& program, std::span<const Arg> args,
                                        const Invocation& like);

// A path as the line's writes are compared: without "./" steps and a final "/".
[[nodiscard]] std::string normal_path(std::string_view path);

}  // namespace tevask::policy
