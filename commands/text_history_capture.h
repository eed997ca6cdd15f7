// Capturing the text of message-window layers into the text history: one row
// from the listed layers, each layer once until its text is cleared.
#pragma once

#include <cstdint>

struct ScriptEngine;

// Makes one row of the ring from the layers that exist and are not captured
// yet (at most 16 are looked at); no row when they hold no text.
void TextHistoryCapture(ScriptEngine& engine, int32_t count, const uint32_t* layerNumbers);
// Ring row k of the rows in use (0 = the oldest shown), and their number.
int32_t TextHistoryRowCount(const ScriptEngine& engine);
int32_t TextHistoryRowIndex(const ScriptEngine& engine, int32_t k);
