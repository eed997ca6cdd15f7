// The Update program as a player runs it: the real binary, headless, on a
// temporary install folder, its boxes, folder browser and button presses
// answered by an answer file.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Record lines: caption TAB text TAB buttons TAB answer.
constexpr char kConfirm[] = "アップデート確認\tファイルを更新します。よろしいですか？\tOK Cancel\tOK";
constexpr char kAbortQuestion[] =
    "アップデート処理の中止\tアップデートを中止してよろしいですか？\\n"
    "（一部のみアップデートされた状態だと不具合が出る可能性があります）\tOK Cancel\t";
constexpr char kFinished[] = "アップデート終了\tファイル更新処理が終了しました\tOK\tOK";
constexpr char kUpToDate[] = "アップデート終了\t全データが最新でしたので更新処理は行いませんでした\tOK\tOK";
constexpr char kUserAbort[] = "アップデート中止\tユーザーにより更新処理を中止しました。\tOK\tOK";

// A temporary machine: the update package (the working directory), the
// install folder, the config and data folders and the answer file.
class UpdateProgramTest : public testing::Test {
 protected:
  UpdateProgramTest() : root_(false) {}

  std::string Path(const std::string& name) const { return root_.path() + "/" + name; }

  // The settings file that records the install folder.
  void RecordInstallFolder(const std::string& folder) const {
    root_.WriteFile("config/Morlo/FernmoorTovan.conf", "# installer\nDirectory=" + folder + "\n");
  }

  int Run(const std::string& answers) const {
    root_.WriteFile("answers.txt", answers);
    return ProgramRun(Path("package"), {UPDATE_BINARY}, {{"XDG_CONFIG_HOME", Path("config")},
                                       {"XDG_DATA_HOME", Path("data")},
                                       {"FERNMOOR_UI_ANSWERS", Path("answers.txt")},
                                       {"FERNMOOR_UI_RECORD", Path("record.txt")}});
  }

  std::vector<std::string> Record() const {
    return root_.Exists("record.txt") ? Lines(root_.ReadFile("record.txt")) : std::vector<std::string>{};
  }

  TempDir root_;
};

// With no display to open (none named, or one that cannot be reached) the
// program says so and exits with 1 instead of aborting inside the toolkit.
TEST_F(UpdateProgramTest, NoDisplayEndsWithExitCodeOne) {
  root_.MakeDir("package");
  for (const char* display : {"", ":97"}) {
    SCOPED_TRACE(display);
    EXPECT_EQ(ProgramRun(Path("package"), {UPDATE_BINARY},
                         {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                          {"XDG_CONFIG_HOME", Path("config")}, {"XDG_DATA_HOME", Path("data")}}),
              1);
  }
  EXPECT_FALSE(root_.Exists("record.txt"));
}

TEST_F(UpdateProgramTest, ReplacesALooseFileAndAddsAnArchiveMember) {
  const std::vector<FixtureMember> members = {{"bg01.qzs", "picture"}, {"ev01.qzs", "event"}};
  root_.WriteFile("install/FM02.dat", ArchiveBytesBuild(members));
  root_.WriteFile("install/game.ini", "old settings");
  root_.WriteFile("install/Setup.log", "F\tgame.ini\r\n");
  root_.WriteFile("package/game.ini", "new settings");
  root_.WriteFile("package/ev02.qzs", "second event");
  root_.WriteFile("package/readme.txt", "read me");
  root_.WriteFile("package/UpDate.lst", "R\tgame.ini\nI\tFM02.dat\tev02.qzs\nC\treadme.txt\n");
  // Recorded without a final separator: names still land inside the folder.
  RecordInstallFolder(Path("install"));

  ASSERT_EQ(Run("!click\t\t1002, 50\n"), 0);

  EXPECT_EQ(root_.ReadFile("install/game.ini"), "new settings");
  EXPECT_EQ(root_.ReadFile("install/readme.txt"), "read me");
  const std::optional<FixtureArchive> archive = ArchiveBytesParse(root_.ReadFile("install/FM02.dat"));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->magic, "QZC001");
  std::vector<FixtureMember> expected = members;
  expected.push_back({"ev02.qzs", "second event"});
  EXPECT_EQ(archive->members, expected);
  EXPECT_EQ(root_.ReadFile("install/Setup.log"), "F\tgame.ini\r\nF\t" + Path("install") + "/readme.txt\r\n");
  EXPECT_EQ(Record(), (std::vector<std::string>{kConfirm, kFinished}));
  EXPECT_FALSE(root_.Exists("readme.txt")) << "nothing lands beside the install folder";
}

TEST_F(UpdateProgramTest, EverythingUpToDateWritesNothing) {
  const std::string archive = ArchiveBytesBuild({{"ev02.qzs", "second event"}});
  root_.WriteFile("install/FM02.dat", archive);
  root_.WriteFile("install/game.ini", "settings");
  root_.WriteFile("install/Setup.log", "");
  root_.WriteFile("package/game.ini", "settings");
  root_.WriteFile("package/ev02.qzs", "second event");
  root_.WriteFile("package/UpDate.lst", "C\tgame.ini\nI\tFM02.dat\tev02.qzs\n");
  RecordInstallFolder(Path("install/"));

  ASSERT_EQ(Run("!click\t\t1002, 50\n"), 0);

  EXPECT_EQ(root_.ReadFile("install/FM02.dat"), archive);
  EXPECT_EQ(root_.ReadFile("install/game.ini"), "settings");
  EXPECT_EQ(root_.ReadFile("install/Setup.log"), "");
  EXPECT_EQ(Record(), (std::vector<std::string>{kConfirm, kUpToDate}));
}

// Three lines; Cancel is pressed while the bar stands at 333, that is after
// the second line and before the third.
TEST_F(UpdateProgramTest, CancelDuringTheRun) {
  struct Case {
    const char* name;
    const char* answer;  // to the abort question
    std::string lastFile;
    std::vector<std::string> record;
  };
  const Case cases[] = {
      {"answered Cancel: the update goes on", "Cancel", "new",
       {kConfirm, std::string(kAbortQuestion) + "Cancel", kFinished}},
      {"answered OK: abort box, then close", "OK", "old", {kConfirm, std::string(kAbortQuestion) + "OK", kUserAbort}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      root_.WriteFile(std::string("install/") + name, "old");
      root_.WriteFile(std::string("package/") + name, "new");
    }
    root_.WriteFile("package/UpDate.lst", "R\ta.txt\nR\tb.txt\nR\tc.txt\n");
    RecordInstallFolder(Path("install/"));
    std::remove(Path("record.txt").c_str());

    ASSERT_EQ(Run(std::string("!click\t\t1002, 50\n!click\t\t2, 0, 333\nアップデート処理の中止\t\t") + c.answer + "\n"),
              0);

    EXPECT_EQ(root_.ReadFile("install/a.txt"), "new");
    EXPECT_EQ(root_.ReadFile("install/b.txt"), "new");
    EXPECT_EQ(root_.ReadFile("install/c.txt"), c.lastFile);
    EXPECT_EQ(Record(), c.record);
  }
}

TEST_F(UpdateProgramTest, CancelBeforeExecuteEndsAtOnce) {
  root_.WriteFile("install/game.ini", "old");
  root_.WriteFile("package/game.ini", "new");
  root_.WriteFile("package/UpDate.lst", "R\tgame.ini\n");
  RecordInstallFolder(Path("install/"));

  ASSERT_EQ(Run("!click\t\t2, 0\n"), 0);

  EXPECT_EQ(root_.ReadFile("install/game.ini"), "old");
  EXPECT_EQ(Record(), std::vector<std::string>{});
}

// No recorded folder: the field proposes the product's folder under the data
// folder, and the player browses to the real one.
TEST_F(UpdateProgramTest, BrowsedFolderIsUpdated) {
  root_.WriteFile("install/game.ini", "old");
  root_.WriteFile("package/game.ini", "new");
  root_.WriteFile("package/UpDate.lst", "R\tgame.ini\n");

  ASSERT_EQ(Run("!folder\tインストール\t" + Path("install") + "\n!click\t\t1001, 50\n!click\t\t1002, 50\n"), 0);

  EXPECT_EQ(root_.ReadFile("install/game.ini"), "new");
  EXPECT_EQ(Record(), (std::vector<std::string>{"!folder\tインストールフォルダの選択\t" + Path("data") +
                                                    "/Morlo/FernmoorTovan/\t" + Path("install"),
                                                kConfirm, kFinished}));
}

}  // namespace
