/*
 * Checks how a page message is sorted into a request, a refusal or noise. A refusal carries the
 * call's id so the page can be answered; text that is not one JSON object with a single text or
 * number id is noise. Repeated arguments must survive reading, and broken surrogate escapes must
 * not spoil a message.
 */
#include "host/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tevask::host {
namespace {

TEST(BridgeMessages, ReadsRequestsAndRefusesTheRest) {
  // The order must follow the alternatives of the message variant, because index() is compared
  // with these values.
  enum Kind { Request, Refusal, Noise };
  struct Case {
    const char* text;
    Kind kind;
    Json id{};
    // Read for Refusal rows only; the rows with a repeated member override it.
    std::string_view error = "Falta «cmd» o no es un texto.";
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
      {R"({"id":5,"id":6,"cmd":"x"})", Noise},
      {R"({"id":7,"cmd":"a","cmd":"b"})", Refusal, 7, kRepeatedCmd},
      {R"({"id":8,"cmd":"a","args":{},"args":{"x":1}})", Refusal, 8, kRepeatedArgs},
  };
  for (const auto& c : cases) {
    auto message = read_page_message(c.text);
    ASSERT_EQ(message.index(), static_cast<std::size_t>(c.kind)) << c.text;
    if (auto* r = std::get_if<PageRequest>(&message)) {
      EXPECT_EQ(r->id, c.id) << c.text;
      // Missing and null args must come out as an object too, so later code can look up keys
      // without checking the type.
      EXPECT_TRUE(r->args.is_object()) << c.text;
    }
    if (auto* r = std::get_if<PageRefusal>(&message)) {
      EXPECT_EQ(r->id, c.id) << c.text;
      EXPECT_EQ(r->error, c.error) << c.text;
    }
  }
}

TEST(BridgeMessages, KeepsCommandAndArguments) {
  auto message = read_page_message(R"({"id":9,"cmd":"term_open","args":{"ch":{"$channel":4}}})");
  auto* r = std::get_if<PageRequest>(&message);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cmd, "term_open");
  // A braced list of pairs that begin with a string becomes an object, here {"ch":{"$channel":4}}.
  // The extra parentheses keep the macro from splitting at the commas.
  EXPECT_EQ(r->args, (Json{{"ch", {{"$channel", 4}}}}));
}

// Repeats inside the arguments reach the dispatcher, which refuses a key it reads twice.
TEST(BridgeMessages, KeepsEveryRepeatOfAnArgument) {
  auto message = read_page_message(R"({"id":1,"cmd":"x","args":{"a":1,"b":0,"a":2}})");
  auto* r = std::get_if<PageRequest>(&message);
  ASSERT_NE(r, nullptr);
  std::vector<std::pair<std::string, Json>> members;
  // Walks the stored members in order, since a lookup by key could show only one of the two "a"
  // values.
  for (const auto& [key, value] : r->args.get_ref<const Json::object_t&>())
    members.emplace_back(key, value);
  EXPECT_EQ(members, (std::vector<std::pair<std::string, Json>>{{"a", 1}, {"b", 0}, {"a", 2}}));
}

// A lone half of a surrogate pair would leave the call unanswered and the page waiting forever.
TEST(BridgeMessages, LoneSurrogatesAreReadAsReplacementCharacters) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The replacement works on raw text, not on parsed JSON: an escape short of digits is left
  // alone, and a string without its closing quote still gets its half replaced.
  const Case cases[] = {
      {R"("a\ud800b")", R"("a\ufffdb")"},
      {R"("\uDC00")", R"("\ufffd")"},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},  // a whole pair stays
      {R"("\ud83d\u0041")", R"("\ufffd\u0041")"},
      {R"("\\ud800")", R"("\\ud800")"},  // an escaped backslash, then plain text
      {R"("\ud8")", R"("\ud8")"},
      {R"("\ud800)", R"("\ufffd)"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_lone_surrogates(c.text), c.expected) << c.text;
  auto message = read_page_message(R"({"id":5,"cmd":"complete","args":{"text":"git \ud800"}})");
  auto* r = std::get_if<PageRequest>(&message);
  ASSERT_NE(r, nullptr);
  // These bytes are U+FFFD in UTF-8, what the replaced escape decodes to.
  EXPECT_EQ(r->args["text"], "git \xEF\xBF\xBD");
}

}  // namespace
}  // namespace tevask::host
