#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "activities/events.hpp"
#include "sample.hpp"
#include "support/eventually.hpp"
#include "support/recording_host.hpp"

namespace tevask::activities {
namespace {

using namespace std::chrono_literals;

using test::eventually;

const EngineEvent::Output& output_of(const EngineEvent& e) {
  return std::get<EngineEvent::Output>(e.value);
}

TEST(EventHub, CoalescesOutputPerRunInOrder) {
  auto sink = std::make_shared<sample::RecordingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  hub->push_output("a", 0, "uno\n", "do");
  hub->push_output("a", 0, "dos\n", "tr");
  hub->push_output("a", 1, "x\n", "");
  hub->push_output("a", 0, "tres\n", "");
  hub->push_output("b", 0, "y\n", "p");
  hub->flush_output_events();
  auto events = sink->take();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(output_of(events[0]).text, "uno\ndos\n");
  EXPECT_EQ(output_of(events[0]).pending, "tr");
  EXPECT_EQ(output_of(events[1]).run, 1u);
  EXPECT_EQ(output_of(events[2]).text, "tres\n");
  EXPECT_EQ(output_of(events[2]).run, 0u);
  EXPECT_EQ(output_of(events[3]).id, "b");
  for (const auto& e : events) EXPECT_FALSE(output_of(e).cut);
}

// Floods of several runs interleave chunk by chunk: each run's output still joins into one
// event, cut to the tail the page keeps, so events stay in proportion to the runs, not the
// chunks. A run whose terminal has a page view gets only a card's tail: the view carries the
// rest. Either cut says so, as the page must not join it to what it holds.
class EventHubFlood : public ::testing::TestWithParam<bool> {};

TEST_P(EventHubFlood, InterleavedRunsJoinPerActivityAndAreCutToTheKeptTail) {
  const bool viewed = GetParam();
  const std::size_t cap = viewed ? kViewedLiveBytes : kLiveOutputBytes;
  auto sink = std::make_shared<sample::RecordingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  const std::string line(1000, 'x');
  // A full page queue keeps the delayed flush from taking the chunks while they are pushed.
  sink->room = false;
  for (int i = 0; i < 1200; ++i)
    for (const char* id : {"a", "b"})
      hub->push_output(id, 0, std::to_string(i) + line + "\n", std::to_string(i), viewed);
  hub->flush_output_events();
  auto events = sink->take();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    const auto& out = output_of(e);
    EXPECT_TRUE(out.cut);
    EXPECT_LE(out.text.size(), cap);
    EXPECT_GT(out.text.size(), cap - line.size() - 10);
    // The end is kept, from the start of a line.
    auto first = out.text.substr(0, out.text.find('\n'));
    EXPECT_TRUE(first.ends_with(line));
    EXPECT_EQ(first.find_first_not_of("0123456789"), first.size() - line.size());
    EXPECT_TRUE(out.text.ends_with("1199" + line + "\n"));
    EXPECT_EQ(out.pending, "1199");
  }
  EXPECT_EQ(output_of(events[0]).id, "a");
  EXPECT_EQ(output_of(events[1]).id, "b");
}

INSTANTIATE_TEST_SUITE_P(Views, EventHubFlood, ::testing::Bool(),
                         [](const auto& flood) { return flood.param ? "Viewed" : "Unviewed"; });

// A cut says so on the wire; an event that lost nothing carries no mark.
TEST(EventHub, OutputEventJsonMarksOnlyACut) {
  EngineEvent whole{EngineEvent::Output{"a", 2, "x\n", "p"}};
  EngineEvent cut{EngineEvent::Output{"a", 2, "x\n", "p", true}};
  EXPECT_EQ(json::dump(json::to_tree(whole)),
            R"({"kind":"output","id":"a","run":2,"text":"x\n","pending":"p"})");
  EXPECT_EQ(json::dump(json::to_tree(cut)),
            R"({"kind":"output","id":"a","run":2,"text":"x\n","pending":"p","cut":true})");
}

// While the page's queue is full, live output waits in the hub, joined, and goes once there is
// room; a publication meanwhile still takes it along first.
TEST(EventHub, OutputWaitsForRoomTowardThePage) {
  auto sink = std::make_shared<sample::RecordingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  sink->room = false;
  hub->push_output("a", 0, "uno\n", "");
  // The delayed flush looked twice and sent nothing.
  ASSERT_TRUE(eventually([&] { return sink->asked >= 2; }));
  EXPECT_EQ(sink->size(), 0u);
  hub->push_output("a", 0, "dos\n", "");
  sink->room = true;
  ASSERT_TRUE(eventually([&] { return sink->size() == 1; }));
  EXPECT_EQ(output_of(sink->take()[0]).text, "uno\ndos\n");

  sink->room = false;
  hub->push_output("a", 0, "tres\n", "");
  hub->publish_event(EngineEvent::removed("a"));
  auto events = sink->take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(output_of(events[0]).text, "tres\n");
}

TEST(EventHub, QueuedOutputGoesOutBeforeTheNextPublicationAndOnItsOwnLater) {
  auto sink = std::make_shared<sample::RecordingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  hub->push_output("a", 0, "antes\n", "");
  hub->publish_event(EngineEvent::removed("a"));
  auto events = sink->take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(output_of(events[0]).text, "antes\n");
  EXPECT_TRUE(std::holds_alternative<EngineEvent::Removed>(events[1].value));
  // Without a publication, the output still arrives by itself; and the delayed flush the first
  // push started, which fires no later, found nothing left to send.
  hub->push_output("a", 0, "solo\n", "");
  ASSERT_TRUE(eventually([&] { return sink->size() >= 1; }));
  auto later = sink->take();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(output_of(later[0]).text, "solo\n");
}

TEST(EventHub, PayloadsAreTheTaggedObjectsThePageReads) {
  auto shell = std::make_shared<test::RecordingHost>();
  auto hub = std::make_shared<EventHub>(std::make_shared<HostEventSink>(shell));
  hub->push_output("a", 2, "l\n", "");
  hub->publish_event(EngineEvent::removed("a"));
  hub->publish_event(
      EngineEvent::snapshot(sample::small_activity("s", "/p", ActivityStatus::Failed)));
  hub->publish_event(EngineEvent::session(Json{{"id", "t1"}, {"number", 1}}));
  hub->publish_event(EngineEvent::session_closed("t1"));
  std::lock_guard lock(shell->mutex);
  ASSERT_EQ(shell->sent.size(), 5u);
  for (const auto& s : shell->sent) EXPECT_EQ(s.event, "tevask://activity");
  EXPECT_EQ(json::dump(shell->sent[0].payload),
            R"({"kind":"output","id":"a","run":2,"text":"l\n","pending":""})");
  EXPECT_EQ(json::dump(shell->sent[1].payload), R"({"kind":"removed","id":"a"})");
  const auto& snapshot = shell->sent[2].payload;
  EXPECT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot.begin().key(), "kind");
  EXPECT_EQ(snapshot["kind"], "snapshot");
  EXPECT_EQ(snapshot["activity"]["id"], "s");
  EXPECT_EQ(json::dump(shell->sent[3].payload),
            R"({"kind":"session","session":{"id":"t1","number":1}})");
  EXPECT_EQ(json::dump(shell->sent[4].payload), R"({"kind":"sessionClosed","id":"t1"})");
}

TEST(EventHub, SinkMayPublishWhileItIsBeingCalled) {
  // A sink that reacts to an event by publishing another must not deadlock, and what it
  // publishes comes after the event it reacted to.
  auto sink = std::make_shared<sample::RecordingSink>();
  auto hub = std::make_shared<EventHub>(sink);
  std::weak_ptr<EventHub> weak = hub;
  sink->on_emit = [weak](const EngineEvent& e) {
    if (auto* r = std::get_if<EngineEvent::Removed>(&e.value); r && r->id == "first") {
      weak.lock()->publish_event(EngineEvent::removed("second"));
      weak.lock()->flush_output_events();
    }
  };
  hub->publish_event(EngineEvent::removed("first"));
  hub->flush_output_events();
  auto events = sink->take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<EngineEvent::Removed>(events[1].value).id, "second");
}

}  // namespace
}  // namespace tevask::activities
