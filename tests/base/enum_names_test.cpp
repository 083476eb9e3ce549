/*
 * Checks that enum name tables map each value to a unique name and back. A small two-colour table
 * pins down exact matching, and expect_round_trip then walks each table used by the stored
 * records, index by index.
 */
#include "base/enum_names.hpp"

#include <gtest/gtest.h>

#include <set>

#include "activities/action.hpp"
#include "activities/activity.hpp"
#include "activities/ai_error.hpp"
#include "activities/dialogue.hpp"
#include "activities/run.hpp"
#include "activities/steps.hpp"
#include "ai/provider.hpp"
#include "settings/records.hpp"

namespace tevask {
namespace {

enum class Colour : std::uint8_t { Red, Green };
constexpr EnumNames<Colour, 2> kColours{{"red", "green"}};

TEST(EnumNames, NamesAndFindsExactly) {
  // Being static assertions, these two also require name and find to work at compile time.
  static_assert(kColours.name(Colour::Green) == "green");
  static_assert(kColours.find("red") == Colour::Red);
  // Case, a trailing space and an empty string each give no value, so a lookup neither folds nor
  // trims its input.
  EXPECT_EQ(kColours.find("Red"), std::nullopt);
  EXPECT_EQ(kColours.find("red "), std::nullopt);
  EXPECT_EQ(kColours.find(""), std::nullopt);
}

// Every table of the records is read back by name: a repeated name would read as the wrong
// value.
template <class E, std::size_t N>
void expect_round_trip(const EnumNames<E, N>& table, const char* what) {
  std::set<std::string_view> seen;
  // Casting the index assumes the enumerators run from 0 without gaps; N comes from the table, so
  // a value past its end is not visited.
  for (std::size_t i = 0; i < N; ++i) {
    auto value = static_cast<E>(i);
    EXPECT_EQ(table.find(table.name(value)), value) << what << " " << i;
    EXPECT_TRUE(seen.insert(table.name(value)).second) << what << " repeats " << table.name(value);
  }
}

// Tables are listed by hand, so a new one is checked only once it is added here.
TEST(EnumNames, EveryRecordTableRoundTrips) {
  expect_round_trip(ai::kProviderIds, "provider");
  expect_round_trip(ai::kEffortIds, "effort");
  expect_round_trip(settings::kAiReadAccessIds, "read access");
  expect_round_trip(settings::kAiAutonomyIds, "autonomy");
  expect_round_trip(activities::kStatusNames, "status");
  expect_round_trip(activities::kErrorKindNames, "error kind");
  expect_round_trip(activities::kActionTypes, "action type");
  expect_round_trip(activities::kReadToolTypes, "read tool");
  expect_round_trip(activities::kStepKinds, "step kind");
  expect_round_trip(activities::kInteractiveKinds, "interactive kind");
}

}  // namespace
}  // namespace tevask
