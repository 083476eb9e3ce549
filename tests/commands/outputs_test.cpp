#include <gtest/gtest.h>

#include "activities/activity.hpp"
#include "commands/app_fixture.hpp"

namespace tevask {
namespace {

using test::AppFixture;

constexpr const char* kId = "11111111-1111-4111-8111-111111111111";

// One finished activity whose runs print `outputs`, the first run marked cut by its keep.
std::string history_of(const std::vector<std::string>& outputs) {
  activities::Activity a;
  a.id = kId;
  a.folder = "/p";
  a.title = "t";
  a.status = activities::ActivityStatus::Succeeded;
  a.created_at = 1700000000000;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    activities::TermRun run;
    run.command = "cmd";
    run.output = outputs[i];
    run.truncated = i == 0;
    run.started_at = a.created_at + i;
    a.runs.push_back(std::move(run));
  }
  std::string text = "[";
  activities::serialize(a, text);
  return text + "]";
}

// Numbered lines up to `bytes`.
std::string lines_of(std::size_t bytes) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) out += "línea " + std::to_string(i) + " de salida\n";
  return out;
}

class OutputCommands : public AppFixture {};

TEST_F(OutputCommands, AFolderComesWithTailsAndTheWholeKeptOutputIsAskedFor) {
  const std::string big = lines_of(40'000), small = "corta\n";
  seed("history.json", history_of({small, big, std::string(activities::kCardTail, 'x')}));
  auto folder = app().ok("folder_activities", {{"folder", "/p/"}});
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(app().ok("get_activity", {{"id", kId}}), folder[0]);
  EXPECT_FALSE(folder[0].contains("brief"));
  auto runs = folder[0]["runs"];
  ASSERT_EQ(runs.size(), 3u);
  // Kept whole, and still marked as cut by the run's own keep.
  EXPECT_EQ(runs[0]["output"], small);
  EXPECT_EQ(runs[0]["truncated"], true);
  // A finished run's last lines, as its card shows them, from the line after the cut: the end
  // is there, the start is not.
  auto tail = runs[1]["output"].get<std::string>();
  EXPECT_LE(tail.size(), activities::kCardTail);
  EXPECT_GT(tail.size(), activities::kCardTail - 100);
  EXPECT_TRUE(big.ends_with(tail));
  EXPECT_EQ(big[big.size() - tail.size() - 1], '\n');
  EXPECT_EQ(runs[1]["truncated"], true);
  // Exactly the tail's size: nothing is cut.
  EXPECT_EQ(runs[2]["output"].get<std::string>().size(), activities::kCardTail);
  EXPECT_EQ(runs[2]["truncated"], false);

  EXPECT_EQ(app().ok("run_output", {{"id", kId}, {"run", 1}}),
            (Json{{"output", big}, {"truncated", false}}));
  EXPECT_EQ(app().ok("run_output", {{"id", kId}, {"run", 0}}),
            (Json{{"output", small}, {"truncated", true}}));
  EXPECT_EQ(app().err("run_output", {{"id", kId}, {"run", 3}}),
            "Ese comando ya no está en el bloque.");
  EXPECT_EQ(app().err("run_output", {{"id", "22222222-2222-4222-8222-222222222222"}, {"run", 0}}),
            "Ese bloque ya no existe.");
  EXPECT_EQ(app().err("get_activity", {{"id", "22222222-2222-4222-8222-222222222222"}}),
            "Ese bloque ya no existe.");
  EXPECT_TRUE(app().ok("folder_activities", {{"folder", "/otra"}}).empty());
}

}  // namespace
}  // namespace tevask
