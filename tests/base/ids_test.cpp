/*
 * Checks that the hyphenated, simple and workspace identifiers all match a version 4 pattern,
 * differ from one call to the next, and come back as an error when the random source fails.
 */
#include "base/ids.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tevask {
namespace {

// Each written form keeps its shape, and the version and variant digits show the bytes went
// through the one generator.
TEST(RandomIds, EachFormCarriesAVersionFourUuid) {
  struct Case {
    const char* what;
    Result<std::string> (*make)();
    const char* pattern;
  };
  const Case cases[] = {
      {"hyphenated", uuid_v4,
       "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"},
      {"simple form", uuid_v4_simple, "[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"},
      {"workspace id", new_workspace_id, "ws-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"},
  };
  for (const auto& c : cases) {
    auto first = c.make();
    ASSERT_TRUE(first) << c.what;
    EXPECT_TRUE(std::regex_match(*first, std::regex(c.pattern))) << c.what << ": " << *first;
    EXPECT_NE(c.make(), first) << c.what;
  }
}

TEST(RandomIds, AFailingSourceIsAnErrorNotAnEnd) {
  // set_random_source hands back the source it replaces. It is kept and put back before the last
  // check, which needs working random bytes again, as does any test that runs later.
  auto previous = set_random_source([](std::span<std::uint8_t>) { return false; });
  for (auto make : {uuid_v4, uuid_v4_simple, new_workspace_id}) {
    auto id = make();
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), "El sistema no dio números aleatorios para crear un identificador.");
  }
  set_random_source(previous);
  EXPECT_TRUE(uuid_v4());
}

}  // namespace
}  // namespace tevask
