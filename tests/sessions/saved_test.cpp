/*
 * Checks how the sessions file is read at start, written while the program runs and written for
 * the last time at exit. A test that expects a file calls a loading function first, because that
 * ties the state to a data folder. After that either save_open_terminals writes directly, or a
 * change in the registry schedules a saver that writes later; sessions_file counts the writes of
 * both. The flag of save_open_terminals is true for the exit's save, which takes the screens of
 * live terminals along. Setting closing stops new savers from being scheduled.
 */
#include "sessions/saved.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "host/files.hpp"
#include "sessions/open.hpp"
#include "sessions/state.hpp"
#include "support/files.hpp"
#include "support/saver_gate.hpp"

namespace tevask::sessions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::LocalState;

using test::slurp;

// Setting the shell is what makes the session visible and worth saving; registering alone leaves
// it opening. Without a number the registry picks the smallest free one.
void show(AppState& state, const std::string& id, const std::string& folder,
          std::optional<std::uint32_t> number = std::nullopt) {
  (void)state.sessions->register_opening(folder, folder, number, id, std::nullopt);
  (void)state.sessions->update_session(id, [](Session& s) { s.shell = "bash"; });
}

TEST(SessionsFileLoad, ADamagedFileIsKeptBeforeAnythingReplacesIt) {
  struct Case {
    const char* name;
    std::string content;  // empty: a folder stands where the file should be
    bool restore = true;
    std::size_t loaded = 0;
    bool backup = false;
  };
  const Case cases[] = {
      {"trailing comma", R"([{"folder":"/a","number":1},])", true, 0, true},
      {"one bad record", R"([{"folder":"/a","number":1},{"folder":"/a"}])", true, 0, true},
      {"not UTF-8", "[\"\xff\"]", true, 0, true},
      {"unreadable", "", true, 0, true},
      {"good", R"([{"folder":"/a","number":1},{"id":"k","folder":"/a","number":2}])", true, 2,
       false},
      {"good but restoring is off", R"([{"folder":"/a","number":1}])", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalState local;
    auto& state = *local.state;
    (void)state.settings->update([&](settings::Settings& s) { s.restore_terminals = c.restore; });
    auto file = local.data_dir() / "sessions.json";
    if (c.content.empty()) {
      // A folder cannot be read as a file, yet it has to make room for the next save. It ends up
      // under the .bak name with its contents, which the check on "inside" proves.
      fs::create_directories(file / "inside");
    } else {
      ASSERT_TRUE(host::write_atomic(file, c.content));
    }

    load_saved_sessions(state, local.data_dir());
    auto saved = state.sessions->saved_sessions();
    EXPECT_EQ(saved.size(), c.loaded);
    for (const auto& s : saved) {
      ASSERT_TRUE(s.id);  // an element without one gets a new id
      if (*s.id != "k") {
        EXPECT_EQ(s.id->size(), 36u);
      }
    }
    // With restoring off, a good file counts as discarded: nothing is loaded, no backup is made
    // and the next save replaces its records.
    EXPECT_EQ(state.sessions_file.discarded(), !c.restore);
    auto bak = local.data_dir() / "sessions.json.bak";
    EXPECT_EQ(fs::exists(bak), c.backup);
    if (c.backup) {
      if (c.content.empty()) {
        EXPECT_TRUE(fs::is_directory(bak / "inside"));
      } else {
        EXPECT_EQ(slurp(bak), c.content);
      }
    }

    // The next save rewrites the file from what is live and saved.
    show(state, "live", "/a");
    save_open_terminals(state, false);
    auto written = parse_saved_sessions(slurp(file));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->front().id, "live");
    // Nothing from a refused file comes back, so only "live" is written there; the good file gives
    // 2 + 1 = 3 records.
    EXPECT_EQ(written->size(), c.loaded + 1);
  }
}

TEST(StartUp, OrphanLogsGoOnlyWhenTheHistoryReadCleanly) {
  for (bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "clean" : "damaged");
    LocalState local;
    auto& state = *local.state;
    auto kept = state.activities
                    ->create_activity("/p", activities::Origin::quick(), std::nullopt, std::nullopt,
                                      activities::ActivityStatus::Succeeded, "t")
                    .value();
    auto outputs = local.data_dir() / "outputs";
    fs::create_directories(outputs);
    // A log belongs to the activity whose id starts its name. "lost" matches no activity, but
    // after a damaged read that does not prove the activity is gone, so its log has to stay.
    // notes.txt is not a log and survives in both rounds.
    for (auto name : {kept.id + "-1.log", std::string("lost-1.log"), std::string("notes.txt")})
      std::ofstream(outputs / name) << "x";
    activities::HistoryLoad history;
    history.clean = clean;
    load_sessions_and_logs(state, local.data_dir(), history);
    EXPECT_EQ(state.outputs.folder(), outputs);
    EXPECT_TRUE(fs::exists(outputs / (kept.id + "-1.log")));
    EXPECT_TRUE(fs::exists(outputs / "notes.txt"));
    EXPECT_EQ(fs::exists(outputs / "lost-1.log"), !clean);
  }
}

// load_saved_sessions is left out on purpose, so the state has no file to write to. Even the
// exit's save must then do nothing.
TEST(SessionsFileLoad, NoDataFolderMeansNothingIsWritten) {
  LocalState local;
  show(*local.state, "a", "/a");
  save_open_terminals(*local.state, true);
  EXPECT_EQ(local.state->sessions_file.writes(), 0u);
}

TEST(SessionsFileSave, LiveSessionsFirstThenTheSavedOnesNotLive) {
  LocalState local;
  auto& state = *local.state;
  load_saved_sessions(state, local.data_dir());
  using testing::saved;
  // "a" is both saved and live: the live session is written, and the saved record with its old
  // screen is dropped. The other two follow in list order, and "b" keeps its stored screen
  // although this save takes none from live terminals.
  state.sessions->replace_saved({saved("b", "/p", 2, 5, "/gone", "pantalla"),
                                 saved("a", "/p", 1, 1, std::nullopt, "vieja"),
                                 saved(std::nullopt, "/q", 1)});
  show(state, "a", "/p", 1);  // the evicted terminal "a" has not exited yet
  (void)state.sessions->update_session("a", [](Session& s) { s.name = "web"; });
  save_open_terminals(state, false);
  EXPECT_EQ(slurp(local.data_dir() / "sessions.json"),
            R"([{"id":"a","folder":"/p","number":1,"name":"web","cwd":"/p","used":1},)"
            R"({"id":"b","folder":"/p","number":2,"cwd":"/gone","used":5,"screen":"pantalla"},)"
            R"({"folder":"/q","number":1,"cwd":null,"used":0}])");
}

// The saver waits at the test's gate instead of its second, so what it takes along does not
// depend on how fast the machine makes the changes.
TEST(SessionsFileSave, ChangesBeforeTheSaverWakesShareOneWrite) {
  // Declared before the state so that it is destroyed after it, when the terminals have been
  // stopped.
  test::SaverGate gate(std::chrono::seconds(1));  // the sessions saver's second
  LocalState local;
  auto& state = *local.state;
  load_saved_sessions(state, local.data_dir());
  auto file = local.data_dir() / "sessions.json";
  show(state, "a", "/p");
  for (int i = 0; i < 20; ++i)
    (void)state.sessions->update_session("a", [&](Session& s) { s.name = std::to_string(i); });
  show(state, "b", "/p");
  // By now 22 visible changes have been made: two shells and twenty names. One saver has arrived
  // for all of them, and it must write the last name, "19", because it reads the registry when it
  // wakes.
  ASSERT_TRUE(gate.wait_arrived(1));
  EXPECT_TRUE(state.sessions_file.pending());
  EXPECT_EQ(state.sessions_file.writes(), 0u);  // not before the saver wakes
  gate.open();
  ASSERT_TRUE(eventually([&] { return state.sessions_file.writes() == 1; }));
  auto first = parse_saved_sessions(slurp(file));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2u);
  EXPECT_EQ(first->front().name, "19");

  // A change after that save has a saver of its own (held at the gate again, so it is seen
  // pending).
  gate.close();
  // The gate has to be closed before the touch, or the new saver could pass and finish before
  // pending() is looked at.
  EXPECT_FALSE(state.sessions_file.pending());
  state.sessions->touch_session("b");
  EXPECT_TRUE(state.sessions_file.pending());
  gate.open();
  ASSERT_TRUE(eventually([&] { return state.sessions_file.writes() == 2; }));

  // Once closing, no saver is scheduled at all.
  state.closing = true;
  state.sessions->touch_session("b");
  EXPECT_FALSE(state.sessions_file.pending());
  EXPECT_EQ(state.sessions_file.writes(), 2u);
}

TEST(SessionsFileSave, TheExitSaveKeepsAScreensLast64KiBFromALineStart) {
  LocalState local;
  auto& state = *local.state;
  load_saved_sessions(state, local.data_dir());
  auto folder = (local.dir.path() / "p").string();
  fs::create_directories(folder);
  std::string screen;
  // Each line is 14 bytes, since the accented letter takes two: 7 for the word and its space, 5
  // digits and 2 for the line end. The loop stops after 7143 lines, at 100002 bytes, well above
  // the 65536 that are kept.
  for (int i = 0; screen.size() < 100'000; ++i) screen += fmt::format("línea {:05}\r\n", i);
  auto session = open_session_terminal(local.state, folder, folder, std::nullopt, screen,
                                       std::nullopt, std::nullopt);
  ASSERT_TRUE(session) << session.error();
  auto last_line = screen.substr(screen.rfind("línea "));

  save_open_terminals(state, false);
  auto plain = parse_saved_sessions(slurp(local.data_dir() / "sessions.json"));
  ASSERT_TRUE(plain && plain->size() == 1u);
  EXPECT_EQ((*plain)[0].screen, "") << "only the exit's save keeps screens";

  save_open_terminals(state, true);
  auto saved = parse_saved_sessions(slurp(local.data_dir() / "sessions.json"));
  ASSERT_TRUE(saved && saved->size() == 1u);
  const auto& kept = (*saved)[0].screen;
  constexpr std::size_t kLongestLine = 14;
  // Moving the cut forward to a line start costs less than one line, so between 65522 and 65536
  // bytes remain. A cut at the exact byte could land inside a line or inside the two-byte letter.
  EXPECT_LE(kept.size(), 65'536u);
  EXPECT_GE(kept.size(), 65'536u - kLongestLine);
  EXPECT_TRUE(kept.starts_with("línea ")) << kept.substr(0, 40);
  // The last line is searched for and not expected at the very end, because the running shell may
  // have printed after the replayed text.
  EXPECT_NE(kept.find(last_line), std::string::npos);
  // What is kept of the replay is its tail, whole lines only.
  auto replayed = kept.substr(0, kept.find(last_line) + last_line.size());
  EXPECT_TRUE(screen.ends_with(replayed));
}

TEST(SessionsFileSave, ConcurrentSavesNeverMixAndNothingWritesAfterTheExitSave) {
  LocalState local;
  auto& state = *local.state;
  load_saved_sessions(state, local.data_dir());
  auto file = local.data_dir() / "sessions.json";
  // Sixty screens of 4000 bytes make each save about 240 kB, large enough for the reader to meet a
  // half-written file if one were ever visible.
  std::vector<SavedSession> many;
  for (std::uint32_t i = 0; i < 60; ++i)
    many.push_back(testing::saved("s" + std::to_string(i), "/p", i + 1, i, std::nullopt,
                                  std::string(4000, 'x')));
  state.sessions->replace_saved(many);

  std::atomic<bool> stop{false};
  std::atomic<int> unreadable{0};
  std::atomic<int> reads{0};
  constexpr int kSavers = 6;
  std::array<std::atomic<int>, kSavers> rounds{};
  std::vector<std::thread> savers;
  for (int t = 0; t < kSavers; ++t)
    savers.emplace_back([&, t] {
      while (!stop) {
        save_open_terminals(state, false);
        ++rounds[t];
      }
    });
  std::thread reader([&] {
    while (!stop) {
      auto text = host::read_file(file);
      // A read that fails or finds no file is not counted as unreadable; only text that is there
      // and does not parse is.
      if (text && *text && !parse_saved_sessions(**text)) ++unreadable;
      ++reads;
    }
  });
  // Counted in saves and reads, not in time: a busy machine only takes longer.
  ASSERT_TRUE(eventually([&] { return state.sessions_file.writes() >= 300 && reads >= 100; }));

  // The exit: closing first, then the save with screens, which must stay the last write.
  state.closing = true;
  save_open_terminals(state, true);
  auto at_exit = slurp(file);
  auto writes_at_exit = state.sessions_file.writes();
  // Emptying the saved list makes a late write show: it would replace the 60 records with none, so
  // both the text and the write count would differ.
  state.sessions->replace_saved({});
  // Every saver tries again after the exit's save before they stop.
  std::array<int, kSavers> seen{};
  for (int t = 0; t < kSavers; ++t) seen[t] = rounds[t];
  // Two more rounds are needed, not one. A save already under way when the count was read may
  // finish as the first, so only the second is sure to have started after the exit's save.
  for (int t = 0; t < kSavers; ++t)
    ASSERT_TRUE(eventually([&] { return rounds[t] >= seen[t] + 2; }));
  stop = true;
  for (auto& t : savers) t.join();
  reader.join();

  EXPECT_EQ(unreadable, 0);
  EXPECT_EQ(state.sessions_file.writes(), writes_at_exit);
  EXPECT_EQ(slurp(file), at_exit);
  EXPECT_EQ(parse_saved_sessions(at_exit)->size(), 60u);
}

}  // namespace
}  // namespace tevask::sessions
