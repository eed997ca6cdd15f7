/*
 * Loads whole files into memory and checks the bytes, first from loose files, then from an archive
 * with the loose file as fallback. The tests reach both loaders through one helper, which turns a
 * load into an optional string and checks what the loader leaves in its output arguments. The
 * archive table is shared between tests, so the fixture resets it before and after each one.
 * Failures are told apart by the system's last error.
 */
#include "shell/file_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/system/system_error.h"
#include "shell/archive.h"
#include "tests/shell/archive_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// An empty optional means the load failed, and then buffer and size must be untouched; 777 makes a
// stray write show. On success a NUL follows the data and is not counted in size.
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
  // The length is explicit because the literal holds a NUL; without it the string would end after
  // the first letter.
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

// A member that is there but cannot be read is reported as such, not as the
// loose file missing; the loose file still stands in when it exists.
TEST_F(FileLoadTest, DamagedMemberTellsItsOwnCause) {
  std::string archive = ArchiveBytes({{"cg.qzg", "picture"}, {"ok.txt", "fine"}});
  // The first record's data size is made to run past the file.
  const uint32_t table = static_cast<uint8_t>(archive[16]) | static_cast<uint8_t>(archive[17]) << 8 |
                         static_cast<uint8_t>(archive[18]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(archive[19])) << 24;
  // Four bytes of 0x7F give a size of 2139062143. Only the first record is hit, so ok.txt must
  // still load.
  for (int i = 0; i < 4; ++i) archive[table + 12 + i] = '\x7F';
  dir_.WriteFile("FM01.dat", archive);
  struct Case {
    const char* name;
    bool loose;
    std::optional<std::string> loaded;
    int error;
  } cases[] = {
      {"cg.qzg", false, std::nullopt, EBADMSG},
      {"cg.qzg", true, "loose picture", 0},
      {"ok.txt", false, "fine", 0},
      {"missing.qzg", false, std::nullopt, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.loose ? " with a loose file" : ""));
    // The rows share one directory, so a loose file of the same name must go first. Removing a
    // missing file is no error.
    std::filesystem::remove(dir_.path() + "/" + c.name);
    if (c.loose) dir_.WriteFile(c.name, "loose picture");
    SystemLastErrorSet(0);
    EXPECT_EQ(Loaded(ArchiveOrFileLoad, c.name), c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(SystemLastErrorGet(), static_cast<uint32_t>(c.error));
    }
  }
}
