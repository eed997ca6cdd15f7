/*
 * Runs the dialog without a user: a table gives the starting values, the clicks and the values
 * they must leave. The clicks are queued on a scripted responder before the dialog starts, because
 * the run returns only with its result, and the settings are read back afterwards.
 */
#include "shell/system_config_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/ui_responder.h"

namespace {

// EXPECT_EQ would not find this operator, since it sits in the unnamed namespace and not beside
// the type; the test therefore compares inside EXPECT_TRUE.
bool operator==(const SystemConfigValues& a, const SystemConfigValues& b) {
  return a.drawingMode == b.drawingMode && a.keepResolution == b.keepResolution &&
         a.verticalSync == b.verticalSync && a.fullScreen == b.fullScreen;
}

TEST(SystemConfigDialog, ClicksAndTheValuesTheyLeave) {
  struct Case {
    const char* name;
    SystemConfigValues start;
    std::vector<int> clicks;
    int result;
    SystemConfigValues end;
  };
  const Case cases[] = {
      {"Cancel keeps everything", {1, 1, 1, 1}, {kSystemConfigDefaults, IDCANCEL}, IDCANCEL, {1, 1, 1, 1}},
      {"defaults leave full screen", {1, 1, 1, 1}, {kSystemConfigDefaults, IDOK}, IDOK, {0, 0, 0, 1}},
      {"defaults without full screen", {1, 0, 1, 0}, {kSystemConfigDefaults, IDOK}, IDOK, {0, 0, 0, 0}},
      {"the GPU radio clears the ordinary one", {0, 0, 0, 0}, {kSystemConfigModeGpu, IDOK}, IDOK, {1, 0, 0, 0}},
      {"a checked radio stays checked", {1, 0, 0, 0}, {kSystemConfigModeGpu, IDOK}, IDOK, {1, 0, 0, 0}},
      {"check boxes turn on and off",
       {0, 1, 0, 0},
       {kSystemConfigKeepResolution, kSystemConfigVerticalSync, kSystemConfigFullScreen, IDOK},
       IDOK,
       {0, 0, 1, 1}},
      // Neither radio is checked for an unknown mode: OK keeps it.
      {"unknown mode kept", {7, 0, 0, 0}, {IDOK}, IDOK, {7, 0, 0, 0}},
      {"unknown mode, then the ordinary radio", {7, 0, 0, 0}, {kSystemConfigModeOrdinary, IDOK}, IDOK, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = std::make_unique<AppSettings>();
    AppSettingsInit(*settings, 0);
    // Must follow AppSettingsInit, whose defaults would otherwise replace the starting values.
    SystemConfigValuesSet(*settings, c.start);
    ScriptedUiResponder responder;
    // The last click is IDOK or IDCANCEL, which ends the dialog and becomes its result.
    for (int id : c.clicks) responder.AddClick({kSystemConfigCaption, {id, 5, -1}});
    ScopedUiResponder scoped(&responder);
    EXPECT_EQ(SystemConfigDialogRun(*settings), c.result);
    EXPECT_TRUE(SystemConfigValuesGet(*settings) == c.end);
  }
}

}  // namespace
