#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/app_fixture.hpp"
#include "support/eventually.hpp"

namespace tevask::test {
namespace {

using namespace std::chrono_literals;

class CompleteCommand : public AppFixture {
 protected:
  void SetUp() override {
    bin = folder("bin");
    set_env("PATH", bin + ":/usr/bin:/bin");
  }

  void add_program(const std::string& name, const std::string& body) {
    auto file = std::filesystem::path(bin) / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }

  Json complete(const std::string& folder, Json cwd, const std::string& text) {
    return app().ok("complete", {{"folder", folder}, {"cwd", std::move(cwd)}, {"text", text}});
  }

  std::string bin;
};

std::vector<std::string> labels(const Json& answer) {
  std::vector<std::string> out;
  for (const auto& item : answer["items"]) out.push_back(item["label"].get<std::string>());
  return out;
}

TEST_F(CompleteCommand, AnUnknownSessionGetsTheEmptyAnswer) {
  auto answer = complete("ws-00000000-0000-4000-8000-000000000000", nullptr, "git st");
  EXPECT_EQ(json::dump(answer), R"({"start":0,"token":"","items":[],"pending":false})");
  EXPECT_EQ(json::dump(complete(missing("gone"), nullptr, "ls ")),
            R"({"start":0,"token":"","items":[],"pending":false})");
}

TEST_F(CompleteCommand, TheWorkingFolderIsTheTerminalsWhenItExists) {
  auto session = folder("project");
  auto elsewhere = folder("elsewhere");
  std::ofstream(session + "/session.txt") << "x";
  std::ofstream(elsewhere + "/elsewhere.txt") << "x";
  for (Json cwd : {Json(nullptr), Json(""), Json(session + "/session.txt"), Json(missing("no")),
                   Json("relative")})
    EXPECT_EQ(labels(complete(session, cwd, "cat s")), std::vector<std::string>{"session.txt"})
        << cwd;
  // The page passes the folder its terminal's shell reports.
  auto id = open_session(session);
  ASSERT_TRUE(app().ok("cd_terminal", {{"id", id}, {"dir", elsewhere}}).is_null());
  auto moved = app().wait_for([&](const Json& l) {
    return l.value("event", "") == "tevask://activity" && l["payload"]["kind"] == "session" &&
           l["payload"]["session"]["id"] == id && l["payload"]["session"]["cwd"] == elsewhere;
  });
  ASSERT_FALSE(moved.is_null());
  auto answer = complete(session, moved["payload"]["session"]["cwd"], "cat e");
  EXPECT_EQ(labels(answer), std::vector<std::string>{"elsewhere.txt"});
  const auto& item = answer["items"][0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : item.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"insert", "label", "kind", "detail"}));
  EXPECT_TRUE(item["detail"].is_null());
}

TEST_F(CompleteCommand, StartCountsUtf16Units) {
  auto answer = complete(folder("p"), nullptr, "echo \xF0\x9F\x98\x80 gi");
  EXPECT_EQ(answer["start"], 8);
  EXPECT_EQ(answer["token"], "gi");
  auto blank = complete(folder("p"), nullptr, "ñ \xF0\x9F\x98\x80 ");
  EXPECT_EQ(blank["start"], 5);
  EXPECT_EQ(blank["token"], "");
}

// The page asks again while an answer is pending; a later answer has what the help text gave.
TEST_F(CompleteCommand, PendingClearsOnceTheHelpTextArrived) {
  add_program("tsc", "printf 'Commands:\\n  build  Compilar el proyecto\\n  watch  Vigilar\\n'");
  auto session = folder("p");
  auto first = complete(session, nullptr, "tsc ");
  EXPECT_TRUE(first["pending"].get<bool>());
  EXPECT_TRUE(first["items"].empty());
  Json later = first;
  ASSERT_TRUE(test::eventually([&] {
    later = complete(session, nullptr, "tsc ");
    return !later["pending"].get<bool>();
  }));
  EXPECT_EQ(labels(later), (std::vector<std::string>{"build", "watch"}));
  EXPECT_EQ(later["items"][0]["detail"], "Compilar el proyecto");
  EXPECT_EQ(later["items"][0]["kind"], "command");
}

TEST_F(CompleteCommand, HalfASurrogatePairIsStillAnswered) {
  auto session = folder("p");
  std::ofstream(session + "/data.txt") << "x";
  app().send_line(R"({"id": 991, "cmd": "complete", "args": {"folder": ")" + session +
                  R"(", "cwd": null, "text": "cat \ud800 da"}})");
  auto line = app().wait_for([](const Json& l) { return l.value("id", Json()) == 991; });
  ASSERT_TRUE(line.contains("ok")) << line;
  EXPECT_EQ(line["ok"]["start"], 6);
  EXPECT_EQ(labels(line["ok"]), std::vector<std::string>{"data.txt"});
}

TEST_F(CompleteCommand, AStuckGitHoldsNothingTheWindowNeeds) {
  auto repo = folder("red");
  auto log = folder("registro") + "/git";
  // A git that never answers: a network mount, a credential helper waiting for someone.
  add_program("git", "echo \"$*\" >> " + log + "\nexec sleep 600");
  // More keystrokes than the blocking pool has threads.
  constexpr int kKeys = 40;
  for (int i = 0; i < kKeys; ++i)
    app().send_line(json::dump(
        Json{{"id", 20'000 + i},
             {"cmd", "complete"},
             {"args", {{"folder", repo}, {"cwd", nullptr}, {"text", "git checkout "}}}}));
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(log); }));
  auto completion_answered = [&] {
    for (const auto& l : app().lines())
      if (l.contains("id") && l["id"].is_number_integer() && l["id"].get<int>() >= 20'000)
        return true;
    return false;
  };
  // Answered while git still hangs: queued behind completion they would come only after its
  // 8-second limit.
  EXPECT_TRUE(app().ok("get_app_state").is_object());
  EXPECT_TRUE(app().ok("list_dir", {{"path", repo}}).is_object());
  EXPECT_FALSE(completion_answered());
  for (int i = 0; i < kKeys; ++i) {
    auto line = app().wait_for([&](const Json& l) { return l.value("id", Json()) == 20'000 + i; });
    EXPECT_TRUE(line.contains("ok")) << line;
  }
  // Every request shared the one git in flight, the reading of the folder's configuration, and
  // the folder then rested: no list was asked of git after it.
  std::ifstream in(log);
  int readings = 0;
  for (std::string line; std::getline(in, line);) {
    readings += line.find("--get-regexp") != line.npos;
    EXPECT_EQ(line.find("branch"), line.npos) << line;
    EXPECT_EQ(line.find(" tag"), line.npos) << line;
  }
  EXPECT_EQ(readings, 1);
}

}  // namespace
}  // namespace tevask::test
