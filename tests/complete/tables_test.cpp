#include "complete/tables.hpp"

#include <gtest/gtest.h>

#include "complete/powershell.hpp"

namespace tevask::complete {
namespace {

std::vector<std::string_view> words(std::span<const TableRow> rows) {
  std::vector<std::string_view> out;
  for (const auto& r : rows) out.push_back(r.word);
  return out;
}

// The tables were transcribed by hand: their sizes catch a lost or doubled line.
TEST(Tables, HoldEveryKeyListAndRow) {
  auto options = option_table_counts();
  EXPECT_EQ(options.keys, 93u);
  EXPECT_EQ(options.lists, 72u);
  EXPECT_EQ(options.rows, 302u);
  auto subcommands = subcommand_table_counts();
  EXPECT_EQ(subcommands.lists, 14u);
  EXPECT_EQ(subcommands.keys, 17u);
  EXPECT_EQ(subcommands.rows, 124u);
  EXPECT_EQ(parameter_gloss_count(), 74u);
}

TEST(Tables, KeysAreExactAndSomeShareOneList) {
  struct Shared {
    std::vector<std::string_view> keys;
    std::size_t rows;
  };
  const Shared shared[] = {
      {{"npm install", "npm i"}, 5},
      {{"python", "python3", "py"}, 5},
      {{"pip install", "pip3 install"}, 4},
      {{"docker logs", "docker compose logs"}, 2},
      {{"git stash", "git stash push"}, 2},
      {{"cargo build", "cargo check", "cargo run", "cargo test"}, 3},
  };
  for (const auto& group : shared) {
    auto first = options_for(group.keys.front());
    EXPECT_EQ(first.size(), group.rows) << group.keys.front();
    for (auto key : group.keys) EXPECT_EQ(options_for(key).data(), first.data()) << key;
  }
  for (auto missing : {"npm add", "npm", "Git log", "git log ", "podman"})
    EXPECT_TRUE(options_for(missing).empty()) << missing;

  auto tar = options_for("tar");
  ASSERT_EQ(tar.size(), 11u);
  EXPECT_EQ(tar[0].word, "-xf");
  EXPECT_EQ(tar[0].description, "Extraer un archivo");
  EXPECT_EQ(options_for("findstr")[5].description, "Frase exacta (p. ej. /c:\"hola mundo\")");
  EXPECT_EQ(words(options_for("git switch")), (std::vector<std::string_view>{"-c", "-"}));
  EXPECT_EQ(options_for("make")[2].word, "-B");  // case kept: -B is not -b
  EXPECT_EQ(options_for("ping")[0].word, "-t");
  EXPECT_EQ(options_for("netstat")[0].word, "-ano");
}

TEST(Tables, SubcommandsByExactPath) {
  EXPECT_EQ(subcommands_for("git").size(), 23u);
  EXPECT_EQ(subcommands_for("git")[0].word, "status");
  EXPECT_EQ(subcommands_for("git")[0].description, "Estado de los cambios");
  EXPECT_EQ(words(subcommands_for("git stash")),
            (std::vector<std::string_view>{"list", "pop", "apply", "drop", "push"}));
  EXPECT_EQ(subcommands_for("git remote")[0].word, "-v");
  EXPECT_EQ(subcommands_for("pip3").data(), subcommands_for("pip").data());
  EXPECT_EQ(subcommands_for("yarn").data(), subcommands_for("pnpm").data());
  EXPECT_EQ(subcommands_for("bun").size(), 8u);
  EXPECT_EQ(subcommands_for("npm").size(), 12u);
  for (auto missing : {"Git", "git ", "git log", "podman"})
    EXPECT_TRUE(subcommands_for(missing).empty()) << missing;
}

}  // namespace
}  // namespace tevask::complete
