// The history commands: capturing a page on request, emptying the history,
// opening the history view, and its settings (the history window, the text
// colours, the voice groups, the voice icon, the replay sound number and
// leaving past the last page).
#pragma once

void HistoryCommandsRegister();
