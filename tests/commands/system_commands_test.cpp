// The system commands from scripts: confirmations and popup menus through the
// game window, the caption, the index text, the stores, the checks, the date
// and time and the play time on the virtual clock; and the global strings
// changed by the story while the main thread writes "System.dat".
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "platform/system/clock.h"
#include "platform/window/menu.h"
#include "platform/window/ui_responder.h"
#include "script/command_table.h"
#include "shell/already_store.h"
#include "shell/date_time.h"

namespace {

// The caption expected when a script passes only the question. It is compared byte for byte with
// the caption the box received, so it must stay in the engine's CP932 encoding.
constexpr char kConfirmCaption[] = "\x8A\x6D\x94\x46";  // 確認
// The flags shared by every box the cases expect; each case adds only its own set of buttons.
constexpr uint32_t kConfirmIcon = MB_ICONEXCLAMATION | MB_TOPMOST;

using SystemCommandsTest = CommandsTest;

TEST_F(SystemCommandsTest, EveryCommandOfTheLibraryHasItsHandler) {
  for (const char* name :
       {"WindowNameSet", "WindowIconChange", "SavePopMenu", "LoadPopMenu", "FontPopMenu", "Confirmation",
        "CursorShow", "CursorHide", "CursorLoad", "CursorAutoHide", "MouseXPointGet", "MouseYPointGet",
        "MousePointSet", "NowScriptStateGet", "SystemDataWrite", "AlreadyDataWrite", "Index", "FileExtract",
        "FileExtractDialog", "FileExistCheck", "DebugModeCheck", "ExclusiveCheck", "Year", "Month", "Day", "Hour",
        "Minute", "Second", "Millisecond", "Week", "PlayTime", "PlayTimeReset"}) {
    const int32_t row = ScriptCommandFind(name);
    // A negative row means the name is not in the table. The assertion ends the test there,
    // because the next line would otherwise index the table with that row.
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

TEST_F(SystemCommandsTest, ConfirmationFormsShowTheirBoxAndGiveTheAnswer) {
  struct Case {
    const char* call;
    int answer;
    int32_t result;
    // The owner in these requests is never compared, since the window's handle is known only while
    // the test runs. Text, caption and flags are.
    std::optional<MessageBoxRequest> box;  // none: no box is shown
  };
  // With one argument it is the question; with two or more the caption comes first. The third
  // chooses the buttons: 0 for OK and Cancel, 1 for OK alone, 2 for Yes and No. For 3, -1 or no
  // arguments the prepared IDOK is never asked for and the result is 0.
  const std::vector<Case> cases = {
      {"Confirmation(\"ask\")", IDOK, 1, MessageBoxRequest{0, "ask", kConfirmCaption, MB_OKCANCEL | kConfirmIcon}},
      {"Confirmation(\"ask\")", IDCANCEL, 0, MessageBoxRequest{0, "ask", kConfirmCaption, MB_OKCANCEL | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\")", IDOK, 1, MessageBoxRequest{0, "ask", "cap", MB_OKCANCEL | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\", 0)", IDCANCEL, 0, MessageBoxRequest{0, "ask", "cap", MB_OKCANCEL | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\", 1)", IDOK, 1, MessageBoxRequest{0, "ask", "cap", MB_OK | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\", 2)", IDYES, 1, MessageBoxRequest{0, "ask", "cap", MB_YESNO | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\", 2)", IDNO, 0, MessageBoxRequest{0, "ask", "cap", MB_YESNO | kConfirmIcon}},
      {"Confirmation(\"cap\", \"ask\", 3)", IDOK, 0, std::nullopt},
      {"Confirmation(\"cap\", \"ask\", -1)", IDOK, 0, std::nullopt},
      {"Confirmation()", IDOK, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " answered " + std::to_string(c.answer));
    // A new responder for each case keeps the boxes of earlier cases out of the count below. It is
    // declared before the scope that points to it, so it is destroyed after that scope.
    ScriptedUiResponder responder;
    ScopedUiResponder scope(&responder);
    responder.Answer("", c.answer);
    // 99 is neither possible answer, so a command that stores nothing cannot pass for one that
    // gave 0.
    engine().Flag[0] = 99;
    RunOnGameThread(std::string("Flag[0] = ") + c.call);
    EXPECT_EQ(Flag(0), c.result);
    const std::vector<MessageBoxRequest> boxes = responder.Boxes();
    if (!c.box) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, GameWindowHandle());
    EXPECT_EQ(boxes[0].text, c.box->text);
    EXPECT_EQ(boxes[0].caption, c.box->caption);
    EXPECT_EQ(boxes[0].flags, c.box->flags);
  }
}

TEST_F(SystemCommandsTest, PopupMenusOpenAtThePointOrRightAlignedAtTheTopRight) {
  struct Case {
    const char* call;
    uint32_t firstId;  // 0: the font menu, whose items depend on the faces found
    int32_t clientX, clientY;
    uint32_t flags;
  };
  // Both coordinates are needed for the menu to open at a point. LoadPopMenu(5) therefore ignores
  // its 5 and opens like the call without arguments, at client point (160, 0) with its right edge
  // there.
  const std::vector<Case> cases = {
      {"SavePopMenu(12, 34)", kMenuSaveSlotBase + 1, 12, 34, 0},
      {"SavePopMenu()", kMenuSaveSlotBase + 1, 160, 0, TPM_RIGHTALIGN},
      {"LoadPopMenu(5, 6)", kMenuLoadSlotBase + 1, 5, 6, 0},
      {"LoadPopMenu(5)", kMenuLoadSlotBase + 1, 160, 0, TPM_RIGHTALIGN},
      {"FontPopMenu(7, 8)", 0, 7, 8, 0},
      {"FontPopMenu()", 0, 160, 0, TPM_RIGHTALIGN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ScriptedUiResponder responder;
    ScopedUiResponder scope(&responder);
    RunOnGameThread(c.call);
    const std::vector<PopupMenuRequest> menus = responder.Menus();
    ASSERT_EQ(menus.size(), 1u);
    // WindowClientToScreen changes its arguments in place, so the case's client point is copied
    // first. The menu request holds screen coordinates.
    int32_t x = c.clientX, y = c.clientY;
    WindowClientToScreen(GameWindowHandle(), x, y);
    EXPECT_EQ(menus[0].x, x);
    EXPECT_EQ(menus[0].y, y);
    EXPECT_EQ(menus[0].flags, c.flags);
    if (c.firstId != 0) {
      ASSERT_EQ(menus[0].items.size(), 10u);
      EXPECT_EQ(menus[0].items[0].id, c.firstId);
    }
  }
}

TEST_F(SystemCommandsTest, CaptionAndIndexText) {
  const std::string caption = "\x83\x65\x83\x58\x83\x67 2";  // テスト 2
  // The call without arguments comes second on purpose: the caption checked below must still be
  // the one set before it.
  RunOnGameThread("WindowNameSet(\"" + caption + "\") WindowNameSet() Index(\"second line\")");
  EXPECT_EQ(WindowCaptionGet(GameWindowHandle()), caption);
  EXPECT_EQ(gGameWindow->caption, caption);
  EXPECT_EQ(engine().indexText, std::optional<std::string>("second line"));
  // Without an argument Index removes the text altogether, unlike WindowNameSet, which leaves the
  // old caption standing.
  RunOnGameThread("Index()");
  EXPECT_FALSE(engine().indexText.has_value());
}

TEST_F(SystemCommandsTest, ChecksAndFileTests) {
  dir_.WriteFile("data/a.txt", "a");
  // A folder whose name ends like a file's shows that only files count: asking for it by name
  // gives 0.
  dir_.MakeDir("data/folder.txt");
  gNowScriptState = 1;
  struct Case {
    const char* call;
    int32_t result;
  };
  // ExclusiveCheck needs all eleven arguments, so ten zeros still give 0. In the case with large
  // values, 0x10000 is zero in sixteen bits and 0x100 is zero in eight, so every field ends up
  // zero. 0x8000 as the third argument survives in its sixteen bits and gives 0 as the result.
  const std::vector<Case> cases = {
      {"DebugModeCheck()", 0},
      {"NowScriptStateGet()", 1},
      {"ExclusiveCheck(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 1},
      {"ExclusiveCheck()", 0},
      {"ExclusiveCheck(0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 0},
      // Each value is cut to its field: these are zero there.
      {"ExclusiveCheck(0, 0x10000, 0x20000, 0x100, 0x200, 0x300, 0x400, 0x500, 0x600, 0x700, 0x800)", 1},
      {"ExclusiveCheck(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)", 0},
      {"ExclusiveCheck(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)", 0},
      {"ExclusiveCheck(0, 0, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0)", 0},
      {"FileExistCheck(\"data\\a.txt\")", 1},
      {"FileExistCheck(\"DATA\\A.TXT\")", 1},
      {"FileExistCheck(\"data\\*.txt\")", 1},
      {"FileExistCheck(\"data\\a.*\")", 1},
      {"FileExistCheck(\"data\\folder.txt\")", 0},
      {"FileExistCheck(\"data\\b*\")", 0},
      {"FileExistCheck()", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    engine().Flag[0] = 99;
    RunOnGameThread(std::string("Flag[0] = ") + c.call);
    EXPECT_EQ(Flag(0), c.result);
  }
}

TEST_F(SystemCommandsTest, TheScriptStateIsZeroAtStart) {
  gNowScriptState = 0;
  engine().Flag[0] = 99;
  RunOnGameThread("Flag[0] = NowScriptStateGet()");
  EXPECT_EQ(Flag(0), 0);
}

TEST_F(SystemCommandsTest, StoreWritesReportWhatTheWritersDid) {
  // Not read yet: nothing is written, and that counts as written.
  RunOnGameThread("Flag[0] = SystemDataWrite() Flag[1] = AlreadyDataWrite()");
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_FALSE(dir_.Exists("System.dat"));

  // No System.dat exists yet, so the result is not checked. The attempt is still needed, because
  // before it the write commands report success without creating a file.
  SystemFileRead(*gAppSettings);
  RunOnGameThread("GlobalFlag[3] = 33 Flag[0] = SystemDataWrite() Flag[1] = AlreadyDataWrite()");
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(Flag(1), 1);
  ASSERT_TRUE(dir_.Exists("System.dat"));
  EXPECT_TRUE(dir_.Exists("Already.dat"));
  // Reading into fresh settings proves that the 33 comes from the file and not from the memory the
  // script has just changed.
  auto read = std::make_unique<AppSettings>();
  AppSettingsInit(*read, 0);
  ASSERT_TRUE(SystemFileRead(*read));
  EXPECT_EQ(read->gGlobalFlags[3], 33);
  AppSettingsRelease(*read);
}

// A save folder that does not exist, with write errors silenced.
class StoreWriteFailureTest : public CommandsTest {
 protected:
  void SettingsPrepare() override {
    gAppSettings->gSaveDataDirectory = "missing\\";
    gAppSettings->FileWriteFalseContinue = 1;
  }
};

TEST_F(StoreWriteFailureTest, AFailedSystemDataWriteGivesZero) {
  // Without this read the command would skip the write and report 1, and the failure would never
  // be reached.
  SystemFileRead(*gAppSettings);
  engine().Flag[0] = 99;
  RunOnGameThread("Flag[0] = SystemDataWrite()");
  EXPECT_EQ(Flag(0), 0);
  // The failed write must not create the folder it was missing.
  EXPECT_FALSE(dir_.Exists("missing"));
}

TEST_F(SystemCommandsTest, DateAndTimeFieldsAreTheLocalTime) {
  // The clock is read before and after the script, and the fields are compared only if both
  // readings fall in the same second. If the first reads 59.990 and the last 00.005, Second()
  // could rightly give 59 or 0, so the attempt is repeated, up to five times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    LocalDateTime before, after;
    ASSERT_TRUE(LocalTimeGet(before));
    RunOnGameThread(
        "Flag[0] = Year() Flag[1] = Month() Flag[2] = Day() Flag[3] = Hour() Flag[4] = Minute() "
        "Flag[5] = Second() Flag[6] = Millisecond() Flag[7] = Week()");
    ASSERT_TRUE(LocalTimeGet(after));
    if (before.second != after.second || before.minute != after.minute) continue;  // read across a second
    EXPECT_EQ(Flag(0), before.year);
    EXPECT_GE(Flag(0), 2000);
    EXPECT_EQ(Flag(1), before.month);
    EXPECT_EQ(Flag(2), before.day);
    EXPECT_EQ(Flag(3), before.hour);
    EXPECT_EQ(Flag(4), before.minute);
    EXPECT_EQ(Flag(5), before.second);
    // Milliseconds move on while the script runs, so they can only be bounded by the two readings.
    // The bounds hold because the second is known to be the same.
    EXPECT_GE(Flag(6), before.millisecond);
    EXPECT_LE(Flag(6), after.millisecond);
    EXPECT_EQ(Flag(7), before.weekday);
    return;
  }
  FAIL() << "the second changed during every reading";
}

TEST_F(SystemCommandsTest, PlayTimeAdvancesWithTheClock) {
  struct Case {
    uint32_t clockStart;
    uint32_t stored;   // seconds in System.dat
    uint32_t elapsed;  // ms since the interval began
    int32_t seconds;
  };
  // The result is the stored seconds plus the elapsed time in whole seconds, the rest dropped: 100
  // and 2500 ms give 102, 7 and 999 ms give 7. In the last case the clock starts 4096 ms before
  // its wrap and ends at 5904; the unsigned difference is still 10000 ms, so 10 seconds.
  const std::vector<Case> cases = {
      {5000, 0, 10000, 10},
      {5000, 100, 2500, 102},
      {5000, 7, 999, 7},
      {0xFFFFF000u, 0, 10000, 10},  // across the wrap of the clock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockStart);
    // The clock must be set before the start of the interval is taken from it, or the elapsed time
    // would be measured from another clock value.
    ClockUseVirtual(c.clockStart);
    gAppSettings->gPlayTime = c.stored;
    gAppSettings->gPlayTimeStart = ClockMs();
    RunOnGameThread("Wait(" + std::to_string(c.elapsed) + ") Flag[0] = PlayTime()");
    EXPECT_EQ(Flag(0), c.seconds);
  }
  // The reset starts a new count from now.
  gAppSettings->gPlayTime = 500;
  // The reset drops both the stored 500 seconds and the 3 seconds just waited, so the first
  // reading is 0 and the second counts only the 10 seconds after it.
  RunOnGameThread("Wait(3000) PlayTimeReset() Flag[1] = PlayTime() Wait(10000) Flag[2] = PlayTime()");
  EXPECT_EQ(Flag(1), 0);
  EXPECT_EQ(Flag(2), 10);
  // PlayTime only computes its result: the stored value is still the zero of the reset although 10
  // seconds have been reported.
  EXPECT_EQ(gAppSettings->gPlayTime.load(), 0u);
}

// The story changes global strings and flags while the main thread writes
// "System.dat" again and again; the file written last holds the final values.
TEST_F(SystemCommandsTest, GlobalStringsChangeWhileTheMainThreadWritesSystemDat) {
  // The settings must have been read once, or the writes below would count as done without writing
  // anything.
  SystemFileRead(*gAppSettings);
  int writes = 0;
  RunOnGameThread(
      "LOOP\n"
      "GlobalString[Flag[0] % 50] = \"value \" + NumberToString(Flag[0])\n"
      "GlobalFlag[Flag[0] % 50] = Flag[0]\n"
      "\x8E\xE5\x90\x6C\x8C\xF6 = NumberToString(Flag[0])\n"  // 主人公
      "Flag[0] = Flag[0] + 1\n"
      "if(Flag[0] % 500 = 0) { Flag[1] = Flag[1] + SystemDataWrite() }\n"
      "if(Flag[0] < 3000) { ScriptJump(LOOP) }\n",
      [&] {
        EXPECT_TRUE(SystemFileWrite(*gAppSettings));
        ++writes;
      });
  // If the callback never ran, the story met no competing write and the test would prove nothing.
  EXPECT_GT(writes, 0);
  // The counter is raised before it is tested, so the story writes at 500, 1000 and so on up to
  // 3000, six times. The last of these comes after the final assignments, so the file is complete
  // whichever thread writes last.
  EXPECT_EQ(Flag(1), 6);  // every write the story asked for succeeded
  auto read = std::make_unique<AppSettings>();
  AppSettingsInit(*read, 0);
  ASSERT_TRUE(SystemFileRead(*read));
  // The last fifty passes have the numbers 2950 to 2999. As 2950 % 50 is 0, slot i ends with 2950
  // + i. A string and a flag that disagree would show a lost or torn write.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(read->gGlobalStrings[i], "value " + std::to_string(2950 + i)) << i;
    EXPECT_EQ(read->gGlobalFlags[i], 2950 + i) << i;
  }
  EXPECT_EQ(read->gProtagonistName, "2999");
  AppSettingsRelease(*read);
}

}  // namespace
