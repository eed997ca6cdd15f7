/*
 * Drives FileHandle against real files in a temporary folder that each test creates for itself.
 * Refused calls are checked by their false return and, in most cases, by the errno value that
 * SystemLastErrorGet holds; contents are read back through TempDir, not through the handle under
 * test. The last test installs a step hook that lives outside the handle, so it has to be cleared
 * before writes work again.
 */
#include "platform/system/file_handle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/system/system_error.h"
#include "tests/support/temp_dir.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(FileHandle, OpensOnlyExistingRegularFiles) {
  TempDir dir;
  dir.MakeDir("folder");
  FileHandle file;
  EXPECT_FALSE(file.Open(dir.path() + "/missing", FileOpenMode::ReadWrite));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(ENOENT));
  // ReadWrite mode does not create: the failed open must leave no empty file behind.
  EXPECT_FALSE(dir.Exists("missing"));
  EXPECT_FALSE(file.Open(dir.path() + "/folder", FileOpenMode::Read));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EISDIR));
  EXPECT_FALSE(file.IsOpen());
}

TEST(FileHandle, ReadsWritesAndTruncatesAtOffsets) {
  TempDir dir;
  dir.WriteFile("f", "0123456789");
  FileHandle file;
  ASSERT_TRUE(file.Open(dir.path() + "/f", FileOpenMode::ReadWrite));
  std::vector<uint8_t> four(4);
  ASSERT_TRUE(file.ReadAt(3, four));
  EXPECT_EQ(std::string(four.begin(), four.end()), "3456");
  EXPECT_FALSE(file.ReadAt(8, four));  // only two bytes there
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EIO));

  // Offset 10 is the end of the ten-byte file, so this write extends it to 12 bytes, while the
  // write at 0 replaces one byte in place.
  ASSERT_TRUE(file.WriteAt(10, Bytes("ab")));
  ASSERT_TRUE(file.WriteAt(0, Bytes("X")));
  ASSERT_TRUE(file.Sync());
  uint64_t size = 0;
  ASSERT_TRUE(file.Size(size));
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(dir.ReadFile("f"), "X123456789ab");
  ASSERT_TRUE(file.Truncate(5));
  EXPECT_EQ(dir.ReadFile("f"), "X1234");

  FileHandle reader;
  ASSERT_TRUE(reader.Open(dir.path() + "/f", FileOpenMode::Read));
  EXPECT_FALSE(reader.WriteAt(0, Bytes("Y")));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EBADF));
}

TEST(FileHandle, LockIsExclusiveUntilClosed) {
  TempDir dir;
  dir.WriteFile("f", "x");
  FileHandle first, second;
  ASSERT_TRUE(first.Open(dir.path() + "/f", FileOpenMode::ReadWrite));
  // Both handles belong to one process, so the lock must be tied to the open file and not to the
  // process, or the second attempt would succeed.
  ASSERT_TRUE(second.Open(dir.path() + "/f", FileOpenMode::ReadWrite));
  ASSERT_TRUE(first.LockExclusive());
  EXPECT_FALSE(second.LockExclusive());
  first.Close();
  EXPECT_TRUE(second.LockExclusive());
}

TEST(FileHandle, StepHookCanFailEachChangingStep) {
  TempDir dir;
  dir.WriteFile("f", "abc");
  FileHandle file;
  ASSERT_TRUE(file.Open(dir.path() + "/f", FileOpenMode::ReadWrite));
  std::vector<FileStepKind> seen;
  // Returning false fails the step before it touches the file, which is why the text is still abc
  // after three attempted changes.
  FileStepHookSet([&](FileStepKind kind) {
    seen.push_back(kind);
    return false;
  });
  EXPECT_FALSE(file.WriteAt(0, Bytes("z")));
  EXPECT_FALSE(file.Sync());
  EXPECT_FALSE(file.Truncate(0));
  FileStepHookSet({});
  EXPECT_EQ(seen, (std::vector<FileStepKind>{FileStepKind::Write, FileStepKind::Sync, FileStepKind::Truncate}));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EIO));
  EXPECT_EQ(dir.ReadFile("f"), "abc");
  EXPECT_TRUE(file.WriteAt(0, Bytes("z")));
}

}  // namespace
