/*
 * Covers Docker names that are fetched in the background and kept in a time-limited cache. Through
 * docker_source a first request returns no value, which means "not known yet", and a later one
 * returns a list, possibly empty. The last two tests drive DockerCache directly with made-up
 * times, so expiry and pruning are checked without waiting.
 */
#include "complete/docker_source.hpp"

#include <gtest/gtest.h>

#include "complete/background.hpp"
#include "support/completion_programs.hpp"
#include "support/files.hpp"

namespace tevask::complete {
namespace {

using namespace std::chrono_literals;

CompletionContext in(const std::filesystem::path& folder) {
  CompletionContext c;
  c.working_folder = folder.string();
  return c;
}

TEST(DockerSource, NamesArriveInTheBackground) {
  test::CompletionPrograms fake;
  auto log = (fake.root() / "log").string();
  fake.add("docker", "echo \"$* @ $(pwd)\" >> " + log +
                         "\ncase \"$1\" in\n"
                         "  images) printf 'nginx:latest\\n<none>:<none>\\nrepo:<none>\\n';;\n"
                         "  ps) printf 'web\\tnginx:latest · Up 5 minutes\\nbare\\n';;\n"
                         "  compose) pwd | sed 's|.*/||';;\n"
                         "esac");
  // The fake prints the last part of its working folder as the service name, so two folders show
  // whether services are kept apart.
  std::filesystem::create_directories(fake.root() / "a");
  std::filesystem::create_directories(fake.root() / "b");
  auto a = in(fake.root() / "a"), b = in(fake.root() / "b");
  EXPECT_FALSE(docker_source("images", a));
  EXPECT_FALSE(docker_source("images", b));  // loading: no second run
  EXPECT_FALSE(docker_source("containers", a));
  EXPECT_FALSE(docker_source("services", a));
  EXPECT_FALSE(docker_source("services", b));  // per folder
  wait_for_background();
  auto images = docker_source("images", b);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].insert, "nginx:latest");
  EXPECT_EQ((*images)[0].kind, "image");
  auto containers = docker_source("containers", a);
  ASSERT_TRUE(containers);
  ASSERT_EQ(containers->size(), 2u);
  EXPECT_EQ((*containers)[0].label, "web");
  EXPECT_EQ((*containers)[0].detail, "nginx:latest · Up 5 minutes");
  EXPECT_EQ((*containers)[0].kind, "container");
  // A line without a tab has no second column, so the detail stays unset instead of becoming an
  // empty string.
  EXPECT_EQ((*containers)[1].detail, std::nullopt);
  EXPECT_EQ(docker_source("services", a)->at(0).label, "a");
  EXPECT_EQ(docker_source("services", b)->at(0).label, "b");
  auto lines = test::slurp(log);
  // Five requests leave four log lines: one for images, one for containers and one for the
  // services of each folder.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
}

TEST(DockerSource, AMissingDockerGivesEmptyListsAfterItsFirstTry) {
  test::CompletionPrograms fake;
  set_search_path_for_tests(fake.bin().string());
  auto context = in(fake.root());
  EXPECT_FALSE(docker_source("services", context));
  wait_for_background();
  auto again = docker_source("services", context);
  // A failed run is stored as an empty list, so the caller can tell "nothing found" from "still
  // loading".
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
}

TEST(DockerSource, StaleNamesAreServedWhileOneRefreshRuns) {
  DockerCache cache;
  auto t0 = DockerCache::Clock::now();
  auto first = cache.look("k", t0);
  EXPECT_FALSE(first.items);
  EXPECT_TRUE(first.refresh);
  EXPECT_FALSE(cache.look("k", t0 + 1s).refresh);
  cache.store("k", {CompletionItem::from_text("web", "container")}, t0 + 1s);
  // The age counts from the store at t0 + 1s: 4999 ms is still fresh, and 5 s, reached at t0 + 6s,
  // is stale.
  auto fresh = cache.look("k", t0 + 5999ms);
  EXPECT_FALSE(fresh.refresh);
  ASSERT_TRUE(fresh.items);
  auto stale = cache.look("k", t0 + 6s);
  EXPECT_TRUE(stale.refresh);
  EXPECT_EQ(stale.items->size(), 1u);
  EXPECT_FALSE(cache.look("k", t0 + 7s).refresh);  // one refresh at a time
}

TEST(DockerSource, TheMapIsPrunedButKeepsRefreshesUnderWay) {
  DockerCache cache;
  auto t0 = DockerCache::Clock::now();
  (void)cache.look("loading", t0);
  for (int i = 0; i < 200; ++i) cache.store("services " + std::to_string(i), {}, t0);
  EXPECT_EQ(cache.size(), 201u);
  // This store finds 201 entries and prunes the finished lists; the 200th store above found just
  // 200 and pruned nothing.
  cache.store("new", {}, t0);
  EXPECT_EQ(cache.size(), 2u);  // the new list and the one still loading
  // Had pruning dropped this entry, the look would report a refresh and start a second load beside
  // the first.
  EXPECT_FALSE(cache.look("loading", t0).refresh);
}

}  // namespace
}  // namespace tevask::complete
