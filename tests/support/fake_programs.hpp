// Programs made for a test: small shell scripts in a temporary folder put first on the PATH
// completion searches, so a test decides what "git", "docker" or "pwsh" print; the children
// that want a temporary folder run in one of the test's own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "complete/background.hpp"
#include "complete/programs.hpp"
#include "host/private_dir.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

class FakePrograms {
 public:
  FakePrograms() {
    std::filesystem::create_directories(bin());
    std::filesystem::create_directories(children());
    ::chmod(children().c_str(), 0700);
    complete::set_search_path_for_tests(bin().string() + ":/usr/bin:/bin");
    host::set_children_folder_for_tests(children());
  }
  ~FakePrograms() {
    // A background job may still be running one of these programs.
    complete::wait_for_background();
    complete::set_search_path_for_tests(std::nullopt);
    host::set_children_folder_for_tests(std::nullopt);
  }
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // An executable `name` running `body` under /bin/sh.
  void add(const std::string& name, const std::string& body) const {
    auto file = bin() / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

  [[nodiscard]] std::filesystem::path bin() const { return tmp_.path() / "bin"; }
  // Where the children that want a temporary folder run.
  [[nodiscard]] std::filesystem::path children() const { return tmp_.path() / "children"; }
  [[nodiscard]] const std::filesystem::path& root() const { return tmp_.path(); }

 private:
  TempDir tmp_;
};

}  // namespace tevask::test
