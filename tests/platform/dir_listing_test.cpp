/*
 * Builds small folder trees in a temporary directory and checks what list_dir reports about them:
 * which entries appear, in what order, with which hints, and which paths are refused. The ListDir
 * fixture keeps its tree one level below the temporary directory, so the parent of the listing is
 * a known path as well. Tests fill the tree, call list_dir and compare the whole result. The
 * permission test makes its calls in a forked child, because root is not bound by mode bits. The
 * last test goes through the list_dir command of a headless app instead of calling the function.
 */
#include "platform/dir_listing.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask::dirs {
namespace {

namespace fs = std::filesystem;

// The parent folder must exist already: ofstream creates no directories, and a failed open would
// go unnoticed here.
void touch(const fs::path& p) {
  std::ofstream(p) << "";
}

// root() is just a path until the first make() creates the folder, so a test has to call make
// before it touches a file or puts a link directly in root().
class ListDir : public ::testing::Test {
 protected:
  fs::path root() const { return tmp.path() / "root"; }
  // Creates missing parents and accepts a folder that already exists, which is why "rusty/.git"
  // can follow "rusty". The returned path lets a marker file be touched in the same expression.
  fs::path make(const std::string& name) {
    fs::create_directories(root() / name);
    return root() / name;
  }
  test::TempDir tmp;
};

// There is no path field: the loop derives the expected path from root() and the name.
struct Expected {
  std::string name;
  bool git;
  std::vector<std::string> kinds;
  bool hidden;
};

TEST_F(ListDir, SubfoldersWithHintsVisibleFirstInCaseFreeOrder) {
  touch(make("apps") / "package.json");
  touch(root() / "apps" / "go.mod");
  touch(make("Build") / ".git");  // a worktree's .git is a file
  // Two Python markers in one folder must still give the hint once.
  touch(make("docs") / "pyproject.toml");
  touch(root() / "docs" / "requirements.txt");
  touch(make("rusty") / "Cargo.toml");
  make("rusty/.git");
  touch(make("reqs") / "requirements.txt");
  make("Ñandú");
  make("zeta");
  make(".vscode");
  make("$Recycle.Bin");
  // These two names need a case-sensitive file system. The capitalised one is expected as hidden,
  // while the lower-case one stays among the visible folders.
  make("System Volume Information");
  make("system volume information");
  // Plain files must not appear, nor links that lead to a file or to nothing. A link to a folder
  // is listed under its own path but with the hints of its target, here Node and Go.
  touch(root() / "notes.txt");
  fs::create_directory_symlink(root() / "apps", root() / "link-to-apps");
  fs::create_directory_symlink(root() / "nowhere", root() / "broken");
  fs::create_symlink(root() / "notes.txt", root() / "link-to-file");

  // The blanks around the path must be trimmed, since the listing is expected to give back the
  // bare path.
  auto listing = list_dir("  " + root().string() + "  ");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, root().string());
  EXPECT_EQ(listing->parent, tmp.path().string());

  // Ignoring case puts "apps" before "Build", where byte order would do the reverse. "Ñandú" comes
  // after "zeta" because Ñ has the higher code point; it is not filed next to n. The hidden group
  // starts over in the same order: "$", then ".", then "s".
  const std::vector<Expected> expected = {
      {"apps", false, {"Node", "Go"}, false},
      {"Build", true, {}, false},
      {"docs", false, {"Python"}, false},
      {"link-to-apps", false, {"Node", "Go"}, false},
      {"reqs", false, {"Python"}, false},
      {"rusty", true, {"Rust"}, false},
      {"system volume information", false, {}, false},
      {"zeta", false, {}, false},
      {"Ñandú", false, {}, false},
      {"$Recycle.Bin", false, {}, true},
      {".vscode", false, {}, true},
      {"System Volume Information", false, {}, true},
  };
  // The loop indexes entries by position, so a difference in size has to stop the test first.
  ASSERT_EQ(listing->entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& got = listing->entries[i];
    const auto& want = expected[i];
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.path, (root() / want.name).string()) << i;
    EXPECT_EQ(got.git, want.git) << want.name;
    EXPECT_EQ(got.kinds, want.kinds) << want.name;
    EXPECT_EQ(got.hidden, want.hidden) << want.name;
  }
  // Compares the serialised text, so the order of the fields counts too. Doubled braces stand for
  // literal ones in the format string.
  EXPECT_EQ(json::dump(to_json(listing->entries[0])),
            fmt::format(R"({{"name":"apps","path":"{}","git":false,"kinds":["Node","Go"],)"
                        R"("hidden":false}})",
                        (root() / "apps").string()));
}

TEST_F(ListDir, KeepsTheFirst400InDisplayOrder) {
  make(".hidden");
  // Creates d449 down to d000. Sorting first and cutting at 400 leaves d000 to d399, and ".hidden"
  // drops out because it sorts behind the visible folders; a cut in reading order would hardly
  // give these ends.
  for (int i = 449; i >= 0; --i) make(fmt::format("d{:03}", i));
  auto listing = list_dir(root().string());
  ASSERT_TRUE(listing) << listing.error();
  ASSERT_EQ(listing->entries.size(), 400u);
  EXPECT_EQ(listing->entries.front().name, "d000");
  EXPECT_EQ(listing->entries.back().name, "d399");
}

TEST_F(ListDir, TheWayUpAndTheRefusals) {
  make("a/b");
  touch(root() / "file.txt");
  struct Up {
    std::string path;
    std::optional<std::string> parent;
  };
  // The path comes back as written, even "//" or one with a trailing slash, but the parent is
  // worked out past that slash: root/a/ leads to root. Above "/" the parent is an empty string,
  // and an empty path is what gives the starting list in the command test below.
  const Up ups[] = {
      {"/", ""},
      {"//", ""},
      {(root() / "a").string() + "/", root().string()},
      {(root() / "a" / "b").string(), (root() / "a").string()},
  };
  for (const auto& u : ups) {
    auto listing = list_dir(u.path);
    ASSERT_TRUE(listing) << u.path << ": " << listing.error();
    EXPECT_EQ(listing->parent, u.parent) << u.path;
    EXPECT_EQ(listing->path, u.path);
  }

  // Relative, missing and plain-file paths share one message, which quotes the path as given.
  const std::string refused[] = {"root", "./root", (root() / "missing").string(),
                                 (root() / "file.txt").string()};
  for (const auto& path : refused) {
    auto listing = list_dir(path);
    ASSERT_FALSE(listing) << path;
    EXPECT_EQ(listing.error(), "«" + path + "» no es una carpeta.");
  }
}

// Runs `work` as an account that permissions bind (nobody, when the tests run as root) and
// gives what it wrote.
std::string unprivileged(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int out[2];
  // Failures come back as the text itself, so the caller's comparison shows them.
  if (::pipe(out) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // The group has to go first: after setuid the process no longer has the right to change it.
    std::string text = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? work() : "setuid failed";
    // _exit follows directly, so the child runs no destructors or exit handlers on its copies of
    // the fixture and the test runner.
    auto written = ::write(out[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string text;
  char chunk[4096];
  // read gives 0 only when no write end is left open, so the parent had to close its own first.
  // Draining the pipe before waitpid keeps the child from blocking on a full one.
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

TEST_F(ListDir, AnUnreadableFolderIsAnErrorAndAnUnreadableSubfolderIsListed) {
  auto locked = make("locked");
  make("locked/inner");
  make("open");
  touch(make("shut") / "package.json");
  // Other accounts may pass through the temporary directory to reach root(), though not list it.
  fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::others_exec);
  // The modes are taken away last, since an ordinary account could not create "inner" or the
  // marker afterwards.
  fs::permissions(locked, fs::perms::none);
  fs::permissions(root() / "shut", fs::perms::none);

  auto seen = unprivileged([&] {
    auto inside = list_dir(locked.string());
    auto listing = list_dir(root().string());
    std::string out = inside ? "listed" : inside.error();
    if (!listing) return out + "\n" + listing.error();
    for (const auto& e : listing->entries)
      out += "\n" + e.name + (e.kinds.empty() ? "" : " with hints");
    return out;
  });
  // Gives the owner access again so that the contents can be deleted afterwards.
  fs::permissions(locked, fs::perms::owner_all);
  fs::permissions(root() / "shut", fs::perms::owner_all);
  // The subfolder whose markers cannot be seen comes without hints.
  EXPECT_EQ(seen,
            "No se puede abrir «" + locked.string() + "»: Permission denied\nlocked\nopen\nshut");
}

TEST(ListDirCommand, AnEmptyPathStartsFromHomeAndTheRoot) {
  test::TempDir data;
  test::Headless app({.data_home = data.path()});
  const Json start = {{"path", ""},
                      {"parent", nullptr},
                      {"entries",
                       {{{"name", data.path().filename().string()},
                         {"path", data.path().string()},
                         {"git", false},
                         {"kinds", Json::array()},
                         {"hidden", false}},
                        {{"name", "/"},
                         {"path", "/"},
                         {"git", false},
                         {"kinds", Json::array()},
                         {"hidden", false}}}}};
  // A path of blanks alone counts as empty. This starting list has a null parent, unlike the empty
  // string that list_dir gives for "/".
  EXPECT_EQ(app.ok("list_dir", {{"path", " \t "}}), start);
  EXPECT_EQ(app.ok("list_dir", {{"path", data.path().string()}})["parent"],
            data.path().parent_path().string());
  EXPECT_EQ(app.err("list_dir", {{"path", "relative"}}), "«relative» no es una carpeta.");
}

}  // namespace
}  // namespace tevask::dirs
