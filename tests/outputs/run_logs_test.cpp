#include "outputs/run_logs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include "outputs/log_folder.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::outputs {
namespace {

namespace fs = std::filesystem;
using testing::LogFolder;
using testing::touch;

using test::slurp;

// A file of `size` bytes that takes no room, last written `age` seconds ago.
void sized(const fs::path& p, std::uint64_t size, int age) {
  touch(p);
  fs::resize_file(p, size);
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 1'700'000'000 - age;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RunLogs, WholeChunksUpToTheCapThenTheMarker) {
  const std::string mb(1 << 20, 'a');
  struct Case {
    const char* name;
    std::vector<std::uint64_t> chunks;
    std::uint64_t kept;  // output bytes in the log before the marker
    bool capped;
  };
  const Case cases[] = {
      {"first chunk over the cap", {kLogCap + 1, 10}, 0, true},
      {"exactly the cap", {kLogCap - 100, 100}, kLogCap, false},
      {"the chunk after the cap", {kLogCap - 100, 100, 1, 5}, kLogCap, true},
      {"a chunk that would cross the cap", {kLogCap - 100, 101, 50}, kLogCap - 100, true},
  };
  ASSERT_EQ(kCapMarker.size(), 30u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogFolder logs;
    std::optional<std::string> name;
    for (auto size : c.chunks) {
      std::string chunk(size, 'x');
      auto created = logs.outputs.append_output_log("act", 42, chunk);
      if (!name) name = created;
    }
    ASSERT_EQ(name, "act-42.log");
    logs.outputs.close_output_log("act");
    auto path = logs.folder / *name;
    EXPECT_EQ(fs::file_size(path), c.kept + (c.capped ? kCapMarker.size() : 0));
    if (c.capped) {
      std::ifstream in(path, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(c.kept));
      std::string tail((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(tail, kCapMarker);
    }
  }
}

TEST(RunLogs, NamesOneLogPerRunAndFallsBackWhenNamesAreTaken) {
  LogFolder logs;
  EXPECT_EQ(logs.outputs.append_output_log("a", 1, "uno\n"), "a-1.log");
  EXPECT_EQ(logs.outputs.append_output_log("a", 1, "dos\n"), std::nullopt);
  // The next run replaces the writer, which is flushed and closed.
  EXPECT_EQ(logs.outputs.append_output_log("a", 2, "otra\n"), "a-2.log");
  EXPECT_EQ(slurp(logs.folder / "a-1.log"), "uno\ndos\n");
  EXPECT_EQ(logs.outputs.open_log_names(), std::vector<std::string>{"a-2.log"});

  touch(logs.folder / "b-5.log", "antes\n");
  EXPECT_EQ(logs.outputs.append_output_log("b", 5, "x\n"), "b-5_1.log");
  logs.outputs.close_output_log("b");
  for (int n = 2; n <= kNumberedNames; ++n) touch(logs.folder / fmt::format("b-5_{}.log", n));
  EXPECT_EQ(logs.outputs.append_output_log("b", 5, "y\n"), "b-5.log");
  logs.outputs.close_output_log("b");
  EXPECT_EQ(slurp(logs.folder / "b-5.log"), "antes\ny\n");

  Outputs unset;
  EXPECT_EQ(unset.append_output_log("a", 1, "x"), std::nullopt);
  EXPECT_EQ(unset.output_log_path("a-1.log"), std::nullopt);
}

TEST(RunLogs, LogPathsNeverLeaveTheFolder) {
  LogFolder logs;
  fs::create_directories(logs.folder / "sub");
  touch(logs.folder / "sub" / "x.log");
  touch(logs.folder / "a..b.log");
  touch(logs.folder / "ok.log");
  touch(logs.folder / "back\\slash.log");
  for (const char* bad : {"sub/x.log", "../outputs/ok.log", "a..b.log", "back\\slash.log", "sub"})
    EXPECT_EQ(logs.outputs.output_log_path(bad), std::nullopt) << bad;
  EXPECT_EQ(logs.outputs.output_log_path("ok.log"), logs.folder / "ok.log");
}

TEST(RunLogs, PruningDeletesTheOldestFilesButNeverOneBeingWritten) {
  LogFolder logs;
  const std::uint64_t third = kFolderCap / 3;
  ASSERT_EQ(logs.outputs.append_output_log("w", 1, "vivo\n"), "w-1.log");
  sized(logs.folder / "w-1.log", third, 300);  // the oldest, but open
  sized(logs.folder / "x-1.log", third, 200);
  sized(logs.folder / "notes.txt", third, 100);  // not a log: counts and goes like one
  sized(logs.folder / "y-1.log", kFolderCap - 3 * third, 50);
  fs::create_directories(logs.folder / "folder");
  logs.outputs.prune_outputs();
  EXPECT_EQ(names(logs.folder).size(), 5u) << "exactly at the cap nothing goes";

  sized(logs.folder / "z-1.log", 1, 10);
  logs.outputs.prune_outputs();
  EXPECT_EQ(names(logs.folder),
            (std::vector<std::string>{"folder", "notes.txt", "w-1.log", "y-1.log", "z-1.log"}));

  // Even the newest goes when it must; the one being written stays.
  sized(logs.folder / "big-1.log", kFolderCap, 5);
  logs.outputs.prune_outputs();
  EXPECT_EQ(names(logs.folder), (std::vector<std::string>{"folder", "w-1.log"}));
}

TEST(RunLogs, OrphansAndForgottenActivitiesLoseOnlyTheirLogs) {
  LogFolder logs;
  const std::string a = "11111111-1111-4111-8111-111111111111";
  for (std::string n :
       {a + "-1.log", a + "-2_1.log", std::string("notes-1.log"), std::string("notes.log"),
        std::string("notes-1.txt"), std::string("abc.log"), std::string("B-1.LOG")})
    touch(logs.folder / n);
  logs.outputs.delete_orphan_logs({a});
  EXPECT_EQ(names(logs.folder), (std::vector<std::string>{a + "-1.log", a + "-2_1.log", "B-1.LOG",
                                                          "abc.log", "notes-1.txt", "notes.log"}));
  (void)logs.outputs.append_output_log(a, 3, "x");
  logs.outputs.forget_outputs(a);
  EXPECT_EQ(names(logs.folder),
            (std::vector<std::string>{"B-1.LOG", "abc.log", "notes-1.txt", "notes.log"}));
  EXPECT_TRUE(logs.outputs.open_log_names().empty());
}

}  // namespace
}  // namespace tevask::outputs
