// Fake programs that completion finds: their folder goes first on the PATH completion searches,
// so a test decides what "git", "docker" or "pwsh" print; the children that want a temporary
// folder run in one of the test's own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "complete/background.hpp"
#include "complete/programs.hpp"
#include "host/private_dir.hpp"
#include "support/fake_programs.hpp"

namespace tevask::test {

class CompletionPrograms {
 public:
  CompletionPrograms() {
    std::filesystem::create_directories(children());
    ::chmod(children().c_str(), 0700);
    complete::set_search_path_for_tests(programs_.path_value());
    host::set_children_folder_for_tests(children());
  }
  ~CompletionPrograms() {
    // A background job may still be running one of these programs.
    complete::wait_for_background();
    complete::set_search_path_for_tests(std::nullopt);
    host::set_children_folder_for_tests(std::nullopt);
  }
  CompletionPrograms(const CompletionPrograms&) = delete;
  CompletionPrograms& operator=(const CompletionPrograms&) = delete;

  // An executable `name` running `body` under /bin/sh.
  void add(const std::string& name, const std::string& body) const { programs_.add(name, body); }

  [[nodiscard]] const std::filesystem::path& bin() const { return programs_.dir(); }
  // Where the children that want a temporary folder run.
  [[nodiscard]] std::filesystem::path children() const { return root() / "children"; }
  // The folder that holds both, the test's own for anything else it makes.
  [[nodiscard]] const std::filesystem::path& root() const { return programs_.root(); }

 private:
  FakePrograms programs_;
};

}  // namespace tevask::test
