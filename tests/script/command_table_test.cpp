#include "script/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(CommandTable, RowsNamesAndFlags) {
  ScriptCommandTableInit();
  std::set<std::string> names;
  int flagged = 0;
  for (size_t i = 0; i < kScriptCommandCount; ++i) {
    ASSERT_NE(gScriptCommandTable[i].name[0], '\0') << i;
    names.insert(gScriptCommandTable[i].name);
    flagged += gScriptCommandTable[i].flag == 1;
  }
  EXPECT_EQ(names.size(), kScriptCommandCount);  // names are unique
  EXPECT_EQ(flagged, 130);
  EXPECT_STREQ(gScriptCommandTable[kScriptCommandCount].name, "");
  EXPECT_EQ(gScriptCommandTable[kScriptCommandCount].handler, nullptr);
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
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
    EXPECT_EQ(ScriptIsCommandName(c.name), c.command) << c.name;
    if (row >= 0) {
      EXPECT_EQ(gScriptCommandTable[row].flag, c.flag) << c.name;
    }
  }
}

TEST(CommandTable, HandlersAreRegisteredByName) {
  ScriptCommandTableInit();
  CommandHandler handler = [](ScriptEngine&, int32_t, void**) { return std::unique_ptr<ScriptValue>(); };
  EXPECT_TRUE(ScriptCommandHandlerSet("Wait", handler));
  EXPECT_FALSE(ScriptCommandHandlerSet("NoSuchCommand", handler));
  int32_t row = ScriptCommandFind("Wait");
  ASSERT_GE(row, 0);
  EXPECT_EQ(gScriptCommandTable[row].handler, handler);
  // Init starts again from a table without handlers.
  ScriptCommandTableInit();
  EXPECT_EQ(gScriptCommandTable[row].handler, nullptr);
}
