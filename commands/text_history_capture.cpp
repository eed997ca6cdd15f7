#include "commands/text_history_capture.h"

// PLACEHOLDER until the text history exists: a page flush captures nothing.
void TextHistoryCapture(ScriptEngine&, int32_t, const uint32_t*) {}
