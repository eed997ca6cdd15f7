/*
 * Pins the number sequence of the generator for known seeds, then the ranges built on it.
 * RandomNext advances a state that belongs to its thread, RandomSeed resets that state, and
 * RandomRange draws from it, so a test that expects exact values seeds first.
 */
#include "shell/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

TEST(Random, GeneratorSequenceForSeedOne) {
  RandomSeed(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(RandomNext(), value);
}

TEST(Random, EachThreadStartsFromSeedOne) {
  RandomSeed(12345);
  RandomNext();
  int first = -1;
  std::thread([&] { first = RandomNext(); }).join();
  EXPECT_EQ(first, 41);
}

TEST(RandomRange, EmptyRangesReturnTheHighBound) {
  EXPECT_EQ(RandomRange(5, 5), 5);
  EXPECT_EQ(RandomRange(7, 3), 3);
  EXPECT_EQ(RandomRange(INT_MAX, INT_MIN), INT_MIN);
}

TEST(RandomRange, StaysInsideAndReachesBothEnds) {
  RandomSeed(7);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 100000; ++i) {
    int v = RandomRange(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 4);
    sawLow |= v == -3;
    sawHigh |= v == 4;
  }
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
}

TEST(RandomRange, FollowsTheTwoDrawRule) {
  // v = (r1 << 16) + r2 of two successive values, result low + v % n.
  RandomSeed(1);
  int64_t v = (int64_t{41} << 16) + 18467;
  // Here v is 41 * 65536 + 18467 = 2705443 and n is 1000, so the result is 10 + 443 = 453.
  EXPECT_EQ(RandomRange(10, 1009), 10 + v % 1000);
}

TEST(RandomRange, WideRangesEndAndSpreadOverTheRange) {
  RandomSeed(3);
  int negative = 0, positive = 0;
  for (int i = 0; i < 1000; ++i) {
    // This range holds 2^32 values, one more than a 32-bit count can express.
    int v = RandomRange(INT_MIN, INT_MAX);
    negative += v < 0;
    positive += v > 0;
    int w = RandomRange(-2000000000, 2000000000);
    ASSERT_GE(w, -2000000000);
    ASSERT_LE(w, 2000000000);
  }
  EXPECT_GT(negative, 400);
  EXPECT_GT(positive, 400);
}
