// Connects the game window to the script engine: the run gate that a save
// from the menu closes, the select kind and the running frame's sub-menu mark
// (read under the engine lock), the published skip kind of the running frame;
// and the four text input box commands.
#pragma once

// Fills the engine part of gGameWindowHooks (start-up, after the engine exists).
void GameWindowEngineHooksInstall();
// Registers TextBoxSet, TextBoxDelete, TextBoxStringGet and TextBoxStringSet.
void TextBoxCommandsRegister();
