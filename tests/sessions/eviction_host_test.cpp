// A workspace terminal the full pool closes to make room, through tevask-headless with real
// bash: it leaves as a saved terminal with its screen, the workspace gets no replacement, and
// resuming it shows the screen it had.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/headless.hpp"
#include "support/temp_dir.hpp"
#include "term/terminal.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string channel_text(test::Headless& h, int n) {
  std::string text;
  for (const auto& line : h.others())
    if (line.contains("channel") && line["channel"] == n && line["message"]["kind"] == "data")
      text += line["message"]["data"].get<std::string>();
  return text;
}

bool wait_channel(test::Headless& h, int n, const std::string& needle) {
  auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (channel_text(h, n).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

Json wait_event(test::Headless& h, const std::function<bool(const Json&)>& match) {
  auto line = h.wait_for([&](const Json& l) {
    return l.value("event", "") == "tevask://activity" && match(l["payload"]);
  });
  return line.is_null() ? line : line["payload"];
}

TEST(WorkspaceEviction, TheOldestIdleTerminalLeavesWithItsScreenAndResumesWithIt) {
  test::TempDir data;
  fs::path work = data.path() / "proyecto";
  fs::path other = data.path() / "otra";
  fs::create_directories(work);
  fs::create_directories(other);
  test::Headless h({.data_home = data.path(), .env = {{"SHELL", "/usr/bin/bash"}}});

  auto ws = h.ok("create_workspace", {{"dir", work.string()}, {"name", "Trabajo"}})["folder"];
  auto first = wait_event(h, [&](const Json& p) {
    return p["kind"] == "session" && p["session"]["folder"] == ws && p["session"]["tracked"];
  });
  ASSERT_FALSE(first.is_null());
  auto id = first["session"]["id"].get<std::string>();
  auto view =
      h.ok("term_open", {{"id", id}, {"cols", 80}, {"rows", 24}, {"onEvent", {{"$channel", 1}}}});
  h.ok("term_write", {{"id", id}, {"data", "echo marca-$((6*7))\r"}});
  ASSERT_TRUE(wait_channel(h, 1, "marca-42\r\n"));
  ASSERT_FALSE(wait_event(h, [](const Json& p) {
                 return p["kind"] == "snapshot" &&
                        p["activity"]["title"] == "echo marca-$((6*7))" &&
                        p["activity"]["status"] == "succeeded";
               }).is_null());
  // An attached view keeps a terminal from being evicted.
  h.ok("term_detach", {{"id", id}, {"attachment", view["attachment"]}});

  // Once the pool holds its soft limit, each open closes the oldest idle terminal: the
  // workspace's.
  for (std::size_t i = 0; i < term::kPoolSoftLimit; ++i)
    h.ok("open_session", {{"folder", other.string()}});
  auto closed =
      wait_event(h, [&](const Json& p) { return p["kind"] == "sessionClosed" && p["id"] == id; });
  ASSERT_FALSE(closed.is_null());
  std::this_thread::sleep_for(300ms);  // room for a wrong replacement to show up

  auto state = h.ok("get_app_state");
  for (const auto& s : state["sessions"]) EXPECT_NE(s["folder"], ws) << s.dump();
  bool saved = false;
  for (const auto& s : state["savedTerminals"])
    if (s["id"] == id && s["folder"] == ws) saved = true;
  EXPECT_TRUE(saved) << state["savedTerminals"].dump();

  auto resumed = h.ok("resume_terminal", {{"folder", ws}, {"id", id}});
  EXPECT_EQ(resumed["number"], 1);
  h.ok("term_open", {{"id", id}, {"cols", 80}, {"rows", 24}, {"onEvent", {{"$channel", 2}}}});
  EXPECT_TRUE(wait_channel(h, 2, "marca-42\r\n")) << channel_text(h, 2);
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
