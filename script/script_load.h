// Loading a script into a frame: from the data archives or the disk, either a
// compiled image (copied as it is) or a CP932 text, which the optional
// converter plugin may rewrite first and the built-in compiler then compiles.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/script_engine.h"

struct PluginModule;

constexpr char kScriptFileAccessErrorCaption[] = "File Access Error";
constexpr char kScriptConvertErrorCaption[] = "Script Convert Error";
constexpr char kScriptConvertErrorText[] = "Script Convert Error\n\nScripte[%s]";

// The converter plugin in the game folder and the function it exports.
constexpr char kConverterModuleName[] = "Text2qzs.so";
constexpr char kConverterFunctionName[] = "ScriptPreConvert";

// What the converter hands back: the length of the converted text and the
// text itself, allocated with malloc; the engine frees it.
struct ScriptConvertOut {
  uint32_t length;
  uint32_t reserved;
  char* text;
};
// (script name, text, length in bytes, 0, 0, out cleared before the call) ->
// 1 when the text was converted.
using ScriptPreConvertFunction = uint8_t (*)(char* name, char* text, uint32_t length, uint32_t, uint32_t,
                                             ScriptConvertOut* out);

// The loaded converter plugin, or none: text scripts are then compiled as they are.
extern PluginModule* gConverterModule;
// Loads "Text2qzs.so" from the working directory when it is there and no
// converter is loaded yet (game main). True when a converter is loaded.
bool ScriptConverterLoad();
void ScriptConverterUnload();

// Pushes a new frame and loads the named script into it. Always true: a
// frame that could not be loaded stays empty and ends at once.
bool ScriptLoad(ScriptEngine& engine, std::string_view name);

// Fills an empty frame with the named script: its program, its name and its
// already-read bytes, bound to the record of (name, code count). False, with
// the frame left empty, when the file was given up or did not compile.
bool ScriptFileLoad(ScriptFrame& frame, std::string_view name);
