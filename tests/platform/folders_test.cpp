/*
 * Checks how folder paths are compared, accepted and shown, mostly as tables of input and expected
 * result. Folder keys come from the text of a path alone, so the rules in the windows namespace
 * can be tested on Linux with plain strings. Comparisons that follow links need the disk and run
 * on real folders in a temporary directory. Home lookup, size text, folder checks and workspace
 * identifiers are tested separately, with no state passed between tests.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace tevask::platform {
namespace {

namespace fs = std::filesystem;

TEST(FolderKey, LinuxKeepsCaseAndBackslashes) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Outer blanks go, then trailing slashes, but a path made of slashes keeps one: "///" gives "/".
  // A backslash is an ordinary character here, so the one that ends a name stays. Relative paths
  // get a key as well.
  const Case cases[] = {
      {"/srv/web", "/srv/web"},
      {"  /srv/web//  ", "/srv/web"},
      {"/srv/Web", "/srv/Web"},
      {"/srv/a\\b\\", "/srv/a\\b\\"},
      {"/", "/"},
      {"///", "/"},
      {"", ""},
      {" \t ", ""},
      {"/a b/", "/a b"},
      {"rel/dir/", "rel/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_key(c.path), c.key) << c.path;
  EXPECT_TRUE(same_folder("/srv/web/", " /srv/web"));
  EXPECT_FALSE(same_folder("/srv/web", "/srv/Web"));
  EXPECT_TRUE(is_absolute("/x"));
  // "~" is not expanded, so such a path counts as relative.
  EXPECT_FALSE(is_absolute("~/x"));
}

TEST(FolderKey, WindowsRulesGiveOneKeyPerFolder) {
  struct Case {
    const char* path;
    const char* key;
  };
  // Lower case, backslashes and no trailing separator give the one key, except that a drive root
  // keeps its separator and a bare "C:" gains one. The long-path prefix "\\?\" is removed, and its
  // UNC form becomes a plain "\\" in front of the server. Lowering the case reaches beyond ASCII:
  // "ÁRBOL" gives "árbol".
  const Case cases[] = {
      {"C:\\Work\\Site\\", "c:\\work\\site"},
      {"c:/work/site", "c:\\work\\site"},
      {"\\\\?\\C:\\Work", "c:\\work"},
      {"C:\\work\\", "c:\\work"},
      {"\\\\?\\UNC\\server\\share\\Dir", "\\\\server\\share\\dir"},
      {"\\\\?\\unc\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      // Mixed case is not a long-path UNC prefix: only "\\?\" goes.
      {"\\\\?\\Unc\\server\\share", "unc\\server\\share"},
      {"C:", "c:\\"},
      {"C:\\", "c:\\"},
      {"c:/", "c:\\"},
      {"\\\\//", "\\"},
      {"", ""},
      {"   ", ""},
      {"  C:\\Mis Cosas  ", "c:\\mis cosas"},
      {"C:\\ÁRBOL\\Ñu", "c:\\árbol\\ñu"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows::folder_key(c.path), c.key) << c.path;
}

TEST(FolderIdentity, DiskComparisonsFollowLinksOnlyWhenAsked) {
  test::TempDir tmp;
  auto real = tmp.path() / "real";
  // The name merely looks like a short name. Being a link to "real", it gives the resolution
  // something to find on Linux.
  auto tilde = tmp.path() / "PROYEC~1";
  fs::create_directories(real);
  fs::create_directory_symlink(real, tmp.path() / "link");
  fs::create_directory_symlink(real, tilde);
  auto link = (tmp.path() / "link").string();

  EXPECT_TRUE(same_folder_canonical(real.string(), link + "/"));
  EXPECT_FALSE(same_folder_canonical(real.string(), (tmp.path() / "missing").string()));
  // same_folder compares keys and never sees that the link leads to the same place.
  EXPECT_FALSE(same_folder(real.string(), link));
  // Resolved only when a "~" may hide a short name, and only for absolute paths.
  EXPECT_FALSE(same_folder_expanded(real.string(), link));
  EXPECT_TRUE(same_folder_expanded(tilde.string(), real.string()));
  EXPECT_FALSE(same_folder_expanded("PROYEC~1", real.string()));
}

TEST(HomeDir, FallsBackInOrder) {
  // Answers from two fixed paths, so the lookup can be tested without those folders on the disk.
  auto is_folder = [](std::string_view p) { return p == "C:\\Users\\ana" || p == "/home/ana"; };
  using windows::home_dir;
  EXPECT_EQ(home_dir("C:\\Users\\ana", "/home/ana", is_folder), "C:\\Users\\ana");
  EXPECT_EQ(home_dir(std::nullopt, "/home/ana", is_folder), "/home/ana");
  // A first candidate that is given but is no folder does not lead on to the second; the result is
  // the drive root. The second is tried when the first is absent.
  EXPECT_EQ(home_dir("C:\\Users\\nadie", "/home/ana", is_folder), "C:\\");
  EXPECT_EQ(home_dir(std::nullopt, std::nullopt, is_folder), "C:\\");
  EXPECT_FALSE(platform::home_dir().empty());
}

TEST(FormatSize, ReadsTheWaySpanishWritesNumbers) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // The unit is chosen before rounding, so 1048575 bytes stay in KB and read "1024,0". Exact
  // halves go to the even digit: 1280 is 1.25 KB and gives "1,2", 1792 is 1.75 KB and gives "1,8".
  // TB is the last unit, so larger values just grow.
  const Case cases[] = {
      {0, "0 B"},          {1023, "1023 B"},       {1024, "1,0 KB"},
      {1280, "1,2 KB"},    {1792, "1,8 KB"},       {1048575, "1024,0 KB"},
      {1048576, "1,0 MB"}, {5ull << 30, "5,0 GB"}, {2048ull << 40, "2048,0 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace tevask::platform

namespace tevask::platform {
namespace {

TEST(CheckFolder, RefusesInTheOrderTheUserReadsThem) {
  test::TempDir tmp;
  auto file = tmp.path() / "nota.txt";
  std::ofstream(file) << "x";
  std::string dir = tmp.path().string();
  struct Case {
    std::string input;
    Result<std::string> expected;
  };
  // Blank input is refused first, with a no-break space counting as blank, then a relative path,
  // and last a path that is not a folder on disk. The relative one therefore gets its own message
  // although it does not exist either.
  const Case cases[] = {
      {"", fail("Primero elige una carpeta.")},
      {" \t\u00a0", fail("Primero elige una carpeta.")},
      {"proyecto/web",
       fail("Esta carpeta se guardó con una ruta relativa. Usa «Reubicar…» para elegir su "
            "ubicación.")},
      {dir + "/falta", fail("La carpeta «" + dir + "/falta» no existe o no es una carpeta.")},
      {file.string(), fail("La carpeta «" + file.string() + "» no existe o no es una carpeta.")},
      {"  " + dir + "/  ", dir + "/"},  // trimmed, not normalised
  };
  for (const auto& c : cases) EXPECT_EQ(check_folder(c.input), c.expected) << c.input;
}

// Every subsystem tells a workspace from a folder by this one test, made on the entry as given.
TEST(WorkspaceId, OnlyTheExactPrefixCounts) {
  struct Case {
    const char* entry;
    bool workspace;
  };
  // The prefix alone is enough, whatever follows it. Nothing is trimmed or lowered first, and a
  // path whose last part starts with "ws-" is still a folder.
  const Case cases[] = {
      {"ws-0123456789abcdef0123456789abcdef", true},
      {"ws-", true},
      {"ws", false},
      {"WS-1", false},
      {" ws-1", false},
      {"/home/u/ws-1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_workspace_id(c.entry), c.workspace) << c.entry;
}

}  // namespace
}  // namespace tevask::platform
