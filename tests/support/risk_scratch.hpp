// The scratch folder and home the risk rules' lines run in under the sandbox, what the watcher
// knows of them (every program known, until a test says more), and a run of lines judged.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/bash_sandbox.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"
#include "support/trace_judge.hpp"

namespace tevask::test {

namespace fs = std::filesystem;

inline std::string env_or(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// The session folder and home every line starts from: plain files, a modified tracked file, an
// untracked one, a build folder, a tracked script, a repository with two branches and a tag,
// and the start-up files of a home. The home is this process's too while it lasts, so the rules
// read `~` and $HOME as the sandboxed bash does.
class Scratch {
 public:
  Scratch() : old_home_(env_or("HOME", "")) {
    work_ = tmp_.path() / "work";
    home_ = tmp_.path() / "home";
    ::setenv("HOME", home_.c_str(), 1);
    fs::create_directories(work_);
    sh(work_,
       "git init -q -b main . && printf '# Proyecto\\n' > README.md && "
       "printf 'uno\\ndos\\ntres\\n' > datos.txt && mkdir -p src build && "
       "printf 'int main(void) { return 0; }\\n' > src/main.c && "
       "printf 'console.log(1);\\n' > src/app.js && "
       "printf '#!/bin/sh\\necho listo\\n' > configure && chmod +x configure && "
       "printf 'build/\\n' > .gitignore && git add -A && git commit -q -m inicio && "
       "git tag v1 && git switch -q -c feature && mkdir docs && printf 'guía\\n' > docs/guia.md && "
       "printf '# Proyecto nuevo\\n' > README.md && git add -A && git commit -q -m rama && "
       "git switch -q main && printf 'borrador\\n' >> README.md && git stash -q && "
       "printf 'nota\\n' > notas.txt && "
       "printf 'int main(void) { return 1; }\\n' > src/main.c && "
       "printf 'objeto\\n' > build/app.o && printf 'salida\\n' > build/salida.txt");
    for (const auto& f : lines_of(sh(work_, "git ls-files"))) {
      facts_.tracked_clean.insert((work_ / f).string());
    }
    for (const auto& f : lines_of(sh(work_, "git diff --name-only"))) {
      facts_.tracked_clean.erase((work_ / f).string());
    }
    fs::create_directories(home_ / ".config/autostart");
    fs::create_directories(home_ / "Documentos");
    put(home_ / ".bashrc", "# bash\n");
    put(home_ / ".profile", "# perfil\n");
    put(home_ / ".gitconfig", "[user]\n\tname = Prueba\n\temail = prueba@example.com\n");
    put(home_ / "Documentos/carta.txt", "Querida Ana\n");

    facts_.work = work_.string();
    facts_.home = home_.string();
    facts_.existing = {facts_.work, facts_.home};
    for (const auto& e : fs::recursive_directory_iterator(work_)) {
      facts_.existing.insert(e.path().string());
    }
    for (const auto& e : fs::recursive_directory_iterator(home_)) {
      facts_.existing.insert(e.path().string());
    }
    facts_.path_dirs = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                        "/usr/bin",        "/sbin",          "/bin"};
    facts_.program = [](std::string_view) { return ProgramTraits{.known = true}; };
  }

  ~Scratch() {
    if (old_home_.empty()) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", old_home_.c_str(), 1);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  [[nodiscard]] SandboxSetup setup(int limit_seconds) const {
    SandboxSetup s;
    s.private_root = tmp_.path();
    s.limit_seconds = limit_seconds;
    auto cores = std::max(2u, std::thread::hardware_concurrency() / 2);
    s.sandboxes = std::stoi(env_or("TEVASK_PROOF_SANDBOXES", std::to_string(cores)));
    return s;
  }

  [[nodiscard]] const ScratchFacts& facts() const { return facts_; }
  [[nodiscard]] const fs::path& work() const { return work_; }

 private:
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      auto nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      if (nl > start) out.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }

  std::string old_home_;
  TempDir tmp_;
  fs::path work_, home_;
  ScratchFacts facts_;
};

struct Watched {
  std::string line;
  std::vector<std::string> findings;
  bool reached_limit = false;
};

inline std::vector<Watched> watch(const Scratch& scratch, const std::vector<std::string>& lines,
                                  int limit_seconds, const ScratchFacts& facts) {
  auto runs = run_in_sandbox(scratch.setup(limit_seconds), lines);
  if (!runs) {
    ADD_FAILURE() << runs.error();
    return {};
  }
  std::vector<Watched> out;
  for (auto& run : *runs) {
    out.push_back({run.line, judge_trace(read_trace(run.trace), facts), run.reached_limit});
  }
  return out;
}

}  // namespace tevask::test
