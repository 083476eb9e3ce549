/*
 * Checks the settings store, the loading of its file at start and the repair of a record just
 * read. The store keeps the record in memory: update changes it and returns the result, snapshot
 * copies it, and save writes the whole of it to the path given at construction, or nothing without
 * one. load_settings supplies both that path and the first record, so its answer for a damaged or
 * unreadable file decides whether a later save may replace it. The tests use real files and
 * obstacles in a temporary folder.
 */
#include "settings/store.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "host/files.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::settings {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// The stream is a temporary and closes at the end of the statement, so the text is in the file on
// return. Binary mode keeps the bytes as given.
void put(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Counts line ends, so a message without a final newline would count as 0.
std::size_t lines(const std::string& text) {
  return std::ranges::count(text, '\n');
}

TEST(SettingsStore, SnapshotsAreCopiesAndUpdatesGiveTheChangedRecord) {
  SettingsStore store(std::nullopt, Settings{});
  auto before = store.snapshot();
  auto after = store.update([](Settings& s) { s.favorites.push_back("/srv"); });
  EXPECT_TRUE(before.favorites.empty());
  EXPECT_EQ(after.favorites, std::vector<std::string>{"/srv"});
  after.favorites.push_back("/other");
  before.onboarding_done = true;
  EXPECT_EQ(store.snapshot().favorites, std::vector<std::string>{"/srv"});
  EXPECT_FALSE(store.snapshot().onboarding_done);
  // Without a data folder nothing is written, and nothing fails.
  store.save();
}

TEST(SettingsStore, SavesTheWholeRecordAndRecreatesAMissingFolder) {
  test::TempDir tmp;
  auto dir = tmp.path() / "com.tevask.terminal";
  auto file = dir / "settings.json";
  SettingsStore store(file, Settings{});
  store.update([](Settings& s) { s.shell = "zsh"; });
  store.save();
  EXPECT_EQ(slurp(file), store.snapshot().serialize());

  // A temporary file left by an earlier failure is replaced, never read.
  put(host::temp_sibling(file), "{\"shell\": \"stale\"");
  // Removing the folder takes the first save with it, so the "zsh" read back below can only come
  // from the record in memory.
  fs::remove_all(dir);
  store.update([](Settings& s) { s.restore_terminals = false; });
  store.save();
  auto read = Settings::deserialize(slurp(file));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->shell, "zsh");
  EXPECT_FALSE(read->restore_terminals);
  EXPECT_FALSE(fs::exists(host::temp_sibling(file)));
}

TEST(SettingsStore, AFailedSaveKeepsTheOldFileAndSaysSoOnce) {
  struct Case {
    const char* why;
    std::function<void(const fs::path& file)> obstruct;
  };
  // Each obstruction stops a different step: a folder sits on the temporary path, a folder with
  // something in it sits on the target so that no file can take its place, and a plain file stands
  // where the parent folder should be.
  const Case cases[] = {
      {"the temporary file cannot be written",
       [](const fs::path& file) { fs::create_directories(host::temp_sibling(file)); }},
      {"the file cannot be replaced",
       [](const fs::path& file) {
         fs::remove(file);
         fs::create_directories(file / "occupied");
       }},
      {"the folder cannot be created",
       [](const fs::path& file) {
         fs::remove_all(file.parent_path());
         put(file.parent_path(), "a file where the folder should be");
       }},
  };
  for (const auto& c : cases) {
    test::TempDir tmp;
    auto file = tmp.path() / "data" / "settings.json";
    SettingsStore store(file, Settings{});
    store.save();
    const auto old = slurp(file);
    c.obstruct(file);
    store.update([](Settings& s) { s.favorites.push_back("/home/ana/contenido-privado"); });
    testing::internal::CaptureStderr();
    store.save();
    auto said = testing::internal::GetCapturedStderr();
    // The message has to name the file but must not repeat its contents, so the text added above
    // is searched for as well.
    EXPECT_EQ(lines(said), 1u) << c.why << ": " << said;
    EXPECT_NE(said.find("settings.json"), std::string::npos) << c.why;
    EXPECT_EQ(said.find("contenido-privado"), std::string::npos) << c.why;
    // Only the first obstruction leaves a regular file at the path; the other two have already
    // removed the old one.
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(slurp(file), old) << c.why;
    }
    // The change stayed in memory.
    EXPECT_EQ(store.snapshot().favorites.size(), 1u) << c.why;
  }
}

TEST(SettingsStore, ChangesRacingFromManyThreadsAllReachTheFile) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  SettingsStore store(file, Settings{});
  // Each thread saves after its own update, so the save that lands last must carry all 8 × 10 = 80
  // entries. An older copy written over a newer one would lose some and fail the count.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 10; ++i) {
        store.update([&](Settings& s) { s.recent_dirs.push_back(fmt::format("/d{}-{}", t, i)); });
        store.save();
      }
    });
  for (auto& t : threads) t.join();
  auto read = Settings::deserialize(slurp(file));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->recent_dirs.size(), 80u);
  EXPECT_EQ(*read, store.snapshot());
}

TEST(SettingsStore, AKilledSaverLeavesAWholeFile) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  Settings big;
  // Long texts: little to serialise, much to write, so kills land inside the writing.
  for (int i = 0; i < 16; ++i) big.recent_dirs.push_back(std::string(16 << 10, 'a' + i));
  {
    // Starts from a small valid file, so the first round already replaces something.
    SettingsStore first(file, Settings{});
    first.save();
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration cycle{};
  for (int round = 0; round < 12; ++round) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(done[0]);
      SettingsStore store(file, big);
      for (std::uint64_t n = 0;; ++n) {
        store.update([n](Settings& s) { s.agent.commands = n; });
        store.save();
        (void)!::write(done[1], "x", 1);
      }
    }
    ::close(done[1]);
    char byte;
    // The parent has closed its writing end, so if the child dies early this read returns 0 and
    // the test fails instead of waiting forever.
    ASSERT_EQ(::read(done[0], &byte, 1), 1);  // one whole save is in the file
    if (round == 0) {
      auto start = Clock::now();
      // The first byte marks the end of one save and the second the end of the next, so the time
      // between them is one cycle. Round 0 then kills at once, round 6 after half a cycle and
      // round 11 after eleven twelfths.
      ASSERT_EQ(::read(done[0], &byte, 1), 1);
      cycle = Clock::now() - start;
    }
    // Spread the kills over one save.
    std::this_thread::sleep_for(cycle * round / 12);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(done[0]);
    // The child has been waited for, so nothing writes while the file is read. SIGKILL gave it no
    // chance to tidy up; whatever it left must already be whole.
    auto read = Settings::deserialize(slurp(file));
    ASSERT_TRUE(read) << "round " << round << ": the file does not parse";
    EXPECT_TRUE(read->recent_dirs == big.recent_dirs) << "round " << round;
  }
}

TEST(LoadSettings, KeepsEveryDamagedTextBeforeAnythingOverwritesIt) {
  test::TempDir tmp;
  auto file = tmp.path() / "settings.json";
  auto bak = tmp.path() / "settings.json.bak";

  auto none = load_settings(std::nullopt);
  EXPECT_EQ(none.path, std::nullopt);
  auto missing = load_settings(tmp.path());
  EXPECT_EQ(missing.settings, Settings{});
  EXPECT_EQ(missing.path, file);

  put(file, R"({"shell": "zsh"})");
  auto good = load_settings(tmp.path());
  EXPECT_EQ(good.settings.shell, "zsh");
  EXPECT_EQ(good.path, file);

  const std::string broken = R"({"shell": "zsh",})";
  put(file, broken);
  testing::internal::CaptureStderr();
  auto damaged = load_settings(tmp.path());
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(damaged.settings, Settings{});
  // The path is still given although the text was damaged: the backup holds that text, so a later
  // save may overwrite the file.
  EXPECT_EQ(damaged.path, file);
  EXPECT_EQ(slurp(bak), broken);

  // The same file again leaves the first backup alone.
  testing::internal::CaptureStderr();
  (void)load_settings(tmp.path());
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(slurp(bak), broken);

  // Another damaged text, valid JSON but not a record, or not even UTF-8, is kept too.
  const std::string wrong_value = R"({"aiReadAccess": "all"})";
  // The literal is split because a hex escape takes all the hex digits that follow, and "a" is
  // one: unsplit, it would be read as \xEDa.
  const std::string not_utf8 =
      "{\"lastFolder\": \"/home/ana/d\xED"
      "a\"}";
  for (const auto& text : {wrong_value, not_utf8}) {
    put(file, text);
    testing::internal::CaptureStderr();
    auto again = load_settings(tmp.path());
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.settings, Settings{});
    EXPECT_EQ(again.path, file);
  }
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(tmp.path()))
    if (entry.path().filename().string().starts_with("settings.json.bak"))
      kept.push_back(slurp(entry.path()));
  // A directory is listed in no fixed order, so both lists are sorted. Exactly three texts also
  // shows that loading the same damaged file twice made no second copy.
  std::ranges::sort(kept);
  std::vector<std::string> expected{broken, wrong_value, not_utf8};
  std::ranges::sort(expected);
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(slurp(bak), broken);

  // The first save after a damaged start writes the default record with the change.
  SettingsStore store(*damaged.path, damaged.settings);
  store.update([](Settings& s) { s.onboarding_done = true; });
  ASSERT_TRUE(store.save());
  auto saved = Settings::deserialize(slurp(file));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->onboarding_done);
}

TEST(LoadSettings, AFileThatCannotBeReadIsNeverOverwritten) {
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "settings.json" / "inside");
  testing::internal::CaptureStderr();
  auto loaded = load_settings(tmp.path());
  auto said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded.settings, Settings{});
  // Without a path, a store built from this result writes nothing, which is what protects contents
  // that could not be read or backed up.
  EXPECT_EQ(loaded.path, std::nullopt);
  EXPECT_EQ(lines(said), 1u);
  EXPECT_TRUE(fs::exists(tmp.path() / "settings.json" / "inside"));
}

TEST(NormaliseSettings, RepairsAFreshlyReadRecord) {
  auto read = Settings::deserialize(R"({
    "lastFolder": "C:\\p",
    "commands": [
      {"id": "1", "title": "a", "command": "x", "icon": "i", "folders": ["C:\\a"], "folder": "C:\\a"},
      {"id": "2", "title": "b", "command": "x", "icon": "i", "folders": ["c:\\a"], "folder": "C:\\a"},
      {"id": "3", "title": "c", "command": "x", "icon": "i", "folder": null}
    ],
    "folderMeta": {"/a": {"theme": "nord"}, "/b": {"theme": "Nord"}, "/c": {"theme": "dracula"}},
    "sessionLook": {"theme": "nord"}
  })");
  ASSERT_TRUE(read) << read.error();
  auto s = *read;
  normalise_settings(s);
  using List = std::vector<std::string>;
  // The old single folder is merged into the list and then cleared. Command 1 already has it and
  // gets no duplicate; command 2 differs in the case of the drive letter, so both spellings stay.
  EXPECT_EQ(s.commands[0].folders, List{"C:\\a"});
  EXPECT_EQ(s.commands[1].folders, (List{"c:\\a", "C:\\a"}));
  EXPECT_EQ(s.commands[2].folders, List{});
  for (const auto& c : s.commands) EXPECT_EQ(c.folder, std::nullopt);
  // A folder theme equal to the session look's theme is dropped as no real override. The
  // comparison is exact, so "Nord" stays beside "nord".
  EXPECT_EQ(s.folder_meta.at("/a").theme, std::nullopt);
  EXPECT_EQ(s.folder_meta.at("/b").theme, "Nord");
  EXPECT_EQ(s.folder_meta.at("/c").theme, "dracula");
  // The record had no folder list, so the last folder becomes its first entry.
  EXPECT_EQ(s.folders, List{"C:\\p"});
  EXPECT_EQ(s.serialize().find("\"folder\":"), std::string::npos);
}

}  // namespace
}  // namespace tevask::settings
