/*
 * Checks how settings text becomes fields, layer by layer: IniNumber reads one number,
 * DefaultIniParse splits text into keys and values, DefaultIniApply stores them in an AppSettings
 * and a few globals, and DefaultIniLoad first finds the text in an archive or on disk. Parse and
 * apply tests are tables of short texts, with fresh settings for each apply case because lines add
 * to or override what is already there. The save-folder tests script their answers beforehand,
 * since the message box comes up inside DefaultIniApply. The load tests work on the global
 * settings object instead.
 */
#include "shell/default_ini.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "platform/window/ui_responder.h"
#include "shell/app_settings.h"
#include "shell/archive.h"
#include "tests/shell/archive_fixture.h"
#include "tests/support/temp_dir.h"

using namespace std::string_literals;

namespace {

// Besides the new object, this resets three globals that DefaultIniApply writes; otherwise a
// volume name or sound type from one case would still be there in the next. The object is
// initialised because many cases compare against starting values such as 640 x 480.
std::unique_ptr<AppSettings> FreshSettings() {
  auto settings = std::make_unique<AppSettings>();
  AppSettingsInit(*settings, 0);
  gFileSearchVolumeName.reset();
  gSoundVolumeLog = 0;
  gMovieVolumeLog = 0;
  return settings;
}

using Values = std::vector<int32_t>;

}  // namespace

// A leading 0 means octal, so 010 is 8, while 08 stops at the 8 and gives 0. Reading ends at the
// first character that does not fit the base. Results outside 32 bits are clamped, not wrapped:
// 037777777777 is 4294967295 and becomes INT32_MAX.
TEST(IniNumber, BasesSignsStopsAndLimits) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},          {"42", 42},         {"0x3", 3},          {"0XfF", 255},
      {"010", 8},        {"08", 0},          {"0x", 0},           {"0xg1", 0},
      {"-12abc", -12},   {"+7", 7},          {"abc", 0},          {"", 0},
      {"-", 0},          {"\v5", 5},         {"1.5", 1},          {"-0x10", -16},
      {"2147483647", INT32_MAX},             {"2147483648", INT32_MAX},
      {"0xFFFFFFFF", INT32_MAX},             {"99999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},            {"-2147483649", INT32_MIN},
      {"-0x80000000", INT32_MIN},            {"037777777777", INT32_MAX},
  };
  // The quotes make empty text and leading whitespace visible in a failure.
  for (const Case& c : cases) EXPECT_EQ(IniNumber(c.text), c.value) << '"' << c.text << '"';
}

// A line counts if its first word is followed by '=', a comment or the line's end, so "Two Words =
// 1" gives nothing while a bare key gives an entry without values. Spaces, tabs and commas
// separate values, and a run of them adds no empty one. Two slashes start a comment, a single
// slash belongs to its word, and a second '=' is ordinary text.
TEST(DefaultIniParse, LinesWordsAndComments) {
  struct Case {
    std::string text;
    std::vector<IniLine> lines;
  } cases[] = {
      {"", {}},
      {"\r\n\n\r  \t, //just a comment\r\n", {}},
      {"Key = a b,c\td", {{"Key", {"a", "b", "c", "d"}}}},
      {"Key=a,,b", {{"Key", {"a", "b"}}}},
      {"Key", {{"Key", {}}}},
      {"Key =", {{"Key", {}}}},
      {"  Key//=1", {{"Key", {}}}},
      {"Key = 1//2 3", {{"Key", {"1"}}}},
      {"Key = a/b /c", {{"Key", {"a/b", "/c"}}}},
      {"Key = a=b", {{"Key", {"a=b"}}}},
      {"Two Words = 1", {}},
      {"Two Words", {}},
      {"= 1", {}},
      {"A = 1\rB = 2\nC = 3\r\nD", {{"A", {"1"}}, {"B", {"2"}}, {"C", {"3"}}, {"D", {}}}},
      // The text ends at its first NUL, as the file's appended NUL does.
      {"A = 1\0\nB = 2"s, {{"A", {"1"}}}},
      // Double-byte characters: trail bytes 0x5C and 0x7C stay inside values;
      // a lead byte takes the byte after it even when that is a separator or
      // a '/', but never a line end or the end of the text.
      {"Key = \x95\x5C\x83\x7C,\x95\x5C\r\n", {{"Key", {"\x95\x5C\x83\x7C", "\x95\x5C"}}}},
      {"Key = a\x81 b,\x81/\x81/x", {{"Key", {"a\x81 b", "\x81/\x81/x"}}}},
      {"Key = x\x81\rNext = y\x82\nLast = z\x83",
       {{"Key", {"x\x81"}}, {"Next", {"y\x82"}}, {"Last", {"z\x83"}}}},
      {"\x8E\xE5 = 1", {{"\x8E\xE5", {"1"}}}},
  };
  for (const Case& c : cases) {
    std::vector<IniLine> lines = DefaultIniParse(c.text);
    // Stops here if the counts differ, since the loop indexes both vectors together.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].key, c.lines[i].key) << c.text;
      EXPECT_EQ(lines[i].values, c.lines[i].values) << c.text;
    }
  }
}

TEST(DefaultIniParse, AtMostSeventeenValuesAnd1023BytesOfALine) {
  std::string many = "Key =";
  // Values 18 to 20 are dropped, but the line itself stays valid.
  for (int i = 1; i <= 20; ++i) many += " " + std::to_string(i);
  auto lines = DefaultIniParse(many);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].values.size(), 17u);
  EXPECT_EQ(lines[0].values.back(), "17");

  // Bytes 1021-1022 hold "22"; what follows on the same line is not read,
  // and the next line is read as usual.
  std::string line = "Key = 1";
  // Fills bytes 0 to 1020, so "22" takes the last two of the 1023 bytes and the space behind it
  // already lies outside.
  line.resize(1021, ' ');
  line += "22 33 44";
  // The tail is made long so that the parser has to skip to the real line end before it can find
  // Next.
  lines = DefaultIniParse(line + std::string(80, 'x') + "\r\nNext = 9");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"1", "22"}));
  EXPECT_EQ(lines[1].key, "Next");

  // A double-byte character across the limit is left out whole.
  std::string split = "Key = 1";
  // The lead byte lands on byte 1022, the last one allowed, and its trail byte on 1023. Keeping
  // half of the pair would add a second value of one stray byte.
  split.resize(1022, ' ');
  split += "\x95\x5C";
  lines = DefaultIniParse(split);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values, (std::vector<std::string>{"1"}));
}

// Kinds of setting differ when values are missing. Flags store 0 or 1, so 0x10 gives 1, and a bare
// key turns a flag off. Plain numbers and pairs keep what they had if too few values follow. Lists
// grow from line to line, while for single values the later line wins. Key names must match in
// case.
TEST(DefaultIniApply, KindsDefaultsAndLineRules) {
  // An empty folder, so the cursor files named in the table cannot be found.
  TempDir dir;
  struct Case {
    std::string text;
    std::function<void(const AppSettings&)> check;
  } cases[] = {
      {"WindowSize = 800",
       [](const AppSettings& s) { EXPECT_EQ(s.gWindowWidth, 640); EXPECT_EQ(s.gWindowHeight, 480); }},
      {"WindowSize = 800 600 // the game's size\r\n",
       [](const AppSettings& s) { EXPECT_EQ(s.gWindowWidth, 800); EXPECT_EQ(s.gWindowHeight, 600); }},
      {"WindowSize=1024,768",
       [](const AppSettings& s) { EXPECT_EQ(s.gWindowWidth, 1024); EXPECT_EQ(s.gWindowHeight, 768); }},
      {"windowsize = 800 600\nWINDOWSIZE = 800 600",
       [](const AppSettings& s) { EXPECT_EQ(s.gWindowWidth, 640); EXPECT_EQ(s.gWindowHeight, 480); }},
      {"Window Size = 800 600\nWindowSize 800 600",
       [](const AppSettings& s) { EXPECT_EQ(s.gWindowWidth, 640); EXPECT_EQ(s.gWindowHeight, 480); }},
      {"SaveDataIntoHistoryData", [](const AppSettings& s) { EXPECT_EQ(s.SaveDataIntoHistoryData, 0); }},
      {"SaveDataIntoHistoryData = true", [](const AppSettings& s) { EXPECT_EQ(s.SaveDataIntoHistoryData, 0); }},
      {"SkipDrawSmooth = 0x10", [](const AppSettings& s) { EXPECT_EQ(s.SkipDrawSmooth, 1); }},
      {"SkipDrawSmooth = 1\nSkipDrawSmooth = 0", [](const AppSettings& s) { EXPECT_EQ(s.SkipDrawSmooth, 0); }},
      {"FontShadowThickSize = 0x3\tFontBorderThickSize = 1\nFontBorderThickSize = 010",
       [](const AppSettings& s) {
         // The second key on the first line is only one of its values.
         EXPECT_EQ(s.FontShadowThickSize, 3);
         // The 1 on the first line does not count, so this comes from the second line, where 010
         // is octal.
         EXPECT_EQ(s.FontBorderThickSize, 8);
       }},
      {"HistoryRowsMargin\nHistoryRowsMargin =",
       [](const AppSettings& s) { EXPECT_EQ(s.HistoryRowsMargin, 30); }},
      {"HistoryRowsMargin = 5\r\nHistoryRowsMargin = -6",
       [](const AppSettings& s) { EXPECT_EQ(s.HistoryRowsMargin, -6); }},
      {"HistoryRowsMargin = 0xFFFFFFFF", [](const AppSettings& s) { EXPECT_EQ(s.HistoryRowsMargin, INT32_MAX); }},
      {"HistorySoundIconPositionSet = 7\nHistoryRowsMargin = 1", [](const AppSettings& s) {
         // A pair needs two numbers: the lone 7 is ignored rather than stored in the first place.
         EXPECT_EQ(s.HistorySoundIconPositionSet, (std::array<int32_t, 2>{0, 0}));
         // The ignored line does not stop the one after it.
         EXPECT_EQ(s.HistoryRowsMargin, 1);
       }},
      {"HistorySoundIconPositionSet\t=\t-4\t0x10", [](const AppSettings& s) {
         // Tabs are accepted around '=' as well as between values, and both halves go through the
         // same number rules: 0x10 is 16.
         EXPECT_EQ(s.HistorySoundIconPositionSet, (std::array<int32_t, 2>{-4, 16}));
       }},
      {"SaveDataWithoutGraphicLayer = 10, 11\r\nSaveDataWithoutGraphicLayer = 20\r\nSaveDataWithoutGraphicLayer",
       [](const AppSettings& s) { EXPECT_EQ(s.SaveDataWithoutGraphicLayer, (Values{10, 11, 20})); }},
      {"SpriteWithoutGraphicAttribute = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19",
       [](const AppSettings& s) {
         // The parser keeps 17 values of a line, so 18 and 19 do not reach the list.
         EXPECT_EQ(s.SpriteWithoutGraphicAttribute,
                   (Values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
       }},
      {"// SaveDataWithoutGraphicTransmittance = 1\nSaveDataWithoutGraphicTransmittance = 2 // 3",
       [](const AppSettings& s) { EXPECT_EQ(s.SaveDataWithoutGraphicTransmittance, (Values{2})); }},
      {"SaveDataIntoSelectPointData = 1", [](const AppSettings& s) { EXPECT_EQ(s.SelectPointSaveDataEnable, 1); }},
      {"DebugMode_SaveDataWithoutScriptData = 1\nUnknownKey = 5",
       [](const AppSettings& s) { EXPECT_EQ(s.SaveDataWithoutScriptData, 0); }},
      {"SoundVolumeType = 1", [](const AppSettings&) {
         // One key sets the sound and the movie global alike.
         EXPECT_EQ(gSoundVolumeLog, 1);
         EXPECT_EQ(gMovieVolumeLog, 1);
       }},
      {"SoundVolumeType = 1\nSoundVolumeType", [](const AppSettings&) {
         // A bare key writes 0 here, whereas a bare HistoryRowsMargin keeps its value.
         EXPECT_EQ(gSoundVolumeLog, 0);
         EXPECT_EQ(gMovieVolumeLog, 0);
       }},
      {"HistoryRowsMargin = 3", [](const AppSettings&) { EXPECT_FALSE(gFileSearchVolumeName.has_value()); }},
      {"FileSearchVolumeName = GAME_DISC extra",
       [](const AppSettings&) { EXPECT_EQ(gFileSearchVolumeName, std::optional<std::string>("GAME_DISC")); }},
      {"FileSearchVolumeName",
       [](const AppSettings&) { EXPECT_EQ(gFileSearchVolumeName, std::optional<std::string>("")); }},
      // A value ending in a double-byte character before CR LF is read without the CR.
      {"NomalCursor = \x83\x5C\r\nSelectCursor = \x95\x5C.ani\r\n", [](const AppSettings& s) {
         // The name ends in the trail byte 0x5C. It must be kept with its lead byte, and the CR
         // behind it must still be seen as the line end.
         EXPECT_EQ(s.gConfigNormalCursorName, "\x83\x5C");
         EXPECT_EQ(s.gConfigSelectCursorName, "\x95\x5C.ani");
         // Neither file exists: the cursors in use and their names stay.
         EXPECT_EQ(s.gNormalCursor, CursorSystemArrow());
         // The starting state has the system arrow for the normal cursor but no select cursor,
         // hence 0.
         EXPECT_EQ(s.gSelectCursor, 0u);
         EXPECT_EQ(s.gNormalCursorName, "");
         EXPECT_EQ(s.gSelectCursorName, "");
       }},
      {"NomalCursor = a.cur\nNomalCursor", [](const AppSettings& s) { EXPECT_EQ(s.gConfigNormalCursorName, "a.cur"); }},
      {"SaveDataDirectory", [](const AppSettings& s) { EXPECT_FALSE(s.gSaveDataDirectory.has_value()); }},
  };
  for (const Case& c : cases) {
    // The check functions add no message of their own, so the trace names the text that failed.
    SCOPED_TRACE(c.text);
    auto settings = FreshSettings();
    DefaultIniApply(*settings, c.text);
    c.check(*settings);
  }
}

TEST(DefaultIniApply, EveryKeyReachesItsField) {
  TempDir dir;
  // The folder is made first because a missing one would raise a question box, and this test
  // scripts no answer.
  dir.MakeDir("saves");
  auto s = FreshSettings();
  // Neighbouring number settings get different values, such as 3 and 4 for the two font sizes, so
  // a value stored in the wrong field shows up. A key added to DefaultIniApply needs a line here
  // and a check below.
  DefaultIniApply(*s,
                  "WindowSize = 800 600\n"
                  "NomalCursor = normal.cur\n"
                  "SelectCursor = select.cur\n"
                  "SaveDataIndexCommentStartLength = 11\n"
                  "TransitionWaitType = 2\n"
                  "FileSearchVolumeName = DISC\n"
                  "SelectPointSaveDataEnable = 1\n"
                  "SaveDataIntoHistoryData = 0\n"
                  "SaveDataDirectory = saves\n"
                  "FileWriteFalseContinue = 1\n"
                  "HistoryStringVisibleCompleteOnly = 1\n"
                  "HistoryRowsMargin = 12\n"
                  "HistorySoundIconPositionType = 4\n"
                  "HistorySoundIconPositionSet = 5 6\n"
                  "PopmenuDisableHistoryMode = 1\n"
                  "PopmenuDisableViewMode = 1\n"
                  "SkipDrawSmooth = 1\n"
                  "SelectIDAutoSet = 1\n"
                  "SoundVolumeType = 1\n"
                  "FontShadowThickSize = 3\n"
                  "FontBorderThickSize = 4\n"
                  "SaveDataIntoKeyWaitIconNumber = 1\n"
                  "SaveDataIntoMouseCursor = 1\n"
                  "SaveDataWithoutScriptData = 1\n"
                  "DebugMode_SaveDataWithoutScriptData = 1\n"
                  "SaveDataWithoutGraphicTransmittance = 1\n"
                  "SaveDataWithoutGraphicLayer = 2\n"
                  "SpriteWithoutGraphicAttribute = 3\n");
  EXPECT_EQ(s->gWindowWidth, 800);
  EXPECT_EQ(s->gWindowHeight, 600);
  // The cursor files do not exist, so what can be checked is the configured name, which is stored
  // whether or not loading works.
  EXPECT_EQ(s->gConfigNormalCursorName, "normal.cur");
  EXPECT_EQ(s->gConfigSelectCursorName, "select.cur");
  EXPECT_EQ(s->SaveDataIndexCommentStartLength, 11);
  EXPECT_EQ(s->TransitionWaitType, 2);
  EXPECT_EQ(gFileSearchVolumeName, std::optional<std::string>("DISC"));
  EXPECT_EQ(s->SelectPointSaveDataEnable, 1);
  EXPECT_EQ(s->SaveDataIntoHistoryData, 0);
  // The final backslash is added to the stored name, so a file name can follow it directly.
  EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>("saves\\"));
  EXPECT_EQ(s->FileWriteFalseContinue, 1);
  EXPECT_EQ(s->HistoryStringVisibleCompleteOnly, 1);
  EXPECT_EQ(s->HistoryRowsMargin, 12);
  EXPECT_EQ(s->HistorySoundIconPositionType, 4);
  EXPECT_EQ(s->HistorySoundIconPositionSet, (std::array<int32_t, 2>{5, 6}));
  EXPECT_EQ(s->PopmenuDisableHistoryMode, 1);
  EXPECT_EQ(s->PopmenuDisableViewMode, 1);
  EXPECT_EQ(s->SkipDrawSmooth, 1);
  EXPECT_EQ(s->SelectIDAutoSet, 1);
  EXPECT_EQ(gSoundVolumeLog, 1);
  EXPECT_EQ(gMovieVolumeLog, 1);
  EXPECT_EQ(s->FontShadowThickSize, 3);
  EXPECT_EQ(s->FontBorderThickSize, 4);
  EXPECT_EQ(s->SaveDataIntoKeyWaitIconNumber, 1);
  EXPECT_EQ(s->SaveDataIntoMouseCursor, 1);
  EXPECT_EQ(s->SaveDataWithoutScriptData, 1);
  EXPECT_EQ(s->SaveDataWithoutGraphicTransmittance, (Values{1}));
  EXPECT_EQ(s->SaveDataWithoutGraphicLayer, (Values{2}));
  EXPECT_EQ(s->SpriteWithoutGraphicAttribute, (Values{3}));
}

// --- The save folder -------------------------------------------------------

namespace {

// Both texts are spelled as CP932 bytes, the form in which the boxes are compared. The caption
// also serves as the key under which an answer is scripted.
const std::string kConfirmCaption = "\x8a\x6d\x94\x46";  // 確認
const std::string kCreateQuestion =                      // が存在しません。フォルダを作成しますか？
    "\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0"
    "\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";

}  // namespace

// The stored name ends in exactly one backslash, whether or not the setting had one. The last
// value ends in byte 0x5C as half of a character, so looking at the final byte alone would wrongly
// add nothing.
TEST(SaveDataDirectory, ExistingFolderAndFinalBackslash) {
  TempDir dir;
  // Made as "Save" and asked for as "save", so the check for an existing folder must ignore case.
  dir.MakeDir("Save");
  dir.MakeDir("\xE8\xA1\xA8");  // 表, CP932 95 5C
  ScriptedUiResponder responder;
  // Declared after the responder it points to, so it is destroyed first and does not outlive it.
  ScopedUiResponder scope(&responder);
  struct Case {
    std::string value;
    std::string directory;
  } cases[] = {
      {"save", "save\\"},
      {"save\\", "save\\"},
      {"\x95\x5C", "\x95\x5C\\"},  // the trail byte is no separator
  };
  for (const Case& c : cases) {
    auto s = FreshSettings();
    DefaultIniApply(*s, "SaveDataDirectory = " + c.value);
    EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>(c.directory)) << c.value;
  }
  // Covers the three cases together: an existing folder must raise no question, including the one
  // whose setting is in CP932 and whose name on disk is not.
  EXPECT_EQ(responder.BoxCount(), 0u);
}

TEST(SaveDataDirectory, MissingFolderIsOfferedAndCreated) {
  TempDir dir;
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  // Has to come before DefaultIniApply, which shows the box and needs the answer before it can
  // return.
  responder.Answer(kConfirmCaption, IDOK);
  auto s = FreshSettings();
  // Neither data nor data\save exists yet, so creating the folder must make both levels.
  DefaultIniApply(*s, "SaveDataDirectory = data\\save");
  EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>("data\\save\\"));
  EXPECT_TRUE(dir.Exists("data/save"));
  auto boxes = responder.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The question starts with the name as stored, final backslash included, not as written in the
  // setting.
  EXPECT_EQ(boxes[0].text, "data\\save\\" + kCreateQuestion);
  EXPECT_EQ(boxes[0].caption, kConfirmCaption);
  EXPECT_EQ(boxes[0].flags, MB_OKCANCEL | MB_ICONINFORMATION);
}

// Cancel refuses the folder, not the setting: the name is stored with its backslash although
// nothing exists there. One box in total shows that cancelling is not reported as an error.
TEST(SaveDataDirectory, CancelCreatesNothingButKeepsTheSetting) {
  TempDir dir;
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  responder.Answer(kConfirmCaption, IDCANCEL);
  auto s = FreshSettings();
  DefaultIniApply(*s, "SaveDataDirectory = save");
  EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>("save\\"));
  EXPECT_FALSE(dir.Exists("save"));
  EXPECT_EQ(responder.BoxCount(), 1u);
}

TEST(SaveDataDirectory, CreationFailureIsShown) {
  TempDir dir;
  // A file takes the name of the parent folder, so creating blocked\save must fail even after the
  // user agrees.
  dir.WriteFile("blocked", "a file, not a folder");
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  responder.Answer(kConfirmCaption, IDOK);
  auto s = FreshSettings();
  DefaultIniApply(*s, "SaveDataDirectory = blocked\\save");
  auto boxes = responder.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // The first box is the question, this one the error that follows a failed creation. The name is
  // kept even so, as after Cancel.
  EXPECT_EQ(boxes[1].text, "Directory Create Error [blocked\\save\\]");
  EXPECT_EQ(boxes[1].caption, "Error");
  EXPECT_EQ(boxes[1].flags, MB_OK | MB_ICONSTOP);
  EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>("blocked\\save\\"));
}

// The limit is 259 bytes before the backslash, 260 with it. After 258 letters a double-byte
// character would end at 260 and is left out whole; after 257 it ends at 259 and stays. Cutting by
// bytes alone would leave a lone lead byte, which would pair up with the added backslash.
TEST(SaveDataDirectory, LongNamesAreCutAtACharacterBoundary) {
  TempDir dir;
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  // The long names do not exist as folders and so raise the question. Cancel keeps the disk
  // unchanged and still stores the name, which is what the test reads.
  responder.Answer(kConfirmCaption, IDCANCEL);
  struct Case {
    std::string value;
    std::string kept;
  } cases[] = {
      {std::string(300, 'a'), std::string(259, 'a')},
      // A double-byte character at bytes 258-259 would cross the limit.
      {std::string(258, 'b') + "\x95\x5C" + "cc", std::string(258, 'b')},
      {std::string(257, 'c') + "\x95\x5C" + "dd", std::string(257, 'c') + "\x95\x5C"},
  };
  for (const Case& c : cases) {
    auto s = FreshSettings();
    DefaultIniApply(*s, "SaveDataDirectory = " + c.value);
    EXPECT_EQ(s->gSaveDataDirectory, std::optional<std::string>(c.kept + "\\"));
  }
}

// --- Loading ---------------------------------------------------------------

class DefaultIniLoadTest : public ::testing::Test {
 protected:
  // DefaultIniLoad takes no settings argument, so the global object must be created and
  // initialised first. The archive table is cleared so that archives from earlier tests are not
  // searched. The globals that FreshSettings resets are left alone, as these tests do not read
  // them.
  void SetUp() override {
    ArchiveTableReset();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
  }
  void TearDown() override {
    AppSettingsDestroy();
    ArchiveTableReset();
  }
};

// The margin tells the sources apart: 11 is in the archive, 22 in the loose file. Getting 11 also
// shows that the loose file is not applied on top, since a later value would win.
TEST_F(DefaultIniLoadTest, ArchiveMemberBeforeTheLooseFile) {
  TempDir dir;
  dir.WriteFile("FM01.dat", ArchiveBytes({{"DEFAULT.INI", "HistoryRowsMargin = 11\nWindowSize = 800 600"}}));
  dir.WriteFile("default.ini", "HistoryRowsMargin = 22");
  EXPECT_TRUE(DefaultIniLoad());
  EXPECT_EQ(gAppSettings->HistoryRowsMargin, 11);
  EXPECT_EQ(gAppSettings->gWindowWidth, 800);
}

TEST_F(DefaultIniLoadTest, LooseFileInAnyCase) {
  TempDir dir;
  dir.WriteFile("Default.INI", "HistoryRowsMargin = 44\r\n");
  EXPECT_TRUE(DefaultIniLoad());
  EXPECT_EQ(gAppSettings->HistoryRowsMargin, 44);
}

// The result tells whether a file was found, not whether it set anything: a missing file gives
// false, an empty one true. The margin keeps its starting value of 30 in both cases.
TEST_F(DefaultIniLoadTest, MissingOrEmptyFile) {
  TempDir dir;
  EXPECT_FALSE(DefaultIniLoad());
  EXPECT_EQ(gAppSettings->HistoryRowsMargin, 30);
  // Written after the first attempt has failed, so the second call must look again and not rely on
  // the earlier miss.
  dir.WriteFile("default.ini", "");
  EXPECT_TRUE(DefaultIniLoad());
  EXPECT_EQ(gAppSettings->HistoryRowsMargin, 30);
}
