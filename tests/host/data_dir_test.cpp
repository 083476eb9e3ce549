#include "host/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace tevask::platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A data folder left wide by an earlier start, a copy or an umask: its folders close to the
// user, at every depth; its files and whatever a link points to keep their modes.
TEST(DataDir, WideFoldersAreMadePrivateAndLinksAreNotFollowed) {
  test::TempDir dir;
  const auto data = dir.path() / "data";
  const auto outside = dir.path() / "outside";
  fs::create_directories(data / "outputs" / "deep");
  fs::create_directories(data / "webdata");
  fs::create_directories(outside);
  std::ofstream(data / "history.json") << "[]";
  std::ofstream(data / "outputs" / "a.log") << "x";
  fs::create_directory_symlink(outside, data / "linked");
  for (const auto& p : {data, data / "outputs", data / "outputs" / "deep", outside})
    ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((data / "webdata").c_str(), 0750), 0);
  ASSERT_EQ(::chmod((data / "history.json").c_str(), 0644), 0);

  make_private(data);

  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "outputs"), 0700u);
  EXPECT_EQ(mode_of(data / "outputs" / "deep"), 0700u);
  EXPECT_EQ(mode_of(data / "webdata"), 0700u);
  EXPECT_EQ(mode_of(data / "history.json"), 0644u);
  EXPECT_EQ(mode_of(outside), 0777u);
}

// A data folder that is a link the user made: where it leads is where everything is written.
TEST(DataDir, ADataFolderThatIsALinkIsMadePrivateWhereItLeads) {
  test::TempDir dir;
  const auto real = dir.path() / "real";
  fs::create_directories(real / "outputs");
  ASSERT_EQ(::chmod(real.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((real / "outputs").c_str(), 0777), 0);
  fs::create_directory_symlink(real, dir.path() / "data");
  make_private(dir.path() / "data");
  EXPECT_EQ(mode_of(real), 0700u);
  EXPECT_EQ(mode_of(real / "outputs"), 0700u);
}

}  // namespace
}  // namespace tevask::platform
