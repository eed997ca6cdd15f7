// The layers the commands name: those of the engine's layer list (the game
// window's).
#pragma once

#include <cstdint>

#include "graphics/graphic_layer.h"
#include "script/script_engine.h"

// The first layer with the number, or null (also without a list).
inline GraphicLayer* CommandLayerFind(const ScriptEngine& engine, int32_t n) {
  return engine.layerList != nullptr ? GraphicLayerFind(*engine.layerList, n) : nullptr;
}
