#include "shell/file_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/system/system_error.h"
#include "shell/archive.h"
#include "tests/shell/archive_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::optional<std::string> Loaded(bool (*load)(std::string_view, std::unique_ptr<uint8_t[]>&, uint32_t&),
                                  const char* name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 777;
  if (!load(name, buffer, size)) {
    EXPECT_EQ(buffer, nullptr) << name;
    EXPECT_EQ(size, 777u) << name;
    return std::nullopt;
  }
  EXPECT_EQ(buffer[size], 0) << "no NUL after " << name;
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

class FileLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ArchiveTableReset(); }
  void TearDown() override { ArchiveTableReset(); }
  TempDir dir_;
};

}  // namespace

TEST_F(FileLoadTest, LooseFilesWhole) {
  const std::string binary("a\0b\r\n\xFF", 6);
  dir_.WriteFile("Data/Bin.DAT", binary);
  dir_.WriteFile("empty.txt", "");
  dir_.MakeDir("folder");
  EXPECT_EQ(Loaded(FileLoadWhole, "data\\bin.dat"), binary);
  EXPECT_EQ(Loaded(FileLoadWhole, "EMPTY.TXT"), "");
  SystemLastErrorSet(0);
  EXPECT_FALSE(Loaded(FileLoadWhole, "missing.txt"));
  EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(ENOENT));
  EXPECT_FALSE(Loaded(FileLoadWhole, "folder"));
  EXPECT_FALSE(Loaded(FileLoadWhole, ""));
}

TEST_F(FileLoadTest, ArchiveMemberBeforeTheLooseFile) {
  dir_.WriteFile("FM02.dat", ArchiveBytes({{"Sys\\default.ini", "from the archive"}}));
  dir_.WriteFile("sys/default.ini", "loose");
  dir_.WriteFile("other.txt", "only loose");
  EXPECT_EQ(Loaded(ArchiveOrFileLoad, "SYS\\DEFAULT.INI"), "from the archive");
  EXPECT_EQ(Loaded(ArchiveOrFileLoad, "other.txt"), "only loose");
  EXPECT_FALSE(Loaded(ArchiveOrFileLoad, "nowhere.txt"));
}
