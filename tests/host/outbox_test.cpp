/*
 * Checks how queued events, channel messages and answers come back out as JSON array batches. A
 * test pushes into its own box, takes batches until none is left and compares parsed values, so
 * spacing in the text doesn't matter. A push returns true when the caller has to start a drain,
 * and false while one is already due or the box is closed. Data pushed with a last argument of
 * true may block on a full queue, so two tests push it from a second thread while the main thread
 * drains or closes the box.
 */
#include "host/outbox.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tevask::host {
namespace {

// The items of one batch, read back as the page reads them.
Json items(const std::string& batch) {
  auto parsed = json::parse(batch, json::Duplicates::Refuse);
  EXPECT_TRUE(parsed.has_value()) << batch;
  EXPECT_TRUE(parsed.has_value() && parsed->is_array()) << batch;
  // EXPECT records a failure without stopping, so a batch that doesn't parse still needs a value
  // here: null, which the callers see as holding no items.
  return parsed.value_or(Json());
}

// Exactly these two fields make a message mergeable; an added one such as "seq" keeps it apart.
Json data(const std::string& text) {
  return Json{{"kind", "data"}, {"data", text}};
}

// Flattens the batches into one array, so a test needn't care where they were split. Running until
// a take gives nothing also ends the drain, after which the next push on an open box returns true
// again.
Json take_all(Outbox& box) {
  Json all = Json::array();
  while (auto script = box.take_batch(1 << 20))
    for (auto& item : items(*script)) all.push_back(item);
  return all;
}

TEST(Outbox, KeepsOrderAcrossKinds) {
  Outbox box;
  EXPECT_TRUE(box.event("tevask://activity", Json{{"n", 1}}));
  // False is no failure here: the event before it already asked for the drain, and this message
  // still appears in the output below.
  EXPECT_FALSE(box.channel(3, Json{{"kind", "exit"}, {"code", 0}}));
  EXPECT_FALSE(box.answer(Json(7), Json::array({1, 2})));
  EXPECT_FALSE(box.answer(Json("x"), fail("No se pudo.")));
  EXPECT_EQ(take_all(box), Json::parse(R"([
    {"event":"tevask://activity","payload":{"n":1}},
    {"channel":3,"message":{"kind":"exit","code":0}},
    {"id":7,"ok":[1,2]},
    {"id":"x","err":"No se pudo."}])"));
}

TEST(Outbox, MergesOnlyAdjacentDataOfOneChannel) {
  struct Case {
    const char* name;
    std::function<void(Outbox&)> push;
    const char* expected;
  };
  const Case cases[] = {
      {"adjacent chunks of one channel merge",
       [](Outbox& b) {
         (void)b.channel(1, data("ab"));
         (void)b.channel(1, data("cd"));
       },
       R"([{"channel":1,"message":{"kind":"data","data":"abcd"}}])"},
      {"another channel in between keeps them apart",
       [](Outbox& b) {
         (void)b.channel(1, data("a"));
         (void)b.channel(2, data("b"));
         (void)b.channel(1, data("c"));
       },
       R"([{"channel":1,"message":{"kind":"data","data":"a"}},
           {"channel":2,"message":{"kind":"data","data":"b"}},
           {"channel":1,"message":{"kind":"data","data":"c"}}])"},
      {"an event in between is never crossed",
       [](Outbox& b) {
         (void)b.channel(1, data("a"));
         (void)b.event("e", Json(nullptr));
         (void)b.channel(1, data("b"));
       },
       R"([{"channel":1,"message":{"kind":"data","data":"a"}},
           {"event":"e","payload":null},
           {"channel":1,"message":{"kind":"data","data":"b"}}])"},
      {"an exit message is not data",
       [](Outbox& b) {
         (void)b.channel(1, data("a"));
         (void)b.channel(1, Json{{"kind", "exit"}, {"code", 1}});
         (void)b.channel(1, data("b"));
       },
       R"([{"channel":1,"message":{"kind":"data","data":"a"}},
           {"channel":1,"message":{"kind":"exit","code":1}},
           {"channel":1,"message":{"kind":"data","data":"b"}}])"},
      {"a data message with more fields stays as it is",
       [](Outbox& b) {
         (void)b.channel(1, data("a"));
         (void)b.channel(1, Json{{"kind", "data"}, {"data", "b"}, {"seq", 2}});
       },
       R"([{"channel":1,"message":{"kind":"data","data":"a"}},
           {"channel":1,"message":{"kind":"data","data":"b","seq":2}}])"},
  };
  for (const auto& c : cases) {
    Outbox box;
    c.push(box);
    EXPECT_EQ(take_all(box), Json::parse(c.expected)) << c.name;
  }
}

TEST(Outbox, MergedDataStopsGrowingAtItsLimit) {
  Outbox box;
  const std::string chunk(Outbox::kMaxMerged / 2, 'x');
  // The first two halves fill one item to exactly kMaxMerged, so the limit itself is allowed; the
  // third half no longer fits and opens a second item.
  for (int i = 0; i < 3; ++i) (void)box.channel(1, data(chunk));
  auto all = take_all(box);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["message"]["data"].get<std::string>().size(), Outbox::kMaxMerged);
  EXPECT_EQ(all[1]["message"]["data"].get<std::string>().size(), chunk.size());
}

TEST(Outbox, CarriesAnyTerminalBytesAsValidText) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string raw;
    std::string shown;
  };
  // The NUL is appended to a std::string because a plain literal would be cut there. Literals are
  // split before "b" because a hex escape would take that letter as another digit.
  const Case cases[] = {
      {"escape sequences and line ends", "\x1b[31mrojo\x1b[0m\r\n\t", "\x1b[31mrojo\x1b[0m\r\n\t"},
      {"quotes, backslashes and a NUL", "\"a\\b\""s + '\0', "\"a\\b\""s + '\0'},
      {"text of every length of UTF-8", "ñ€😀\u2028</script>", "ñ€😀\u2028</script>"},
      {"bytes that are not UTF-8",
       "a\xff\xfe"
       "b",
       "a\uFFFD\uFFFDb"},
      {"a sequence cut short is one replacement",
       "\xe2\x82"
       "b",
       "\uFFFDb"},
      {"cut short at the very end", "x\xf0\x9f", "x\uFFFD"},
      {"overlong forms and surrogates", "\xc0\xaf\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    Outbox box;
    (void)box.channel(1, data(c.raw));
    auto all = take_all(box);
    ASSERT_EQ(all.size(), 1u) << c.name;
    EXPECT_EQ(all[0]["message"]["data"], c.shown) << c.name;
  }
}

TEST(Outbox, AsksForOneDrainUntilItRunsDry) {
  Outbox box;
  EXPECT_TRUE(box.event("a", 1));
  EXPECT_FALSE(box.event("b", 2));
  ASSERT_TRUE(box.take_batch(1 << 20));
  // Still draining: what comes now rides with the next batch, no new drain.
  EXPECT_FALSE(box.event("c", 3));
  ASSERT_TRUE(box.take_batch(1 << 20));
  // Coming up empty is what ends the drain; the two takes before it returned items and left it
  // running.
  EXPECT_FALSE(box.take_batch(1 << 20));
  EXPECT_TRUE(box.event("d", 4));
}

TEST(Outbox, SplitsBatchesByBudgetButTakesAtLeastOne) {
  Outbox box;
  const std::string big(1000, 'y');
  for (int i = 0; i < 5; ++i) (void)box.event("e", Json(big));
  auto first = box.take_batch(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(items(*first).size(), 1u);
  // Items are a little over 1000 bytes. Two come to just over 2000, still under 2500, so a third
  // goes in and the batch ends above its budget. With the one taken before, one of the five
  // remains.
  auto second = box.take_batch(2500);
  ASSERT_TRUE(second);
  EXPECT_EQ(items(*second).size(), 3u);
  EXPECT_EQ(take_all(box).size(), 1u);
}

// Terminal data waits while the queue is full, so a flood slows the reader instead of growing
// without bound; answers and events still go in at once, and taking a batch lets data in again.
TEST(Outbox, DataWaitsForRoomWhileAnswersDoNot) {
  Outbox box;
  const std::string chunk(Outbox::kMaxMerged, 'x');
  std::size_t queued = 0;
  // A new channel per chunk prevents merging. The loop has to stop at the bound, because one more
  // waiting push would block this thread, the one that drains.
  for (std::uint64_t ch = 1; queued < Outbox::kBound; ++ch, queued += chunk.size())
    (void)box.channel(ch, data(chunk), true);
  EXPECT_FALSE(box.has_room());
  (void)box.answer(Json(1), Json("listo"));
  (void)box.event("tevask://activity", Json{{"kind", "removed"}, {"id", "a"}});
  // Written by the reader thread and read here while it runs, hence atomic; it turns true once the
  // push has returned.
  std::atomic<bool> in{false};
  std::thread reader([&] {
    (void)box.channel(99, data("última"), true);
    in = true;
  });
  // Still waiting, given every chance to get in: only a taken batch makes room.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(in);
  // The reader may get in while this drain is still running or just after it, so its item can land
  // in either this array or the one taken after the join.
  auto all = take_all(box);
  reader.join();
  EXPECT_TRUE(in);
  // Nothing was dropped, and the data that waited comes after what was queued before it.
  for (auto& item : take_all(box)) all.push_back(item);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), Json::parse(R"({"channel":99,"message":{"kind":"data","data":"última"}})"));
  EXPECT_TRUE(box.has_room());
}

TEST(Outbox, AClosedBoxLetsWaitingDataGo) {
  Outbox box;
  const std::string chunk(Outbox::kMaxMerged, 'x');
  for (std::uint64_t ch = 1; box.has_room(); ++ch) (void)box.channel(ch, data(chunk), true);
  // The result is false whether close() comes before the push or during its wait. If closing
  // didn't wake a waiting push, the join below would hang.
  std::thread reader([&] { EXPECT_FALSE(box.channel(1, data("x"), true)); });
  box.close();
  reader.join();
}

TEST(Outbox, DropsEverythingOnceClosed) {
  Outbox box;
  (void)box.event("a", 1);
  box.close();
  // The event queued before closing is gone too, not just later ones.
  EXPECT_FALSE(box.take_batch(1 << 20));
  // On an open box, a push after an empty take would return true; closed, it asks for no drain.
  EXPECT_FALSE(box.event("b", 2));
  EXPECT_FALSE(box.channel(1, data("x")));
  EXPECT_FALSE(box.take_batch(1 << 20));
}

}  // namespace
}  // namespace tevask::host
