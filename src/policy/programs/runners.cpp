// Wrappers and runners: each keeps its own option grammar and hands the command it runs, with
// the input that feeds it, to the same judgement. Shells and the builtins that change the
// shell itself are delicate.
#include "policy/programs/record.hpp"

namespace tevask::policy {
namespace {

constexpr auto V = Arity::Value;

constexpr Option kEnv[] = {{"-i --ignore-environment -0 --null -v --debug"},
                           {"-u --unset -C --chdir --block-signal --default-signal "
                            "--ignore-signal --list-signal-handling",
                            V},
                           {"-S --split-string", V, Kind::Code},
                           {"-", Arity::None}};
// Without a command env prints the environment, tokens and all.
std::string_view env_check(const Invocation& in) {
  const auto& w = in.words;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const std::string_view t = w[k].text;
    if (w[k].any) return {};
    if (t == "-u" || t == "--unset" || t == "-C" || t == "--chdir" || t == "-S" ||
        t == "--split-string") {
      ++k;
      continue;
    }
    if (t.starts_with('-') || t.find('=') != std::string_view::npos) continue;
    return {};
  }
  return reason::kPrivate;
}

constexpr Option kNice[] = {{"-n --adjustment", V}};
// On a terminal nohup appends the command's output to nohup.out, a file that may be there.
std::string_view nohup_check(const Invocation& in) {
  return new_file_check(in, {"nohup.out"});
}
constexpr Option kTimeout[] = {{"--preserve-status --foreground -v --verbose"},
                               {"-s --signal -k --kill-after", V}};
constexpr Option kStdbuf[] = {{"-i --input -o --output -e --error", V}};
constexpr Option kTime[] = {{"-p --portability -v --verbose -q --quiet"},
                            {"-f --format", V},
                            {"-o --output", V, Kind::Writes},
                            {"-a --append", Arity::None, Kind::Delicate, reason::kWrites}};
constexpr Option kXargs[] = {{"-0 --null -r --no-run-if-empty -t --verbose -x --exit "
                              "--open-tty -o"},
                             {"-d --delimiter -n --max-args -L --max-lines -P --max-procs -s "
                              "--max-chars -E --eof -a --arg-file --process-slot-var",
                              V},
                             {"-I -i --replace -e", V, Kind::Delicate, reason::kVariable}};
constexpr Option kWatch[] = {{"-d --differences -t --no-title -b --beep -e --errexit -g "
                              "--chgexit -c --color -C --no-color -p --precise -w --no-wrap -r "
                              "--no-rerun -f --follow"},
                             {"-n --interval -q --equexit", V},
                             {"-x --exec", Arity::None, Kind::Delicate, reason::kRunsProgram}};
constexpr Option kIonice[] = {{"-t --ignore"},
                              {"-c --class -n --classdata", V},
                              {"-p --pid -P --pgid -u --uid", V, Kind::Delicate, reason::kSystem}};

// A shell runs the script it is given, which is the project's only when its repository tracks
// it unmodified; inline code, its input, or an interactive shell are code the line does not
// show.
std::string_view shell_check(const Invocation& in) {
  const auto& w = in.words;
  if (w.empty() || in.piped || in.input_given) return reason::kRunsCode;
  for (const Arg& a : w)
    if (a.any) return reason::kVariable;
  if (w.size() == 1 && w.front().text == "--version") return {};
  if (w.front().text.starts_with('-') || w.front().text.starts_with('+')) return reason::kRunsCode;
  return tracked_file(in.facts, w.front().text) ? std::string_view{} : reason::kRunsCode;
}

constexpr Program kRunners[] = {
    {.names = "env",
     .options = kEnv,
     .operands = Operands::Command,
     .in_order = true,
     .assignments = true,
     .moves = "-C --chdir",
     .check = env_check},
    {.names = "nice", .options = kNice, .operands = Operands::Command, .in_order = true},
    {.names = "nohup", .operands = Operands::Command, .in_order = true, .check = nohup_check},
    {.names = "timeout",
     .options = kTimeout,
     .operands = Operands::Command,
     .in_order = true,
     .lead = 1},
    {.names = "stdbuf", .options = kStdbuf, .operands = Operands::Command, .in_order = true},
    {.names = "time", .options = kTime, .operands = Operands::Command, .in_order = true},
    {.names = "xargs",
     .options = kXargs,
     .operands = Operands::Command,
     .in_order = true,
     .input_args = true},
    {.names = "watch",
     .options = kWatch,
     .operands = Operands::Command,
     .in_order = true,
     .joins_line = true},
    {.names = "ionice", .options = kIonice, .operands = Operands::Command, .in_order = true},
    {.names = "bash sh zsh dash ksh mksh ash fish csh tcsh yash rbash",
     .style = Style::Raw,
     .check = shell_check},
    {.names = "pwsh powershell cmd", .style = Style::Raw, .why = reason::kRunsCode},
    // What changes the shell itself, or runs text as code.
    {.names = "alias unalias export declare typeset local readonly unset set shopt trap eval "
              "exec source . hash enable builtin read mapfile readarray let bind complete "
              "compopt ulimit umask fc r disown coproc function caller wait jobs fg bg "
              "suspend logout exit return shift getopts",
     .style = Style::Raw,
     .why = reason::kShellForm},
    {.names = "script expect chrt taskset flock setsid unbuffer systemd-inhibit",
     .style = Style::Raw,
     .why = reason::kRunsProgram},
};

}  // namespace

std::span<const Program> runner_programs() {
  return kRunners;
}

}  // namespace tevask::policy
