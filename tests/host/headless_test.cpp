#include <gtest/gtest.h>

#include "support/headless.hpp"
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

  // Lines that are not requests are answered with a null id and change nothing.
  struct Case {
    const char* line;
  };
  const Case bad[] = {{"not json"}, {"[1,2]"}, {R"({"cmd":"scan_progress"})"}, {R"({"id":null})"}};
  for (const auto& c : bad) {
    h.send_line(c.line);
  }
  auto marker = h.call("scan_progress", {{"id", "after"}, {"cancel", false}});
  EXPECT_EQ(marker["ok"], Json(nullptr));
  EXPECT_EQ(h.call("", {})["err"], "Command  not found");
  auto missing_cmd = h.call("scan_progress", {});
  EXPECT_TRUE(missing_cmd.contains("err"));

  h.send_line(R"({"id":"s","cmd":7})");
  auto bad_cmd = h.wait_for([](const Json& l) { return l.value("id", Json()) == "s"; });
  EXPECT_EQ(bad_cmd["err"], "Falta «cmd» o no es un texto.");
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
  EXPECT_EQ(h.close(), 0);
}

}  // namespace
}  // namespace tevask
