#include "complete/cache.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "support/eventually.hpp"

namespace tevask::complete {
namespace {

using namespace std::chrono_literals;

TEST(NameCache, AnswersAtOnceAndRefreshesOnceInTheBackground) {
  NameCache cache;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> loads{0};
  auto loader = [&] {
    ++loads;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return std::vector<std::string>{"git", "ls"};
  };
  EXPECT_TRUE(cached_names(cache, 60s, loader).empty());
  EXPECT_TRUE(cached_names(cache, 60s, loader).empty());  // a refresh is running: no second
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(test::eventually([&] { return !cache.refreshing; }));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(cached_names(cache, 60s, loader), (std::vector<std::string>{"git", "ls"}));
  EXPECT_EQ(loads, 1);  // fresh: no refresh

  // Stale: the old list comes back while one refresh starts.
  EXPECT_EQ(cached_names(cache, 0s, [] { return std::vector<std::string>{"new"}; }).size(), 2u);
  ASSERT_TRUE(test::eventually([&] { return !cache.refreshing; }));
  EXPECT_EQ(cached_names(cache, 60s, loader), (std::vector<std::string>{"new"}));
}

TEST(NameCache, ListsTheExecutablesOnPath) {
  auto names = list_path_executables();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "sh"), names.end());
}

}  // namespace
}  // namespace tevask::complete
