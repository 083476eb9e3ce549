// The start-up snapshot stays the same size however much the history holds; the whole records
// come a folder or an activity at a time.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include "activities/activity.hpp"

#include "base/json.hpp"
#include "support/headless.hpp"
#include "support/temp_dir.hpp"

namespace tevask {
namespace {

constexpr std::size_t kPerFolder = 300;

// `folders` × 300 finished activities, newest last, each with two runs printing `output_bytes`
// and, with `heavy`, the steps, attempts and reads of an AI request.
std::string history_of(const std::vector<std::string>& folders, std::size_t output_bytes,
                       bool heavy) {
  std::string text = "[";
  std::size_t n = 0;
  for (std::size_t i = 0; i < kPerFolder; ++i) {
    for (const auto& folder : folders) {
      activities::Activity a;
      a.id = fmt::format("00000000-0000-4000-8000-{:012}", n);
      a.folder = folder;
      a.title = "Instalar y arrancar";
      a.prompt = "Instala las dependencias";
      a.status = activities::ActivityStatus::Succeeded;
      a.created_at = 1700000000000 + n++;
      if (heavy) {
        activities::DetailStep step;
        step.title = "Interpretación";
        step.output = std::string(4000, 's');
        a.details = {step, step};
        a.reads = {{"Principio de «package.json»", true, std::string(4000, 'r')}};
      }
      for (int r = 0; r < 2; ++r) {
        activities::TermRun run;
        run.command = r == 0 ? "npm install" : "npm run dev";
        for (std::size_t line = 0; run.output.size() < output_bytes; ++line)
          run.output.append(fmt::format("línea {} de la salida\n", line));
        run.exit_code = r;
        run.started_at = a.created_at;
        a.runs.push_back(std::move(run));
      }
      if (text.size() > 1) text += ",";
      activities::serialize(a, text);
    }
  }
  return text + "]";
}

// A data folder whose three folders hold that history, the first one open.
struct Profile {
  test::TempDir data, work;
  std::vector<std::string> folders;
  Profile(std::size_t output_bytes, bool heavy) {
    for (const char* name : {"uno", "dos", "tres"}) {
      auto dir = work.path() / name;
      std::filesystem::create_directories(dir);
      folders.push_back(dir.string());
    }
    auto home = data.path() / "com.tevask.terminal";
    std::filesystem::create_directories(home);
    Json settings = {{"onboardingDone", true}, {"folders", folders}, {"lastFolder", folders[0]}};
    std::ofstream(home / "settings.json") << json::dump(settings);
    std::ofstream(home / "history.json", std::ios::binary)
        << history_of(folders, output_bytes, heavy);
  }
};

TEST(StartupSnapshot, StaysTheSameSizeWhateverTheHistoryHolds) {
  // 900 activities either way; the second history is 45 times larger.
  Profile light(200, false), heavy(20'000, true);
  test::Headless small({.data_home = light.data.path()}), large({.data_home = heavy.data.path()});
  // Start-up turns the plain folders into workspaces; the activities then name those.
  const auto a = small.ok("get_app_state"), b = large.ok("get_app_state");
  ASSERT_EQ(a["activities"].size(), 3 * kPerFolder);
  ASSERT_EQ(b["activities"].size(), 3 * kPerFolder);
  const auto size_a = json::dump(a["activities"]).size(),
             size_b = json::dump(b["activities"]).size();
  // Only the open folder's newest cards carry output, each run at most a card's tail of it.
  EXPECT_LE(size_b, size_a + 20 * activities::kCardTail) << size_a << " against " << size_b;
  EXPECT_LT(size_b, 600'000u);

  std::size_t cards = 0;
  for (const auto& x : b["activities"]) {
    EXPECT_EQ(x["brief"], true);
    const bool open_folder = x["folder"] == b["folder"];
    if (x.contains("details")) {
      ++cards;
      EXPECT_TRUE(open_folder);
      EXPECT_TRUE(x["details"].empty() && x["reads"].empty());
      const auto& runs = x["runs"];
      ASSERT_EQ(runs.size(), 2u);
      // The card's last run shows its last lines; the one before it shows collapsed.
      auto tail = runs[1]["output"].get<std::string>();
      EXPECT_LE(tail.size(), activities::kCardTail);
      EXPECT_GT(tail.size(), activities::kCardTail / 2);
      EXPECT_TRUE(tail.ends_with("de la salida\n"));
      EXPECT_EQ(runs[0]["output"], "");
      for (const auto& run : runs) EXPECT_EQ(run["truncated"], true);
    } else {
      // A summary: what the sidebar and the search read, no output.
      EXPECT_EQ(x["prompt"], "Instala las dependencias");
      ASSERT_EQ(x["runs"].size(), 2u);
      EXPECT_EQ(x["runs"][1], (Json{{"command", "npm run dev"}, {"exitCode", 1}}));
      EXPECT_EQ(x["runs"][0], (Json{{"command", "npm install"}}));
    }
  }
  EXPECT_EQ(cards, 20u);
  // The newest of the open folder are the cards.
  const auto& newest = b["activities"][3 * kPerFolder - 3];
  EXPECT_EQ(newest["folder"], b["folder"]);
  EXPECT_TRUE(newest.contains("details"));

  // A folder's whole records: in store order, steps and reads kept, each finished run's output
  // cut to the last lines a card shows, which `run_output` completes.
  auto records = large.ok("folder_activities", {{"folder", b["activities"][1]["folder"]}});
  ASSERT_EQ(records.size(), kPerFolder);
  EXPECT_EQ(records[0]["id"], b["activities"][1]["id"]);
  EXPECT_FALSE(records[0].contains("brief"));
  EXPECT_EQ(records[0]["details"].size(), 2u);
  for (const auto& run : records[0]["runs"]) {
    auto tail = run["output"].get<std::string>();
    EXPECT_LE(tail.size(), activities::kCardTail);
    EXPECT_GT(tail.size(), activities::kCardTail / 2);
    EXPECT_EQ(run["truncated"], true);
  }
  EXPECT_EQ(large.ok("get_activity", {{"id", records[5]["id"]}}), records[5]);
}

}  // namespace
}  // namespace tevask
