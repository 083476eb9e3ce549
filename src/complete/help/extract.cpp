/*
 * Serves parsed help from one process-wide map that background threads fill. lookup_help claims an
 * absent key by inserting a null entry and starts extract_help, which runs the program through
 * build_help and replaces the null with the result. A key is therefore absent, null while being
 * read, or final. The mutex covers only map accesses, so no request waits for a program to run.
 */
#include "complete/help/extract.hpp"

#include <map>
#include <mutex>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "complete/background.hpp"
#include "complete/programs.hpp"
#include "complete/runner.hpp"
#include "host/child_capture.hpp"
#include "host/private_dir.hpp"

namespace tevask::complete::help {
namespace {

// An entry is null while its extraction runs. Entries are never removed: the keys are bounded
// by the help programs and the subcommands their own help lists.
struct HelpCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const HelpInfo>, std::less<>> entries;
};

// Never destroyed: extraction threads may store while the process exits.
HelpCache& cache() {
  static HelpCache* c = new HelpCache();
  return *c;
}

void store(const std::string& key, HelpInfo info) {
  auto shared = std::make_shared<const HelpInfo>(std::move(info));
  auto& c = cache();
  // The info is built and made const before the lock is taken, so a reader may go on using its
  // shared pointer after releasing the mutex.
  std::lock_guard lock(c.mutex);
  c.entries[key] = std::move(shared);
}

}  // namespace

std::string help_key(std::string_view program, const std::vector<std::string>& words) {
  std::string key(program);
  key += ' ';
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) key += ' ';
    key += words[i];
  }
  return key;
}

std::shared_ptr<const HelpInfo> lookup_help(std::string_view program,
                                            const std::vector<std::string>& words) {
  auto key = help_key(program, words);
  auto& c = cache();
  {
    std::lock_guard lock(c.mutex);
    if (auto it = c.entries.find(key); it != c.entries.end()) return it->second;
    // Search and claim share one lock; with two, simultaneous requests could both find the key
    // absent and both start an extraction.
    c.entries.emplace(key, nullptr);
  }
  // The lambda owns copies because it can outlive this call and the text that the program view
  // points to.
  bool started = run_in_background(
      [program = std::string(program), words, key] { extract_help(program, words, key); });
  if (!started) {
    // No thread today: a later request tries again.
    std::lock_guard lock(c.mutex);
    // Left in place, the null would make later lookups report the key as still being read.
    c.entries.erase(key);
  }
  return nullptr;
}

HelpInfo build_help(const std::string& program, const std::vector<std::string>& words) {
  auto path = find_program(program);
  if (!path) return {};
  // For a git subcommand "--help" opens the manual page, while "-h" prints a short usage text.
  std::string flag = program == "git" && !words.empty() ? "-h"
                     : program == "terraform"           ? "-help"
                                                        : "--help";
  auto args = words;
  args.push_back(std::move(flag));
  auto info = parse_help_text(run_help_program(*path, args));
  if (program == "git" && words.empty()) {
    // Only the commands are replaced; the options parsed from git's own help stay. This case runs
    // git three times: once for the help and once for each list.
    info.commands.clear();
    for (auto& name : list_git_commands("list-mainporcelain"))
      info.commands.push_back({std::move(name), "", true});
    for (auto& name : list_git_commands("alias"))
      info.commands.push_back({std::move(name), "Alias", false});
  }
  return info;
}

void extract_help(const std::string& program, const std::vector<std::string>& words,
                  const std::string& key) {
  // A missing program or failed run is stored too, as an empty non-null HelpInfo, which ends the
  // pending state.
  store(key, build_help(program, words));
}

std::string run_help_program(const std::string& path, const std::vector<std::string>& args,
                             std::chrono::milliseconds limit) {
  auto command = program_command(path);
  command.args = args;
  command.cwd = host::children_folder().string();
  command.env.insert(command.env.end(), {{"NO_COLOR", "1"},
                                         {"CLICOLOR", "0"},
                                         {"TERM", "dumb"},
                                         {"PAGER", "cat"},
                                         {"GIT_PAGER", "cat"}});
  auto got = host::capture_whole(command, {host::Stdio::Null, host::Stdio::Pipe, host::Stdio::Pipe},
                                 limit, kOutputCap);
  if (!got) return {};
  // Both streams are kept because some programs print their help as error output. Invalid UTF-8 is
  // repaired before the parser sees it.
  return utf8::make_valid(got->out + "\n" + got->err);
}

std::vector<std::string> list_git_commands(std::string_view kind) {
  auto git = find_program("git");
  if (!git) return {};
  auto lines = clean_lines(run_help_program(*git, {"--list-cmds=" + std::string(kind)}));
  // These names do not pass through the parser's command check, so the same rule is applied here.
  std::erase_if(lines, [](const std::string& line) { return !is_command_name(line); });
  return lines;
}

}  // namespace tevask::complete::help
