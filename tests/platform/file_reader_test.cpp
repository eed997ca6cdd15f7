#include "platform/system/file_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/system/file_handle.h"
#include "platform/system/file_system.h"
#include "platform/system/system_error.h"
#include "tests/support/temp_dir.h"

TEST(FileReader, ExactReadsInsideTheFileOnly) {
  TempDir dir;
  dir.WriteFile("data.bin", "0123456789");
  FileReader file;
  ASSERT_TRUE(file.Open("data.bin"));
  EXPECT_EQ(file.Size(), 10u);
  char buffer[4] = {};
  ASSERT_TRUE(file.ReadAt(2, buffer, 3));
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_TRUE(file.ReadAt(10, buffer, 0));
  // A read that the file ends before is a failure, not a short success.
  EXPECT_FALSE(file.ReadAt(8, buffer, 3));
  EXPECT_FALSE(file.ReadAt(11, buffer, 1));
  EXPECT_FALSE(file.ReadAt(UINT64_MAX - 1, buffer, 1));

  FileReader moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(moved.ReadAt(9, buffer, 1));
  EXPECT_EQ(buffer[0], '9');
}

TEST(FileReader, RefusesMissingFilesAndFolders) {
  TempDir dir;
  dir.MakeDir("folder");
  FileReader file;
  EXPECT_FALSE(file.Open("missing.bin"));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(ENOENT));
  EXPECT_FALSE(file.Open("folder"));
  EXPECT_FALSE(file.IsOpen());
  char c;
  EXPECT_FALSE(file.ReadAt(0, &c, 1));
}

// A FIFO or a device under a data file's name is refused at once (opening a
// FIFO for reading would wait for a writer); a link to a regular file opens.
TEST(FileReader, RefusesFifosAndDevicesWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/FM01.dat").c_str(), 0600), 0);
  dir.WriteFile("real.dat", "abc");
  std::filesystem::create_symlink("real.dat", dir.path() + "/link.dat");
  alarm(20);  // a blocking open ends the test run instead of hanging it
  FileReader reader;
  FileHandle handle;
  FileTimes times;
  for (const char* path : {"FM01.dat", "/dev/zero"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(reader.Open(path));
    EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EINVAL));
    EXPECT_FALSE(handle.Open(path, FileOpenMode::Read));
    EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(EINVAL));
  }
  EXPECT_FALSE(handle.Open("FM01.dat", FileOpenMode::ReadWrite));
  EXPECT_TRUE(FileSystemTimesGet("FM01.dat", times));
  alarm(0);
  ASSERT_TRUE(reader.Open("link.dat"));
  char buffer[3];
  ASSERT_TRUE(reader.ReadAt(0, buffer, 3));
  EXPECT_EQ(std::string(buffer, 3), "abc");
  ASSERT_TRUE(handle.Open("link.dat", FileOpenMode::ReadWrite));
  ASSERT_TRUE(handle.WriteAt(3, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("d"), 1)));
  EXPECT_EQ(dir.ReadFile("real.dat"), "abcd");
}
