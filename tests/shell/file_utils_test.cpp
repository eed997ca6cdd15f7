/*
 * Checks path lookup, directory creation, file times, error text and the local clock. The file
 * tests first set up entries in a TempDir, then name them by relative paths with backslashes,
 * often in another case than on disk, so both separator and case handling are exercised. Time
 * checks compare with the C library's clock, read right after the call.
 */
#include "shell/file_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>

#include "shell/date_time.h"
#include "tests/support/temp_dir.h"

TEST(FileExists, WildcardsAndCaseButNeverDirectories) {
  TempDir dir;
  dir.WriteFile("save/SaveData.001", "x");
  dir.MakeDir("save/savedata.002");
  dir.MakeDir("only_dirs/a.dat");
  struct Case {
    const char* path;
    bool exists;
  } cases[] = {
      {"save\\savedata.001", true},  {"SAVE\\SAVEDATA.001", true}, {"save\\save*.0??", true},
      {"save\\savedata.002", false}, {"only_dirs\\*.dat", false},  {"save\\*.003", false},
      {"nowhere\\*", false},         {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
}

TEST(DirectoryExists, TrailingSeparatorAndTrailBytes) {
  TempDir dir;
  dir.MakeDir("SaveData");
  dir.MakeDir("表");   // CP932 95 5C: its trail byte is a backslash
  dir.WriteFile("file.txt", "x");
  // The bare 95 5C must not lose its last byte as if it were a separator. "Save*" is true because
  // a wildcard may match a directory here.
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {"savedata", true}, {"savedata\\", true}, {"\x95\x5C", true}, {"\x95\x5C\\", true},
      {"file.txt", false}, {"missing\\", false}, {"Save*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryExists(c.path), c.exists) << c.path;
}

TEST(DirectoryCreatePath, CreatesEveryMissingLevel) {
  TempDir dir;
  dir.MakeDir("Existing");
  EXPECT_TRUE(DirectoryCreatePath("a\\b\\c\\"));
  EXPECT_TRUE(dir.Exists("a/b/c"));
  // A first level of one or two bytes is a level like any other.
  EXPECT_TRUE(DirectoryCreatePath("sv\\d\\"));
  EXPECT_TRUE(dir.Exists("sv/d"));
  // Existing levels are matched without regard to case.
  EXPECT_TRUE(DirectoryCreatePath("EXISTING\\new\\"));
  EXPECT_TRUE(dir.Exists("Existing/new"));
  EXPECT_FALSE(dir.Exists("EXISTING"));
  // A double-byte name whose trail byte is '\' is one level.
  EXPECT_TRUE(DirectoryCreatePath("\x95\x5C\\x\\"));
  EXPECT_TRUE(dir.Exists("表/x"));
  EXPECT_TRUE(DirectoryCreatePath("a\\b\\c\\"));  // already there
}

TEST(DirectoryCreatePath, FailsWhereALevelIsAFile) {
  TempDir dir;
  dir.WriteFile("blocker", "x");
  // The file "blocker" stands where a directory is needed, so nothing can be made beneath it.
  EXPECT_FALSE(DirectoryCreatePath("blocker\\sub\\"));
  EXPECT_FALSE(DirectoryCreatePath("C:\\save\\"));
}

TEST(FileTimesGet, TimesOfAFileAndZerosOtherwise) {
  TempDir dir;
  dir.WriteFile("Slot.dat", "x");
  uint64_t creation = 1, access = 1, write = 1;
  ASSERT_TRUE(FileTimesGet("slot.DAT", &creation, &access, &write));
  // 100-ns units since 1601 in local time: near "now".
  struct tm local {};
  time_t now = time(nullptr);
  localtime_r(&now, &local);
  // Seconds since 1970 are shifted by the UTC offset, then by the 11644473600 seconds between 1601
  // and 1970, then scaled to 100-ns units.
  uint64_t nowLocal = (static_cast<uint64_t>(now + local.tm_gmtoff) + 11644473600ULL) * 10000000ULL;
  uint64_t minute = 600000000ULL;
  // The values are unsigned, so the smaller is taken from the larger to avoid wrapping.
  EXPECT_LT(write > nowLocal ? write - nowLocal : nowLocal - write, minute);
  EXPECT_NE(creation, 0u);
  EXPECT_NE(access, 0u);
  ASSERT_TRUE(FileTimesGet("slot.dat", nullptr, nullptr, &write));

  // Nonzero start values make the zero sum prove that a failed call clears its outputs.
  creation = access = write = 1;
  EXPECT_FALSE(FileTimesGet("missing.dat", &creation, &access, &write));
  EXPECT_EQ(creation + access + write, 0u);
  dir.MakeDir("folder");
  EXPECT_FALSE(FileTimesGet("folder", nullptr, nullptr, &write));
}

TEST(FileAccessErrorText, NameCodeAndSystemText) {
  std::string text = FileAccessErrorText("System.dat", ENOENT);
  // rfind from position 0 is a prefix test.
  EXPECT_EQ(text.rfind("filename:System.dat\nerrorcode:2\n\nerrorcomment:", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("filename:System.dat\nerrorcode:2\n\nerrorcomment:").size());
  // The code is printed in hexadecimal: 28 becomes 1c.
  EXPECT_NE(FileAccessErrorText("x", 28).find("errorcode:1c\n"), std::string::npos);
}

TEST(LocalTimeGet, FieldsOfTheLocalTime) {
  LocalDateTime t;
  ASSERT_TRUE(LocalTimeGet(t));
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(t.year, local.tm_year + 1900);
  EXPECT_EQ(t.month, local.tm_mon + 1);
  EXPECT_EQ(t.weekday, local.tm_wday);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
  EXPECT_GE(t.day, 1);
  // 60 allows for a leap second.
  EXPECT_LE(t.second, 60);
}
