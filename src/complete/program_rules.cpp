/*
 * Chooses, from the command and its positional words, which source of names fits the word being
 * typed. A rule fetches its candidates, scores them against the typed text and passes them to
 * finish, which cuts them to the item limit; some rules mix in or fall back to file paths. No
 * answer at all means that no rule applied, which differs from an answer with an empty list.
 * Docker objects may still be on their way, and then the answer is empty but pending.
 */
#include "complete/program_rules.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "actions/scripts.hpp"
#include "base/text.hpp"
#include "complete/docker_source.hpp"
#include "complete/git_sources.hpp"
#include "complete/paths.hpp"
#include "complete/project_sources.hpp"

namespace tevask::complete {
namespace {

bool one_of(std::string_view word, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

void append(std::vector<CompletionItem>& to, std::vector<CompletionItem> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Lives for one call: it keeps references to the context and the line, so both must outlive it. n_
// is the number of positional words, and the rules use it to tell which argument is being
// completed.
class Rules {
 public:
  Rules(const CompletionContext& context, const LineAnalysis& line)
      : context_(context), line_(line), n_(line.positionals.size()) {}

  // The first rule that returns decides. A package manager with another subcommand, such as `npm
  // install`, passes through the remaining tests and ends with none.
  std::optional<Answer> run() {
    const auto& cmd = line_.cmd;
    // A script name is offered just for the word right after `run` (n_ is 1), while package names
    // are offered for further words too, since these subcommands take several.
    if (one_of(cmd, {"npm", "pnpm", "yarn", "bun"})) {
      if (n_ == 1 && one_of(positional(0), {"run", "run-script"}))
        return ranked(script_items(actions::read_package_json(context_.session_folder), ps()));
      if (n_ >= 1 && one_of(positional(0), {"rm", "un", "up", "why", "remove", "update", "upgrade",
                                            "outdated", "uninstall"}))
        return ranked(package_items(context_.session_folder, ps()));
    }
    if (cmd == "npx" && n_ == 0) return ranked(node_bin_programs(context_.session_folder, ps()));
    if (cmd == "git") return git();
    if (cmd == "ssh" && n_ == 0) return ranked(ssh_hosts(ps()));
    // The first argument may be a host or a local file, so both are offered, with the paths 50
    // points lower.
    if (one_of(cmd, {"scp", "sftp"}) && n_ == 0) {
      auto scored = score_items(ssh_hosts(ps()), line_.typed());
      append_demoted(scored, paths());
      return finish(std::move(scored));
    }
    if (one_of(cmd, {"make", "gmake", "mingw32-make"}))
      return ranked_or_paths(make_targets(context_.working_folder));
    // The module name follows an option, so the last word is tested and not a positional one.
    if (one_of(cmd, {"py", "python", "python3"}) && text::to_lower(line_.words.back()) == "-m")
      return ranked(python_module_items());
    if (cmd == "docker") return docker();
    return std::nullopt;
  }

 private:
  [[nodiscard]] bool ps() const { return context_.powershell; }
  // Past the end it gives an empty view, which matches none of the word lists, so rules can ask
  // for a position without checking n_ first.
  [[nodiscard]] std::string_view positional(std::size_t i) const {
    return i < n_ ? std::string_view(line_.positionals[i]) : std::string_view();
  }

  [[nodiscard]] std::vector<ScoredItem> paths(
      const std::vector<std::string_view>& hints = {}) const {
    return complete_path(context_, line_.typed(), line_.current.quote, false, hints);
  }

  // Carries over the line's own pending flag, so a source that was slow while the line was
  // analysed still makes the page ask again.
  [[nodiscard]] Answer finish(std::vector<ScoredItem> scored) const {
    return {finish_items(std::move(scored), kItemLimit), line_.pending};
  }
  [[nodiscard]] Answer ranked(std::vector<CompletionItem> items) const {
    return finish(score_items(std::move(items), line_.typed()));
  }
  // The names that match, or the paths when none does.
  [[nodiscard]] Answer ranked_or_paths(std::vector<CompletionItem> items) const {
    auto scored = score_items(std::move(items), line_.typed());
    if (scored.empty()) scored = paths();
    return finish(std::move(scored));
  }

  // With `lowered` the search runs over the lower-cased words, so `word` must be given in lower
  // case.
  [[nodiscard]] bool has_word(std::string_view word, bool lowered) const {
    const auto& words = lowered ? line_.lower_words : line_.words;
    return std::find(words.begin(), words.end(), word) != words.end();
  }

  // Unlike run, this has an answer for any subcommand: one that no test below names, or none typed
  // yet, gets plain paths.
  Answer git() {
    auto sub = positional(0);
    auto branches_and = [&](std::initializer_list<std::string_view> kinds) {
      auto items = git_branches(context_);
      for (auto kind : kinds) append(items, git_objects(context_, kind));
      return items;
    };
    if (one_of(sub, {"rm", "add", "diff"})) return ranked_or_paths(git_changed_files(context_));
    if (sub == "restore") {
      // Unstaging concerns files in the index, so there is no fall-back to paths here.
      if (has_word("--staged", true)) return ranked(git_objects(context_, "staged"));
      return ranked_or_paths(git_changed_files(context_));
    }
    if (sub == "checkout") {
      // After "--" git reads the words as files; before it the word may be a branch, a tag or a
      // file, so the code below offers these together, with paths 50 lower.
      if (has_word("--", false)) return ranked_or_paths(git_changed_files(context_));
      auto scored = score_items(branches_and({"tags"}), line_.typed());
      append_demoted(scored, paths());
      return finish(std::move(scored));
    }
    if (sub == "tag") return ranked(git_objects(context_, "tags"));
    if (one_of(sub, {"log", "show", "reset", "revert", "cherry-pick"}))
      return ranked(branches_and({"tags", "commits"}));
    if (one_of(sub, {"merge", "rebase"})) return ranked(branches_and({"tags"}));
    // In `git push origin main` the remote is completed with n_ at 1 and the branch with n_ at 2.
    if (one_of(sub, {"push", "pull", "fetch"}))
      return ranked(n_ == 1 ? git_objects(context_, "remotes") : git_branches(context_));
    if (one_of(sub, {"switch", "branch"})) return ranked(git_branches(context_));
    if (sub == "stash" && n_ == 2 &&
        one_of(positional(1), {"pop", "drop", "show", "apply", "branch"}))
      return ranked(git_objects(context_, "stashes"));
    if (sub == "remote" && n_ == 2 &&
        one_of(positional(1), {"rm", "show", "prune", "remove", "rename", "set-url", "get-url"}))
      return ranked(git_objects(context_, "remotes"));
    return finish(paths());
  }

  // `compose` shifts the subcommand by one place and changes what its argument names: `docker
  // logs` takes a container, `docker compose logs` a service.
  Answer docker() {
    bool compose = positional(0) == "compose";
    auto sub = compose ? positional(1) : positional(0);
    std::string_view kind;
    if (one_of(sub, {"logs", "exec", "stop", "kill", "start", "restart", "top", "rm"}))
      kind = compose ? "services" : "containers";
    else if (one_of(sub, {"up", "pull", "build"}))
      kind = compose ? "services" : "";
    else if (sub == "run")
      kind = compose ? "services" : "images";
    else if (one_of(sub, {"cp", "port", "wait", "stats", "pause", "unpause", "attach", "rename",
                          "commit", "inspect"}))
      kind = "containers";
    else if (one_of(sub, {"rmi", "tag", "push", "save", "create", "history"}))
      kind = "images";
    // No kind was chosen, as for `docker build` outside compose, so paths are offered with YAML
    // files ranked a little higher.
    if (kind.empty()) return finish(paths(extension_hints("docker")));
    auto items = docker_source(kind, context_);
    // None from the source means its list isn't there yet, which is told apart from an empty list
    // by the pending flag.
    if (!items) return {{}, true};
    return ranked(std::move(*items));
  }

  const CompletionContext& context_;
  const LineAnalysis& line_;
  std::size_t n_;
};

}  // namespace

std::optional<Answer> program_rules(const CompletionContext& context, const LineAnalysis& line) {
  return Rules(context, line).run();
}

}  // namespace tevask::complete
