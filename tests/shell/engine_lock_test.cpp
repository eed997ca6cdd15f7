// The engine lock between a game thread that lets go of it only in its waits
// and a thread that takes it: who gets in, nesting and the time-out.
#include "shell/engine_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/system/clock.h"

namespace {

template <typename Condition>
bool YieldUntil(Condition condition) {
  for (int i = 0; i < 10000000 && !condition(); ++i) std::this_thread::yield();
  return condition();
}

}  // namespace

TEST(EngineLock, ATakerGetsInBetweenTheSleepsOfTheGameThreadAndHoldsItStill) {
  // On the virtual clock a sleep only yields: the taker must still get in.
  ClockUseVirtual(0);
  std::atomic<bool> stop{false};
  std::atomic<int> slices{0};
  std::thread game([&] {
    EngineLockHold hold;
    while (!stop) {
      ClockSleep(1);
      ++slices;
    }
  });
  ASSERT_TRUE(YieldUntil([&] { return slices > 0; }));
  ASSERT_TRUE(EngineLockTake(5000, nullptr));
  EXPECT_TRUE(EngineLockHeld());
  ASSERT_TRUE(EngineLockTake(0, nullptr));  // nests
  EngineLockGive();
  EXPECT_TRUE(EngineLockHeld());
  const int parked = slices;
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(slices.load(), parked);  // parked in its sleep while the lock is taken
  EngineLockGive();
  EXPECT_FALSE(EngineLockHeld());
  EXPECT_TRUE(YieldUntil([&] { return slices > parked; }));  // and on again
  stop = true;
  game.join();
  ClockUseReal();
}

TEST(EngineLock, AGameThreadThatNeverWaitsTimesTheTakerOut) {
  std::atomic<bool> held{false}, stop{false};
  std::thread game([&] {
    EngineLockHold hold;
    held = true;
    while (!stop) std::this_thread::yield();
  });
  ASSERT_TRUE(YieldUntil([&] { return held.load(); }));
  int served = 0;
  EXPECT_FALSE(EngineLockTake(50, [&] { ++served; }));
  EXPECT_GT(served, 0);  // the taker kept serving while it waited
  EXPECT_FALSE(EngineLockHeld());
  stop = true;
  game.join();
  // Once the game thread is gone the lock is free.
  EXPECT_TRUE(EngineLockTake(0, nullptr));
  EngineLockGive();
}
