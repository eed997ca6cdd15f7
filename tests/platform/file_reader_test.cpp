#include "platform/system/file_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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
