// The area definition commands: where the standing controls of the story
// are (history, skip, already-read skip, auto, window erase, the history
// view's buttons, script and indicate areas), their pictures and sounds, the
// right button's sub-menu script, the play-mode icon places and the history
// page size. The commands only store definitions in the script engine; each
// wait that offers the controls turns them into click areas of its own list.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "script/area_definition.h"
#include "script/mode_icons.h"

class AreaList;
class AreaSpriteList;
struct ClickArea;
struct ScriptEngine;

// Fills a definition from n numbers (0, 5, 11, 12, 14, 15 or 16; any other
// count shows the box naming the command).
void AreaDefinitionSet(AreaDefinition& definition, ScriptEngine& engine, std::span<const int32_t> numbers,
                       const char* commandName);

// Builds one area of the list from an enabled definition whose layer exists
// and is shown: the rectangle on the screen, hidden state pictures added to
// the area's layer (and to sprites), the sounds that exist. Null otherwise.
ClickArea* ClickAreaCreate(const AreaDefinition& definition, int32_t number, uint32_t keyboardSkipped,
                           uint32_t disabled, ScriptEngine& engine, AreaList& list, AreaSpriteList& sprites,
                           bool hover);

// Registers the handlers of the commands.
void AreaCommandsRegister();
