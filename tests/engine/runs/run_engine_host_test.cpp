// Commands typed into session terminals of tevask-headless, as a user meets them: each becomes
// an activity the page is told about, with its run, output, exit code and log.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The newest snapshot of the activity titled `title` that satisfies `match`.
Json wait_activity(test::Headless& h, const std::string& title,
                   const std::function<bool(const Json&)>& match) {
  auto line = h.wait_for([&](const Json& l) {
    if (l.value("event", "") != "tevask://activity") return false;
    const auto& p = l["payload"];
    return p["kind"] == "snapshot" && p["activity"]["title"] == title && match(p["activity"]);
  });
  return line.is_null() ? line : line["payload"]["activity"];
}

bool finished(const Json& a) {
  if (a["runs"].empty()) return false;
  auto s = a["status"].get<std::string>();
  return s != "running" && s != "interpreting" && s != "awaitingConfirmation";
}

class HostRuns : public testing::TestWithParam<const char*> {};

TEST_P(HostRuns, TypedCommandsBecomeActivitiesWithRunsAndLogs) {
  test::TempDir data;
  fs::path work = data.path() / "proyecto";
  fs::create_directories(work);
  test::Headless h({.data_home = data.path(), .env = {{"SHELL", GetParam()}}});
  auto session = h.ok("open_session", {{"folder", work.string()}});
  auto id = session["id"].get<std::string>();
  ASSERT_FALSE(h.wait_for([&](const Json& l) {
                  return l.value("event", "") == "tevask://activity" &&
                         l["payload"]["kind"] == "session" && l["payload"]["session"]["id"] == id &&
                         l["payload"]["session"]["tracked"] == true;
                }).is_null());

  struct Case {
    std::string line;
    std::string status;
    int exit;
    std::string output;  // as the page receives it in the run's snapshot
  };
  const Case cases[] = {
      {"echo hola; (exit 3)", "failed", 3, "hola"},
      {"printf 'a\\xffb\\n'", "succeeded", 0,
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    h.ok("term_write", {{"id", id}, {"data", c.line + "\r"}});
    auto a = wait_activity(h, c.line, finished);
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(a["status"], c.status);
    EXPECT_EQ(a["origin"]["kind"], "quick") << a["origin"].dump();
    const auto& run = a["runs"][0];
    EXPECT_EQ(run["exitCode"], c.exit);
    EXPECT_EQ(run["output"], c.output);
    ASSERT_TRUE(run["log"].is_string());
    auto log = data.path() / "com.tevask.terminal" / "outputs" / run["log"].get<std::string>();
    EXPECT_TRUE(fs::exists(log)) << log;
    // The page got the text live as well, as output events of that run.
    bool streamed = false;
    for (const auto& l : h.others())
      if (l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "output" &&
          l["payload"]["id"] == a["id"])
        streamed = true;
    EXPECT_TRUE(streamed);
  }

  // A terminal closed while its command runs.
  h.ok("term_write", {{"id", id}, {"data", "sleep 30\r"}});
  ASSERT_FALSE(wait_activity(h, "sleep 30", [](const Json& a) {
                 return !a["runs"].empty() && a["runs"][0]["running"] == true;
               }).is_null());
  h.ok("close_session", {{"id", id}});
  auto closed = wait_activity(h, "sleep 30", finished);
  EXPECT_EQ(closed["status"], "cancelled");
  EXPECT_EQ(closed["message"], "La terminal se cerró.");
  EXPECT_EQ(h.close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shells, HostRuns, testing::Values("/usr/bin/bash", "/usr/bin/zsh"));

}  // namespace
}  // namespace tevask
