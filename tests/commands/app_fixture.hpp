// A headless app on a temporary data folder, with the settings file at hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

class AppFixture : public ::testing::Test {
 protected:
  [[nodiscard]] std::filesystem::path data_dir() const {
    return data_.path() / "com.tevask.terminal";
  }

  // Writes a file into the data folder; only before the app starts.
  void seed(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(data_dir());
    std::ofstream(data_dir() / name, std::ios::binary) << text;
  }
  void seed_settings(const Json& settings) { seed("settings.json", json::dump(settings)); }

  // A variable of the app's environment; only before the app starts.
  void set_env(std::string name, std::string value) {
    env_.emplace_back(std::move(name), std::move(value));
  }

  Headless& app() {
    if (!app_)
      app_ = std::make_unique<Headless>(Headless::Options{.data_home = data_.path(), .env = env_});
    return *app_;
  }

  [[nodiscard]] std::string file_text(const std::string& name) const {
    std::ifstream in(data_dir() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // settings.json as it is on disk now.
  [[nodiscard]] Json saved() const {
    auto parsed = json::parse(file_text("settings.json"));
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : Json();
  }

  // A folder of the fixture tree, created on first use.
  std::string folder(const std::string& relative) {
    auto p = data_.path() / "tree" / relative;
    std::filesystem::create_directories(p);
    return p.string();
  }
  [[nodiscard]] std::string missing(const std::string& relative) const {
    return (data_.path() / "tree" / relative).string();
  }

 private:
  TempDir data_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::unique_ptr<Headless> app_;
};

}  // namespace tevask::test
