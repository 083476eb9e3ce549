#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/headless.hpp"
#include "support/raw_http_peer.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

TEST(HeadlessHost, AnswersEveryLineAndExitsInOrder) {
  test::TempDir data;
  test::Headless h({.data_home = data.path()});

  EXPECT_EQ(h.ok("scan_progress", {{"id", "nope"}, {"cancel", true}}), Json(nullptr));
  EXPECT_EQ(h.ok("tool_shells"), Json::object());
  EXPECT_EQ(h.err("Scan_Progress", {{"id", "x"}, {"cancel", false}}),
            "Command Scan_Progress not found");
  EXPECT_EQ(h.err("scan_progress", {{"id", "x"}}),
            "invalid args `cancel` for command `scan_progress`: command scan_progress missing "
            "required key cancel");

  // Lines that are not requests are answered with a null id, in order, and change nothing.
  struct Case {
    const char* line;
    const char* why;  // the answer's text, or its beginning when it ends with ": "
  };
  const Case bad[] = {
      {"not json", "La línea no es JSON: "},
      {"[1,2]", "La línea no es un objeto JSON."},
      {R"({"cmd":"scan_progress"})", "Falta «id» o no es un número ni un texto."},
      {R"({"id":null})", "Falta «id» o no es un número ni un texto."},
      {R"({"id":[1],"cmd":"tool_shells"})", "Falta «id» o no es un número ni un texto."},
      {R"({"id":1,"id":2,"cmd":"tool_shells"})", "La línea repite «id»."},
      {R"({"id":true,"cmd":"tool_shells"})", "Falta «id» o no es un número ni un texto."},
      {R"({"id":1.5,"cmd":"tool_shells"})", "Falta «id» o no es un número ni un texto."},
      {R"({"id":9007199254740992,"cmd":"tool_shells"})",
       "Falta «id» o no es un número ni un texto."},
      {R"({"id":-9007199254740992,"cmd":"tool_shells"})",
       "Falta «id» o no es un número ni un texto."},
      {R"({"id":18446744073709551616,"cmd":"tool_shells"})",
       "Falta «id» o no es un número ni un texto."},
  };
  for (const auto& c : bad) h.send_line(c.line);
  auto marker = h.call("scan_progress", {{"id", "after"}, {"cancel", false}});
  EXPECT_EQ(marker["ok"], Json(nullptr));
  std::vector<Json> rejected;
  for (const auto& line : h.lines())
    if (line.is_object() && line.contains("id") && line["id"].is_null()) rejected.push_back(line);
  ASSERT_EQ(rejected.size(), std::size(bad));
  for (std::size_t i = 0; i < rejected.size(); ++i) {
    std::string why = bad[i].why;
    ASSERT_TRUE(rejected[i]["err"].is_string()) << bad[i].line;
    auto got = rejected[i]["err"].get<std::string>();
    if (why.ends_with(": "))
      EXPECT_TRUE(got.starts_with(why) && got.size() > why.size()) << bad[i].line << ": " << got;
    else
      EXPECT_EQ(got, why) << bad[i].line;
    EXPECT_EQ(rejected[i].size(), 2u) << bad[i].line;
  }
  EXPECT_EQ(h.call("", {})["err"], "Command  not found");
  auto missing_cmd = h.call("scan_progress", {});
  EXPECT_TRUE(missing_cmd.contains("err"));

  // The largest ids every reader holds exactly come back as they were sent.
  for (const char* id : {"9007199254740991", "-9007199254740991", "0"}) {
    h.send_line(std::string(R"({"id":)") + id + R"(,"cmd":"tool_shells"})");
    auto exact = h.wait_for([&](const Json& l) { return l.value("id", Json()).dump() == id; });
    EXPECT_EQ(exact["ok"], Json::object()) << id;
  }

  h.send_line(R"({"id":"s","cmd":7})");
  auto bad_cmd = h.wait_for([](const Json& l) { return l.value("id", Json()) == "s"; });
  EXPECT_EQ(bad_cmd["err"], "Falta «cmd» o no es un texto.");
  EXPECT_EQ(h.close(), 0);
}

// A call still waiting when the input ends is answered before the program exits: here a
// provider that never replies, and no time to wait for it, so the call is said to be cut.
TEST(HeadlessHost, ACallInFlightAtTheEndOfInputIsAnsweredBeforeTheExit) {
  std::mutex mutex;
  std::condition_variable released;
  bool done = false;
  test::RawHttpPeer silent([&](int, const std::string&) {
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return done; });
  });
  struct Release {
    std::mutex& mutex;
    std::condition_variable& cv;
    bool& done;
    ~Release() {
      std::lock_guard lock(mutex);
      done = true;
      cv.notify_all();
    }
  } release{mutex, released, done};

  test::TempDir data;
  test::Headless h({.data_home = data.path(),
                    .env = {{"TEVASK_TEST_BASE_OPENAI", silent.url("")},
                            {"TEVASK_TEST_KEYSTORE", "memory"},
                            {"TEVASK_TEST_EXIT_GRACE_MS", "0"}}});
  h.send_line(R"({"id":"lento","cmd":"test_provider_connection","args":)"
              R"({"provider":"openai","model":"gpt-5-mini","key":"sk-prueba-1234567890"}})");
  ASSERT_TRUE(test::eventually([&] { return !silent.requests().empty(); }));
  EXPECT_EQ(h.close(), 0);
  std::vector<Json> answers;
  for (const auto& line : h.lines())
    if (line.value("id", Json()) == "lento") answers.push_back(line);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["err"], "La orden se interrumpió al cerrar Tevask.");
}

// A key given twice is refused wherever it is, never read as one of its values.
TEST(HeadlessHost, RefusesAKeyGivenTwice) {
  test::TempDir data;
  test::Headless h({.data_home = data.path()});
  struct Case {
    const char* what;
    const char* line;
    const char* err;
  };
  const Case cases[] = {
      {"the command", R"({"id":"c","cmd":"scan_progress","cmd":"tool_shells"})",
       "La petición repite «cmd»."},
      {"the arguments", R"({"id":"a","cmd":"tool_shells","args":{},"args":{}})",
       "La petición repite «args»."},
      {"an argument",
       R"({"id":"k","cmd":"scan_progress","args":{"id":"x","cancel":true,"id":"y"}})",
       "invalid args `id` for command `scan_progress`: duplicate field `id`"},
      {"a member of a record argument",
       R"({"id":"r","cmd":"set_session_look","args":{"look":{"theme":"a","theme":"b"}}})",
       "invalid args `look` for command `set_session_look`: duplicate field `theme`"},
      {"a channel's number",
       R"({"id":"h","cmd":"test_bridge_echo","args":{"value":1,"channel":{"$channel":1,"$channel":2}}})",
       "invalid args `channel` for command `test_bridge_echo`: duplicate field `$channel`"},
  };
  for (const auto& c : cases) {
    h.send_line(c.line);
    auto id = json::parse(c.line, json::Duplicates::KeepAll)->front();
    auto answer = h.wait_for([&](const Json& l) { return l.value("id", Json()) == id; });
    EXPECT_EQ(answer.value("err", Json()), c.err) << c.what;
  }
  // Repeats of a key no command reads are let through.
  h.send_line(R"({"id":"u","cmd":"scan_progress","args":{"id":"x","cancel":false,"z":1,"z":2}})");
  auto unread = h.wait_for([&](const Json& l) { return l.value("id", Json()) == "u"; });
  EXPECT_EQ(unread.value("ok", Json("missing")), Json(nullptr));
  EXPECT_EQ(h.close(), 0);
}

TEST(HeadlessHost, EventsAndChannelMessagesKeepTheirOrder) {
  test::TempDir data;
  test::Headless h({.data_home = data.path()});
  auto answer = h.ok("test_bridge_echo",
                     {{"value", {{"x", 1}}}, {"channel", {{"$channel", 9}}}, {"count", 50}});
  EXPECT_EQ(answer, (Json{{"x", 1}}));
  auto others = h.others();
  ASSERT_EQ(others.size(), 100u);
  for (std::size_t i = 0; i < others.size(); ++i) {
    auto seq = static_cast<int>(i / 2);
    if (i % 2 == 0) {
      EXPECT_EQ(others[i]["event"], "tevask://test");
      EXPECT_EQ(others[i]["payload"]["seq"], seq);
    } else {
      EXPECT_EQ(others[i]["channel"], 9);
      EXPECT_EQ(others[i]["message"]["seq"], seq);
    }
  }
  // The hook's count is bounded, so no call of it goes on for ever.
  EXPECT_EQ(h.err("test_bridge_echo", {{"value", 0}, {"count", 2147483648u}}),
            "«count» no puede pasar de 10000.");
  EXPECT_EQ(h.others().size(), 100u);
  EXPECT_EQ(h.close(), 0);
}

// The text of every run's log in the data folder.
std::string run_logs(const std::filesystem::path& data) {
  std::string text;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(data / "com.tevask.terminal" / "outputs", ec))
    text += test::slurp(entry.path());
  return text;
}

// A reader that stops taking the output while a terminal floods its view: an answer asked for
// meanwhile comes before the terminal data queued ahead of it, and the data keeps its order.
TEST(HeadlessHost, AnAnswerGoesAheadOfTerminalDataQueuedBeforeIt) {
  test::TempDir data;
  auto work = data.path() / "proyecto";
  std::filesystem::create_directories(work);
  // The smallest pipe: the host's output stalls one page after the reader stops.
  test::Headless h(
      {.data_home = data.path(), .env = {{"SHELL", "/usr/bin/bash"}}, .stdout_pipe_bytes = 4096});
  auto id = h.ok("open_session", {{"folder", work.string()}})["id"].get<std::string>();
  ASSERT_FALSE(h.wait_for([&](const Json& l) {
                  const auto& p = l.value("payload", Json());
                  return l.value("event", "") == "tevask://activity" && p["kind"] == "session" &&
                         p["session"]["id"] == id && p["session"]["tracked"] == true;
                }).is_null());
  h.ok("term_open", {{"id", id}, {"cols", 80}, {"rows", 24}, {"onEvent", {{"$channel", 1}}}});

  // The run goes on after the flood: its end would be an event, which an answer never passes.
  h.pause_reading();
  h.send_line(json::dump(Json{{"id", "flood"},
                              {"cmd", "term_write"},
                              {"args", {{"id", id}, {"data", "seq 1 100000; read -r\r"}}}}));
  // The host hands a read's text to the view before the run's log gets it: once line 80000 is
  // logged, about 600 KB of the view's data is queued, far more than the pipe and a piece hold.
  ASSERT_TRUE(test::eventually([&] {
    auto logs = run_logs(data.path());
    return logs.find("\n80000\n") != std::string::npos ||
           logs.find("\n80000\r\n") != std::string::npos;
  }));
  // A call of the blocking pool: the task pool's threads also hand on live output, which an answer
  // stays behind when its own thread queued it since the call came in.
  h.send_line(
      json::dump(Json{{"id", "rápida"}, {"cmd", "list_dir"}, {"args", {{"path", work.string()}}}}));
  h.resume_reading();

  auto view_data = [&](bool up_to_the_answer) {
    std::string text;
    for (const auto& l : h.lines()) {
      if (up_to_the_answer && l.value("id", Json()) == "rápida") break;
      if (l.value("channel", 0) == 1 && l["message"]["kind"] == "data")
        text += l["message"]["data"].get<std::string>();
    }
    return text;
  };
  std::string all;
  for (int i = 1; i <= 100000; ++i) all += std::to_string(i) + "\r\n";
  ASSERT_TRUE(test::eventually([&] { return view_data(false).find(all) != std::string::npos; }))
      << "every line of the flood once, in order";
  EXPECT_TRUE(
      h.wait_for([](const Json& l) { return l.value("id", Json()) == "rápida"; }).contains("ok"));
  auto ahead = view_data(true);
  EXPECT_EQ(ahead.find("\r\n80000\r\n"), std::string::npos)
      << ahead.size() << " bytes of the view's data came before the answer";
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
