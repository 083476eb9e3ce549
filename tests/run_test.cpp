// Start-up: the state loads off the event-loop thread while commands already arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "activities/activity.hpp"
#include "commands/app_fixture.hpp"

namespace tevask {
namespace {

class Startup : public test::AppFixture {};

// The load is held at a FIFO until the test opens it, so these calls certainly arrive while the
// history is being read; each waits for the state and is answered as if it came later.
TEST_F(Startup, CommandsSentDuringTheLoadWaitForTheStateAndAnswerCorrectly) {
  activities::Activity a;
  a.id = "11111111-1111-4111-8111-111111111111";
  a.folder = "/p";
  a.title = "Cargada";
  a.status = activities::ActivityStatus::Succeeded;
  a.created_at = 1700000000000;
  activities::TermRun run;
  run.command = "echo hola";
  run.output = "hola\n";
  a.runs.push_back(run);
  std::string history = "[";
  activities::serialize(a, history);
  seed("history.json", history + "]");
  const auto gate = data_dir().parent_path() / "load-gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  set_env("TEVASK_TEST_LOAD_GATE", gate.string());

  auto& h = app();
  h.send_line(R"({"id": 1, "cmd": "get_app_state", "args": {}})");
  h.send_line(R"({"id": 2, "cmd": "tool_shells", "args": {}})");
  h.send_line(R"({"id": 3, "cmd": "run_output", "args": {"id": ")" + a.id + R"(", "run": 0}})");
  // An unknown name is answered by the host at once, after the lines before it were taken.
  h.send_line(R"({"id": 4, "cmd": "no_such_command", "args": {}})");
  ASSERT_FALSE(h.wait_for([](const Json& l) { return l.value("id", 0) == 4; }).is_null());
  for (const auto& line : h.lines()) EXPECT_EQ(line.value("id", 0), 4) << line.dump();

  int fd = ::open(gate.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto answer = [&](int id) {
    auto line = h.wait_for([id](const Json& l) { return l.value("id", 0) == id; });
    EXPECT_TRUE(line.contains("ok")) << line.dump();
    return line.value("ok", Json());
  };
  auto snapshot = answer(1);
  ASSERT_EQ(snapshot["activities"].size(), 1u);
  EXPECT_EQ(snapshot["activities"][0]["title"], "Cargada");
  EXPECT_EQ(answer(2), Json::object());
  EXPECT_EQ(answer(3)["output"], "hola\n");
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
