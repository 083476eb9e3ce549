#include "agent/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tevask::agent {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(IsPrivatePath, NamesOfTheTableAndTheSecretFilesOfAHome) {
  struct Case {
    const char* path;
    bool private_;
  };
  const Case cases[] = {
      {".env", true},
      {"app/.env.production", true},
      {"app/.ENV", true},  // lowered before the test
      {"keys/server.PEM", true},
      {"certs/site.p12", true},
      {"src/Credentials.json", true},
      {"deploy/secrets.json", true},
      {".ssh/config", true},
      {"repo/.git/config", true},
      {"home/u/.ssh", true},
      {"id_ed25519", true},
      {"id_ecdsa", true},
      {"id_dsa", true},
      {"u/.git-credentials", true},
      {"u/.pgpass", true},
      {"u/.kube/config", true},
      {"u/.docker/config.json", true},
      {"u/.password-store/mail.gpg", true},
      {"u/.bash_history", true},
      {"u/.zsh_history", true},
      {"u/.local/share/keyrings/login.keyring", true},
      {"u/.config/gh/hosts.yml", true},
      {"u/.CONFIG/GH", true},
      {"u/.pypirc", true},
      {"u/.config/gcloud/application_default_credentials.json", true},
      {"u/.vault-token", true},
      {"u/.config/rclone/rclone.conf", true},
      {"u/.s3cfg", true},
      {"u/.cargo/credentials.toml", true},
      {"u/.azure/accessTokens.json", true},
      {"u/.terraform.d/credentials.tfrc.json", true},
      {"u/.python_history", true},
      {"u/.netrc", true},
      {"u/.npmrc", true},
      {"u/.my.cnf", true},
      {"u/.psql_history", true},
      {"u/.m2/settings.xml", true},
      {"u/.mozilla/firefox/x.default/logins.json", true},
      {"u/.local/share/fish/fish_history", true},
      {"u/.zhistory", true},
      {"u/.viminfo", true},
      {"infra/terraform.tfstate", true},
      {"run/user/1000/containers/auth.json", true},
      {"etc/shadow", true},
      // Near misses stay readable.
      {"env", false},
      {".en", false},
      {"src/main.cpp", false},
      {"id_rsa.pub", false},
      {".gitignore", false},
      {"u/.config/ghost/x", false},
      {"u/share/keyrings/x", false},
      {"u/.local/keyrings/x", false},
      {"gh/hosts.yml", false},
      {"docs/key", false},
      {"u/.config/gcloudy/x", false},
      {"u/.cargo/config.toml", false},
      {"u/settings.xml", false},
      {"css/shadow", false},
      {"u/containers/config.json", false},
      {"infra/main.tf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_private_path(c.path), c.private_) << c.path;
}

// The per-entry test of a tree walk agrees with the whole-path rule.
TEST(IsPrivatePath, TheChildTestAgreesWithTheWholePath) {
  const fs::path parents[] = {"/h/u", "/h/u/.config", "/h/u/.local/share", "/h/u/share"};
  const char* names[] = {"gh", "keyrings", ".env", "id_dsa", "notes.txt", "GH"};
  for (const auto& parent : parents)
    for (const char* name : names)
      EXPECT_EQ(is_private_child(parent, name), is_private_path(parent / name))
          << parent << " " << name;
}

// A tree with a secret folder, links that lead out (to a file and to a folder), links that stay
// inside, and a folder outside holding what must never be reached.
class AgentPathTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp.path() / "project";
    outside = tmp.path() / "outside";
    put(root / "sub" / "f.txt", "inside\n");
    put(root / ".ssh" / "id", "secret");
    put(outside / "stolen.txt", "stolen\n");
    fs::create_directories(root / "empty");
    fs::create_directory_symlink(outside, root / "dir_out");
    fs::create_symlink(outside / "stolen.txt", root / "file_out");
    fs::create_directory_symlink(root / "sub", root / "dir_in");
    fs::create_symlink(root / "sub" / "f.txt", root / "file_in");
    fs::create_directory_symlink(root / ".ssh", root / "keys");
  }
  test::TempDir tmp;
  fs::path root, outside;
};

TEST_F(AgentPathTree, RefusesEveryPathThatLeavesTheFolderOrTouchesASecret) {
  const char* refused[] = {
      "",
      "..",
      "../outside/stolen.txt",
      "sub/../../outside/stolen.txt",
      "sub/..",
      "/etc/passwd",
      "C:\\x",
      "sub/a:b",
      ".",
      ".ssh/id",
      ".SSH/id",
      "sub/.env",
      "keys/id",             // a link inside that leads to a secret folder
      "missing/new.txt",     // the holding folder must exist
      "dir_out/stolen.txt",  // a folder link that leads out
      "dir_out/new.txt",
      "file_out",     // a file link that leads out
      "file_in",      // the target itself is a link, wherever it leads
      "sub/f\n.txt",  // control characters
      "sub/\x1b[31m",
      "sub/\xc2\x85x",          // C1 next line
      "sub/notas\u202Etxt.sh",  // right-to-left override: reads "notashs.txt"
      "sub/a\u2067b",           // first strong isolate
      "sub/\u200Fx",            // right-to-left mark
      "sub/a\u2028b",           // line separator
  };
  for (const char* path : refused) {
    auto r = resolve_agent_path(root, path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), kPathRefused) << path;
  }
  auto nul = resolve_agent_path(root, std::string_view("sub/f.txt\0x", 11));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), kPathRefused);
}

TEST_F(AgentPathTree, GivesTheCanonicalTargetOfAnAcceptedPath) {
  struct Case {
    const char* path;
    fs::path full;
  };
  const fs::path canon = fs::canonical(root);
  const Case cases[] = {
      {"sub/f.txt", canon / "sub" / "f.txt"},
      {"./sub//f.txt", canon / "sub" / "f.txt"},
      {"dir_in/f.txt", canon / "sub" / "f.txt"},  // a folder link that stays inside
      {"new.txt", canon / "new.txt"},             // need not exist yet
      {"sub", canon / "sub"},                     // a folder passes the path rules
      {"empty/", canon / "empty"},
      {"sub/.", canon / "sub"},  // a "." after a name names that name
  };
  for (const auto& c : cases) {
    auto r = resolve_agent_path(root, c.path);
    ASSERT_TRUE(r) << c.path << ": " << r.error();
    EXPECT_EQ(r->full, c.full) << c.path;
    EXPECT_TRUE(r->dir) << c.path;
  }
  // The folder reached through a link of its own works from its canonical form.
  fs::create_directory_symlink(root, tmp.path() / "alias");
  auto r = resolve_agent_path(tmp.path() / "alias", "sub/f.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->full, canon / "sub" / "f.txt");
}

TEST_F(AgentPathTree, APrivateActiveFolderRefusesEverything) {
  EXPECT_FALSE(resolve_agent_path(root / ".ssh", "id"));
  // Also when it is reached through an innocent name.
  EXPECT_FALSE(resolve_agent_path(root / "keys", "id"));
  fs::create_directories(tmp.path() / "u" / ".config" / "gh");
  put(tmp.path() / "u" / ".config" / "gh" / "hosts.yml", "token");
  // The secret folder spelled across the active folder and the path below it.
  EXPECT_FALSE(resolve_agent_path(tmp.path() / "u" / ".config", "gh/hosts.yml"));
  EXPECT_FALSE(resolve_agent_path(tmp.path() / "u", ".config/gh/hosts.yml"));
}

// The race the descriptor walk exists for: the holding folder passes the checks, then another
// program puts a link to the outside in its place before it is opened.
TEST_F(AgentPathTree, AFolderSwappedForALinkAfterTheCheckIsRefused) {
  set_moment_hook([&](Moment m) {
    if (m != Moment::Canonicalised) return;
    fs::rename(root / "sub", root / "sub_old");
    fs::create_directory_symlink(outside, root / "sub");
  });
  auto r = resolve_agent_path(root, "sub/stolen.txt");
  set_moment_hook(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kPathRefused);
}

TEST_F(AgentPathTree, AFolderSwappedAfterItWasOpenedKeepsTheWorkInTheRealFolder) {
  auto r = resolve_agent_path(root, "sub/f.txt");
  ASSERT_TRUE(r);
  fs::rename(root / "sub", root / "sub_old");
  fs::create_directory_symlink(outside, root / "sub");
  put(outside / "f.txt", "outside\n");
  auto text = read_text_file_limited(*r);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "inside\n");
}

TEST(ReadTextFileLimited, AcceptsOnlyRegularUtf8TextWithinTheLimit) {
  test::TempDir tmp;
  const auto& d = tmp.path();
  put(d / "limit.txt", std::string(kMaxTextBytes, 'a'));
  put(d / "over.txt", std::string(kMaxTextBytes + 1, 'a'));
  put(d / "huge.txt", std::string(3 * kMaxTextBytes, 'a'));
  put(d / "nul.bin", std::string("ab\0cd", 5));
  put(d / "latin1.txt", "caf\xe9\n");
  put(d / "cut.txt", "\xe2\x82");  // a sequence cut short by the end
  put(d / "ok.txt", "año\n");
  fs::create_directories(d / "folder");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    Result<std::string> expected;
  };
  const Case cases[] = {
      {"ok.txt", std::string("año\n")},
      {"over.txt", fail(std::string(kBinaryOrTooLarge))},
      {"huge.txt", fail(std::string(kBinaryOrTooLarge))},
      {"nul.bin", fail(std::string(kBinaryOrTooLarge))},
      {"latin1.txt", fail(std::string(kNotUtf8))},
      {"cut.txt", fail(std::string(kNotUtf8))},
      {"folder", fail(std::string(kNotRegularFile))},
      {"missing", fail(std::string(kNotRegularFile))},
      {"pipe", fail(std::string(kNotRegularFile))},  // answered at once, never waits
  };
  for (const auto& c : cases) {
    auto got = std::async(std::launch::async, [&] { return read_text_file_limited(d / c.name); });
    ASSERT_EQ(got.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
    EXPECT_EQ(got.get(), c.expected) << c.name;
  }
  auto limit = read_text_file_limited(d / "limit.txt");
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->size(), kMaxTextBytes);
}

TEST(TruncateChars, CutsByCharactersAndZeroMeansNoCut) {
  EXPECT_EQ(truncate_chars("ñañ", 3), "ñañ");
  EXPECT_EQ(truncate_chars("ñaña", 3), "ñañ…");
  EXPECT_EQ(truncate_chars("abc", 0), "abc");
}

}  // namespace
}  // namespace tevask::agent
