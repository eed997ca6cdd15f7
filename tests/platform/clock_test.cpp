#include "platform/system/clock.h"

#include <gtest/gtest.h>

TEST(Clock, VirtualClockMovesOnlyBySleepsAndAdvances) {
  ClockUseVirtual(0xFFFFFFF0u);
  uint32_t start = ClockMs();
  EXPECT_EQ(ClockMs(), start);
  ClockSleep(100);
  ClockAdvance(5);
  ClockYield();
  ClockSleep(0);
  // A yield moves it by 1 ms, a sleep of 0 not at all; differences stay
  // right across the 32-bit wrap.
  EXPECT_EQ(static_cast<uint32_t>(ClockMs() - start), 106u);
  EXPECT_LT(ClockMs(), start);
  ClockUseReal();
  EXPECT_FALSE(ClockIsVirtual());
}

TEST(Clock, RealClockAdvancesWithSleep) {
  uint32_t start = ClockMs();
  ClockSleep(20);
  uint32_t elapsed = ClockMs() - start;
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 2000u);
}
