#include "host/save_report.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime.hpp"

namespace tevask::host {
namespace {

// A failure is said when an episode of failures begins; a save that works ends the episode.
TEST(SaveReport, OneNoticePerEpisodeOfFailures) {
  struct Case {
    const char* name;
    std::vector<bool> saves;  // true: the save worked
    std::size_t notices;
  };
  const Case cases[] = {
      {"every save works", {true, true, true}, 0},
      {"one failure", {false}, 1},
      {"failures in a row", {false, false, false}, 1},
      {"failing again after a save that worked", {false, false, true, false, true, false}, 3},
      {"working first", {true, false, false}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveReport report("history.json");
    std::vector<std::string> told;
    report.set_notice([&](const std::string& text) { told.push_back(text); });
    for (bool saved : c.saves)
      report.note(saved ? Result<void>{}
                        : fail("/datos/history.json.tmp: No space left on device"));
    EXPECT_EQ(told.size(), c.notices);
    for (const auto& t : told)
      EXPECT_EQ(t,
                "No se pudieron guardar los cambios: /datos/history.json.tmp: No space left on "
                "device.");
  }
}

TEST(SaveReport, WithoutAListenerOnlyStderrHears) {
  SaveReport report("sessions.json");
  report.note(fail("x: Read-only file system"));
  report.note({});
  EXPECT_EQ(save_failed_notice("x: y."), "No se pudieron guardar los cambios: x: y.");
}

// Records each pause a retry asks for, without waiting it out.
struct Pauses {
  Pauses() {
    runtime::set_delay_hook([this](std::chrono::milliseconds d) {
      std::lock_guard lock(mutex);
      asked.push_back(d.count());
    });
  }
  ~Pauses() { runtime::set_delay_hook({}); }
  std::vector<long> taken() {
    std::lock_guard lock(mutex);
    return asked;
  }
  std::mutex mutex;
  std::vector<long> asked;
};

// A failed save is made again, each pause twice the last up to the longest, until one works;
// the episode is said once, and a save that works asks for no more.
TEST(SaveReport, AFailedSaveIsRetriedWithAGrowingPauseUntilItWorks) {
  Pauses pauses;
  SaveReport report("settings.json");
  std::vector<std::string> told;
  report.set_notice([&](const std::string& text) { told.push_back(text); });
  std::mutex mutex;
  std::condition_variable done;
  int saves = 0;
  bool saved = false;
  // Fails three more times after the first failure, then works.
  auto save = [&] {
    int n = 0;
    {
      std::lock_guard lock(mutex);
      n = ++saves;
    }
    Result<void> outcome =
        n <= 4 ? fail("x/settings.json.tmp: Read-only file system") : Result<void>{};
    report.note(outcome);
    if (outcome) {
      std::lock_guard lock(mutex);
      saved = true;
      done.notify_all();
    }
  };
  report.set_retry(save, {std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
  save();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return saved; }));
  }
  EXPECT_EQ(saves, 5);
  EXPECT_EQ(pauses.taken(), (std::vector<long>{5, 10, 20, 20}));
  EXPECT_EQ(told.size(), 1u);
  EXPECT_FALSE(report.failing());
}

// A save that works in between (a later change saved fine) starts the pauses over.
TEST(SaveReport, AWorkingSaveStartsThePausesOver) {
  Pauses pauses;
  SaveReport report("history.json");
  std::mutex mutex;
  std::condition_variable ran;
  int retries = 0;
  report.set_retry(
      [&] {
        std::lock_guard lock(mutex);
        ++retries;
        ran.notify_all();
      },
      {std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
  auto wait_retries = [&](int n) {
    std::unique_lock lock(mutex);
    return ran.wait_for(lock, std::chrono::seconds(60), [&] { return retries >= n; });
  };
  report.note(fail("x: No space left on device"));
  ASSERT_TRUE(wait_retries(1));
  report.note(fail("x: No space left on device"));
  ASSERT_TRUE(wait_retries(2));
  report.note({});
  report.note(fail("x: No space left on device"));
  ASSERT_TRUE(wait_retries(3));
  EXPECT_EQ(pauses.taken(), (std::vector<long>{5, 10, 5}));
}

}  // namespace
}  // namespace tevask::host
