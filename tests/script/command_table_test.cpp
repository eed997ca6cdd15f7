/*
 * Compares the global command table with what the script language promises: which names exist,
 * what flag each carries, how lookup treats near misses, and which commands count as text output.
 * The table is shared by the whole process and handlers can be put into its rows, so each test
 * begins with ScriptCommandTableInit rather than relying on what ran before it. Rows are reached
 * by walking indexes or through ScriptCommandFind, which gives a row number, negative when the
 * name is unknown. A second, handwritten list of commands is matched against the table in both
 * directions.
 */
#include "script/command_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>

// Covers the shape of the table: kScriptCommandCount named rows, followed by one end row that has
// neither name nor handler.
TEST(CommandTable, RowsNamesAndFlags) {
  ScriptCommandTableInit();
  std::set<std::string> names;
  int flagged = 0;
  for (size_t i = 0; i < kScriptCommandCount; ++i) {
    // An empty name among the counted rows would look like the end row to code that walks the
    // table until it meets one.
    ASSERT_NE(gScriptCommandTable[i].name[0], '\0') << i;
    names.insert(gScriptCommandTable[i].name);
    // The comparison adds 1 for each row whose flag is exactly 1.
    flagged += gScriptCommandTable[i].flag == 1;
  }
  // A set drops duplicates, so two rows with the same name would leave it smaller than the row
  // count.
  EXPECT_EQ(names.size(), kScriptCommandCount);  // names are unique
  // This total changes whenever a command with flag 1 is added or removed, or when a row's flag is
  // switched.
  EXPECT_EQ(flagged, 130);
  // Index kScriptCommandCount is still inside the array; it is the end row, one past the last
  // command.
  EXPECT_STREQ(gScriptCommandTable[kScriptCommandCount].name, "");
  EXPECT_EQ(gScriptCommandTable[kScriptCommandCount].handler, nullptr);
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
  // The flag is compared only for names that are commands, so the 0 in the other rows has no
  // meaning. "If" and "if" are both commands while "IF" is not, which rules out a lookup that
  // ignores case. "StrOut " with its trailing space rules out one that trims or matches by prefix.
  // The empty name must not find the end row, whose name is empty as well.
  struct Case {
    const char* name;
    bool command;
    uint32_t flag;
  } cases[] = {
      {"=", true, 1},          {"If", true, 1},          {"if", true, 1},
      {"IF", false, 0},        {"StrOut", true, 0},      {"strout", false, 0},
      {"GraphicLoad", true, 1}, {"SoundPlayWait", true, 0}, {"TimeInterrupt", true, 0},
      {"MovieVolumeGet", true, 1}, {"", false, 0},       {"StrOut ", false, 0},
  };
  ScriptCommandTableInit();
  for (const Case& c : cases) {
    int32_t row = ScriptCommandFind(c.name);
    EXPECT_EQ(row >= 0, c.command) << c.name;
    // Both ways of asking must agree on every name in the list.
    EXPECT_EQ(ScriptIsCommandName(c.name), c.command) << c.name;
    // An unknown name gives a negative row, which must not be used as an index.
    if (row >= 0) {
      EXPECT_EQ(gScriptCommandTable[row].flag, c.flag) << c.name;
    }
  }
}

TEST(CommandTable, HandlersAreRegisteredByName) {
  ScriptCommandTableInit();
  // The lambda captures nothing, so it converts to a plain function pointer that can later be
  // compared with the one in the table.
  CommandHandler handler = [](ScriptEngine&, const ScriptArguments&) { return std::make_unique<ScriptValue>(); };
  EXPECT_TRUE(ScriptCommandHandlerSet("Wait", handler));
  // Registration never adds a row: an unknown name is refused and reported as false.
  EXPECT_FALSE(ScriptCommandHandlerSet("NoSuchCommand", handler));
  int32_t row = ScriptCommandFind("Wait");
  ASSERT_GE(row, 0);
  EXPECT_EQ(gScriptCommandTable[row].handler, handler);
  // Init starts again from a table whose rows have no handler.
  ScriptCommandTableInit();
  // Walks all the rows, not just "Wait", so a handler left behind anywhere is found and named.
  for (size_t i = 0; i < kScriptCommandCount; ++i) {
    EXPECT_EQ(gScriptCommandTable[i].handler, nullptr) << gScriptCommandTable[i].name;
  }
}

// Every command of the language with its timed-block flag, in the order the
// commands are documented by the part of the program that owns them.
constexpr struct {
  // Rows are matched by this text, so the order of the list does not have to follow the table.
  const char* name;
  // The value expected in the table row, for example 1 for "Random" and 0 for "Wait". A command
  // that is added or gets another flag needs the same change in the table and in this list, and
  // the total of 130 flagged rows has to be adjusted with them.
  uint32_t flag;
} kDocumentedCommands[] = {
    {"=", 1}, {"If", 1}, {"if", 1}, {"Random", 1}, {"ScriptCall", 1}, {"ScriptJump", 0}, {"TimerStart", 1},
    {"TimerWait", 0}, {"TimerGet", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"Return", 0}, {"Restart", 0},
    {"TTE", 0}, {"Wait", 0}, {"StringLength", 1}, {"FlagReset", 1}, {"NumberToString", 1}, {"ScriptExit", 0},
    {"Case", 0}, {"Case2", 0}, {"MouseCase", 0}, {"MouseCase2", 0}, {"MouseKeyCase", 0}, {"KeyCase", 0},
    {"KeyTableCase", 0}, {"IndicateUsualCase", 0}, {"IndicateCase", 0}, {"IndicateUsualTimeCase", 0},
    {"TimeInterrupt", 0}, {"AlreadyIndicatePreceding", 0}, {"TextBoxSet", 0}, {"TextBoxDelete", 0},
    {"TextBoxStringGet", 0}, {"TextBoxStringSet", 0}, {"StrOut", 0}, {"StrOutNW", 0}, {"StrOutNWC", 0},
    {"LF", 0}, {"PF", 0}, {"StrIn", 0}, {"RubyFontSet", 1}, {"KeyWait", 0}, {"KeyWaitNA", 0},
    {"KeyWaitTTE", 0}, {"KeyWaitTTELoop", 0}, {"KeyWaitGraphicShow", 0}, {"KeyWaitGraphicHide", 0},
    {"KeyWaitIcon", 1}, {"KeyWaitIconPositionSet", 1}, {"KeyWaitIconNumber", 1}, {"HistoryMode", 0},
    {"HistoryTextColor", 0}, {"HistoryReset", 0}, {"HistoryRecord", 0}, {"HistoryWindowSet", 0},
    {"HistorySoundGroupSet", 0}, {"HistorySoundIconSet", 0}, {"HistorySoundNumberSet", 0},
    {"HistoryExitToNext", 0}, {"TextWindowSet", 0}, {"TextWindowInvisible", 0}, {"TextColor", 0},
    {"TextShadowColor", 0}, {"TextBorderColor", 0}, {"TextAlreadyColor", 0}, {"DefaultFontSet", 0},
    {"DefaultTextWindowGroup", 0}, {"DefaultFontEffect", 0}, {"DefaultTextShadowColor", 0},
    {"DefaultTextBorderColor", 0}, {"GraphicCreateSaveData", 1}, {"SaveDataDisplaySetToFont", 0},
    {"SaveDataDisplaySetToGraphic", 0}, {"SaveDataDisplaySetToDate", 0}, {"SaveDataDisplaySetToComment1", 0},
    {"SaveDataDisplaySetToComment2", 0}, {"SaveDataDisplaySetToComment1Font", 0},
    {"SaveDataDisplaySetToComment2Font", 0}, {"AreaSetHistoryMode", 0}, {"AreaSetSkip", 0},
    {"AreaSetAlreadySkip", 0}, {"AreaSetAutoMode", 0}, {"AreaSetWindowErase", 0}, {"AreaSetHistoryNext", 0},
    {"AreaSetHistoryPrev", 0}, {"AreaSetHistoryPageNext", 0}, {"AreaSetHistoryPagePrev", 0},
    {"AreaSetHistoryPageSize", 0}, {"AreaSetHistoryLast", 0}, {"AreaSetHistoryHead", 0},
    {"AreaSetHistoryExit", 0}, {"AreaSetHistoryMouseR", 0}, {"AreaSetHistoryIndicate", 0},
    {"AreaSetSkipCheck", 0}, {"AreaSetAlreadySkipCheck", 0}, {"AreaSetMouseLeftScript", 0},
    {"AreaSetIndicate", 0}, {"IconSetAutoMode", 0}, {"IconSetAlreadySkip", 0}, {"IconSetSkip", 0},
    {"IconSetAlready", 0}, {"SubMenuScript", 0}, {"Select", 0}, {"SelectTTE", 0}, {"SelectTTELoop", 0},
    {"MouseSelect", 0}, {"MouseSelectTTE", 0}, {"MouseSelectTTELoop", 0}, {"SelectMode", 0},
    {"SelectPosition", 0}, {"SelectTransitionSet", 1}, {"SelectFunctionSet", 0}, {"SelectFunctionGet", 0},
    {"SelectID", 0}, {"MouseSelectFunctionSet", 0}, {"MouseSelectFunctionGet", 0}, {"SaveDataCheck", 1},
    {"SaveDataDelete", 1}, {"SaveDataSave", 0}, {"SaveDataLoad", 0}, {"SaveDataCopy", 1},
    {"SaveDataThumbnailChange", 1}, {"SaveDataCommentChange", 1}, {"WindowNameSet", 1}, {"MouseXPointGet", 1},
    {"MouseYPointGet", 1}, {"MousePointSet", 1}, {"Year", 1}, {"Month", 1}, {"Day", 1}, {"Hour", 1},
    {"Minute", 1}, {"Second", 1}, {"Millisecond", 1}, {"Week", 1}, {"PlayTime", 1}, {"PlayTimeReset", 1},
    {"SavePopMenu", 0}, {"LoadPopMenu", 0}, {"FontPopMenu", 0}, {"Confirmation", 0}, {"NowScriptStateGet", 0},
    {"SystemDataWrite", 0}, {"AlreadyDataWrite", 0}, {"CursorShow", 1}, {"CursorHide", 1}, {"CursorLoad", 1},
    {"CursorAutoHide", 1}, {"Index", 1}, {"FileExtract", 0}, {"FileExtractDialog", 0}, {"FileExistCheck", 0},
    {"WindowIconChange", 1}, {"DebugModeCheck", 1}, {"ExclusiveCheck", 0}, {"ScriptSkipMode", 0},
    {"ScriptSkipReset", 0}, {"AllSkipModeReset", 0}, {"SkipModeReset", 0}, {"AutoModeReset", 0},
    {"AlreadySkipModeReset", 0}, {"SkipModeSet", 0}, {"AutoModeSet", 0}, {"AlreadySkipModeSet", 0},
    {"SkipModeCheck", 0}, {"AutoModeCheck", 0}, {"AlreadySkipModeCheck", 0}, {"SkipModeCancelLKey", 0},
    {"AutoModeCancelLKey", 0}, {"AlreadySkipModeCancelLKey", 0}, {"SaveEnableMode", 0}, {"LoadEnableMode", 0},
    {"TextSpeedSet", 1}, {"TextSpeedGet", 1}, {"AutoSpeedSet", 1}, {"AutoSpeedGet", 1}, {"TransitionMode", 1},
    {"TransitionModeSet", 1}, {"TransitionModeGet", 1}, {"TransitionSkip", 1}, {"TransitionSkipSet", 1},
    {"TransitionSkipGet", 1}, {"FullScreenMode", 1}, {"FullScreenModeSet", 1}, {"FullScreenModeGet", 1},
    {"SubMenuEnableMode", 0}, {"AlreadyNoWaitModeSet", 0}, {"AlreadyNoWaitModeGet", 0}, {"GraphicScroll", 1},
    {"GraphicScrollLoop", 1}, {"GraphicScrollWait", 0}, {"GraphicCopy", 1}, {"GraphicCopy2", 1},
    {"GraphicLoad", 1}, {"GraphicLoadADD", 1}, {"GraphicLoadSUB", 1}, {"GraphicLoadHide", 1},
    {"GraphicLoadHideADD", 1}, {"GraphicLoadHideSUB", 1}, {"GraphicMove", 1}, {"GraphicFilter", 1},
    {"GraphicTransmittance", 1}, {"GraphicTransmittanceScroll", 1}, {"GraphicTransmittanceScrollWait", 0},
    {"GraphicDelete", 1}, {"GraphicShow", 1}, {"GraphicHide", 1}, {"GraphicSwap", 1}, {"GraphicCache", 0},
    {"GraphicCacheDelete", 0}, {"GraphicTextRect", 1}, {"GraphicScale", 1}, {"GraphicScaleCenter", 1},
    {"GraphicScaleScroll", 1}, {"GraphicRotate", 1}, {"GraphicRotateCenter", 1}, {"GraphicRotateScroll", 1},
    {"GraphicRotateScrollLoop", 1}, {"GraphicFontSet", 0}, {"GraphicFont", 0}, {"OriginalFontSet", 0},
    {"OriginalFont", 0}, {"FontSet", 1}, {"SpriteCreate", 1}, {"SpriteCreateHide", 1}, {"SpriteShow", 1},
    {"SpriteHide", 1}, {"SpriteMove", 1}, {"SpriteDelete", 1}, {"SpriteMotionWait", 0}, {"DrawStop", 1},
    {"DrawStart", 1}, {"Transition", 0}, {"UserTransition", 0}, {"Effect", 0}, {"SnowEffect", 1}, {"Snow", 1},
    {"SakuraEffect", 1}, {"SoundLoad", 1}, {"SoundLoadStream", 1}, {"SoundDelete", 1},
    {"SoundDeleteToFade", 1}, {"SoundPlayLoop", 1}, {"SoundPlay", 1}, {"SoundPlayOneOnly", 1},
    {"SoundStop", 1}, {"SoundStopToFade", 1}, {"SoundLoopSet", 1}, {"SoundLoopGet", 1}, {"SoundVolume", 1},
    {"SoundVolumeToFade", 1}, {"SoundStopALL", 1}, {"SoundPlayWait", 0}, {"SoundPlayCheck", 1},
    {"SoundSilentSet", 1}, {"SoundSilentGet", 1}, {"SoundGroupSet", 1}, {"SoundGroupVolumeSet", 1},
    {"SoundGroupVolumeSetToFade", 0}, {"SoundGroupVolumeGet", 1}, {"SoundGroupSilentSet", 1},
    {"SoundGroupSilentSetToFade", 0}, {"SoundGroupSilentGet", 1}, {"SoundGroupAutomodeSkipSet", 1},
    {"SoundGroupAutomodeSkipGet", 1}, {"SoundGroupRestrainTarget", 1}, {"DefaultKeyinSoundStopSet", 0},
    {"DefaultKeyinSoundStopGet", 0}, {"CD", 1}, {"CDPlayMode", 1}, {"CDNameSet", 0}, {"CDWait", 0},
    {"CDPlayTime", 1}, {"CDSilentSet", 1}, {"CDSilentGet", 1}, {"MIDIPlay", 1}, {"MIDIStop", 1},
    {"MoviePlay", 0}, {"MovieVolumeSet", 1}, {"MovieVolumeGet", 1},
};

TEST(CommandTable, EveryDocumentedCommandHasItsRowAndFlag) {
  ScriptCommandTableInit();
  // Equal sizes alone do not prove equal contents. The first loop shows that each listed name has
  // a row, and the second that each row is listed. If one name stood here twice in place of
  // another, the size would still fit, but the row of the displaced name would fail in the second
  // loop.
  ASSERT_EQ(std::size(kDocumentedCommands), kScriptCommandCount);
  std::set<std::string> documented;
  for (const auto& command : kDocumentedCommands) {
    documented.insert(command.name);
    int32_t row = ScriptCommandFind(command.name);
    // Stops the test at a missing command, since a negative row would otherwise index in front of
    // the table on the next line.
    ASSERT_GE(row, 0) << command.name;
    EXPECT_EQ(gScriptCommandTable[row].flag, command.flag) << command.name;
  }
  for (size_t i = 0; i < kScriptCommandCount; ++i) {
    // The count is 1 or 0, because a set holds a name once at the most; 0 means a row that the
    // list does not mention.
    EXPECT_EQ(documented.count(gScriptCommandTable[i].name), 1u) << gScriptCommandTable[i].name;
  }
}

TEST(CommandTable, OnlyTheTextOutputCommandsRunAgain) {
  ScriptCommandTableInit();
  std::set<std::string> textOutput;
  // Runs up to and including the end row. Were that row marked as text output, an empty name would
  // enter the set and the comparison would fail.
  for (size_t i = 0; i <= kScriptCommandCount; ++i) {
    if (gScriptCommandTable[i].textOutput) textOutput.insert(gScriptCommandTable[i].name);
  }
  // Comparing whole sets catches a mark that is missing as well as one too many, whatever order
  // the rows are in.
  EXPECT_EQ(textOutput, (std::set<std::string>{"StrOut", "StrOutNW", "StrOutNWC"}));
}
