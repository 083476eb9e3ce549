/*
 * Checks how an ai::AiError becomes an ActivityError and the exact JSON that is written for it:
 * the provider is added, the url is left out, and message, status, kind and detail carry over.
 */
#include "activities/ai_error.hpp"

#include <gtest/gtest.h>

namespace tevask::activities {
namespace {

std::string written(const ActivityError& e) {
  std::string out;
  json::TextWriter w(out);
  write(w, e);
  return out;
}

TEST(ActivityError, ComesFromAnAiErrorWithoutTheAddress) {
  const ai::AiError full{.message = "Claude está limitando…",
                         .detail = "slow",
                         .url = "https://api.anthropic.com/v1/messages",
                         .status = 429,
                         .kind = ErrorKind::RateLimited};
  auto e = ActivityError::with_provider(full, Provider::Claude);
  EXPECT_EQ(written(e), R"({"kind":"rateLimited","message":"Claude está limitando…","status":429,)"
                        R"("provider":"claude","detail":"slow"})");

  // Status and detail are unset here; both keys are still written, as null, instead of being
  // dropped.
  const ai::AiError bare{.message = "m", .url = "u", .kind = ErrorKind::Connection};
  EXPECT_EQ(
      written(ActivityError::with_provider(bare, Provider::Openai)),
      R"({"kind":"connection","message":"m","status":null,"provider":"openai","detail":null})");
}

}  // namespace
}  // namespace tevask::activities
