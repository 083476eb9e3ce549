// A workspace terminal the full pool closes to make room, through tevask-headless with real
// bash: it leaves as a saved terminal with its screen, the workspace gets no replacement, and
// resuming it shows the screen it had.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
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
  return test::eventually([&] { return channel_text(h, n).find(needle) != std::string::npos; });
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
  // Room for a wrong replacement to show up: a busy machine can only make it miss one.
  std::this_thread::sleep_for(300ms);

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

// Reopening a folder that has more terminals than the pool holds brings back a dormant one
// only where there is room: never by closing one of the folder's own live terminals, which would
// then be dormant in its turn and come back at the next opening of the folder.
TEST(PlainFolderEviction, RestoringAFolderLargerThanThePoolClosesNoneOfItsTerminals) {
  test::TempDir data;
  fs::path work = data.path() / "proyecto";
  fs::create_directories(work);
  test::Headless h({.data_home = data.path(), .env = {{"SHELL", "/usr/bin/bash"}}});

  constexpr std::size_t kOpened = term::kPoolSoftLimit + 2;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kOpened; ++i)
    ids.push_back(h.ok("open_session", {{"folder", work.string()}})["id"].get<std::string>());
  // The two oldest made room for the last two.
  for (std::size_t i = 0; i < 2; ++i)
    ASSERT_FALSE(wait_event(h, [&](const Json& p) {
                   return p["kind"] == "sessionClosed" && p["id"] == ids[i];
                 }).is_null());
  std::set<std::string> live(ids.begin() + 2, ids.end());

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto before = h.lines().size();
    auto dormant = h.ok("restore_sessions", {{"folder", work.string()}});
    ASSERT_EQ(dormant.size(), 2u) << dormant.dump();
    for (const auto& d : dormant) EXPECT_FALSE(live.contains(d["id"].get<std::string>()));
    // A terminal opened by the restore says so before its answer; one it closed said so first.
    auto lines = h.lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      if (lines[i].value("event", "") != "tevask://activity") continue;
      const auto& p = lines[i]["payload"];
      EXPECT_NE(p["kind"], "sessionClosed") << p.dump();
      if (p["kind"] == "session") {
        EXPECT_TRUE(live.contains(p["session"]["id"].get<std::string>())) << p.dump();
      }
    }
  }
  std::set<std::string> after;
  auto state = h.ok("get_app_state");
  for (const auto& s : state["sessions"])
    if (s["folder"] == work.string()) after.insert(s["id"].get<std::string>());
  EXPECT_EQ(after, live);
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
