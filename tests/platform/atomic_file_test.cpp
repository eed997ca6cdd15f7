#include "platform/system/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/system/system_error.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

size_t FileCount(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}


}  // namespace

TEST(AtomicFile, ReplacesAndCreates) {
  TempDir dir;
  ASSERT_TRUE(AtomicFileReplace("new.dat", Bytes("first")));
  EXPECT_EQ(dir.ReadFile("new.dat"), "first");
  ASSERT_TRUE(AtomicFileReplace("new.dat", Bytes("second, longer")));
  EXPECT_EQ(dir.ReadFile("new.dat"), "second, longer");
  ASSERT_TRUE(AtomicFileReplace("new.dat", {}));
  EXPECT_EQ(dir.ReadFile("new.dat"), "");
  EXPECT_EQ(FileCount(dir.path()), 1u);  // no temporary left behind
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  dir.WriteFile("System.dat", "old content");
  std::string big(64 * 1024, 'x');
  {
    FileSizeLimit limit(1000);
    EXPECT_FALSE(AtomicFileReplace("System.dat", Bytes(big)));
  }
  EXPECT_NE(SystemLastErrorGet(), 0u);
  EXPECT_EQ(dir.ReadFile("System.dat"), "old content");
  EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, WriterInPiecesCommitsOnlyWhenAsked) {
  TempDir dir;
  dir.WriteFile("a.dat", "old");
  {
    AtomicFileWriter writer("a.dat");
    ASSERT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Append(Bytes("abandoned")));
  }
  EXPECT_EQ(dir.ReadFile("a.dat"), "old");
  AtomicFileWriter writer("a.dat");
  ASSERT_TRUE(writer.Append(Bytes("ab")));
  ASSERT_TRUE(writer.Append(Bytes("cd")));
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(dir.ReadFile("a.dat"), "abcd");
  EXPECT_EQ(FileCount(dir.path()), 1u);
}

TEST(AtomicFile, RefusesAMissingFolderOrADirectoryTarget) {
  TempDir dir;
  EXPECT_FALSE(AtomicFileReplace("missing/x.dat", Bytes("x")));
  dir.MakeDir("target");
  EXPECT_FALSE(AtomicFileReplace("target", Bytes("x")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/target"));
  EXPECT_EQ(FileCount(dir.path()), 0u);
}
