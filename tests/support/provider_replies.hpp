// Answers of the scripted provider in each dialect the tests use.
#pragma once

#include <string>

#include "base/json.hpp"
#include "support/fake_provider.hpp"

namespace tevask::test {

// A chat-completions answer (the local provider's dialect) holding one tool call.
inline FakeReply local_call(const std::string& name, const Json& args, int delay_ms = 0) {
  Json call = {{"function", {{"name", name}, {"arguments", args.dump()}}}};
  Json body = {{"choices", Json::array({{{"message", {{"tool_calls", Json::array({call})}}}}})}};
  return {.status = 200, .body = body.dump(), .delay_ms = delay_ms};
}
// A messages answer (Claude's dialect) holding one tool call.
inline FakeReply claude_call(const std::string& name, const Json& input, int delay_ms = 0) {
  Json block = {{"type", "tool_use"}, {"id", "t1"}, {"name", name}, {"input", input}};
  Json body = {{"content", Json::array({block})}, {"stop_reason", "tool_use"}};
  return {.status = 200, .body = body.dump(), .delay_ms = delay_ms};
}
inline FakeReply claude_text(const std::string& text) {
  Json body = {{"content", Json::array({{{"type", "text"}, {"text", text}}})}};
  return {.status = 200, .body = body.dump()};
}

}  // namespace tevask::test
