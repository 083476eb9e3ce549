#include "platform/git.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "platform/programs.hpp"

namespace tevask::platform {
namespace {

// Set on the command line, which git reads after every configuration file, so they win over
// the repository's. An empty program name is one git never starts.
constexpr std::array<std::string_view, 18> kUnaskedConfig{
    "core.fsmonitor=false",
    "core.hooksPath=/dev/null",
    "core.askPass=",
    "core.sshCommand=",
    "core.quotePath=false",
    // No transport at all: nothing of ours fetches, so no remote helper or proxy command runs.
    "protocol.allow=never",
    "credential.helper=",  // an empty entry drops every helper configured before it
    "gpg.program=",
    "gpg.openpgp.program=",
    "gpg.x509.program=",
    "gpg.ssh.program=",
    "gpg.ssh.defaultKeyCommand=",
    "log.showSignature=false",
    "status.submoduleSummary=false",
    "gc.auto=0",
    "maintenance.auto=false",
    "i18n.logOutputEncoding=UTF-8",
    "diff.autoRefreshIndex=false",
};
constexpr std::array<std::string_view, 3> kAskedConfig{
    "core.fsmonitor=false",
    "core.quotePath=false",
    "i18n.logOutputEncoding=UTF-8",
};
constexpr std::array<std::string_view, 4> kFilterKeys{"clean", "smudge", "process", "required"};

// Where the subcommand stands: after git's own options, of which "-c" and "-C" take a value.
std::size_t subcommand_at(const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    if (args[i] == "-c" || args[i] == "-C")
      i += 2;
    else if (args[i].starts_with('-'))
      ++i;
    else
      break;
  }
  return i;
}

// What a subcommand needs on its own line: the diff family may run textconv and external diff
// drivers, the log family signature checks, and the worktree commands a status inside each
// submodule, which reads that submodule's own configuration.
std::vector<std::string_view> subcommand_guards(std::string_view sub) {
  std::vector<std::string_view> out;
  if (sub == "diff" || sub == "log" || sub == "show")
    out.insert(out.end(), {"--no-ext-diff", "--no-textconv"});
  if (sub == "log" || sub == "show")
    out.insert(out.end(), {"--no-show-signature", "--encoding=UTF-8"});
  if (sub == "status" || sub == "diff" || sub == "diff-files")
    out.push_back("--ignore-submodules=dirty");
  return out;
}

GitUnbuilt refused(std::string description, bool timed_out = false) {
  GitUnbuilt why;
  why.description = std::move(description);
  why.timed_out = timed_out;
  return why;
}

}  // namespace

std::vector<std::string> filter_names(std::string_view listing) {
  std::vector<std::string> names;
  while (!listing.empty()) {
    auto nul = listing.find('\0');
    auto key = listing.substr(0, nul);
    listing.remove_prefix(nul == listing.npos ? listing.size() : nul + 1);
    auto first = key.find('.');
    auto last = key.rfind('.');
    if (first == key.npos || last <= first + 1) continue;
    std::string name(key.substr(first + 1, last - first - 1));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> guarded_git_args(const std::vector<std::string>& args,
                                          const std::vector<std::string>& filters, GitAsk ask) {
  std::vector<std::string> out{"--no-pager"};
  auto config = [&](std::string value) {
    out.emplace_back("-c");
    out.push_back(std::move(value));
  };
  if (ask == GitAsk::Asked) {
    for (auto c : kAskedConfig) config(std::string(c));
  } else {
    for (auto c : kUnaskedConfig) config(std::string(c));
    for (const auto& name : filters)
      for (auto key : kFilterKeys)
        config("filter." + name + "." + std::string(key) + (key == "required" ? "=false" : "="));
  }
  auto sub = subcommand_at(args);
  out.insert(out.end(), args.begin(),
             args.begin() + static_cast<std::ptrdiff_t>(std::min(sub + 1, args.size())));
  if (ask == GitAsk::Unasked && sub < args.size())
    for (auto g : subcommand_guards(args[sub])) out.emplace_back(g);
  if (sub + 1 < args.size())
    out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(sub + 1), args.end());
  return out;
}

std::expected<host::ChildSpec, GitUnbuilt> git_command(const GitCall& call) {
  auto job = hidden_command(call.program);
  job.cwd = call.folder;
  job.env.insert(job.env.end(), {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}});
  std::vector<std::string> filters;
  if (call.ask == GitAsk::Unasked) {
    // An empty GIT_ASKPASS makes git ask no program at all, the configured one included.
    job.env.emplace_back("GIT_ASKPASS", "");
    auto probe = job;
    probe.args = {"--no-pager", "-c",          "core.fsmonitor=false", "config",
                  "--null",     "--name-only", "--get-regexp",         "^filter\\."};
    auto child = host::Child::start(probe, {}, call.limit);
    if (!child) return std::unexpected(GitUnbuilt{child.error()});
    auto out = host::collect(*child);
    if (!out) return std::unexpected(refused(out.error()));
    if (out->timed_out) return std::unexpected(refused("Git no respondió a tiempo.", true));
    auto code = host::exit_code(out->status);
    // 1: no filter is configured.
    if (code != 0 && code != 1)
      return std::unexpected(refused("Git no pudo leer la configuración: " +
                                     std::string(text::trim(utf8::make_valid(out->err)))));
    if (code == 0) filters = filter_names(out->out);
    // "-c" takes its key up to the first "=": a name holding one cannot be switched off.
    for (const auto& name : filters)
      if (name.find('=') != name.npos || !utf8::is_valid(name))
        return std::unexpected(refused(
            "La configuración de este repositorio tiene un filtro que no se puede desactivar."));
  }
  job.args = guarded_git_args(call.args, filters, call.ask);
  return job;
}

}  // namespace tevask::platform
