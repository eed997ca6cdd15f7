// The one application object of the game program: process handles, the
// request flags that stop the interpreter, the global script variables kept in
// "System.dat", the play modes, the window and cursor settings and every
// option of "default.ini". The parts that own a field read and write it
// directly. Fields shared between the main thread and the game thread are
// atomic; texts are CP932 byte strings.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/cursor_file.h"

constexpr int kGlobalFlagCount = 10000;
constexpr int kGlobalStringCount = 10000;
constexpr int kTextWindowGroupMax = 16;
constexpr int kTimerCount = 16;
constexpr int kSelectLayoutWords = 12;
// Longest save directory or cursor name kept, in bytes (the text fields hold
// 260 bytes with their NUL).
constexpr size_t kSettingsNameMax = 259;

struct AppSettings {
  uintptr_t gInstance = 0;
  uintptr_t gAppWindow = 0;  // hidden application window
  uintptr_t gMutex = 0;      // single-instance lock
  std::atomic<uint8_t> gFullScreen{0};
  std::atomic<uint8_t> gSaveMenuEnabled{0};
  std::atomic<uint8_t> gLoadMenuEnabled{0};
  std::atomic<uint8_t> gExitRequest{0};
  std::array<int32_t, kGlobalFlagCount> gGlobalFlags{};
  std::array<std::optional<std::string>, kGlobalStringCount> gGlobalStrings;
  std::string gProtagonistName;  // the string variable "主人公"

  // Virtual-key codes of the keys the input handling and the waits watch.
  uint32_t gKeyCtrl = 0;
  uint32_t gKeyEnter = 0;
  uint32_t gKeySpace = 0;
  uint32_t gKeyLeft = 0;
  uint32_t gKeyRight = 0;
  uint32_t gKeyPageUp = 0;
  uint32_t gKeyPageDown = 0;

  std::atomic<uint32_t> gTextSpeed{0};  // ms per character
  std::atomic<uint32_t> gAutoSpeed{0};  // auto-mode wait in ms
  std::atomic<uint8_t> gSkipMode{0};
  std::atomic<uint8_t> gAlreadySkipMode{0};
  int32_t gDesktopBitsPerPixel = 0;
  int32_t gDesktopHeight = 0;
  int32_t gDesktopWidth = 0;
  std::atomic<int32_t> gTransitionMode{0};  // -1, 0, 1 or 2
  std::atomic<uint8_t> gTransitionSkip{0};
  std::vector<int32_t> gSilencedSoundIds;  // -1 marks a free entry
  std::atomic<uint8_t> gSnapshotRequest{0};
  std::atomic<uint32_t> gSnapshotSlot{0};
  std::atomic<uint8_t> gLoadRequest{0};
  std::atomic<uint32_t> gLoadSlot{0};
  std::atomic<uint8_t> gRestartRequest{0};
  std::atomic<uint8_t> gShutdownRequest{0};
  std::array<uint32_t, 2> gCarriedWords{};  // kept from "System.dat" and written back unchanged
  std::array<uint8_t, 2> gChoiceFlags{};     // read by "Select" and "MouseSelect"
  std::atomic<uint8_t> gAutoMode{0};
  uint32_t gDefaultFontEffect = 0;
  uint32_t gDefaultShadowColour = 0;
  uint32_t gDefaultBorderColour = 0;
  uint32_t gTextWindowGroupCount = 0;
  std::array<uint32_t, kTextWindowGroupMax> gTextWindowGroup{};
  std::array<uint32_t, 2> gHistorySoundNumbers{};
  std::array<uint32_t, kTimerCount> gTimers{};  // start times of the script timers
  std::array<int32_t, kSelectLayoutWords> gSelectLayout{};
  int32_t gWindowWidth = 0;
  int32_t gWindowHeight = 0;
  uint8_t gVoicesKeptOnKey = 0;  // 1: a skipped wait does not stop voices
  uint32_t gRubyFont = 0;
  std::atomic<CursorHandle> gNormalCursor{0};
  std::atomic<CursorHandle> gSelectCursor{0};
  // Names of the cursors in use (kept in save files) and those of "default.ini".
  std::string gNormalCursorName;
  std::string gSelectCursorName;
  std::string gConfigNormalCursorName;
  std::string gConfigSelectCursorName;

  int32_t TransitionWaitType = 0;
  int32_t SaveDataIndexCommentStartLength = 0;
  uint8_t SelectPointSaveDataEnable = 0;
  uint8_t SaveDataIntoHistoryData = 0;
  uint8_t HistoryStringVisibleCompleteOnly = 0;
  std::optional<std::string> gSaveDataDirectory;  // ends in '\'; none = the working directory
  uint8_t FileWriteFalseContinue = 0;
  int32_t HistoryRowsMargin = 0;
  int32_t HistorySoundIconPositionType = 0;
  std::array<int32_t, 2> HistorySoundIconPositionSet{};
  uint8_t PopmenuDisableViewMode = 0;
  uint8_t PopmenuDisableHistoryMode = 0;
  uint8_t SkipDrawSmooth = 0;
  uint8_t SelectIDAutoSet = 0;
  int32_t FontShadowThickSize = 0;
  int32_t FontBorderThickSize = 0;
  uint8_t SaveDataIntoKeyWaitIconNumber = 0;
  uint8_t SaveDataIntoMouseCursor = 0;
  uint8_t SaveDataWithoutScriptData = 0;
  uint8_t gHistoryExitToNext = 0;
  std::vector<int32_t> SaveDataWithoutGraphicTransmittance;
  std::vector<int32_t> SaveDataWithoutGraphicLayer;
  std::vector<int32_t> SpriteWithoutGraphicAttribute;
  std::atomic<uint32_t> gPlayTime{0};       // seconds, kept in "System.dat"
  std::atomic<uint32_t> gPlayTimeStart{0};  // clock ms when the running interval began
  std::atomic<uint32_t> gCursorAutoHideDelay{0};  // ms; 0 = off
  std::array<uint8_t, 3> gLeftClickCancel{};  // a left click ends auto, already-read skip, skip
  int32_t gAlreadyReadTextColour = 0;         // -1 = off
  uint32_t gDrawingMode = 0;                  // in force: 0 ordinary, 1 GPU
  uint32_t gConfigDrawingMode = 0;            // chosen in "SYSTEM CONFIG"
  uint8_t gKeepResolution = 0;
  uint8_t gVerticalSync = 0;
};

// The application object; none before AppSettingsCreate.
extern AppSettings* gAppSettings;

// Built and released by main at start-up and at the end.
void AppSettingsCreate();
void AppSettingsDestroy();

// Sets every default (lists, names and strings it held are dropped first).
void AppSettingsInit(AppSettings& settings, uintptr_t instance);
// Frees the save directory, the protagonist name, every global string and the lists.
void AppSettingsRelease(AppSettings& settings);

// Two bytes of the sound system set by "default.ini": volumes of sounds and of
// movies map logarithmically.
extern uint8_t gSoundVolumeLog;
extern uint8_t gMovieVolumeLog;

// The CP932 text cut to at most maxBytes bytes, never inside a double-byte character.
std::string SettingsTextBound(std::string_view text, size_t maxBytes = kSettingsNameMax);
