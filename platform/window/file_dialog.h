// Stands in for the system's save-file dialog: the player picks the name of a
// file to write. Shown through the UI responder (the real dialog, or an
// answer by rule in tests and automated runs).
#pragma once

#include <string>

#include "platform/window/ui_responder.h"

// Flags of the request.
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;  // ask before replacing a file
constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;      // the working directory stays (always so here)
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;    // the folder must exist

// Any thread (the dialog runs on the main thread). True with the chosen path
// (UTF-8) when the player confirmed; false when cancelled.
bool SaveFileDialogRun(const SaveFileDialogRequest& request, std::string& pathUtf8);

// The real dialog (main thread); the toolkit responder shows it.
bool SaveFileDialogShow(const SaveFileDialogRequest& request, std::string& pathUtf8);
