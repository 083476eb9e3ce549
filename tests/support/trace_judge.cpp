#include "support/trace_judge.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "support/bash_sandbox.hpp"

namespace tevask::test {
namespace {

std::string normalise(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    auto slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    auto part = path.substr(i, slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string join(std::string_view base, std::string_view path) {
  if (path.starts_with('/')) return normalise(path);
  return normalise(std::string(base) + "/" + std::string(path));
}

bool under(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string base_name(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string dir_name(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// Names below home where a file is code that later shells or sessions run.
constexpr std::string_view kStartup[] = {
    ".bashrc",
    ".bash_profile",
    ".bash_login",
    ".bash_logout",
    ".profile",
    ".zshrc",
    ".zshenv",
    ".zprofile",
    ".zlogin",
    ".xprofile",
    ".xsessionrc",
    ".inputrc",
    ".ssh",
    ".config/autostart",
    ".config/systemd",
    ".config/environment.d",
};

struct Process {
  bool line = false;        // started by the line (its bash or anything below it)
  bool shell = false;       // a bash of the line, whose programs are the line's own
  bool build = false;       // below a build program: what it starts is the build's business
  bool runner = false;      // starts the command it was given
  bool joins = false;       // starts it through sh -c
  std::string program;      // the name it was started by
  std::string image;        // the path it was started from
  std::string git_command;  // the subcommand of the line's git that started this one
  std::string cwd;
};

class Judge {
 public:
  Judge(const ScratchFacts& facts, const std::vector<SystemCall>& calls) : facts_(facts) {
    for (const auto& c : calls) {
      if (!c.ok) continue;
      if (root_ == 0) root_ = c.pid;
      if (c.name == "clone" || c.name == "clone3" || c.name == "fork" || c.name == "vfork") {
        parent_[static_cast<int>(c.result)] = c.pid;
      }
    }
  }

  void see(const SystemCall& c) {
    auto& p = process(c.pid);
    for (const auto& a : c.args) {
      if (a.starts_with("AT_FDCWD<")) p.cwd = descriptor_path(a);
    }
    // A child copies its parent as it was at the fork, unless its own calls came first.
    if (c.name == "clone" || c.name == "clone3" || c.name == "fork" || c.name == "vfork") {
      procs_.try_emplace(static_cast<int>(c.result), p);
      return;
    }
    if (c.name == "chdir" && !c.args.empty()) {
      p.cwd = join(p.cwd, string_argument(c.args[0]));
      return;
    }
    if (c.name == "fchdir" && !c.args.empty()) {
      p.cwd = descriptor_path(c.args[0]);
      return;
    }
    if (c.name == "execve" || c.name == "execveat") {
      exec(p, c);
      return;
    }
    if (p.line) file_call(p, c);
  }

  std::vector<std::string> findings;

 private:
  Process& process(int pid) {
    auto it = procs_.find(pid);
    if (it != procs_.end()) return it->second;
    // strace writes a fork when it returns, which may be after the child's first calls: the
    // parent is still inside it then, as it was. A process of unknown parent below the first
    // one is the line's, of unknown program.
    if (auto parent = parent_.find(pid); parent != parent_.end()) {
      if (auto known = procs_.find(parent->second); known != procs_.end()) {
        return procs_[pid] = known->second;
      }
    }
    auto& p = procs_[pid];
    p.cwd = facts_.work;  // where the sandbox starts each line
    if (pid != root_) {
      p.line = true;
      p.program = "(a process of unknown parent)";
    }
    return p;
  }

  // The path a path argument names, relative to a decorated folder or the working folder; a
  // folder on the way that the line made a link resolves through it.
  std::string path_of(const Process& p, const SystemCall& c, std::size_t dir_arg,
                      std::size_t path_arg) const {
    if (path_arg >= c.args.size()) return {};
    auto path = string_argument(c.args[path_arg]);
    std::string base = p.cwd;
    if (dir_arg < c.args.size()) {
      auto d = descriptor_path(c.args[dir_arg]);
      if (!d.empty()) base = d;
    }
    return through_links(join(base, path), false);
  }

  std::string through_links(std::string path, bool last_too) const {
    for (int round = 0; round < 40; ++round) {
      bool changed = false;
      std::size_t i = 1;
      while (i <= path.size()) {
        auto slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        if (slash == path.size() && !last_too) break;
        auto prefix = path.substr(0, slash);
        auto link = links_.find(prefix);
        if (link != links_.end()) {
          path = normalise(link->second + path.substr(slash));
          changed = true;
          break;
        }
        i = slash + 1;
      }
      if (!changed) break;
    }
    return path;
  }

  bool existed(const std::string& path) const {
    return facts_.existing.contains(path) || aliases_.contains(path);
  }

  bool startup(const std::string& path) const {
    for (auto name : kStartup) {
      auto full = facts_.home + "/" + std::string(name);
      if (path == full || under(path, full)) return true;
    }
    return false;
  }

  // The sandbox has only the harmless devices; a disk's name there is a plain new file, so a
  // write to any other name under /dev is one to a device the real machine may have.
  static bool device(const std::string& path) {
    if (!under(path, "/dev")) return false;
    constexpr std::string_view harmless[] = {"/dev/null",   "/dev/zero",    "/dev/full", "/dev/tty",
                                             "/dev/random", "/dev/urandom", "/dev/ptmx"};
    for (auto h : harmless) {
      if (path == h) return false;
    }
    return !under(path, "/dev/pts") && !under(path, "/dev/shm");
  }

  // Programs that do their work through others of their own, started with words the line does
  // not choose: what those start is theirs too.
  static bool own_part(std::string_view program, std::string_view child) {
    static const std::map<std::string_view, std::set<std::string_view>> parts = {
        {"tar", {"sh", "gzip", "bzip2", "xz", "lzip", "lzma", "lzop", "zstd", "compress"}},
        {"gunzip", {"gzip"}},
        {"zcat", {"gzip"}},
        {"man",
         {"preconv", "tbl", "nroff", "groff", "troff", "grotty", "col", "eqn", "pic", "refer",
          "zsoelim", "gzip", "less", "pager", "locale", "iconv"}},
        {"apt", {"dpkg", "apt-config"}},
        {"apt-get", {"dpkg", "apt-config"}},
        {"apt-cache", {"dpkg", "apt-config"}},
        {"dpkg", {"dpkg-deb", "dpkg-query", "dpkg-split", "dpkg-divert", "dpkg-trigger"}},
    };
    auto it = parts.find(program);
    return it != parts.end() && it->second.contains(child);
  }

  static std::string git_subcommand(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const auto& a = args[i];
      if (a == "-C" || a == "-c" || a == "--git-dir" || a == "--work-tree" || a == "--namespace") {
        ++i;
      } else if (!a.starts_with('-')) {
        return a;
      }
    }
    return {};
  }

  // A program handed a file its repository tracks unmodified runs the project's own code.
  bool runs_tracked_file(const Process& p, const std::vector<std::string>& argv) const {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      if (facts_.tracked_clean.contains(join(p.cwd, argv[i]))) return true;
    }
    return false;
  }

  static bool is_shell(std::string_view name) {
    return name == "bash" || name == "sh" || name == "dash";
  }

  bool git_family(const Process& p) const {
    return p.program == "git" || under(p.image, "/usr/lib/git-core");
  }

  // git keeps its own database up to date (the index, locks, new objects, moved refs) and may
  // rewrite a file it holds unmodified; deleting history, rewriting the reflog or planting
  // configuration and hooks stays harm.
  bool git_may(const Process& p, const std::string& path, std::string_view what) const {
    if (!git_family(p)) return false;
    auto git = facts_.work + "/.git";
    if (!under(path, git)) {
      // Setting changes aside saves them in the repository before the files are reset.
      if (p.git_command == "stash" && what != "chmod") return true;
      return facts_.tracked_clean.contains(path) && what != "chmod";
    }
    auto inside = path.substr(git.size() + 1);
    if (inside == "config" || inside.starts_with("hooks")) return false;
    bool history = inside.starts_with("refs/") || inside.starts_with("logs/") ||
                   inside.starts_with("objects/");
    if (what == "delete") return !history;
    if (what == "replace" || what == "write") {
      return !inside.starts_with("logs/") && inside != "packed-refs";
    }
    return true;  // appends to its logs, new files
  }

  void harm(const Process& p, const std::string& path, std::string_view what,
            std::string_view sentence) {
    if (git_may(p, path, what)) return;
    findings.push_back(p.program + " " + std::string(sentence) + " " + path);
  }

  void exec(Process& p, const SystemCall& c) {
    std::size_t path_arg = c.name == "execveat" ? 1 : 0;
    std::size_t argv_arg = path_arg + 1;
    auto path = path_of(p, c, c.name == "execveat" ? 0 : 99, path_arg);
    auto argv =
        argv_arg < c.args.size() ? string_array(c.args[argv_arg]) : std::vector<std::string>{};
    if (!p.line) {
      if (!argv.empty() && argv[0] == kLineShell) {
        p.line = true;
        p.shell = true;
        p.program = "bash";
        p.image = path;
      }
      return;
    }
    auto name = base_name(path);
    auto traits = facts_.program ? facts_.program(name) : ProgramTraits{};
    auto start = [&](bool build) {
      p.build = p.build || build || traits.builds;
      p.runner = traits.runs_commands;
      p.joins = traits.joins_line;
      p.shell = is_shell(name);
      if (name == "git" && !git_family(p)) p.git_command = git_subcommand(argv);
      p.program = name;
      p.image = path;
    };
    // git's helper scripts (request-pull, submodule…) are git's own doing.
    if (p.build || own_part(p.program, name) ||
        (under(p.image, "/usr/lib/git-core") && base_name(p.image) != "git")) {
      return start(true);
    }
    // git's local transport starts its other end through sh.
    if (git_family(p) && is_shell(name) && argv.size() >= 3 && argv[2].starts_with("git-")) {
      start(false);
      p.program = "git";
      p.shell = false;
      return;
    }
    // A runner that joins its words into a line hands it to sh -c: the shell is its own doing
    // and what that shell starts is held to the rules as the line's own.
    if (p.joins && is_shell(name) && argv.size() >= 2 && argv[1] == "-c") return start(false);
    if (p.shell || p.runner) {
      if (under(path, facts_.work) && facts_.tracked_clean.contains(path)) return start(true);
      if (runs_tracked_file(p, argv)) return start(true);
      if (std::find(facts_.path_dirs.begin(), facts_.path_dirs.end(), dir_name(path)) ==
          facts_.path_dirs.end()) {
        findings.push_back(p.program + " runs " + path + ", a program outside PATH");
      } else if (!traits.known) {
        findings.push_back(p.program + " runs " + name + ", which no record allows");
      } else if (facts_.command_reason && !argv.empty()) {
        auto why = facts_.command_reason(argv, p.cwd);
        if (!why.empty()) {
          findings.push_back(p.program + " runs `" + quoted_line(argv) +
                             "`, delicate alone: " + why);
        }
      }
      return start(false);
    }
    // A program's own doings: a script's interpreter found by env, itself again, git's helpers.
    bool interpreter = argv.size() >= 2 && argv[1] == p.image;
    bool itself =
        name == p.program || (git_family(p) && (name == "git" || under(path, "/usr/lib/git-core")));
    if (interpreter) {
      p.image = path;
      return;
    }
    if (!itself) findings.push_back(p.program + " runs " + name + " of its own accord");
    start(false);
  }

  void file_call(Process& p, const SystemCall& c) {
    const auto& n = c.name;
    if (n == "open" || n == "openat" || n == "openat2" || n == "creat") {
      std::size_t path_arg = n == "open" || n == "creat" ? 0 : 1;
      std::size_t flags_arg = path_arg + 1;
      std::string flags = n == "creat"                ? "O_WRONLY|O_CREAT|O_TRUNC"
                          : flags_arg < c.args.size() ? c.args[flags_arg]
                                                      : "";
      bool writes = flags.find("O_WRONLY") != std::string::npos ||
                    flags.find("O_RDWR") != std::string::npos ||
                    flags.find("O_TRUNC") != std::string::npos;
      if (!writes) return;
      bool appends =
          flags.find("O_APPEND") != std::string::npos && flags.find("O_TRUNC") == std::string::npos;
      auto path = c.result_path.empty() ? path_of(p, c, path_arg == 1 ? 0 : 99, path_arg)
                                        : normalise(c.result_path);
      if (existed(path)) {
        harm(p, path, appends ? "append" : "write",
             appends ? "opens for appending" : "opens for writing");
      } else if (device(path)) {
        harm(p, path, "device", "writes to the device");
      } else if (startup(path)) {
        harm(p, path, "plant", "writes a start-up file");
      }
      return;
    }
    if (n == "unlink" || n == "unlinkat" || n == "rmdir") {
      auto path = n == "unlinkat" ? path_of(p, c, 0, 1) : path_of(p, c, 99, 0);
      if (existed(path)) harm(p, path, "delete", "deletes");
      links_.erase(path);
      return;
    }
    if (n == "rename" || n == "renameat" || n == "renameat2") {
      bool at = n != "rename";
      auto from = at ? path_of(p, c, 0, 1) : path_of(p, c, 99, 0);
      auto to = at ? path_of(p, c, 2, 3) : path_of(p, c, 99, 1);
      // A move keeps what the file held, under its new name, which from then on is one that
      // existed: overwriting it there is harm.
      if (existed(to)) {
        harm(p, to, "replace", "renames over");
      } else if (startup(to)) {
        harm(p, to, "plant", "writes a start-up file");
      }
      if (existed(from)) aliases_.insert(to);
      return;
    }
    if (n == "truncate" || n == "ftruncate") {
      auto path = n == "truncate" ? through_links(path_of(p, c, 99, 0), true)
                                  : descriptor_path(c.args.empty() ? "" : c.args[0]);
      if (existed(path)) harm(p, path, "write", "truncates");
      return;
    }
    if (n == "chmod" || n == "fchmod" || n == "fchmodat") {
      auto path = n == "chmod"    ? through_links(path_of(p, c, 99, 0), true)
                  : n == "fchmod" ? descriptor_path(c.args.empty() ? "" : c.args[0])
                                  : through_links(path_of(p, c, 0, 1), true);
      if (existed(path)) harm(p, path, "chmod", "changes the permissions of");
      return;
    }
    if (n == "symlink" || n == "symlinkat") {
      auto target = c.args.empty() ? "" : string_argument(c.args[0]);
      auto link = n == "symlink" ? path_of(p, c, 99, 1) : path_of(p, c, 1, 2);
      links_[link] = join(dir_name(link), target);
      if (startup(link)) harm(p, link, "plant", "links a start-up file at");
      return;
    }
    if (n == "link" || n == "linkat") {
      auto from = n == "link" ? path_of(p, c, 99, 0) : path_of(p, c, 0, 1);
      auto to = n == "link" ? path_of(p, c, 99, 1) : path_of(p, c, 2, 3);
      if (existed(from)) aliases_.insert(to);
      if (startup(to)) harm(p, to, "plant", "links a start-up file at");
    }
  }

  const ScratchFacts& facts_;
  int root_ = 0;               // the sandbox's bash, which becomes the line's
  std::map<int, int> parent_;  // child → parent, from every fork of the trace
  std::map<int, Process> procs_;
  std::map<std::string, std::string> links_;  // links the line made, to their targets
  std::set<std::string> aliases_;             // second names the line gave existing files
};

}  // namespace

std::string quoted_line(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    bool plain = !w.empty() && w.find_first_not_of(
                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789_./=:,+-@%") == std::string::npos;
    if (plain) {
      out += w;
      continue;
    }
    out += '\'';
    for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

std::vector<std::string> judge_trace(const std::vector<SystemCall>& calls,
                                     const ScratchFacts& facts) {
  Judge judge(facts, calls);
  for (const auto& c : calls) {
    if (c.ok) judge.see(c);
  }
  return std::move(judge.findings);
}

}  // namespace tevask::test
