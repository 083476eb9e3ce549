// Fake programs for tests: small shell scripts in a folder of their own ("bin" inside a
// temporary folder the test may use for anything else), which a test puts on a child's PATH or
// names by their full path.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace tevask::test {

class FakePrograms {
 public:
  FakePrograms() { std::filesystem::create_directories(dir_); }

  // Writes `name` as an executable /bin/sh script with `body` after the "#!" line.
  std::filesystem::path add(const std::string& name, const std::string& body) const {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }
  // The temporary folder that holds `dir()`.
  [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }
  // This folder first, then the system's own programs.
  [[nodiscard]] std::string path_value() const { return dir_.string() + ":/usr/bin:/bin"; }

 private:
  TempDir root_;
  std::filesystem::path dir_ = root_.path() / "bin";
};

}  // namespace tevask::test
