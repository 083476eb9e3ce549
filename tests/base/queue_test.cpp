#include "base/queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tevask {
namespace {

// A closed queue still hands over what it holds, then ends the receiver's wait; a later push
// is refused.
TEST(BlockingQueue, CloseDrainsThenEnds) {
  BlockingQueue<std::string> q;
  EXPECT_TRUE(q.push("a"));
  EXPECT_TRUE(q.push("b"));
  q.close();
  EXPECT_FALSE(q.push("c"));
  EXPECT_EQ(q.pop(), "a");
  EXPECT_EQ(q.pop_all(), (std::deque<std::string>{"b"}));
  EXPECT_EQ(q.pop(), std::nullopt);
  EXPECT_TRUE(q.pop_all().empty());
}

// A receiver that gives up drops what is queued and refuses more, so a sender learns at once.
TEST(BlockingQueue, AbandonDropsAndRefuses) {
  BlockingQueue<std::string> q;
  EXPECT_TRUE(q.push("a"));
  q.abandon();
  EXPECT_FALSE(q.push("b"));
  q.close();
  EXPECT_EQ(q.pop(), std::nullopt);
}

// A waiting receiver is woken by each push and by the close, and every item of every sender
// arrives once, in each sender's order.
TEST(BlockingQueue, WaitingReceiverGetsEverySendersItemsInOrder) {
  BlockingQueue<int> q;
  constexpr int kSenders = 4, kEach = 2000;
  std::vector<int> next(kSenders, 0);
  bool in_order = true;
  int received = 0;
  std::thread receiver([&] {
    while (auto item = q.pop()) {
      int sender = *item / kEach, n = *item % kEach;
      in_order = in_order && n == next[sender];
      next[sender] = n + 1;
      ++received;
    }
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&, s] {
      for (int n = 0; n < kEach; ++n) ASSERT_TRUE(q.push(s * kEach + n));
    });
  for (auto& t : senders) t.join();
  q.close();
  receiver.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(received, kSenders * kEach);
}

}  // namespace
}  // namespace tevask
