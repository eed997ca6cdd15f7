// The requests that end every wait of a command early: a load, a return to
// the title, the shut-down and the end of the program.
#pragma once

#include "shell/app_settings.h"

inline bool CommandRequestSet() {
  if (!gAppSettings) return false;
  const AppSettings& s = *gAppSettings;
  return s.gExitRequest.load() == 1 || s.gLoadRequest.load() == 1 || s.gRestartRequest.load() == 1 ||
         s.gShutdownRequest.load() == 1;
}
