/*
 * Checks how the install folder is found: from the Directory value of a settings file under the
 * XDG config folder, or else as a default under the XDG data folder. The fixture redirects both
 * folders through environment variables, so each test writes its own settings file and compares
 * the resolved text. Results are CP932 bytes ending in a separator, whatever the file held.
 */
#include "update/install_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/registry.h"
#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace {

// XDG folders pointed at a temporary directory for one test.
class InstallFolderTest : public testing::Test {
 protected:
  InstallFolderTest() : dir_(false) {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
  }
  // The environment belongs to the whole process, so without this later tests would look into a
  // deleted directory.
  ~InstallFolderTest() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  std::string DefaultFolder() const { return dir_.path() + "/data/Morlo/FernmoorTovan/"; }

  TempDir dir_;
};

TEST_F(InstallFolderTest, ResolutionTable) {
  const std::string longFolder = "/games/" + std::string(300, 'x');
  struct Case {
    const char* name;
    // Separates a missing file from one that exists without a usable value; both must lead to the
    // default folder.
    std::optional<std::string> file;  // the settings file, none when absent
    std::string expected;             // "" for the default folder
  };
  const Case cases[] = {
      {"value present", "Directory=/games/Fernmoor/\n", "/games/Fernmoor/"},
      {"no settings file", std::nullopt, ""},
      {"file without the value", "# nothing\nOther=/x/\n", ""},
      {"value longer than any fixed buffer", "Directory=" + longFolder + "/\n", longFolder + "/"},
      {"empty value", "Directory=\n", ""},
      {"without a trailing separator", "Directory=/games/Fernmoor\r\n", "/games/Fernmoor/"},
      {"value name in another case, first line wins", "directory=/a/\nDirectory=/b/\n", "/a/"},
      {"value that CP932 cannot hold", "Directory=/games/\xF0\x9F\x8E\xAE\n", ""},
      {"Japanese folder name", "Directory=/ゲーム/表\n", Sjis("/ゲーム/表") + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is shared by all cases, so the previous case's file has to go, or "no settings
    // file" would still find its value.
    std::remove((dir_.path() + "/config/Morlo/FernmoorTovan.conf").c_str());
    if (c.file) dir_.WriteFile("config/Morlo/FernmoorTovan.conf", *c.file);
    EXPECT_EQ(InstallFolderResolve(), c.expected.empty() ? DefaultFolder() : c.expected);
  }
}

TEST_F(InstallFolderTest, XdgFoldersFallBackToHomeWhenNotAbsolute) {
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("XDG_DATA_HOME", "", 1);
  const char* home = std::getenv("HOME");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string previousHome = home ? home : "";
  setenv("HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(RegistryKeyFilePath(kInstallRegistryKey), dir_.path() + "/.config/Morlo/FernmoorTovan.conf");
  EXPECT_EQ(InstallFolderResolve(), dir_.path() + "/.local/share/Morlo/FernmoorTovan/");
  setenv("HOME", previousHome.c_str(), 1);
}

TEST(InstallFolderSeparator, AddedOnlyWhenMissing) {
  // An empty folder stays empty, since adding a separator would turn it into the root folder.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"/games/a", "/games/a/"},
      {"/games/a/", "/games/a/"},
      {"C:\\Games\\a\\", "C:\\Games\\a\\"},
      // 表 ends in the byte of '\' as its trail byte: not a separator.
      {Sjis("/games/表"), Sjis("/games/表") + "/"},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(FolderTextWithSeparator(folder), expected) << folder;
}

}  // namespace
