// Copying archive members out with FileExtract and FileExtractDialog: the
// targets a script may name (below the game folder or the save folder only),
// the box for a member no archive holds, and the player's choice in the
// save-file dialog with its path limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "platform/window/file_dialog.h"
#include "platform/window/ui_responder.h"
#include "tests/shell/archive_fixture.h"

namespace {

// The NUL stands inside the text, so a copy that treats the member as a C string would lose "with
// a NUL".
constexpr char kMember[] = "member bytes\0with a NUL";
// The explicit length keeps the bytes behind the NUL: sizeof is 24 with the terminator, so 23 are
// taken. From the pointer alone the string would end after 12.
const std::string kMemberBytes(kMember, sizeof kMember - 1);
constexpr char kDialogTitle[] =  // ファイル出力先の選択
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x8F\x6F\x97\xCD\x90\xE6\x82\xCC\x91\x49\x91\xF0";

class FileExtractTest : public CommandsTest {
 protected:
  // The setting ends in '\', so the target dir_.path() + "/save\\kept.txt" used below starts with
  // exactly this text, mixed slashes included.
  void SettingsPrepare() override { gAppSettings->gSaveDataDirectory = dir_.path() + "/save\\"; }
  void SetUp() override {
    CommandsTest::SetUp();
    dir_.WriteFile("FM01.dat", ArchiveBytes({{"doc\\readme.txt", kMemberBytes}}));
    // Reset after the archive is written, so that the lookup does not go by a table from before
    // FM01.dat was there.
    ArchiveTableReset();
    // The folders of the accepted targets must exist beforehand; "nofolder" is left out on purpose
    // for the case that is refused.
    dir_.MakeDir("doc");
    dir_.MakeDir("out");
    dir_.MakeDir("save");
    dir_.MakeDir("game");
  }
  // The script's call with its text arguments quoted (scripts take '\' as it
  // stands); the result.
  int32_t Extract(const std::string& command, const std::vector<std::string>& texts) {
    std::string call = "Flag[0] = " + command + "(";
    // Two texts a and b give ("a", "b"), an empty list gives (), which is how the case without
    // arguments is run.
    for (size_t i = 0; i < texts.size(); ++i) call += (i ? ", \"" : "\"") + texts[i] + "\"";
    // 99 is neither result of the command, so a call that never assigns Flag[0] cannot pass for a
    // 0 or a 1.
    engine().Flag[0] = 99;
    RunOnGameThread(call + ")");
    return Flag(0);
  }
};

TEST_F(FileExtractTest, TargetsBelowTheGameOrSaveFolderAreWrittenAndOthersRefused) {
  dir_.WriteFile("out/existing.txt", "old content");
  // The cases run in one folder without a clean-up between them, so each accepted case has a
  // target of its own.
  struct Case {
    std::vector<std::string> arguments;
    int32_t result;
    std::optional<std::string> written;  // the file (relative, UTF-8) that holds the member
  };
  // A ".." is refused even where the path would end inside the game folder, as out\..\inside.txt
  // does. An absolute path passes for the save folder but not for the game folder. Leaving the
  // target out means the member's own name, while an empty target gives 0.
  const std::vector<Case> cases = {
      {{"doc\\readme.txt", "out\\copy.txt"}, 1, "out/copy.txt"},
      {{"DOC\\README.TXT", "OUT\\upper.txt"}, 1, "out/upper.txt"},
      {{"doc\\readme.txt"}, 1, "doc/readme.txt"},
      {{"doc\\readme.txt", "out/slashes.txt"}, 1, "out/slashes.txt"},
      {{"doc\\readme.txt", "out\\existing.txt"}, 1, "out/existing.txt"},
      {{"doc\\readme.txt", dir_.path() + "/save\\kept.txt"}, 1, "save/kept.txt"},
      {{"doc\\readme.txt", "..\\escape.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", "out\\..\\..\\escape.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", "out\\..\\inside.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", dir_.path() + "/game/absolute.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", dir_.path() + "/save\\..\\escape.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", "C:\\escape.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", "\\escape.txt"}, 0, std::nullopt},
      {{"doc\\readme.txt", ""}, 0, std::nullopt},
      {{"doc\\readme.txt", "nofolder\\x.txt"}, 0, std::nullopt},
      {{}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    // back() may not be called on an empty vector, hence the text for the case without arguments.
    SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments.back());
    EXPECT_EQ(Extract("FileExtract", c.arguments), c.result);
    if (c.written) {
      EXPECT_EQ(dir_.ReadFile(*c.written), kMemberBytes);
    }
  }
  // The places where refused targets would have landed, looked at once after the whole run.
  // "nofolder" is in the list because the command must not create a missing folder either.
  for (const char* refused : {"../escape.txt", "inside.txt", "game/absolute.txt", "escape.txt", "nofolder"})
    EXPECT_FALSE(dir_.Exists(refused)) << refused;
  // A refused target shows only in the result; the player sees neither a box nor a dialog.
  EXPECT_EQ(boxes_.BoxCount(), 0u);
  EXPECT_TRUE(boxes_.SaveFileDialogs().empty());
}

TEST_F(FileExtractTest, AMemberNoArchiveHoldsIsReportedAndNothingIsCreated) {
  for (const char* command : {"FileExtract", "FileExtractDialog"}) {
    SCOPED_TRACE(command);
    // Cleared for each command, so that the count of one box below belongs to this command alone.
    boxes_.Clear();
    EXPECT_EQ(Extract(command, {"nothing.txt", "out\\nothing.txt"}), 0);
    const std::vector<MessageBoxRequest> boxes = boxes_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "ComponentFile Access Error");
    EXPECT_EQ(boxes[0].text, "filename:nothing.txt\n");
    EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_FALSE(dir_.Exists("out/nothing.txt"));
  }
  // The dialog command runs last and nothing is cleared after it: a missing member is reported
  // before any dialog opens.
  EXPECT_TRUE(boxes_.SaveFileDialogs().empty());
}

TEST_F(FileExtractTest, TheDialogProposesTheTargetAndWritesWhereThePlayerChose) {
  // Anywhere the player picks, within the path limit of 255 characters.
  const std::string picked = dir_.path() + "/game/picked.txt";
  // Must stay shorter than 255 characters, or the unsigned subtractions below wrap round.
  const std::string base = dir_.path() + "/game/";
  // With a base of 40 characters this adds 215, for a path of exactly 255; the next one is a
  // single character longer. The different letters keep the two files apart.
  const std::string longest = base + std::string(255 - base.size(), 'n');
  const std::string tooLong = base + std::string(256 - base.size(), 'm');
  // The answers are used up in this order, one for each dialog; the empty one is the player
  // cancelling.
  boxes_.SaveFileDialogAnswer(picked);
  boxes_.SaveFileDialogAnswer("");
  boxes_.SaveFileDialogAnswer(longest);
  boxes_.SaveFileDialogAnswer(tooLong);

  EXPECT_EQ(Extract("FileExtractDialog", {"doc\\readme.txt", "proposal.txt"}), 1);
  EXPECT_EQ(dir_.ReadFile("game/picked.txt"), kMemberBytes);
  EXPECT_EQ(Extract("FileExtractDialog", {"doc\\readme.txt"}), 0);  // cancelled
  // Cancelling does not fall back on the proposed name.
  EXPECT_FALSE(dir_.Exists("doc/readme.txt"));
  EXPECT_EQ(Extract("FileExtractDialog", {"doc\\readme.txt"}), 1);
  EXPECT_EQ(dir_.ReadFile("game/" + std::string(255 - base.size(), 'n')), kMemberBytes);
  EXPECT_EQ(Extract("FileExtractDialog", {"doc\\readme.txt"}), 0);
  EXPECT_FALSE(dir_.Exists("game/" + std::string(256 - base.size(), 'm')));

  const std::vector<SaveFileDialogRequest> dialogs = boxes_.SaveFileDialogs();
  // The path that is too long had its dialog as well: the limit applies to the choice, after the
  // player has made it.
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].owner, GameWindowHandle());
  EXPECT_EQ(dialogs[0].title, kDialogTitle);
  EXPECT_EQ(dialogs[0].proposedName, "proposal.txt");
  EXPECT_EQ(dialogs[0].flags, OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST);
  EXPECT_EQ(dialogs[1].proposedName, "doc\\readme.txt");  // one argument: the member's own name
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

}  // namespace
