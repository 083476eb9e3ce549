/*
 * Runs a program to its end and reduces the outcome to its output text or an error message for the
 * user. run_view_program and run_view_git each build a child specification and hand it to
 * run_view_child, which starts it, captures its streams within the limits and leaves the verdict
 * to judge_view_output. The branch checks sit on top of run_view_git and read its answer, down to
 * the prefix of its error text.
 */
#include "tools/view_program.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/os_error.hpp"
#include "platform/programs.hpp"

namespace tevask::tools {
namespace {

constexpr std::string_view kRefusedBranch = "Git no admite ese nombre de rama.";

std::string not_on_path(const std::string& program) {
  return "No se encontró " + program + " en el PATH. Instálalo para usar esta vista.";
}

}  // namespace

std::string no_answer(const std::string& program, std::chrono::milliseconds limit) {
  // The cast drops the fraction: 12,900 ms reads as 12 seconds, and a limit under one second as 0.
  return program + " no ha respondido en " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
         " segundos.";
}

Result<std::string> judge_view_output(const std::string& program, const host::Captured& run) {
  // Needs a status to be present; run_view_child has already answered a run without one.
  const auto& status = *run.status;
  bool ok = host::exit_code(status) == 0;
  // A child that died writing to the output we closed at the cap ended because of its output's
  // size: that, not its empty error output, is what happened.
  bool out_too_long = run.out.overflowed && (ok || host::ended_by_broken_pipe(status));
  // The checks below look at this stream alone: after an exit of 0, an overlong error output
  // changes nothing.
  const host::CapturedStream& chosen = ok || out_too_long ? run.out : run.err;
  if (chosen.lost) return fail("Error al leer la salida.");
  if (chosen.read_error) return fail(*chosen.read_error);
  if (chosen.overflowed) return fail("Demasiados resultados para mostrarlos aquí.");
  if (!utf8::is_valid(chosen.bytes)) return fail("La salida no es UTF-8 válido.");
  if (ok) return chosen.bytes;
  // Just error output gets here, since an overlong standard output has returned above.
  // check_branch_name looks for this "git · " prefix.
  return fail(program + " · " +
              std::string(text::first_chars(text::trim(chosen.bytes), kErrorExcerptChars)));
}

Result<std::string> run_view_program(const std::string& folder, const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& query_input,
                                     std::chrono::milliseconds limit) {
  auto found = platform::find_executable(program);
  if (!found) return fail(not_on_path(program));
  auto job = platform::hidden_command(*found);
  job.args = args;
  job.cwd = folder;
  job.env.emplace_back("TEVASK_QUERY_INPUT", query_input);
  // When the program is git, these two keep it from taking optional locks, such as the one for
  // refreshing the index, and make it fail instead of asking for credentials on the terminal.
  job.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  job.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  return run_view_child(program, job, limit);
}

Result<std::string> run_view_child(const std::string& program, const host::ChildSpec& job,
                                   std::chrono::milliseconds limit) {
  auto child =
      host::Child::start(job, {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Pipe}, limit);
  if (!child) {
    if (child.error().not_found) return fail(not_on_path(program));
    return fail(child.error().code != 0 ? host::os_error(child.error().code)
                                        : child.error().description);
  }
  auto run = host::capture(
      *child, {.max_stream = kViewOutputLimit, .after_exit = host::AfterExit::ByExitCode});
  if (!run) return fail(std::move(run.error()));
  if (!run->status) return fail(no_answer(program, limit));
  return judge_view_output(program, *run);
}

Result<std::string> run_view_git(const std::string& folder, const std::vector<std::string>& args,
                                 platform::GitAsk ask) {
  auto job = platform::git_command({folder, args, ask, kViewProgramLimit});
  if (!job) {
    if (job.error().not_found) return fail(not_on_path("git"));
    return fail(job.error().code != 0 ? host::os_error(job.error().code) : job.error().description);
  }
  return run_view_child("git", *job, kViewProgramLimit);
}

Result<void> check_new_branch(const std::string& folder, const std::string& name) {
  // Refused before git runs, as git could take a leading "-" for an option.
  if (name.empty() || name.starts_with('-')) return fail(std::string(kRefusedBranch));
  auto out = run_view_git(folder, {"check-ref-format", "--branch", name});
  if (!out) return fail(std::move(out.error()));
  // git prints the name it arrived at: "@{-1}" may come back as "main", which differs from what
  // was asked and is refused.
  if (text::trim_end(*out) != name) return fail(std::string(kRefusedBranch));
  return {};
}

Result<void> check_branch_name(const std::string& folder, const std::string& name) {
  auto checked = check_new_branch(folder, name);
  // git's own refusal of the name is an answer about the name, not a failure of git.
  if (!checked && checked.error().starts_with("git · ")) return fail(std::string(kRefusedBranch));
  // Other errors, such as the time limit's "git no ha respondido", lack the prefix and pass
  // through unchanged.
  return checked;
}

}  // namespace tevask::tools
