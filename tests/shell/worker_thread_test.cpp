/*
 * Drives worker threads through start, stop and close by way of records at file scope, whose
 * procedures either poll the stop flag, ignore it or are not given at all. The expected waits are
 * checked both by return value and by elapsed time. The count of threads left running is 0 in one
 * test and 1 in the next, so no other thread may have been given up before them.
 */
#include "shell/worker_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

uint32_t PollsItsStopFlag(WorkerThread* record) {
  while (!record->stopFlag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 7;
}

std::atomic<bool> gIgnorerMayEnd{false};
std::atomic<bool> gIgnorerEnded{false};
uint32_t IgnoresItsStopFlag(WorkerThread*) {
  // Bounded, so that the test process can still end cleanly.
  const auto start = Clock::now();
  while (!gIgnorerMayEnd && MsSince(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Set last, so a test that waits for it knows that the loop above is over.
  gIgnorerEnded = true;
  return 0;
}

// Records live for the whole process, like the program's own.
WorkerThread gNeverStarted;
WorkerThread gPolling(PollsItsStopFlag);
WorkerThread gIgnoring(IgnoresItsStopFlag);

}  // namespace

TEST(WorkerThread, StopWithoutAThreadIsAnAbandonedWaitAndSetsTheFlag) {
  const auto start = Clock::now();
  EXPECT_EQ(WorkerThreadStop(gNeverStarted, 1000), WAIT_ABANDONED);
  // With no thread to wait for, the 1000 ms limit must not be waited out.
  EXPECT_LT(MsSince(start), 50);
  EXPECT_EQ(gNeverStarted.stopFlag.load(), 1);
  EXPECT_FALSE(WorkerThreadStart(gNeverStarted));  // no procedure
}

TEST(WorkerThread, StartClearsAStaleStopFlagAndRestartsAfterClose) {
  for (int round = 0; round < 2; ++round) {
    // Were this stale flag not cleared by the start, the procedure would return 7 at once and the
    // check for a running thread after 20 ms would fail.
    gPolling.stopFlag = 1;
    ASSERT_TRUE(WorkerThreadStart(gPolling));
    EXPECT_EQ(gPolling.stopFlag.load(), 0);
    EXPECT_NE(gPolling.threadId.load(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(WorkerThreadEnded(gPolling));  // still polling
    EXPECT_EQ(WorkerThreadStop(gPolling, 1000), WAIT_OBJECT_0);
    EXPECT_TRUE(gPolling.handle != nullptr);  // the handle stays open until closed
    WorkerThreadClose(gPolling);
    EXPECT_TRUE(gPolling.handle == nullptr);
  }
  EXPECT_EQ(WorkerThreadsLeftRunning(), 0);
}

TEST(WorkerThread, CloseGivesUpAThreadThatIgnoresItsFlagAfterOneSecond) {
  ASSERT_TRUE(WorkerThreadStart(gIgnoring));
  // The procedure runs for up to 5000 ms, so a wait of 30 ms has to time out.
  EXPECT_EQ(WorkerThreadStop(gIgnoring, 30), WAIT_TIMEOUT);
  const auto start = Clock::now();
  WorkerThreadClose(gIgnoring);
  const int64_t waited = MsSince(start);
  EXPECT_GE(waited, 950);
  EXPECT_LT(waited, 1300);
  EXPECT_TRUE(gIgnoring.handle == nullptr);
  EXPECT_EQ(WorkerThreadsLeftRunning(), 1);
  // Let go only after the count was checked, since the thread must still be running for it to be
  // 1.
  gIgnorerMayEnd = true;
  while (!gIgnorerEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
