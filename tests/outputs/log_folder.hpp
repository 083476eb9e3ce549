// A run-log store on a folder of its own, for the outputs tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include "outputs/run_logs.hpp"
#include "support/temp_dir.hpp"

namespace tevask::outputs::testing {

inline void touch(const std::filesystem::path& p, std::string_view content = "") {
  std::ofstream(p, std::ios::binary) << content;
}

struct LogFolder {
  LogFolder() {
    std::filesystem::create_directories(folder);
    outputs.set_folder(folder);
  }
  test::TempDir dir;
  std::filesystem::path folder = dir.path() / "outputs";
  Outputs outputs;
};

}  // namespace tevask::outputs::testing
