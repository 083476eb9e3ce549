// A block's git buttons and its commit suggestion through tevask-headless: each operation is
// typed into a real bash or zsh session of the block's folder and recorded as the block's run,
// on fixture repositories; the suggestion asks a scripted provider on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/fake_provider.hpp"
#include "support/git_block.hpp"
#include "support/git_repo.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

namespace fs = std::filesystem;
using test::put;
using test::sh;

constexpr const char* kBlock = "0b6c7e2a-5d41-4a3f-9e8b-1c2d3e4f5a6b";

struct Repo {
  explicit Repo(const char* program = "/usr/bin/bash") : shell(program) {
    test::isolate_git_config();
  }

  // history.json holding one finished git-status block of the repository as it is now.
  void seed_block() { test::seed_git_status_block(data.path(), kBlock, repo, "Cambios de Git"); }

  test::Headless start(std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"SHELL", shell},
        {"GIT_CONFIG_GLOBAL", "/dev/null"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_AUTHOR_NAME", "Prueba"},
        {"GIT_AUTHOR_EMAIL", "prueba@example.com"},
        {"GIT_COMMITTER_NAME", "Prueba"},
        {"GIT_COMMITTER_EMAIL", "prueba@example.com"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return test::Headless({.data_home = data.path(), .env = std::move(env)});
  }

  std::string shell;
  test::TempDir data;
  test::TempDir tmp;
  fs::path repo = test::committed_repo(tmp);
};

// The newest snapshot of the block that satisfies `match`.
Json wait_block(test::Headless& h, const std::function<bool(const Json&)>& match) {
  auto line = h.wait_for([&](const Json& l) {
    if (l.value("event", "") != "tevask://activity") return false;
    const auto& p = l["payload"];
    return p["kind"] == "snapshot" && p["activity"]["id"] == kBlock && match(p["activity"]);
  });
  return line.is_null() ? line : line["payload"]["activity"];
}

// The block once its `n`th run has ended.
Json run_ended(test::Headless& h, std::size_t n) {
  return wait_block(h, [n](const Json& a) {
    return a["runs"].size() == n && !a["runs"].back()["exitCode"].is_null() &&
           a["status"] != "running";
  });
}

// The block once the status refreshed after its `n`th run satisfies `match`. Earlier snapshots
// are all still at hand, so the run count tells this refresh from an older one.
Json refreshed(test::Headless& h, std::size_t n, const std::function<bool(const Json&)>& match) {
  return wait_block(h, [&](const Json& a) {
    return a["runs"].size() == n && !a["runs"].back()["exitCode"].is_null() &&
           a["result"].is_object() && a["result"]["state"] == "repository" && match(a["result"]);
  });
}

Json op(const char* type, const char* key = nullptr, Json value = nullptr) {
  Json o = {{"type", type}};
  if (key != nullptr) o[key] = std::move(value);
  return o;
}

class GitOpsInTerminal : public testing::TestWithParam<const char*> {};

TEST_P(GitOpsInTerminal, StageCommitAndPublishRunInTheBlocksTerminal) {
  Repo r(GetParam());
  const std::string odd = "it's $(touch pwned).txt";
  put(r.repo / odd, "n\n");
  sh(r.repo,
     "printf 'dos\\n' >> a.txt && git init -q --bare ../origin.git && "
     "git remote add origin ../origin.git");
  r.seed_block();
  auto h = r.start();

  // The folder's only terminal is busy with a command of its own: the line goes to a new one.
  auto busy = h.ok("open_session", {{"folder", r.repo.string()}})["id"];
  ASSERT_FALSE(h.wait_for([&](const Json& l) {
                  if (l.value("event", "") != "tevask://activity") return false;
                  const auto& p = l["payload"];
                  return p["kind"] == "session" && p["session"]["id"] == busy &&
                         p["session"]["tracked"] == true;
                }).is_null());
  h.ok("term_write", {{"id", busy}, {"data", "sleep 30\r"}});
  ASSERT_FALSE(h.wait_for([&](const Json& l) {
                  if (l.value("event", "") != "tevask://activity" ||
                      l["payload"]["kind"] != "snapshot")
                    return false;
                  const auto& a = l["payload"]["activity"];
                  return a["title"] == "sleep 30" && a["runs"].size() == 1 &&
                         a["runs"][0]["running"] == true;
                }).is_null());

  EXPECT_TRUE(
      h.ok("git_op", {{"id", kBlock}, {"op", op("stage", "paths", {"a.txt", odd})}}).is_null());
  auto staged = run_ended(h, 1);
  ASSERT_FALSE(staged.is_null());
  EXPECT_NE(staged["session"], busy);
  EXPECT_EQ(staged["sessionNumber"], 2);
  EXPECT_EQ(staged["status"], "succeeded");
  EXPECT_EQ(staged["runs"][0]["exitCode"], 0) << staged["runs"][0].dump();
  EXPECT_TRUE(
      staged["runs"][0]["command"].get<std::string>().starts_with("git --literal-pathspecs -C "));
  EXPECT_EQ(sh(r.repo, "git diff --cached --name-only"), "a.txt\n" + odd + "\n");
  ASSERT_FALSE(refreshed(h, 1, [](const Json& s) { return s["staged"].size() == 2; }).is_null());

  // Refused before anything is typed: the next run recorded is the commit's.
  for (const char* bad : {"uno\ndos", "oculto \xe2\x80\xae al rev\xc3\xa9s", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(h.err("git_op", {{"id", kBlock}, {"op", op("commit", "message", bad)}}).empty());
  }
  const std::string message =
      "Arreglo \"dobles\" 'simples' $(touch pwned) `touch pwned2` \\ ${HOME} fin";
  h.ok("git_op", {{"id", kBlock}, {"op", op("commit", "message", "  " + message + " ")}});
  auto committed = run_ended(h, 2);
  ASSERT_FALSE(committed.is_null());
  EXPECT_EQ(committed["runs"][1]["exitCode"], 0) << committed["runs"][1].dump();
  EXPECT_EQ(sh(r.repo, "git log -1 --format=%B"), message + "\n\n");
  EXPECT_FALSE(fs::exists(r.repo / "pwned"));
  EXPECT_FALSE(fs::exists(r.repo / "pwned2"));
  ASSERT_FALSE(refreshed(h, 2, [](const Json& s) { return s["staged"].empty(); }).is_null());

  h.ok("git_op", {{"id", kBlock}, {"op", op("publish", "branch", "main")}});
  auto published = run_ended(h, 3);
  ASSERT_FALSE(published.is_null());
  EXPECT_EQ(published["runs"][2]["exitCode"], 0) << published["runs"][2]["output"];
  EXPECT_EQ(sh(r.repo, "git -C ../origin.git rev-parse main"), sh(r.repo, "git rev-parse HEAD"));
  ASSERT_FALSE(
      refreshed(h, 3, [](const Json& s) { return s["upstream"] == "origin/main"; }).is_null());
  EXPECT_EQ(h.err("git_op", {{"id", kBlock}, {"op", op("publish", "branch", "main")}}),
            "La rama ha cambiado. Actualiza el estado de Git.");
  h.ok("git_op", {{"id", kBlock}, {"op", op("push")}});
  auto pushed = run_ended(h, 4);
  ASSERT_FALSE(pushed.is_null());
  EXPECT_EQ(pushed["runs"][3]["exitCode"], 0) << pushed["runs"][3]["output"];
  EXPECT_EQ(h.close(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shells, GitOpsInTerminal,
                         testing::Values("/usr/bin/bash", "/usr/bin/zsh"));

TEST(GitOpsInTerminalClosed, UnstageWithoutACommitThenACommitCutOffByItsTerminal) {
  Repo r;
  auto fresh = r.tmp.path() / "nuevo";
  fs::create_directories(fresh);
  sh(fresh, "git init -q -b main . && printf 'x\\n' > f.txt && git add f.txt");
  r.repo = fresh;
  r.seed_block();
  auto h = r.start();

  EXPECT_EQ(h.err("git_op", {{"id", "otro"}, {"op", op("pull")}}), "Ese bloque ya no existe.");
  EXPECT_EQ(h.err("git_op", {{"id", kBlock}, {"op", op("unstage", "paths", {"F.txt"})}}),
            "«F.txt» no figura entre los cambios.");
  h.ok("git_op", {{"id", kBlock}, {"op", op("unstage", "paths", {"f.txt"})}});
  auto unstaged = run_ended(h, 1);
  ASSERT_FALSE(unstaged.is_null());
  EXPECT_NE(unstaged["runs"][0]["command"].get<std::string>().find(" rm --cached -q -- 'f.txt'"),
            std::string::npos);
  EXPECT_EQ(sh(fresh, "git status --porcelain"), "?? f.txt\n");
  ASSERT_FALSE(refreshed(h, 1, [](const Json& s) { return s["untracked"].size() == 1; }).is_null());

  h.ok("git_op", {{"id", kBlock}, {"op", op("stage", "paths", {"f.txt"})}});
  ASSERT_FALSE(run_ended(h, 2).is_null());
  ASSERT_FALSE(refreshed(h, 2, [](const Json& s) { return s["staged"].size() == 1; }).is_null());

  // A hook that keeps the commit running until its terminal goes.
  put(fresh / ".git" / "hooks" / "pre-commit", "#!/bin/sh\nsleep 60\n");
  fs::permissions(fresh / ".git" / "hooks" / "pre-commit", fs::perms::owner_all);
  h.ok("git_op", {{"id", kBlock}, {"op", op("commit", "message", "primero")}});
  auto running = wait_block(
      h, [](const Json& a) { return a["runs"].size() == 3 && a["runs"][2]["running"] == true; });
  ASSERT_FALSE(running.is_null());
  EXPECT_EQ(running["status"], "running");
  for (const char* type : {"pull", "push"})
    EXPECT_EQ(h.err("git_op", {{"id", kBlock}, {"op", op(type)}}),
              "Espera a que termine el comando anterior.");
  h.ok("close_session", {{"id", running["session"]}});
  auto closed = wait_block(h, [](const Json& a) {
    return a["runs"].size() == 3 && a["runs"][2]["running"] == false && a["status"] != "running";
  });
  ASSERT_FALSE(closed.is_null());
  EXPECT_EQ(closed["status"], "cancelled");
  EXPECT_EQ(closed["message"], "La terminal se cerró.");
  EXPECT_EQ(closed["runs"][2]["running"], false);
  EXPECT_EQ(h.close(), 0);
}

// The commit box's suggestion from a scripted provider.
class CommitSuggestion : public testing::Test {
 protected:
  static constexpr const char* kKey = "sk-ant-secret-9f8e7d6c5b4a";

  void SetUp() override {
    // A staged file whose name holds the key: the provider must never see it.
    sh(r.repo, std::string("printf 'contenido privado\\n' > notas-") + kKey +
                   ".txt && git add notas-" + kKey + ".txt && git mv a.txt b.txt");
    r.seed_block();
  }
  test::Headless start() {
    return r.start({{"TEVASK_TEST_KEYSTORE", "memory"},
                    {"TEVASK_TEST_BASE_CLAUDE", fake.origin()},
                    {"TEVASK_TEST_BASE_FREE", ""}});
  }
  static test::FakeReply claude_tool(const Json& input) {
    Json body = {{"content", Json::array({{{"type", "tool_use"},
                                           {"id", "t1"},
                                           {"name", "proponer_mensaje"},
                                           {"input", input}}})},
                 {"stop_reason", "tool_use"}};
    return {.status = 200, .body = body.dump()};
  }
  Json ask(test::Headless& h, const char* provider = "claude") {
    return h.call("suggest_commit_message",
                  {{"id", kBlock}, {"provider", provider}, {"model", " claude-test-1 "}});
  }

  Repo r;
  test::FakeProvider fake;
};

TEST_F(CommitSuggestion, TheFirstLineOfTheProposalFromTheStagedNamesOnly) {
  auto h = start();
  EXPECT_EQ(ask(h)["err"], "Todavía no has añadido una clave de Claude.");
  EXPECT_TRUE(fake.seen().empty());
  h.ok("save_provider_key", {{"provider", "claude"}, {"key", kKey}});

  fake.script({claude_tool({{"mensaje", "  \"Añade las notas\"  \r\nsegunda línea"}})});
  auto answer = ask(h);
  EXPECT_EQ(answer["ok"], "Añade las notas") << answer.dump();
  auto seen = fake.seen();
  ASSERT_EQ(seen.size(), 1u);
  const std::string body = seen[0].body;
  EXPECT_EQ(body.find(kKey), std::string::npos) << body;
  EXPECT_EQ(body.find("contenido privado"), std::string::npos);
  auto sent = seen[0].json();
  EXPECT_EQ(sent["model"], "claude-test-1");
  EXPECT_NE(body.find("Archivos preparados:\\n"), std::string::npos) << body;
  EXPECT_NE(body.find("notas-[clave oculta].txt"), std::string::npos) << body;
  // A rename names only its new path.
  EXPECT_NE(body.find(" b.txt"), std::string::npos);
  EXPECT_EQ(body.find("a.txt"), std::string::npos);
  EXPECT_EQ(seen[0].header("x-api-key"), kKey);

  const std::string long_text(230, 'x');
  struct Case {
    test::FakeReply reply;
    Json expected;  // {"ok": …} or {"err": …}
  };
  const Case cases[] = {
      {claude_tool({{"mensaje", 7}}), {{"err", "La IA no propuso ningún mensaje."}}},
      {claude_tool({{"mensaje", "\"\"\""}}), {{"err", "La IA no propuso ningún mensaje."}}},
      {claude_tool({{"mensaje", long_text}}), {{"ok", long_text.substr(0, 200)}}},
      {{.status = 200,
        .body =
            R"({"content":[{"type":"text","text":"Texto plano\nmás"}],"stop_reason":"end_turn"})"},
       {{"ok", "Texto plano"}}},
  };
  for (const auto& c : cases) {
    fake.script({c.reply});
    auto got = ask(h);
    got.erase("id");
    EXPECT_EQ(got, c.expected) << got.dump();
  }
  EXPECT_EQ(h.close(), 0);
}

TEST_F(CommitSuggestion, ChecksComeBeforeTheModelIsAsked) {
  auto h = start();
  h.ok("save_provider_key", {{"provider", "claude"}, {"key", kKey}});
  EXPECT_EQ(h.err("suggest_commit_message",
                  {{"id", "otro"}, {"provider", "claude"}, {"model", "claude-test-1"}}),
            "Ese bloque ya no existe.");
  EXPECT_EQ(h.err("suggest_commit_message",
                  {{"id", kBlock}, {"provider", "claude"}, {"model", "mal modelo"}}),
            "Ese identificador de modelo no es válido.");
  EXPECT_NE(h.err("suggest_commit_message", {{"id", kBlock}, {"provider", "otro"}, {"model", "m"}})
                .find("provider"),
            std::string::npos);
  EXPECT_TRUE(fake.seen().empty());
  EXPECT_EQ(h.close(), 0);
}

TEST_F(CommitSuggestion, NothingStagedIsToldFirstAndTheLocalProviderNeedsNoKey) {
  sh(r.repo, "git reset -q && printf 'tres\\n' >> b.txt");
  r.seed_block();
  auto h = start();
  EXPECT_EQ(h.err("suggest_commit_message",
                  {{"id", kBlock}, {"provider", "claude"}, {"model", "mal modelo"}}),
            "Prepara antes los archivos que quieres guardar.");
  EXPECT_TRUE(fake.seen().empty());

  EXPECT_EQ(h.close(), 0);
  sh(r.repo, "git add b.txt");
  r.seed_block();
  auto again = start();
  again.ok("set_local_url", {{"url", fake.origin() + "/v1/"}});
  Json call = {
      {"choices",
       Json::array(
           {{{"message",
              {{"tool_calls", Json::array({{{"function",
                                             {{"name", "proponer_mensaje"},
                                              {"arguments", R"({"mensaje":"Local"})"}}}}})}}}}})}};
  fake.script({{.status = 200, .body = call.dump()}});
  auto answer = ask(again, "local");
  EXPECT_EQ(answer["ok"], "Local") << answer.dump();
  ASSERT_EQ(fake.seen().size(), 1u);
  EXPECT_FALSE(fake.seen()[0].has_header("Authorization"));
  EXPECT_EQ(again.close(), 0);
}

}  // namespace
}  // namespace tevask
