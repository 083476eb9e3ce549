#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

#include "app/state.hpp"
#include "base/runtime.hpp"
#include "support/recording_host.hpp"

namespace tevask {
namespace {

using test::RecordingHost;

std::thread::id test_thread;

// Dispatches one call and waits for its answer.
Result<Json> call(Dispatcher& d, std::string cmd, Json args) {
  std::promise<Result<Json>> answer;
  auto future = answer.get_future();
  host::Call c{std::move(cmd), std::move(args),
               host::Responder([&answer](Result<Json> r) { answer.set_value(std::move(r)); })};
  if (!d.dispatch(std::move(c))) return fail("unknown");
  return future.get();
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.add("move_folder", Dispatcher::Pool::Task, {"folder", "delta"},
          [](CommandContext&, std::string folder, std::int32_t delta) {
            return Result<Json>(Json{{"folder", folder}, {"delta", delta}});
          });
    d.add("create_workspace", Dispatcher::Pool::Task, {"dir", "name"},
          [](CommandContext&, std::optional<std::string> dir, std::optional<std::string> name) {
            return Result<Json>(
                Json{{"dir", dir ? Json(*dir) : Json()}, {"name", name ? Json(*name) : Json()}});
          });
    d.add("open_output", Dispatcher::Pool::Task, {"id", "run"},
          [](CommandContext&, std::string, std::uint64_t run) { return Result<Json>(Json(run)); });
    d.add("term_resize", Dispatcher::Pool::Inline, {"cols", "on"},
          [](CommandContext&, std::uint16_t cols, bool) { return Result<Json>(Json(cols)); });
    d.add("boom", Dispatcher::Pool::Task, {},
          [](CommandContext&) -> Result<Json> { throw std::runtime_error("kaput"); });
    d.add("fails", Dispatcher::Pool::Task, {},
          [](CommandContext&) -> Result<Json> { return fail("Primero elige una carpeta."); });
    d.set_state(nullptr);
  }

  RecordingHost shell;
  Dispatcher d{shell};
};

TEST_F(DispatcherTest, DecodesArgumentsAndReportsTheFirstBadOne) {
  struct Case {
    const char* what;
    const char* cmd;
    Json args;
    Result<Json> expected;
  };
  const Case cases[] = {
      {"all present",
       "move_folder",
       {{"folder", "/a"}, {"delta", -2}},
       Json{{"folder", "/a"}, {"delta", -2}}},
      {"extra keys are ignored",
       "move_folder",
       {{"folder", "/a"}, {"delta", 1}, {"x", true}},
       Json{{"folder", "/a"}, {"delta", 1}}},
      {"missing required key names key and command twice",
       "move_folder",
       {{"delta", 1}},
       fail("invalid args `folder` for command `move_folder`: command move_folder missing required "
            "key folder")},
      {"null for a required text",
       "move_folder",
       {{"folder", nullptr}, {"delta", 1}},
       fail("invalid args `folder` for command `move_folder`: invalid type: null, expected a "
            "string")},
      {"first failing argument wins",
       "move_folder",
       {{"folder", 3}, {"delta", "x"}},
       fail("invalid args `folder` for command `move_folder`: invalid type: integer `3`, expected "
            "a string")},
      {"integer written as 5.0", "move_folder", Json::parse(R"({"folder":"/a","delta":5.0})"),
       fail("invalid args `delta` for command `move_folder`: invalid type: floating point `5.0`, "
            "expected i32")},
      {"out of signed 32-bit range",
       "move_folder",
       {{"folder", "/a"}, {"delta", 3000000000LL}},
       fail("invalid args `delta` for command `move_folder`: invalid value: integer `3000000000`, "
            "expected i32")},
      {"negative unsigned 64-bit",
       "open_output",
       {{"id", "a"}, {"run", -1}},
       fail("invalid args `run` for command `open_output`: invalid value: integer `-1`, expected "
            "u64")},
      {"largest unsigned 64-bit",
       "open_output",
       {{"id", "a"}, {"run", 18446744073709551615ULL}},
       Json(18446744073709551615ULL)},
      {"unsigned 16-bit range",
       "term_resize",
       {{"cols", 65536}, {"on", true}},
       fail("invalid args `cols` for command `term_resize`: invalid value: integer `65536`, "
            "expected u16")},
      {"boolean required",
       "term_resize",
       {{"cols", 80}},
       fail("invalid args `on` for command `term_resize`: command term_resize missing required key "
            "on")},
      {"optional null counts as missing",
       "create_workspace",
       {{"dir", nullptr}},
       Json{{"dir", nullptr}, {"name", nullptr}}},
      {"optional present",
       "create_workspace",
       {{"dir", "/x"}, {"name", "N"}},
       Json{{"dir", "/x"}, {"name", "N"}}},
      {"optional of the wrong type",
       "create_workspace",
       {{"dir", false}},
       fail("invalid args `dir` for command `create_workspace`: invalid type: boolean `false`, "
            "expected a string")},
      {"arguments that are not an object", "create_workspace", Json::array(),
       Json{{"dir", nullptr}, {"name", nullptr}}},
      {"a key given twice is refused, not read as one of its values", "move_folder",
       *json::parse(R"({"folder":"/a","delta":1,"folder":"/b"})", json::Duplicates::KeepAll),
       fail("invalid args `folder` for command `move_folder`: duplicate field `folder`")},
      {"also with the same value twice", "move_folder",
       *json::parse(R"({"folder":"/a","delta":1,"delta":1})", json::Duplicates::KeepAll),
       fail("invalid args `delta` for command `move_folder`: duplicate field `delta`")},
      {"the first bad key in argument order is the one named", "move_folder",
       *json::parse(R"({"delta":1,"delta":2,"folder":3})", json::Duplicates::KeepAll),
       fail("invalid args `folder` for command `move_folder`: invalid type: integer `3`, expected "
            "a string")},
      {"a key no argument reads may repeat", "move_folder",
       *json::parse(R"({"folder":"/a","x":1,"delta":1,"x":2})", json::Duplicates::KeepAll),
       Json{{"folder", "/a"}, {"delta", 1}}},
      {"command failure passes through", "fails", Json::object(),
       fail("Primero elige una carpeta.")},
      {"a throwing handler still answers", "boom", Json::object(),
       fail("Error interno en «boom»: kaput.")},
  };
  for (const auto& c : cases) EXPECT_EQ(call(d, c.cmd, c.args), c.expected) << c.what;
}

TEST_F(DispatcherTest, MatchesNamesExactly) {
  for (const char* name :
       {"Move_Folder", " move_folder", "move_folder ", "move_folde", "move_folderx", ""}) {
    host::Call c{name, Json::object(), host::Responder([](Result<Json>) {})};
    EXPECT_FALSE(d.dispatch(std::move(c))) << name;
    // The unanswered call stays with the caller, which answers it.
    EXPECT_FALSE(c.responder.answered());
    c.responder.answer(fail(host::command_not_found(c.cmd)));
  }
  EXPECT_EQ(host::command_not_found("Get_App_State"), "Command Get_App_State not found");
}

TEST_F(DispatcherTest, InlineCommandsAnswerBeforeDispatchReturns) {
  bool answered = false;
  host::Call c{"term_resize", Json{{"cols", 80}, {"on", true}},
               host::Responder([&](Result<Json> r) { answered = r.has_value(); })};
  ASSERT_TRUE(d.dispatch(std::move(c)));
  EXPECT_TRUE(answered);
}

// Each command runs where it was registered to: file and terminal work never on the event loop
// nor on the command pool.
TEST(DispatcherPools, EachCommandRunsOnItsPool) {
  RecordingHost shell;
  Dispatcher d(shell);
  auto where = [](CommandContext&) -> Result<Json> {
    return Json{{"blocking", runtime::on_blocking_pool()},
                {"caller", std::this_thread::get_id() == test_thread}};
  };
  d.add("inline", Dispatcher::Pool::Inline, {}, where);
  d.add("task", Dispatcher::Pool::Task, {}, where);
  d.add("blocking", Dispatcher::Pool::Blocking, {}, where);
  d.set_state(nullptr);
  test_thread = std::this_thread::get_id();
  struct Case {
    const char* cmd;
    Json expected;
  };
  const Case cases[] = {
      {"inline", Json{{"blocking", false}, {"caller", true}}},
      {"task", Json{{"blocking", false}, {"caller", false}}},
      {"blocking", Json{{"blocking", true}, {"caller", false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(d, c.cmd, Json::object()), c.expected) << c.cmd;
}

TEST(DispatcherState, CallsBeforeTheStateWaitForIt) {
  RecordingHost shell;
  Dispatcher d(shell);
  d.add("ping", Dispatcher::Pool::Inline, {},
        [](CommandContext& ctx) { return Result<Json>(Json(ctx.state != nullptr)); });
  std::vector<Result<Json>> answers;
  for (int i = 0; i < 3; ++i) {
    host::Call c{"ping", Json::object(),
                 host::Responder([&](Result<Json> r) { answers.push_back(r); })};
    ASSERT_TRUE(d.dispatch(std::move(c)));
  }
  EXPECT_TRUE(answers.empty());
  d.set_state(std::make_shared<AppState>());
  ASSERT_EQ(answers.size(), 3u);
  for (auto& a : answers) EXPECT_EQ(a, Json(true));
}

TEST(Responder, AnswersExactlyOnceEvenWhenDropped) {
  int count = 0;
  Result<Json> last;
  {
    host::Responder r([&](Result<Json> v) {
      ++count;
      last = v;
    });
    host::Responder moved = std::move(r);
  }
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(last.has_value());
  host::Responder twice([&](Result<Json>) { ++count; });
  twice.answer(Json(1));
  twice.answer(Json(2));
  EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace tevask

namespace tevask {
namespace {

TEST(DispatcherText, AnswersWrittenAsTextReachTheHostAsText) {
  test::RecordingHost shell;
  Dispatcher d(shell);
  d.add("big", Dispatcher::Pool::Inline, {},
        [](CommandContext&) { return Result<host::JsonText>(host::JsonText{R"({"a":[1,2]})"}); });
  d.set_state(nullptr);
  std::string raw;
  host::Call with_text{"big", Json::object(),
                       host::Responder([](Result<Json>) { FAIL() << "parsed needlessly"; },
                                       [&](host::JsonText t) { raw = std::move(t.text); })};
  ASSERT_TRUE(d.dispatch(std::move(with_text)));
  EXPECT_EQ(raw, R"({"a":[1,2]})");

  // A host without a text path gets the value.
  Result<Json> value;
  host::Call plain{"big", Json::object(), host::Responder([&](Result<Json> r) { value = r; })};
  ASSERT_TRUE(d.dispatch(std::move(plain)));
  EXPECT_EQ(value, (Json{{"a", {1, 2}}}));
}

}  // namespace
}  // namespace tevask
