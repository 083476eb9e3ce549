#include "host/bridge.hpp"

#include <gtest/gtest.h>

namespace tevask::host {
namespace {

TEST(BridgeMessages, ReadsRequestsAndRefusesTheRest) {
  enum Kind { Request, Refusal, Noise };
  struct Case {
    const char* text;
    Kind kind;
    Json id{};
  };
  const Case cases[] = {
      {R"({"id":1,"cmd":"scan_progress","args":{"id":"a","cancel":false}})", Request, 1},
      {R"({"id":"k","cmd":"get_app_state"})", Request, "k"},
      {R"({"id":2,"cmd":"x","args":null})", Request, 2},
      {R"({"id":3,"cmd":5})", Refusal, 3},
      {R"({"id":4})", Refusal, 4},
      {"not json", Noise},
      {"[1,2]", Noise},
      {R"({"cmd":"x"})", Noise},
      {R"({"id":null,"cmd":"x"})", Noise},
      {R"({"id":{"a":1},"cmd":"x"})", Noise},
      {R"({"id":1,"cmd":"x"} trailing)", Noise},
  };
  for (const auto& c : cases) {
    auto message = read_page_message(c.text);
    ASSERT_EQ(message.index(), static_cast<std::size_t>(c.kind)) << c.text;
    if (auto* r = std::get_if<PageRequest>(&message)) {
      EXPECT_EQ(r->id, c.id) << c.text;
      EXPECT_TRUE(r->args.is_object()) << c.text;
    }
    if (auto* r = std::get_if<PageRefusal>(&message)) {
      EXPECT_EQ(r->id, c.id) << c.text;
      EXPECT_EQ(r->error, "Falta «cmd» o no es un texto.");
    }
  }
}

TEST(BridgeMessages, KeepsCommandAndArguments) {
  auto message = read_page_message(R"({"id":9,"cmd":"term_open","args":{"ch":{"$channel":4}}})");
  auto* r = std::get_if<PageRequest>(&message);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cmd, "term_open");
  EXPECT_EQ(r->args, (Json{{"ch", {{"$channel", 4}}}}));
}

}  // namespace
}  // namespace tevask::host
