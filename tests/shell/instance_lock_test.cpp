#include "shell/instance_lock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kPrefix[] = "Global\\QuezSystemRunning-";

TEST(InstanceMutexName, SeparatorsBecomeUnderscoresOutsideDoubleByteCharacters) {
  struct Case {
    const char* name;
    std::string directory;  // UTF-8, as the system gives it
    std::string expected;   // after the prefix
  };
  const Case cases[] = {
      {"plain", "/home/player/game", "_home_player_game"},
      {"backslash too", "/a\\b", "_a_b"},
      // 表 is 95 5C in CP932: its trail byte is no separator.
      {"trail byte 5C", "/games/表/", std::string("_games_\x95\x5C_", 10)},
      {"CP932 spelling", "/ゲーム", "_\x83Q\x81[\x83\x80"},
      // No CP932 spelling: the UTF-8 bytes stay, and 'ß' (C3 9F) does not
      // hide the separator after it.
      {"no CP932 spelling", "/straße/x", "_stra\xC3\x9F" "e_x"},
      {"ß before a separator", "/ß/x", "_\xC3\x9F_x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstanceMutexNameBuild(c.directory), kPrefix + c.expected);
  }
}

TEST(InstanceMutexName, LongNamesKeepTheLastCharactersAndAre260Long) {
  const std::string prefix = kPrefix;
  const size_t room = kInstanceMutexNameMax - prefix.size();
  struct Case {
    const char* name;
    size_t directoryLength;
    size_t expectedLength;
  };
  const Case cases[] = {
      {"one short of the cut", room - 1, prefix.size() + room - 1},
      {"exactly at the cut", room, kInstanceMutexNameMax},
      {"far beyond the cut", 600, kInstanceMutexNameMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory;
    while (directory.size() < c.directoryLength) directory += "/d" + std::to_string(directory.size());
    directory.resize(c.directoryLength);
    const std::string name = InstanceMutexNameBuild(directory);
    EXPECT_EQ(name.size(), c.expectedLength);
    EXPECT_EQ(name.rfind(prefix, 0), 0u);
    std::string tail = directory.substr(directory.size() - (name.size() - prefix.size()));
    for (char& ch : tail) if (ch == '/') ch = '_';
    EXPECT_EQ(name.substr(prefix.size()), tail);
  }
  // Two directories that share their last characters share the name.
  const std::string shared(room, 'z');
  EXPECT_EQ(InstanceMutexNameBuild("/first/" + shared), InstanceMutexNameBuild("/second/folder/" + shared));
  EXPECT_NE(InstanceMutexNameBuild("/first/" + shared), InstanceMutexNameBuild("/first/" + shared + "y"));
}

}  // namespace
