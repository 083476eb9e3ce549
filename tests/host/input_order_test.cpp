#include "host/input_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tevask::host {
namespace {

using Events = std::vector<std::string>;

TEST(InputOrder, AClickAfterKeysWaitsUntilThePageSawThemAll) {
  InputOrder<std::string> order;
  EXPECT_FALSE(order.hold("press-before-typing"));
  order.key_given();
  order.key_given();
  EXPECT_TRUE(order.hold("press"));
  EXPECT_TRUE(order.hold("release"));
  EXPECT_EQ(order.key_seen(), Events{});
  EXPECT_TRUE(order.holding());
  EXPECT_EQ(order.key_seen(), (Events{"press", "release"}));
  EXPECT_FALSE(order.holding());
  EXPECT_FALSE(order.hold("next-click"));
}

TEST(InputOrder, AButtonBehindHeldOnesWaitsItsTurnAndReleaseLetsAllGo) {
  InputOrder<std::string> order;
  order.key_given();
  EXPECT_TRUE(order.hold("press"));
  // A key the page never reports: releasing hands everything on and forgets the count.
  EXPECT_EQ(order.release(), (Events{"press"}));
  EXPECT_FALSE(order.hold("later"));
  // A report beyond what was given changes nothing.
  EXPECT_EQ(order.key_seen(), Events{});
  EXPECT_FALSE(order.hold("still-free"));
}

}  // namespace
}  // namespace tevask::host
