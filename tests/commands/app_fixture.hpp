// A headless app on a temporary data folder, with the settings file at hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask::test {

[[nodiscard]] inline bool is_snapshot_of(const Json& line, const std::string& id) {
  return line.value("event", "") == "tevask://activity" && line["payload"]["kind"] == "snapshot" &&
         line["payload"]["activity"]["id"] == id;
}

// Of an activity as the page sees it: nothing more will happen to it unless the user acts.
[[nodiscard]] inline bool finished(const Json& a) {
  auto s = a["status"].get<std::string>();
  return s != "running" && s != "interpreting" && s != "awaitingConfirmation";
}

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

  // A live session of the folder, once its shell reports its folder.
  std::string open_session(const std::string& folder, Json cwd = nullptr) {
    auto session = app().ok("open_session", {{"folder", folder}, {"cwd", cwd}});
    auto id = session["id"].get<std::string>();
    EXPECT_FALSE(app()
                     .wait_for([&](const Json& l) {
                       return l.value("event", "") == "tevask://activity" &&
                              l["payload"]["kind"] == "session" &&
                              l["payload"]["session"]["id"] == id &&
                              l["payload"]["session"]["tracked"] == true &&
                              l["payload"]["session"]["cwd"].is_string();
                     })
                     .is_null());
    return id;
  }

  // The newest published state of the activity that satisfies `match`.
  Json wait_activity(const std::string& id, const std::function<bool(const Json&)>& match) {
    auto line = app().wait_for(
        [&](const Json& l) { return is_snapshot_of(l, id) && match(l["payload"]["activity"]); });
    EXPECT_FALSE(line.is_null()) << "no such snapshot of " << id;
    return line.is_null() ? line : line["payload"]["activity"];
  }
  Json wait_status(const std::string& id, const std::string& status) {
    return wait_activity(id, [&](const Json& a) { return a["status"] == status; });
  }
  Json wait_finished(const std::string& id) { return wait_activity(id, finished); }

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
