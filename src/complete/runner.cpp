/*
 * Runs a program found on PATH and reduces its output to lines: run_tool_lines resolves and starts
 * it, run_with_timeout collects the bytes, and clean_lines makes them text.
 */
#include "complete/runner.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/programs.hpp"
#include "host/child_capture.hpp"

namespace tevask::complete {

std::optional<ProgramOutput> run_with_timeout(const host::ChildSpec& command,
                                              std::chrono::milliseconds limit) {
  auto got = host::capture_whole(command, {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Null},
                                 limit, kOutputCap);
  if (!got) return std::nullopt;
  const auto* exit = std::get_if<host::NormalExit>(&got->status);
  // Only a normal exit carries a code; any other ending yields none. A nonzero code is still
  // returned here, and the caller decides what it means.
  if (exit == nullptr) return std::nullopt;
  return ProgramOutput{static_cast<std::uint32_t>(exit->code), std::move(got->out)};
}

std::vector<std::string> clean_lines(std::string_view text) {
  // The lines are views into this repaired copy, so each is copied into its own string before the
  // copy goes away.
  auto valid = utf8::make_valid(text);
  std::vector<std::string> lines;
  for (auto line : text::split_lines(valid))
    if (auto trimmed = text::trim(line); !trimmed.empty()) lines.emplace_back(trimmed);
  return lines;
}

std::vector<std::string> run_tool_lines(std::string_view program,
                                        const std::vector<std::string>& args,
                                        const std::string& folder,
                                        std::chrono::milliseconds limit) {
  // Started by its absolute path: the folder it runs in never decides which program runs.
  auto path = find_program(program);
  if (!path) return {};
  auto command = program_command(*path);
  command.args = args;
  command.cwd = folder;
  auto ran = run_with_timeout(command, limit);
  // Output printed before a failing exit is dropped whole, so a partial list or an error text is
  // not offered as names.
  if (!ran || ran->status != 0) return {};
  return clean_lines(ran->stdout_bytes);
}

}  // namespace tevask::complete
