/*
 * Builds small trees in temporary folders, scans them for real and compares the result with totals
 * worked out by hand. Most tests go through `scan`, which supplies a cancel flag that stays false
 * and a report interval of one hour, so progress arrives only when a test asks for a shorter one.
 * With an interval of zero the callback runs after each handled entry, and some tests use it to
 * cancel or to delete files at a known point of the scan. The rules for technical names, path
 * order and the set of largest files are also tested directly, without touching the disk.
 */
#include "actions/large_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_dir.hpp"
#include "tools/scan_registry.hpp"

namespace tevask::actions {
namespace {

namespace fs = std::filesystem;
using activities::DistributionRow;
using activities::FileEntry;
using activities::LargeFilesResult;
using activities::Progress;
using namespace std::chrono_literals;

// Makes missing parent folders, then a file of exactly `size` bytes. The stream is a temporary
// that closes at the end of the statement, so the size is final before a scan starts.
void put(const fs::path& p, std::size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(size, 'x');
}

// `native()` passes the path's bytes unchanged. The flag lives only for this call, so a test that
// cancels has to call `scan_large_files` itself.
LargeFilesResult scan(const fs::path& root, std::uint32_t limit = 10, bool hide = false,
                      const ScanProgressFn& progress = {}, std::chrono::nanoseconds every = 1h) {
  std::atomic<bool> cancel{false};
  return scan_large_files(root.native(), limit, hide, cancel, every, progress);
}

// Keeps the order of the result, so comparing names also checks the sorting.
std::vector<std::string> names_of(const LargeFilesResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.files) out.push_back(f.name);
  return out;
}

TEST(LargeFilesScan, GeneratedTreeGivesTheLargestFilesTotalsAndLinks) {
  test::TempDir t;
  const auto& root = t.path();
  put(root / "a.bin", 100);
  put(root / "src" / "x", 300);
  put(root / "src" / "deep" / "y", 50);
  put(root / "docs" / "z", 0);
  // The replacement also applies to the `path` field checked below, not only to the name.
  put(root / "\xff.dat", 10);  // not UTF-8: shown with U+FFFD, never dropped
  fs::create_directories(root / "empty");
  // Following this link would count the contents of `src` twice.
  fs::create_directory_symlink(root / "src", root / "to-src");
  fs::create_symlink(root / "a.bin", root / "to-a");
  fs::create_symlink(root / "nowhere", root / "dangling");
  // Opening a FIFO for reading would block the scan for ever.
  ASSERT_EQ(::mkfifo((root / "src" / "pipe").c_str(), 0600), 0);

  auto r = scan(root);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.root, root.string());
  // The five are `a.bin`, `x`, `y`, `z` and the one with the odd name. The FIFO is not counted as
  // a file, nor as something skipped.
  EXPECT_EQ(r.scanned_files, 5u);
  EXPECT_EQ(r.scanned_dirs, 5u);  // root, src, deep, docs, empty
  // 100 + 300 + 50 + 0 + 10. The distribution below splits the same bytes: 300 + 50 under `src/`,
  // at any depth, and 100 + 10 for files directly in the root.
  EXPECT_EQ(r.total_bytes, 460u);
  // Links to a folder, to a file and to nothing all count alike.
  EXPECT_EQ(r.symlinks_skipped, 3u);
  EXPECT_EQ(r.skipped_total, 0u);
  const std::string bad = "\xEF\xBF\xBD.dat";
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"x", "a.bin", "y", bad, "z"}));
  EXPECT_EQ(r.files[0],
            (FileEntry{"x", (root / "src" / "x").string(), (root / "src").string(), 300}));
  EXPECT_EQ(r.files[3].path, (root / bad).string());
  EXPECT_EQ(r.files[3].parent, root.string());
  // docs/ holds only an empty file and gets no row.
  EXPECT_EQ(r.distribution,
            (std::vector<DistributionRow>{{"src/", 350}, {std::string(kRootLabel), 110}}));
}

TEST(LargeFilesScan, RootsThatAreEmptyMissingLinkedOrNotFolders) {
  test::TempDir t;
  fs::create_directories(t.path() / "empty");
  put(t.path() / "real" / "f", 4);
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");
  put(t.path() / "plain", 1);

  auto empty = scan(t.path() / "empty");
  EXPECT_EQ(empty.scanned_dirs, 1u);
  // The counts are unsigned and can't cancel out, so one sum checks that all three are zero.
  EXPECT_EQ(empty.scanned_files + empty.total_bytes + empty.skipped_total, 0u);
  EXPECT_TRUE(empty.files.empty() && empty.skipped.empty() && empty.distribution.empty());

  auto missing = scan(t.path() / "gone");
  // A root that can't be opened still counts as one folder taken up. The problem is reported as a
  // skipped entry and the scan returns normally.
  EXPECT_EQ(missing.scanned_dirs, 1u);
  EXPECT_EQ(missing.skipped_total, 1u);
  ASSERT_EQ(missing.skipped.size(), 1u);
  EXPECT_EQ(missing.skipped[0].path, (t.path() / "gone").string());
  EXPECT_EQ(missing.skipped[0].reason, "Ya no existe");
  EXPECT_TRUE(missing.distribution.empty());

  // Only links met inside the tree are skipped; a root that is one is listed.
  auto linked = scan(t.path() / "link");
  EXPECT_EQ(linked.scanned_files, 1u);
  EXPECT_EQ(linked.symlinks_skipped, 0u);

  auto file = scan(t.path() / "plain");
  ASSERT_EQ(file.skipped.size(), 1u);
  // Compared through `skip_reason`, so the wording can change without touching this test.
  EXPECT_EQ(file.skipped[0].reason, skip_reason(ENOTDIR));
  EXPECT_EQ(file.scanned_files, 0u);
}

TEST(LargeFilesScan, TechnicalFoldersAreLeftOutOnlyWhenAsked) {
  test::TempDir t;
  const auto& root = t.path();
  put(root / "node_modules" / "dep.js", 1000);
  // Technical folders are left out at any depth, not only directly under the root.
  put(root / "sub" / "BUILD" / "out.o", 900);
  put(root / "build", 5);  // a file of that name is a file
  put(root / "node_modules2" / "kept", 7);
  put(root / "elsewhere" / "lib", 3);
  fs::create_directory_symlink(root / "elsewhere", root / "sub" / "node_modules");

  auto hidden = scan(root, 10, true);
  EXPECT_TRUE(hidden.hide_technical);
  // `node_modules` and `sub/BUILD`. The link named `node_modules` is counted as a link instead,
  // and `node_modules2` is an ordinary folder.
  EXPECT_EQ(hidden.hidden_dirs, 2u);
  EXPECT_EQ(hidden.symlinks_skipped, 1u);  // a link is a link first, whatever its name
  EXPECT_EQ(names_of(hidden), (std::vector<std::string>{"kept", "build", "lib"}));

  auto shown = scan(root, 10, false);
  EXPECT_EQ(shown.hidden_dirs, 0u);
  EXPECT_EQ(shown.symlinks_skipped, 1u);
  // `dep.js`, `out.o`, `build`, `kept` and `lib`. The link stays skipped, so `lib` is counted
  // once.
  EXPECT_EQ(shown.scanned_files, 5u);
  EXPECT_EQ(shown.files.front().name, "dep.js");
}

TEST(LargeFilesScan, TechnicalNamesMatchAsciiCaseOnly) {
  struct Case {
    std::string_view name;
    bool technical;
  };
  // The whole name has to match, so neither `buil` nor a name with extra letters counts. Only
  // ASCII letters are folded: the accented letter in the eighth case is not taken for a plain `u`.
  const Case cases[] = {
      {"node_modules", true},   {"Node_Modules", true},   {"BUILD", true},
      {".Git", true},           {"node_modules2", false}, {"buil", false},
      {"bUild\xC3\xA9", false}, {"b\xC3\xBAild", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_technical_dir(c.name), c.technical) << c.name;
}

TEST(LargeFilesScan, PathOrderComparesComponentByComponent) {
  struct Case {
    std::string_view a, b;
    bool less;
  };
  // A plain byte comparison would put `a-b` before `a/b`, because `-` (2D) sorts below `/` (2F).
  // Comparing by component sets `a` against `a-b`, and the shorter one comes first. Equal paths
  // give false both ways, as sorting requires.
  const Case cases[] = {
      {"/r/a/b", "/r/a-b/c", true},  // a separator ends a shorter component first
      {"/r/a-b/c", "/r/a/b", false}, {"/r/ab", "/r/a/b", false},
      {"/r/a", "/r/a/b", true},  // a path that starts another orders first
      {"/r/B", "/r/a", true},    // bytes, case-sensitive
      {"/r/a", "/r/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(LargeFilesScan, LargestSetKeepsFirstComersAndDropsTheFirstInPathOrder) {
  // With room for two, `/r/b` and `/r/a` fill the set. `/r/c` has the same size as the smallest
  // and is turned away; `/r/d` is larger and pushes out `/r/a`, leaving `/r/d` and `/r/b`.
  LargestFiles set(2);
  set.add(5, "/r/b");
  set.add(5, "/r/a");
  EXPECT_FALSE(set.wants(5));  // an equal size never displaces a file already kept
  set.add(5, "/r/c");
  set.add(6, "/r/d");  // removes /r/a: among the smallest, the first in path order
  auto kept = set.take_sorted();
  EXPECT_EQ(kept, (std::vector<std::pair<std::uint64_t, std::string>>{{6, "/r/d"}, {5, "/r/b"}}));

  LargestFiles one(0);  // a limit of 0 keeps one file
  one.add(1, "/r/x");
  one.add(2, "/r/y");
  EXPECT_EQ(one.take_sorted().size(), 1u);
}

TEST(LargeFilesScan, LimitsTiesAndEmptyFiles) {
  test::TempDir t;
  put(t.path() / "b", 8);
  put(t.path() / "a", 8);
  put(t.path() / "empty", 0);
  put(t.path() / "c", 9);

  auto all = scan(t.path(), 10);
  // Equal sizes are listed in path order, `a` before `b`, and an empty file is listed while there
  // is room.
  EXPECT_EQ(names_of(all), (std::vector<std::string>{"c", "a", "b", "empty"}));

  auto zero = scan(t.path(), 0);
  // The result reports the limit as asked for, 0, even though one file is kept.
  EXPECT_EQ(zero.limit, 0u);
  EXPECT_EQ(names_of(zero), (std::vector<std::string>{"c"}));
}

TEST(LargeFilesScan, DistributionKeepsSixRowsAndFoldsTheRestBeyondFive) {
  test::TempDir t;
  // Totals 6..1 with two folders of equal size, to show their label order holds.
  for (auto [name, size] : std::initializer_list<std::pair<const char*, int>>{
           {"f1", 6}, {"f2", 5}, {"f4", 4}, {"f3", 4}, {"f5", 2}})
    put(t.path() / name / "x", static_cast<std::size_t>(size));
  put(t.path() / "top", 1);
  auto six = scan(t.path());
  // Five folders and the files in the root make exactly six rows, so nothing is folded.
  EXPECT_EQ(six.distribution, (std::vector<DistributionRow>{{"f1/", 6},
                                                            {"f2/", 5},
                                                            {"f3/", 4},
                                                            {"f4/", 4},
                                                            {"f5/", 2},
                                                            {std::string(kRootLabel), 1}}));
  // The seventh row forces folding: the first five stay, and the root's 1 and the 1 of `f6/`
  // become a rest row of 2. The root's label disappears with it.
  put(t.path() / "f6" / "deep" / "x", 1);
  auto seven = scan(t.path());
  EXPECT_EQ(seven.distribution, (std::vector<DistributionRow>{{"f1/", 6},
                                                              {"f2/", 5},
                                                              {"f3/", 4},
                                                              {"f4/", 4},
                                                              {"f5/", 2},
                                                              {std::string(kRestLabel), 2}}));
}

TEST(LargeFilesScan, ProgressFollowsTheIntervalAndNeverEndsTheScan) {
  test::TempDir t;
  put(t.path() / "a", 1);
  put(t.path() / "b", 2);
  put(t.path() / "sub" / "c", 3);
  fs::create_symlink(t.path() / "a", t.path() / "sub" / "link");

  std::vector<Progress> seen;
  auto record = [&](const Progress& p) { seen.push_back(p); };
  auto r = scan(t.path(), 10, false, record, 0ns);
  // a, b, sub, then c and the link: one report per handled entry.
  ASSERT_EQ(seen.size(), 5u);
  // Three files, two folders taken up and 1 + 2 + 3 bytes. These are the final totals whether `c`
  // or the link comes last.
  EXPECT_EQ(seen.back(), (Progress{3, 2, 0, 6, (t.path() / "sub").string()}));
  EXPECT_EQ(r.scanned_files, 3u);

  seen.clear();
  (void)scan(t.path(), 10, false, record, 1h);
  // The scan ends long before the hour is over, and the end itself sends no report.
  EXPECT_TRUE(seen.empty());
}

TEST(LargeFilesScan, CancelStopsWithinOneEntryThroughTheScanRegistry) {
  test::TempDir t;
  for (int i = 0; i < 20; ++i) put(t.path() / ("f" + std::to_string(i)), 1);
  put(t.path() / "sub" / "later", 1);

  // Shared by the registry and this test, so the flag passed to the scan by reference stays valid
  // after the registry entry is erased.
  auto entry = std::make_shared<tools::ScanEntry>();
  {
    // The registry's mutex guards its map. The inner block releases it before the scan starts.
    auto& registry = tools::scan_registry();
    std::lock_guard lock(registry.mutex);
    registry.entries["large-files-test"] = entry;
  }
  // Copies the scan's counts into the entry before asking for them, so the query at the third file
  // must read back 3. The `true` in that call is what asks for cancellation, and the scan sees it
  // through `entry->cancel`.
  auto progress = [&](const Progress& p) {
    entry->items = p.scanned_files;
    entry->bytes = p.bytes;
    if (p.scanned_files == 3) {
      auto counts = tools::scan_progress("large-files-test", true);
      ASSERT_TRUE(counts);
      EXPECT_EQ(counts->items, 3u);
    }
  };
  auto r = scan_large_files(t.path().native(), 10, false, entry->cancel, 0ns, progress);
  {
    auto& registry = tools::scan_registry();
    std::lock_guard lock(registry.mutex);
    registry.entries.erase("large-files-test");
  }
  EXPECT_TRUE(r.cancelled);
  // The flag is set during the report of the third file and no other file is counted after it.
  // What was found so far, three files of one byte each, is still returned.
  EXPECT_EQ(r.scanned_files, 3u);
  EXPECT_EQ(r.files.size(), 3u);
  EXPECT_EQ(r.total_bytes, 3u);

  // Set before the start, so not even the root is taken up, yet the result still names it.
  std::atomic<bool> before{true};
  auto none = scan_large_files(t.path().native(), 10, false, before, 0ns, {});
  EXPECT_TRUE(none.cancelled);
  EXPECT_EQ(none.scanned_dirs, 0u);
  EXPECT_TRUE(none.files.empty());
  EXPECT_EQ(none.root, t.path().string());
}

TEST(LargeFilesScan, FolderAndFileVanishingMidScanAreSkippedNotFatal) {
  test::TempDir t;
  const auto a = t.path() / "a";
  fs::create_directories(a / "gone");
  put(a / "gone" / "inner", 5);
  fs::create_directories(t.path() / "b");
  put(t.path() / "b" / "f1", 1);
  put(t.path() / "b" / "f2", 1);

  // `gone` is the only entry of `a`: it is on the stack when the report after it runs. Both
  // files of `b` are in the listing already read when the first one is reported.
  auto progress = [&](const Progress& p) {
    // The overloads with an error code don't throw. The callback can run again after the files are
    // gone, and a second removal must do no harm.
    std::error_code ec;
    if (p.current == a.string()) fs::remove_all(a / "gone", ec);
    if (p.current == (t.path() / "b").string()) {
      fs::remove(t.path() / "b" / "f1", ec);
      fs::remove(t.path() / "b" / "f2", ec);
    }
  };
  auto r = scan(t.path(), 10, false, progress, 0ns);
  EXPECT_FALSE(r.cancelled);
  EXPECT_EQ(r.skipped_total, 2u);
  ASSERT_EQ(r.skipped.size(), 2u);
  // A set, because the test doesn't depend on which folder is visited first. The file lost from
  // `b` is reported under its folder's path, not its own.
  std::set<std::pair<std::string, std::string>> skipped;
  for (const auto& s : r.skipped) skipped.insert({s.path, s.reason});
  EXPECT_EQ(skipped, (std::set<std::pair<std::string, std::string>>{
                         {(a / "gone").string(), "Ya no existe"},
                         {(t.path() / "b").string(), "Ya no existe"}}));
  // The file of `b` that was handled before the deletion. `inner` went away with its folder before
  // it could be read.
  EXPECT_EQ(r.scanned_files, 1u);
}

// Folders below the system's path length limit are still listed: a tree 25 levels of
// 200-byte names deep, made and removed through descriptors since no full path opens.
TEST(LargeFilesScan, FoldersPastThePathLengthLimitAreListed) {
  test::TempDir t;
  // Each name is short enough for one component, but 25 of them with their separators make 5025
  // bytes, more than the 4096 Linux allows in one path.
  const std::string name(200, 'd');
  // Each descriptor is the parent of the next, so every call below needs only a single name.
  std::vector<int> fds{::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fds.back(), name.c_str(), 0700), 0);
    fds.push_back(::openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fds.back(), 0);
  }
  int file = ::openat(fds.back(), "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, "0123456789", 10), 10);
  ::close(file);

  auto r = scan(t.path());
  EXPECT_EQ(r.skipped_total, 0u);
  // The 25 nested folders and the root.
  EXPECT_EQ(r.scanned_dirs, 26u);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].size, 10u);
  EXPECT_GT(r.files[0].path.size(), 5000u);
  EXPECT_EQ(r.distribution, (std::vector<DistributionRow>{{name + "/", 10}}));

  EXPECT_EQ(::unlinkat(fds.back(), "bottom", 0), 0);
  // From the deepest level up, since a folder can only be removed once it is empty. Index 0 is the
  // temporary folder itself and is not removed here.
  for (std::size_t i = fds.size() - 1; i > 0; --i) {
    ::close(fds[i]);
    EXPECT_EQ(::unlinkat(fds[i - 1], name.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(fds[0]);
}

// chmod does not stop root: the scan then runs in a child process as an unprivileged user.
TEST(LargeFilesScan, UnreadableFoldersAreCountedAndTheFirstFiftyListed) {
  test::TempDir t;
  for (int i = 0; i < 60; ++i) {
    auto dir = t.path() / ("locked" + std::to_string(i));
    fs::create_directory(dir);
    // Written before the permissions go, because afterwards an ordinary user couldn't create it.
    put(dir / "secret", 1);
    fs::permissions(dir, fs::perms::none);
  }
  // The scan may run as another user, who needs to list and enter this folder to reach the locked
  // ones.
  fs::permissions(t.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

  // Puts the whole outcome in one line of text so that it can pass through a pipe: skipped entries
  // listed, skipped in total, folders, files, reports, then any unexpected reasons between
  // brackets.
  auto run = [&]() -> std::string {
    std::size_t reports = 0;
    auto r = scan(
        t.path(), 10, false, [&](const Progress&) { ++reports; }, 0ns);
    std::string reasons;
    for (const auto& s : r.skipped)
      if (s.reason != "Sin permiso de lectura") reasons += s.reason;
    return std::to_string(r.skipped.size()) + " " + std::to_string(r.skipped_total) + " " +
           std::to_string(r.scanned_dirs) + " " + std::to_string(r.scanned_files) + " " +
           std::to_string(reports) + " [" + reasons + "]";
  };
  std::string got;
  if (::geteuid() != 0) {
    got = run();
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through `_exit`, which runs no destructors or exit handlers, so it doesn't
    // delete the temporary folder the parent still uses.
    if (pid == 0) {
      ::close(fds[0]);
      int code = 1;
      // The group has to change first: once the user is no longer root, the process may not change
      // its group.
      if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
        auto line = run();
        code =
            ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
      }
      ::_exit(code);
    }
    ::close(fds[1]);
    char buf[256];
    // The parent has closed its own writing end, so `read` returns 0 when the child ends. With
    // that end still open the loop would wait for ever.
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged scan failed";
  }
  // Gives the owner access again so that the folders can be opened and their contents deleted.
  for (int i = 0; i < 60; ++i)
    fs::permissions(t.path() / ("locked" + std::to_string(i)), fs::perms::owner_all);
  // 50 listed of 60, 61 folders taken up, no file read, and a report for each folder entry of
  // the root but none after a listing that failed.
  EXPECT_EQ(got, "50 60 61 0 60 []");
}

}  // namespace
}  // namespace tevask::actions
