/*
 * Exercises the conversion of backslash-separated CP932 names into the names files really have on
 * disk, which are UTF-8 and may differ in letter case. PathSplit breaks a name into components,
 * and the resolving functions match those against folders that a TempDir fills first.
 * PathWildcardMatch is checked on plain strings, then PathFindMatches applies a pattern to a real
 * folder. Failure shows as an empty optional or an empty list.
 */
#include "platform/system/path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

TEST(PathSplit, SeparatorsOnlyOutsideDoubleByteCharacters) {
  // "ソフト\data" : the trail byte of "ソ" is 0x5C and must not split.
  auto name = PathSplit("\x83\x5C\x83\x74\x83\x67\\data\\\\.\\x.txt");
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->absolute);
  // The doubled backslash and the "." leave no component behind, so five raw pieces become three.
  ASSERT_EQ(name->components.size(), 3u);
  EXPECT_EQ(name->components[0], "\x83\x5C\x83\x74\x83\x67");
  EXPECT_EQ(name->components[1], "data");
  EXPECT_EQ(name->components[2], "x.txt");

  EXPECT_TRUE(PathSplit("\\abs\\x")->absolute);
  EXPECT_FALSE(PathSplit(""));
  // A drive letter makes the whole name invalid rather than absolute.
  EXPECT_FALSE(PathSplit("C:\\Windows\\x.txt"));
}

TEST(PathResolve, FindsMixedCaseCp932NameOfAnExistingFile) {
  TempDir dir;
  dir.WriteFile("bgm/track01.ogg", "x");
  dir.WriteFile("ソフト/データ.txt", "y");
  EXPECT_EQ(PathResolve("BGM\\Track01.OGG"), "bgm/track01.ogg");
  EXPECT_EQ(PathResolve("bgm/track01.ogg"), "bgm/track01.ogg");
  EXPECT_EQ(PathResolve("\x83\x5C\x83\x74\x83\x67\\\x83\x66\x81\x5B\x83\x5E.TXT"), "ソフト/データ.txt");
  EXPECT_EQ(PathResolve("bgm"), "bgm");
}

TEST(PathResolve, RefusesNamesThatDoNotExist) {
  TempDir dir;
  dir.WriteFile("bgm/track01.ogg", "x");
  dir.WriteFile("ヂ.txt", "x");  // CP932 83 61
  EXPECT_FALSE(PathResolve("bgm\\track02.ogg"));
  EXPECT_FALSE(PathResolve("sound\\track01.ogg"));
  // track01.ogg is a file, so nothing can be found below it.
  EXPECT_FALSE(PathResolve("bgm\\track01.ogg\\x"));
  // "ア.txt" (83 41) differs from "ヂ.txt" (83 61) only in a trail byte's case bit.
  EXPECT_FALSE(PathResolve("\x83\x41.txt"));
  // Shows that the file can be found, so the refusal above comes from the trail byte alone.
  EXPECT_EQ(PathResolve("\x83\x61.TXT"), "ヂ.txt");
  // The explicit length of 5 ends the name on a lead byte with no trail byte.
  EXPECT_FALSE(PathResolve(std::string_view("bgm\\\x83", 5)));
}

TEST(PathResolve, ForCreateMatchesFoldersAndKeepsANewName) {
  TempDir dir;
  dir.WriteFile("Save/old.dat", "x");
  // The folder takes its case from the disk, while the new last name stays as asked.
  EXPECT_EQ(PathResolveForCreate("SAVE\\new.dat"), "Save/new.dat");
  EXPECT_EQ(PathResolveForCreate("save\\OLD.DAT"), "Save/old.dat");
  EXPECT_FALSE(PathResolveForCreate("missing\\new.dat"));
}

TEST(PathWildcard, MatchesLikeTheSystemFinder) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"save*.0??", "SaveData.001", true},
      {"save*.0??", "savedata.1", false},
      {"*.*", "README", true},
      {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"?.dat", "\x83\x5C.dat", true},  // one double-byte character
      {"??.dat", "\x83\x5C.dat", false},
      {"*", "", true},
      {"\x83\x41*", "\x83\x61z", false},  // trail bytes are not folded
  };
  for (const Case& c : cases) EXPECT_EQ(PathWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(PathFindMatches, ListsMatchesOfTheLastComponent) {
  TempDir dir;
  dir.WriteFile("save/savedata.001", "1");
  dir.WriteFile("save/SAVEDATA.002", "2");
  dir.WriteFile("save/other.001", "3");
  dir.MakeDir("save/savedata.003");
  auto matches = PathFindMatches("Save\\savedata.0??");
  // The folder savedata.003 counts as a match too; other.001 does not fit the pattern.
  ASSERT_EQ(matches.size(), 3u);
  EXPECT_EQ(matches[0].name, "SAVEDATA.002");
  EXPECT_EQ(matches[0].path, "save/SAVEDATA.002");
  EXPECT_EQ(matches[2].kind, FileKind::Directory);
  EXPECT_TRUE(PathFindMatches("nothing\\*").empty());
}

TEST(PathResolveIn, NamesBelowAGivenFolder) {
  TempDir dir;
  dir.WriteFile("media/Disc One/data/FM01.DAT", "x");
  const std::string root = dir.path() + "/media/Disc One";
  EXPECT_EQ(PathResolveIn(root, "fm01.dat"), std::nullopt);
  // The given root comes back unchanged as the prefix; matching applies to the part below it.
  EXPECT_EQ(PathResolveIn(root, "DATA\\fm01.dat"), root + "/data/FM01.DAT");
  EXPECT_EQ(PathResolveIn(root + "/data", "fm01.dat"), root + "/data/FM01.DAT");
  EXPECT_EQ(PathResolveIn(root, "\\data\\fm01.dat"), std::nullopt);
  EXPECT_EQ(PathResolveIn(root, ""), std::nullopt);
  EXPECT_EQ(PathResolveIn("", "media"), std::nullopt);
}
