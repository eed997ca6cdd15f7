/*
 * Manages the lifetime of the single settings object and gives its fields their starting values.
 * AppSettingsCreate only allocates, so fields hold the zeros of their declarations until
 * AppSettingsInit has run. AppSettingsRelease serves both ends: init calls it to drop old contents
 * before setting defaults, and destroy calls it before the delete. SettingsTextBound stands apart
 * and touches no shared state.
 */
#include "shell/app_settings.h"

#include "platform/system/clock.h"
#include "platform/system/codepage.h"

AppSettings* gAppSettings = nullptr;
uint8_t gSoundVolumeLog = 0;
uint8_t gMovieVolumeLog = 0;

void AppSettingsCreate() {
  if (!gAppSettings) gAppSettings = new AppSettings;
}

// The pointer goes back to null, so a second call does nothing and a later AppSettingsCreate
// builds a fresh object.
void AppSettingsDestroy() {
  if (!gAppSettings) return;
  AppSettingsRelease(*gAppSettings);
  delete gAppSettings;
  gAppSettings = nullptr;
}

void AppSettingsRelease(AppSettings& s) {
  s.gSaveDataDirectory.reset();
  s.gProtagonistName.clear();
  for (auto& text : s.gGlobalStrings) text.reset();
  s.SaveDataWithoutGraphicTransmittance.clear();
  s.SaveDataWithoutGraphicLayer.clear();
  s.SpriteWithoutGraphicAttribute.clear();
}

// Can be run again on a used object: the release empties some containers, and the silenced sounds
// and cursor names, which it leaves alone, are cleared below.
void AppSettingsInit(AppSettings& s, uintptr_t instance) {
  AppSettingsRelease(s);
  s.gInstance = instance;
  s.gAppWindow = 0;
  s.gMutex = 0;
  s.gFullScreen = 0;
  s.gSaveMenuEnabled = 0;
  s.gLoadMenuEnabled = 0;
  s.gExitRequest = 0;
  s.gGlobalFlags.fill(0);
  s.gKeyCtrl = 17;
  s.gKeyEnter = 13;
  s.gKeySpace = 32;
  s.gKeyLeft = 37;
  s.gKeyRight = 39;
  s.gKeyPageUp = 33;
  s.gKeyPageDown = 34;
  s.gTextSpeed = 30;
  s.gAutoSpeed = 1000;
  s.gSkipMode = 0;
  s.gAlreadySkipMode = 0;
  s.gDesktopBitsPerPixel = 0;
  s.gDesktopHeight = 0;
  s.gDesktopWidth = 0;
  s.gTransitionMode = 2;
  s.gTransitionSkip = 0;
  s.gSilencedSoundIds.clear();
  s.gSnapshotRequest = 0;
  s.gSnapshotSlot = 0;
  s.gLoadRequest = 0;
  s.gLoadSlot = 0;
  s.gRestartRequest = 0;
  s.gShutdownRequest = 0;
  s.gCarriedWords.fill(0);
  s.gChoiceFlags.fill(0);
  s.gAutoMode = 0;
  s.gDefaultFontEffect = 2;
  s.gDefaultShadowColour = 0;
  s.gDefaultBorderColour = 0;
  s.gTextWindowGroupCount = 0;
  s.gTextWindowGroup.fill(0);
  s.gHistorySoundNumbers.fill(0);
  s.gTimers.fill(0);
  s.gSelectLayout = {0x030303, 0xFFFFFF, -1, -1, 0, 0, 0, 0, 0, 0, 0, 30};
  s.gWindowWidth = 640;
  s.gWindowHeight = 480;
  s.gVoicesKeptOnKey = 0;
  s.gRubyFont = 0;
  s.gNormalCursor = CursorSystemArrow();
  s.gSelectCursor = 0;
  s.gNormalCursorName.clear();
  s.gSelectCursorName.clear();
  s.gConfigNormalCursorName.clear();
  s.gConfigSelectCursorName.clear();
  s.TransitionWaitType = 0;
  s.SaveDataIndexCommentStartLength = 0;
  s.SelectPointSaveDataEnable = 0;
  s.SaveDataIntoHistoryData = 1;
  s.HistoryStringVisibleCompleteOnly = 0;
  s.FileWriteFalseContinue = 0;
  s.HistoryRowsMargin = 30;
  s.HistorySoundIconPositionType = 9;
  s.HistorySoundIconPositionSet = {0, 0};
  s.PopmenuDisableViewMode = 0;
  s.PopmenuDisableHistoryMode = 0;
  s.SkipDrawSmooth = 0;
  s.SelectIDAutoSet = 0;
  s.FontShadowThickSize = 2;
  s.FontBorderThickSize = 2;
  s.SaveDataIntoKeyWaitIconNumber = 0;
  s.SaveDataIntoMouseCursor = 0;
  s.SaveDataWithoutScriptData = 0;
  s.gHistoryExitToNext = 0;
  s.gPlayTime = 0;
  // Starts at the current clock; a start of 0 would count the time the clock already showed as
  // play time.
  s.gPlayTimeStart = ClockMs();
  s.gCursorAutoHideDelay = 0;
  s.gLeftClickCancel = {1, 1, 1};
  s.gAlreadyReadTextColour = -1;
  s.gDrawingMode = 0;
  s.gConfigDrawingMode = 0;
  s.gKeepResolution = 0;
  s.gVerticalSync = 0;
}

// Steps over whole characters and stops before one that would pass the limit. With maxBytes 3 and
// two double-byte characters, end goes from 0 to 2, next would be 4, and 2 bytes are returned.
std::string SettingsTextBound(std::string_view text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end + CodePageCharLength(text, end);
    if (next > maxBytes) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}
