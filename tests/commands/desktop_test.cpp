#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "commands/desktop.hpp"
#include "commands/dispatcher.hpp"
#include "platform/local_url.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;

// Records what the commands hand to the desktop; each service can be made to fail.
class DesktopHost final : public host::NullHost {
 public:
  Result<void> notify(const std::string& title, const std::string& body) override {
    handed.push_back("notify " + title + "|" + body);
    return answer();
  }
  Result<void> open_uri(const std::string& uri) override {
    handed.push_back("open " + uri);
    return answer();
  }
  Result<void> reveal(const std::string& path) override {
    handed.push_back("reveal " + path);
    return answer();
  }

  std::vector<std::string> handed;
  std::optional<std::string> failure;

 private:
  Result<void> answer() const {
    if (failure) return fail(*failure);
    return {};
  }
};

class DesktopCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_desktop(dispatcher);
    dispatcher.set_state(nullptr);
  }

  Result<Json> call(std::string cmd, Json args) {
    std::promise<Result<Json>> answer;
    auto future = answer.get_future();
    host::Call c{std::move(cmd), std::move(args),
                 host::Responder([&answer](Result<Json> r) { answer.set_value(std::move(r)); })};
    EXPECT_TRUE(dispatcher.dispatch(std::move(c)));
    return future.get();
  }

  DesktopHost shell;
  Dispatcher dispatcher{shell};
};

TEST(LocalAddress, OnlyThisMachinesWebAddressesAreOpened) {
  struct Case {
    const char* url;
    std::optional<std::string> opened;
  };
  const Case cases[] = {
      {"http://localhost:5173/app?x=1#top", "http://localhost:5173/app?x=1#top"},
      {"  HTTP://LOCALHOST:3000/Path  ", "http://localhost:3000/Path"},
      {"http://0.0.0.0:8080/", "http://localhost:8080/"},
      {"https://[::1]:8000/", "https://[::1]:8000/"},
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://localhost:65535?q", "http://localhost:65535?q"},
      {"http://localhost#frag", "http://localhost#frag"},
      {"http://[::1", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://127.0.0.1:", std::nullopt},
      {"http://localhost:99999", std::nullopt},
      {"http://localhost:+80", std::nullopt},
      {"http://localhost:80:81", std::nullopt},
      {"http://localhost:8o", std::nullopt},
      {"http://ana@localhost:3000/", std::nullopt},
      {"http://ana:pw@localhost/", std::nullopt},
      {"ftp://localhost/", std::nullopt},
      {"localhost:3000", std::nullopt},
      {"http://localhost/a b", std::nullopt},
      {"http://localhost/a\u00a0b", std::nullopt},
      {"http://localhost/a\u0085b", std::nullopt},
      {"http://localhost/a\x01"
       "b",
       std::nullopt},
      {"http://localhost/\x7f", std::nullopt},
      {"http://192.168.1.10:3000/", std::nullopt},
      {"http://127.1/", std::nullopt},
      {"http://[0:0:0:0:0:0:0:1]/", std::nullopt},
      {"http://localhost.example.com/", std::nullopt},
      {"http:///path", std::nullopt},
      {"javascript://localhost/%0aalert(1)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::local_address(c.url), c.opened) << c.url;
}

TEST_F(DesktopCommands, OpenLocalUrlHandsOverTheRebuiltAddress) {
  EXPECT_EQ(call("open_local_url", {{"url", "HTTP://0.0.0.0:3000/Ruta"}}), Json(nullptr));
  EXPECT_EQ(shell.handed, std::vector<std::string>{"open http://localhost:3000/Ruta"});

  EXPECT_EQ(call("open_local_url", {{"url", "https://example.com/"}}),
            Result<Json>(fail("Solo se pueden abrir direcciones de este equipo (localhost).")));
  shell.failure = "no handler";
  EXPECT_EQ(call("open_local_url", {{"url", "http://localhost/"}}),
            Result<Json>(fail("No se pudo abrir el navegador. no handler")));
  EXPECT_EQ(shell.handed.size(), 2u);
}

TEST_F(DesktopCommands, NotifyCutsTitleAndBodyByCharacters) {
  std::string title(120, 't');
  std::string body;
  for (int i = 0; i < 500; ++i) body += "ó";
  EXPECT_EQ(call("notify", {{"title", title}, {"body", body}}), Json(nullptr));
  EXPECT_EQ(call("notify", {{"title", title + "x"}, {"body", ""}}), Json(nullptr));
  ASSERT_EQ(shell.handed.size(), 2u);
  EXPECT_EQ(shell.handed[0], "notify " + title + "|" + body.substr(0, 600));
  EXPECT_EQ(shell.handed[1], "notify " + title + "|");

  shell.failure = "no notification service";
  EXPECT_EQ(call("notify", {{"title", "a"}, {"body", "b"}}),
            Result<Json>(fail("no notification service")));
}

TEST_F(DesktopCommands, RevealShowsAFileInItsFolderAndOpensAFolder) {
  test::TempDir tmp;
  auto folder = tmp.path() / "Mis cosas";
  fs::create_directories(folder);
  auto file = folder / "notas.txt";
  std::ofstream(file) << "x";
  fs::create_symlink(file, tmp.path() / "link");

  EXPECT_EQ(call("reveal_path", {{"path", file.string()}}), Json(nullptr));
  EXPECT_EQ(call("reveal_path", {{"path", (tmp.path() / "link").string()}}), Json(nullptr));
  EXPECT_EQ(call("reveal_path", {{"path", folder.string() + "/"}}), Json(nullptr));
  EXPECT_EQ(shell.handed, (std::vector<std::string>{
                              "reveal " + file.string(), "reveal " + (tmp.path() / "link").string(),
                              "open file://" + tmp.path().string() + "/Mis%20cosas/"}));

  shell.handed.clear();
  const std::string gone[] = {(folder / "borrado.txt").string(), "", " " + file.string()};
  for (const auto& path : gone)
    EXPECT_EQ(call("reveal_path", {{"path", path}}),
              Result<Json>(fail("Ese archivo ya no existe.")))
        << path;
  EXPECT_TRUE(shell.handed.empty());

  shell.failure = "no file manager";
  EXPECT_EQ(call("reveal_path", {{"path", file.string()}}),
            Result<Json>(fail("No se pudo abrir la ubicación. no file manager")));
  EXPECT_EQ(call("reveal_path", {{"path", folder.string()}}),
            Result<Json>(fail("No se pudo abrir la carpeta. no file manager")));
}

}  // namespace
}  // namespace tevask
