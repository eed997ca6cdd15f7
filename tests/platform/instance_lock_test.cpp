/*
 * Checks that a named lock has one holder at a time, across names, threads and unusable folders.
 * The fixture points TMPDIR at a fresh folder, from which InstanceLockPath derives the lock file's
 * place, and restores the variable afterwards. Each InstanceLock records its hold in fd, which
 * stays -1 when nothing was acquired.
 */
#include "platform/system/instance_lock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// The locks of a test lie in its own temporary folder.
class InstanceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    if (previous) previous_ = previous;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    // An unset variable is put back as unset, not as an empty value.
    if (previous_) setenv("TMPDIR", previous_->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  TempDir dir_{false};
  std::optional<std::string> previous_;
};

TEST_F(InstanceLockTest, OneHolderPerNameUntilReleased) {
  InstanceLock first, second, other;
  ASSERT_EQ(InstanceLockAcquire("Global\\QuezSystemRunning-_game", first), InstanceLockResult::kAcquired);
  EXPECT_EQ(InstanceLockAcquire("Global\\QuezSystemRunning-_game", second), InstanceLockResult::kHeldElsewhere);
  EXPECT_EQ(second.fd, -1);
  EXPECT_EQ(InstanceLockAcquire("Global\\QuezSystemRunning-_other", other), InstanceLockResult::kAcquired);
  InstanceLockRelease(first);
  EXPECT_EQ(InstanceLockAcquire("Global\\QuezSystemRunning-_game", second), InstanceLockResult::kAcquired);
  InstanceLockRelease(second);
  InstanceLockRelease(other);
}

TEST_F(InstanceLockTest, FileNameIsSafeAndSharedByAllUsers) {
  // At 314 bytes the name is longer than the 255 that common file systems allow for one file name.
  // The path must still differ when a single letter is added at the very end.
  const std::string name = std::string("Global\\a/../\x95\x5C*?\n", 14) + std::string(300, 'x');
  const std::string path = InstanceLockPath(name);
  EXPECT_EQ(path, InstanceLockPath(name));
  EXPECT_NE(path, InstanceLockPath(name + "y"));
  ASSERT_EQ(path.rfind(dir_.path() + "/", 0), 0u);
  const std::string file = path.substr(dir_.path().size() + 1);
  for (char c : file) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') << file;

  // This mask would cut a newly created 0666 file down to 0644, so finding 0666 shows that the
  // mode is set regardless of the mask.
  umask(022);
  InstanceLock lock;
  ASSERT_EQ(InstanceLockAcquire(name, lock), InstanceLockResult::kAcquired);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);
  InstanceLockRelease(lock);
}

// Starts at the same moment: the test and the taking are one step, so
// exactly one of them holds the lock.
TEST_F(InstanceLockTest, SimultaneousStartsLeaveOneHolder) {
  constexpr int kStarts = 16;
  std::vector<InstanceLock> locks(kStarts);
  std::atomic<int> ready{0}, acquired{0};
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts, so each thread writes its own
  // element and no element moves. The ready counter holds all of them back until the sixteenth has
  // arrived.
  for (int i = 0; i < kStarts; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kStarts) std::this_thread::yield();
      if (InstanceLockAcquire("Global\\QuezSystemRunning-_race", locks[i]) == InstanceLockResult::kAcquired) ++acquired;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(acquired, 1);
  // Fifteen of these locks hold nothing, so releasing must accept them as well.
  for (InstanceLock& lock : locks) InstanceLockRelease(lock);
}

TEST_F(InstanceLockTest, UnusableFolderHoldsNothing) {
  setenv("TMPDIR", (dir_.path() + "/missing").c_str(), 1);
  InstanceLock lock;
  EXPECT_EQ(InstanceLockAcquire("name", lock), InstanceLockResult::kUnavailable);
  EXPECT_EQ(lock.fd, -1);
}

}  // namespace
