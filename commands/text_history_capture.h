// Capturing the text of message-window layers into the text history: one row
// from the listed layers, each layer once until its text is cleared.
#pragma once

#include <cstdint>

struct ScriptEngine;

void TextHistoryCapture(ScriptEngine& engine, int32_t count, const uint32_t* layerNumbers);
