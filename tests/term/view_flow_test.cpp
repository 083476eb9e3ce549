#include "term/view_flow.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tevask::term {
namespace {

using namespace std::chrono_literals;
constexpr auto kHigh = ViewFlow::kHighWater;
constexpr auto kLow = ViewFlow::kLowWater;

// A reader blocked in wait_for_view on a thread of its own.
struct Reader {
  explicit Reader(ViewFlow& flow)
      : done(std::async(std::launch::async, [&flow] { flow.wait_for_view(); })) {}
  // Whether it is still waiting, given time to leave if it were free (only ever used to show it
  // still waits; a free reader is waited for without a limit).
  bool waiting() { return done.wait_for(50ms) == std::future_status::timeout; }
  void finished() { done.get(); }
  std::future<void> done;
};

TEST(ViewFlow, AViewThatNeverAcknowledgesHoldsNothingUp) {
  ViewFlow flow;
  flow.attached(1, 0);
  flow.sent(1, 10 * kHigh);
  flow.wait_for_view();  // returns at once
}

TEST(ViewFlow, TheReaderWaitsAboveTheHighMarkAndGoesOnBelowTheLowOne) {
  ViewFlow flow;
  flow.attached(7, 1000);  // the replay counts
  ASSERT_TRUE(flow.acknowledge(7, 0));
  flow.sent(7, kHigh - 1000);
  flow.wait_for_view();  // at the mark, not above it
  flow.sent(7, 1);
  Reader reader(flow);
  EXPECT_TRUE(reader.waiting());
  // Parsed down to just above the low mark: still waiting.
  ASSERT_TRUE(flow.acknowledge(7, kHigh - kLow));
  EXPECT_TRUE(reader.waiting());
  // Another view's acknowledgement changes nothing.
  EXPECT_FALSE(flow.acknowledge(8, kHigh + 1));
  EXPECT_TRUE(reader.waiting());
  ASSERT_TRUE(flow.acknowledge(7, kHigh - kLow + 1));
  reader.finished();
}

TEST(ViewFlow, DetachingAttachingAnotherViewOrClosingLetsTheReaderGo) {
  struct Case {
    const char* name;
    void (*release)(ViewFlow&);
  };
  const Case cases[] = {
      {"the view detaches", [](ViewFlow& f) { f.detached(1); }},
      {"a newer view attaches", [](ViewFlow& f) { f.attached(2, 0); }},
      {"the terminal goes", [](ViewFlow& f) { f.close(); }},
  };
  for (const auto& c : cases) {
    ViewFlow flow;
    flow.attached(1, 0);
    ASSERT_TRUE(flow.acknowledge(1, 0));
    flow.sent(1, kHigh + 1);
    Reader reader(flow);
    EXPECT_TRUE(reader.waiting()) << c.name;
    c.release(flow);
    reader.finished();
  }
  // A detach of a view that is no longer the current one leaves the current one controlled.
  ViewFlow flow;
  flow.attached(1, 0);
  flow.attached(2, 0);
  ASSERT_TRUE(flow.acknowledge(2, 0));
  flow.sent(2, kHigh + 1);
  flow.detached(1);
  Reader reader(flow);
  EXPECT_TRUE(reader.waiting());
  flow.close();
  reader.finished();
}

// A page that went away without detaching (a reload) stops acknowledging: after the stall wait
// the reader reads on until the view speaks again.
TEST(ViewFlow, AViewGoneQuietIsLetGoAfterTheStallWait) {
  ViewFlow flow(10ms);
  flow.attached(1, 0);
  ASSERT_TRUE(flow.acknowledge(1, 0));
  flow.sent(1, kHigh + 1);
  flow.wait_for_view();  // let go once the view said nothing for 10 ms
  flow.wait_for_view();  // and no longer controlled
}

}  // namespace
}  // namespace tevask::term
