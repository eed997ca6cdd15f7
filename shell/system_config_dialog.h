// The "SYSTEM CONFIG" dialog that the switch "-systemconfig" opens before the
// game starts: drawing mode, keeping the resolution in full screen, vertical
// sync and starting in full screen, with a button that restores the defaults.
// It works on copies of the four settings, which go back only on OK.
#pragma once

#include <cstdint>

#include "shell/app_settings.h"

constexpr char kSystemConfigCaption[] = "SYSTEM CONFIG";

// Control ids.
constexpr int kSystemConfigKeepResolution = 1010;
constexpr int kSystemConfigModeOrdinary = 1011;
constexpr int kSystemConfigModeGpu = 1012;
constexpr int kSystemConfigVerticalSync = 1014;
constexpr int kSystemConfigDefaults = 1015;
constexpr int kSystemConfigFullScreen = 1016;

// The four values the dialog works on.
struct SystemConfigValues {
  uint32_t drawingMode = 0;  // 0 ordinary, 1 GPU
  uint8_t keepResolution = 0;
  uint8_t verticalSync = 0;
  uint8_t fullScreen = 0;
};

SystemConfigValues SystemConfigValuesGet(const AppSettings& settings);
void SystemConfigValuesSet(AppSettings& settings, const SystemConfigValues& values);

// Runs the dialog modally (main thread, no owner); on OK the chosen values go
// into the settings. Returns IDOK or IDCANCEL (0 when it cannot be shown).
int SystemConfigDialogRun(AppSettings& settings);
