/*
 * Checks how the text of an update list becomes entries, which lines are skipped, and which ones
 * make the whole list fail. Tables of cases go through UpdateListParse, and Entries flattens the
 * result so that one compare covers kind, path, source and member in order. The remaining tests
 * cover loading the list from the working directory and joining an entry's name to the install
 * folder.
 */
#include "update/update_list.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace {

using Entry = std::tuple<char, std::string, std::string, std::string>;

std::vector<Entry> Entries(const UpdateList& list) {
  std::vector<Entry> out;
  for (const UpdateListEntry& e : list.entries) out.emplace_back(e.kind, e.path, e.source, e.member);
  return out;
}

TEST(UpdateListParse, Lines) {
  // A parser that looks at single bytes would take this trail byte for a folder separator.
  const std::string hyo = Sjis("表");  // 95 5C: the trail byte is a backslash
  ASSERT_EQ(hyo, "\x95\x5C");
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
    // A line that is merely not understood is dropped and the rest still counts, while an overlong
    // line rejects everything: with 2 + 254 = 256 bytes, even the valid E before it is lost. A
    // list without a single entry is rejected as well.
    std::vector<Entry> entries;
  } cases[] = {
      {"every kind",
       "P\tpkg.dat\nC\ta.txt\nR\tb.txt\nI\tFM01.dat\tsrc.qzs\tscript\\start.qzs\nE\nN\nP\n",
       true,
       {{'P', "pkg.dat", "", ""},
        {'C', "a.txt", "", ""},
        {'R', "b.txt", "", ""},
        {'I', "FM01.dat", "src.qzs", "script\\start.qzs"},
        {'E', "", "", ""},
        {'N', "", "", ""},
        {'P', "", "", ""}}},
      {"I with three items takes the source as member", "I\tFM01.dat\tsrc.qzs\n", true,
       {{'I', "FM01.dat", "src.qzs", "src.qzs"}}},
      {"too few words are ignored", "C\nR\t\nI\tFM01.dat\nC\tok.txt\n", true, {{'C', "ok.txt", "", ""}}},
      {"lower case and unknown kinds are ignored", "c\ta.txt\ni\tx\ty\nX\ta.txt\nE\n", true, {{'E', "", "", ""}}},
      {"any white space separates, even none", "C  a.txt extra words\nRb.txt\nI FM02.dat\t\tx\n", true,
       {{'C', "a.txt", "", ""}, {'R', "b.txt", "", ""}, {'I', "FM02.dat", "x", "x"}}},
      {"a leading space makes the line ignored", " C\ta.txt\nE\n", true, {{'E', "", "", ""}}},
      {"CR LF line ends and a last line without one", "C\ta.txt\r\nR\tb.txt", true,
       {{'C', "a.txt", "", ""}, {'R', "b.txt", "", ""}}},
      {"double-byte names with a backslash trail byte", "C\tdata\\" + hyo + ".txt\n", true,
       {{'C', "data\\" + hyo + ".txt", "", ""}}},
      {"a line of 255 bytes", "C\t" + std::string(253, 'a') + "\n", true, {{'C', std::string(253, 'a'), "", ""}}},
      {"a line of 256 bytes is malformed", "E\nC\t" + std::string(254, 'a') + "\n", false, {}},
      {"empty", "", false, {}},
      {"nothing accepted", "c\ta\n\n\r\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdateList list;
    EXPECT_EQ(UpdateListParse(c.text, list), c.accepted);
    EXPECT_EQ(Entries(list), c.entries);
  }
}

TEST(UpdateListParse, ManyLines) {
  std::string text;
  // Entries must keep the order of their lines and have no small fixed limit: the last of 600 has
  // to be f599.
  for (int i = 0; i < 600; ++i) text += "C\tf" + std::to_string(i) + "\n";
  UpdateList list;
  ASSERT_TRUE(UpdateListParse(text, list));
  ASSERT_EQ(list.count(), 600);
  EXPECT_EQ(list.entries[599].path, "f599");
}

TEST(UpdateListParse, NamesLeavingTheFolderMakeTheListMalformed) {
  // Followed by \x this gives the bytes 95 5C 5C 78. Read byte by byte, they would look like the
  // doubled separator that is refused in a\\b.
  const std::string hyo = Sjis("表");
  struct Case {
    std::string line;
    bool safe;
  } cases[] = {
      {"C\t..\\..\\x", false},       {"C\ta\\..\\..\\x", false},   {"C\t..", false},
      {"C\t.\\a.txt", false},        {"C\t\\\\srv\\x", false},     {"C\t/etc/passwd", false},
      {"C\t\\x", false},             {"C\tC:\\x", false},          {"C\tC:x", false},
      {"C\tdir\\", false},           {"C\ta\\\\b", false},         {"C\t*.ogg", false},
      {"R\tfile?.txt", false},       {"I\tFM01.dat\t..\\src", false}, {"I\t..\\FM01.dat\tsrc", false},
      {"P\t../pkg.dat", false},      {"C\tdata\\sub\\a.txt", true}, {"C\t..a.txt", true},
      {"C\t" + hyo + "\\x", true},   {"I\tFM01.dat\tsrc\t..\\member", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    UpdateList list;
    // The valid E in front shows that a refused name empties the list and does not just drop its
    // own line: the count is 2 or 0, not 1.
    EXPECT_EQ(UpdateListParse("E\n" + c.line + "\n", list), c.safe);
    EXPECT_EQ(list.count(), c.safe ? 2 : 0);
  }
}

TEST(UpdateListLoad, ReadsTheListOfTheWorkingDirectory) {
  TempDir dir;
  UpdateList list;
  EXPECT_FALSE(UpdateListLoad(list));
  // Written in a different case from the UpDate.lst used elsewhere, so loading has to find the
  // file whatever its case.
  dir.WriteFile("update.LST", "C\ta.txt\n");
  ASSERT_TRUE(UpdateListLoad(list));
  EXPECT_EQ(Entries(list), (std::vector<Entry>{{'C', "a.txt", "", ""}}));
}

TEST(InstallPathJoin, PutsASeparatorOnlyWhereMissing) {
  const std::string so = Sjis("ソ");  // 83 5C
  EXPECT_EQ(InstallPathJoin("/games/fm/", "a.txt"), "/games/fm/a.txt");
  EXPECT_EQ(InstallPathJoin("C:\\fm\\", "a.txt"), "C:\\fm\\a.txt");
  EXPECT_EQ(InstallPathJoin("/games/fm", "a.txt"), "/games/fm\\a.txt");
  EXPECT_EQ(InstallPathJoin("/games/" + so, "a.txt"), "/games/" + so + "\\a.txt");
  EXPECT_EQ(InstallPathJoin("", "a.txt"), "a.txt");
}

}  // namespace
