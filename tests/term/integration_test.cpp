/*
 * Checks how the shell integration files are written, which folder they may go in, and that the
 * scripts hold together. Folder tests use real folders with set permissions and point
 * XDG_RUNTIME_DIR at a temporary one, restoring it afterwards. The bash and zsh scripts are given
 * to the real shells, so /bin/bash and /usr/bin/zsh must be installed. For PowerShell the encoded
 * argument is decoded again and compared with the script.
 */
#include "term/integration.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/process.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::term {
namespace {

namespace fs = std::filesystem;

using test::slurp;

// Uses lstat, so a link gives its own number and not its target's. If the call fails the zeroed
// struct gives 0.
ino_t inode(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_ino;
}

// Counts entries of any kind, links and folders included, without going into subfolders.
int files_in(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(WriteIfChanged, WritesOnlyWhatChangedAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  auto file = dir.path() / "bashrc";
  write_if_changed(file, "one");
  EXPECT_EQ(slurp(file), "one");
  // A file renamed over this one must have another number, because both exist until the rename.
  auto first = inode(file);

  write_if_changed(file, "one");
  EXPECT_EQ(inode(file), first) << "same content: not rewritten";

  write_if_changed(file, "two");
  EXPECT_EQ(slurp(file), "two");
  EXPECT_NE(inode(file), first) << "replaced through a renamed sibling";
  EXPECT_EQ(files_in(dir.path()), 1);
}

TEST(WriteIfChanged, NeverFollowsALinkAndCleansUpAFailedRename) {
  test::TempDir dir;
  auto target = dir.path() / "elsewhere";
  std::ofstream(target) << "same";
  auto link = dir.path() / ".zshrc";
  fs::create_symlink(target, link);
  // The target already holds this text, so a comparison made through the link would find nothing
  // to write and leave the link in place.
  write_if_changed(link, "same");
  EXPECT_FALSE(fs::is_symlink(link)) << "a planted link is replaced, not trusted";
  EXPECT_EQ(slurp(link), "same");

  // A file cannot be renamed over a folder, which forces the last step of the write to fail.
  auto blocked = dir.path() / "a-folder";
  fs::create_directory(blocked);
  write_if_changed(blocked, "x");
  EXPECT_TRUE(fs::is_directory(blocked));
  // The three are elsewhere, .zshrc and a-folder.
  EXPECT_EQ(files_in(dir.path()), 3) << "no temporary file left behind";
}

class IntegrationDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because setenv below may invalidate the pointer. When the variable was
    // not set, saved_ stays empty and TearDown unsets it again.
    if (const char* r = std::getenv("XDG_RUNTIME_DIR")) saved_ = r;
    runtime_ = root_.path() / "run";
    fs::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  // The mode is set on its own because create_directory leaves it to the umask.
  fs::path private_dir(const char* name) {
    auto p = root_.path() / name;
    fs::create_directory(p);
    ::chmod(p.c_str(), 0700);
    return p;
  }

  test::TempDir root_;
  fs::path runtime_;
  std::optional<std::string> saved_;
};

TEST_F(IntegrationDir, PrivateFoldersOnly) {
  auto data = private_dir("data");
  auto shared = root_.path() / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  auto loose = private_dir("loose");
  fs::create_directory(loose / "shell-integration");
  ::chmod((loose / "shell-integration").c_str(), 0755);
  auto linked = private_dir("linked");
  // The target of the link is private itself, so being a link is the only ground for refusing it.
  fs::create_directory_symlink(private_dir("real"), linked / "shell-integration");
  auto fallback = runtime_ / "tevask-shell-integration";

  struct Case {
    const char* name;
    std::optional<fs::path> configured;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"the data folder's", data / "shell-integration", data / "shell-integration"},
      {"a folder of ours with loose rights is closed", loose / "shell-integration",
       loose / "shell-integration"},
      {"inside a folder others can write: the runtime one", shared / "shell-integration", fallback},
      {"a link in its place is refused", linked / "shell-integration", fallback},
      {"none configured: the runtime one", std::nullopt, fallback},
  };
  // The cases share their folders: the first that falls back makes the runtime folder, and the
  // later ones must accept it as they find it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = shell_integration_dir(c.configured);
    EXPECT_EQ(got, c.expected);
    // Nothing here created the data folder's or the runtime one, so lstat also proves that the
    // call did. The loose folder must have gone from 0755 to 0700.
    if (got) {
      struct stat st {};
      ASSERT_EQ(::lstat(got->c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }
}

// First the only candidate can be written by others, then there is no candidate; both give none.
TEST_F(IntegrationDir, NoSafeFolderMeansNone) {
  ::chmod(runtime_.c_str(), 0777);
  EXPECT_EQ(shell_integration_dir(std::nullopt), std::nullopt);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(shell_integration_dir(std::nullopt), std::nullopt);
}

// With -n the shells only parse, so this finds syntax errors and runs nothing of the scripts.
TEST(ShellScripts, ParseInTheirShells) {
  test::TempDir dir;
  write_if_changed(dir.path() / "bashrc", bash_script());
  auto bash = host::run_child({"/bin/bash", {"-n", (dir.path() / "bashrc").string()}, {}, {}, {}});
  ASSERT_TRUE(bash);
  EXPECT_EQ(host::exit_code(bash->status), 0) << bash->err;
  for (const auto& [name, content] : zsh_files()) {
    write_if_changed(dir.path() / name, content);
    auto zsh = host::run_child({"/usr/bin/zsh", {"-n", (dir.path() / name).string()}, {}, {}, {}});
    ASSERT_TRUE(zsh);
    EXPECT_EQ(host::exit_code(zsh->status), 0) << name << ": " << zsh->err;
  }
}

// Gathers six bits per character and emits a byte once eight are there. For "QQA=" the values 16,
// 16 and 0 make 18 bits: the bytes 0x41 and 0x00, with two bits left over and dropped. The input
// must be plain base64, as other characters are not detected.
std::string from_base64(std::string_view in) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(PowerShell, EncodedCommandIsBase64OfUtf16LittleEndian) {
  EXPECT_EQ(encode_powershell_command("A"), "QQA=");
  EXPECT_EQ(encode_powershell_command("ab"), "YQBiAA==");
  // A character outside the basic plane becomes a surrogate pair.
  EXPECT_EQ(encode_powershell_command("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), "6QCsID3YAN4=");

  auto args = powershell_args();
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "-NoLogo");
  EXPECT_EQ(args[1], "-NoExit");
  EXPECT_EQ(args[2], "-EncodedCommand");
  auto utf16 = from_base64(args[3]);
  auto script = powershell_script();
  // An even size also keeps i + 1 in range in the loop below.
  ASSERT_EQ(utf16.size() % 2, 0u);
  // The script is ASCII but for the prompt sign: compare the low bytes of the ASCII units.
  std::string ascii;
  // Units are stored low byte first. A character from U+0100 up has a high byte other than zero
  // and is skipped here, just as its UTF-8 bytes, all 0x80 or more, are skipped below.
  for (std::size_t i = 0; i < utf16.size(); i += 2)
    if (utf16[i + 1] == 0) ascii.push_back(utf16[i]);
  std::string script_ascii;
  for (char c : script)
    if (static_cast<unsigned char>(c) < 0x80) script_ascii.push_back(c);
  EXPECT_EQ(ascii, script_ascii);
}

}  // namespace
}  // namespace tevask::term
