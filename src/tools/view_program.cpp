#include "tools/view_program.hpp"

#include "actions/git.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "host/process.hpp"
#include "platform/programs.hpp"

namespace tevask::tools {

Result<std::string> run_view_program(const std::string& folder, const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& query_input,
                                     std::chrono::milliseconds limit) {
  auto found = platform::find_executable(program);
  if (!found)
    return fail("No se encontró " + program + " en el PATH. Instálalo para usar esta vista.");
  auto job = platform::hidden_command(*found);
  job.args = args;
  job.cwd = folder;
  job.env.emplace_back("TEVASK_QUERY_INPUT", query_input);
  job.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  job.env.emplace_back("GIT_TERMINAL_PROMPT", "0");
  // One byte over the limit is enough to know it was passed.
  auto out = host::run_child(job, {.timeout = limit, .max_output = kViewOutputLimit + 1});
  if (!out) return fail("Error al leer la salida.");
  if (out->timed_out)
    return fail(program + " no ha respondido en " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                " segundos.");
  if (out->out.size() > kViewOutputLimit)
    return fail("Demasiados resultados para mostrarlos aquí.");
  if (host::exit_code(out->status) != 0)
    return fail(program + " · " +
                std::string(text::first_chars(text::trim(utf8::make_valid(out->err)), 400)));
  if (!utf8::is_valid(out->out)) return fail("La salida no es UTF-8 válido.");
  return std::move(out->out);
}

Result<void> check_branch_name(const std::string& folder, const std::string& name) {
  constexpr std::string_view kRefused = "Git no admite ese nombre de rama.";
  if (name.empty() || name.starts_with('-')) return fail(std::string(kRefused));
  std::vector<std::string> args(std::begin(actions::kNoMonitor), std::end(actions::kNoMonitor));
  args.insert(args.end(), {"check-ref-format", "--branch", name});
  auto out = run_view_program(folder, "git", args, name);
  if (!out) {
    // git's own refusal of the name is an answer about the name, not a failure of git.
    if (out.error().starts_with("git · ")) return fail(std::string(kRefused));
    return fail(std::move(out.error()));
  }
  if (text::trim_end(*out) != name) return fail(std::string(kRefused));
  return {};
}

}  // namespace tevask::tools
