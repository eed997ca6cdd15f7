// The installer's log "Setup.log" in the install folder: files the update
// creates are added to it, so that uninstalling removes them too.
#pragma once

#include <string_view>

constexpr char kSetupLogName[] = "Setup.log";

// Appends "F", TAB, path, CR LF to the install folder's log. False (and
// nothing written) when the log does not exist or cannot be written.
bool SetupLogAppend(std::string_view path, std::string_view installFolder);
