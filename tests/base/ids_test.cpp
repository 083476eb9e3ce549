#include "base/ids.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "activities/store.hpp"
#include "term/token.hpp"

namespace tevask {
namespace {

// Every random name comes from one generator; each keeps its own written form, and the version
// and variant digits show the bytes went through it.
TEST(RandomIds, EachFormCarriesAVersionFourUuid) {
  struct Case {
    const char* what;
    std::string (*make)();
    const char* pattern;
  };
  const Case cases[] = {
      {"uuid", uuid_v4, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"activity id", activities::new_activity_id,
       "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"simple form", uuid_v4_simple, "[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"},
      {"terminal token", term::new_token, "[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"},
      {"workspace id", new_workspace_id, "ws-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"},
  };
  for (const auto& c : cases) {
    auto first = c.make();
    EXPECT_TRUE(std::regex_match(first, std::regex(c.pattern))) << c.what << ": " << first;
    EXPECT_NE(c.make(), first) << c.what;
  }
}

}  // namespace
}  // namespace tevask
