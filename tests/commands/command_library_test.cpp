// The command table as the program fills it at start-up: the language's own
// commands, the text input box commands and the command library together
// give every row its handler.
#include <gtest/gtest.h>

#include "commands/command_library.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/game_window_engine.h"

namespace {

TEST(CommandLibrary, EveryRowHasItsHandlerOnceEverythingIsRegistered) {
  ScriptCommandTableInit();
  ScriptCoreCommandsRegister();
  TextBoxCommandsRegister();
  CommandLibraryRegister();
  for (size_t row = 0; row < kScriptCommandCount; ++row)
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << gScriptCommandTable[row].name;
}

}  // namespace
