// The script engine: everything a running story has. The stack of script
// frames, the current text window, the layer list it draws into, the sound
// channel table, the script variables, the text history, the click-area
// definitions, the key-wait and choice settings and the state header of a
// save. There is one, gScriptEngine, built and destroyed explicitly by main;
// every command handler receives it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/sound_channel_table.h"
#include "script/area_definition.h"
#include "script/engine_state_header.h"
#include "script/run_gate.h"
#include "script/script_types.h"
#include "script/text_history.h"

struct GraphicLayer;
struct GraphicLayerList;

constexpr int32_t kFlagCount = 65536;
constexpr int32_t kStringCount = 65536;
constexpr int32_t kTextHistoryRows = 1000;
constexpr int32_t kKeyWaitLayerMax = 16;

struct ScriptEngine {
  ScriptEngine() = default;
  ~ScriptEngine();  // stops watching for deleted layers
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  ScriptFrame* bottomFrame = nullptr;  // oldest frame; null when the stack is empty
  ScriptFrame* topFrame = nullptr;     // running frame
  // The running frame's skip kind (0 without a frame), for other threads: the
  // game thread publishes it whenever its top frame changes (ScriptTopFramePublish).
  std::atomic<int32_t> topSkipKind{0};
  GraphicLayer* textWindowLayer = nullptr;  // cleared when the layer is deleted
  int32_t textWindowNumber = 0;          // 10 after start
  GraphicLayerList* layerList = nullptr;  // the game window's, set by the game main
  SoundChannelTable soundChannels;
  uint32_t cdTrack = 0;  // 0 = none; re-applied after a load
  uint32_t cdPlayMode = 0;  // 1 = loop

  // HistoryTextColor, HistoryWindowSet, HistorySoundGroupSet, HistorySoundIconSet.
  uint8_t historyTextColorSet = 0;
  uint32_t historyTextColor[2] = {};
  uint8_t historyWindowSet = 0;
  uint32_t historyWindow = 0;
  uint8_t historySoundGroups[128] = {};
  uint32_t historySoundGroupCount = 0;
  uint32_t historyVoiceIcon0 = 0;
  uint8_t historyVoiceIconSet = 0;
  uint32_t historyVoiceIcon1 = 0;
  uint32_t historyVoiceIcon2 = 0;

  std::array<int32_t, kFlagCount> Flag{};                    // all 0 at start
  std::array<std::optional<std::string>, kStringCount> String;  // none = never set
  std::optional<std::string> tempglobalstring;
  std::optional<std::string> generalString;  // the named string variable 汎用文字変数
  std::optional<std::string> indexText;      // set by Index, kept in save files

  uint8_t instructionAlreadyRead = 0;  // the running instruction was read before
  uint8_t AlreadyNoWaitMode = 0;
  std::unique_ptr<RunGate> runGate;  // open = the interpreter may run

  uint32_t selectKind = 0;  // 0 none, 1 Select, 2 MouseSelect running
  int32_t selectTransition[2] = {};
  uint32_t selectFunctionBits = 0;       // system choices of Select
  uint32_t mouseSelectFunctionBits = 0;  // and of MouseSelect
  uint8_t interruptBlockMode = 0;  // 1 while the choice engine runs a timed block
  uint32_t keyWaitIconNumber = 0;
  uint8_t voiceCut = 0;
  uint32_t historyReadIndex = 0;
  uint32_t historyWriteIndex = 0;
  uint8_t historyWrapped = 0;  // the ring has been filled once: the oldest row is overwritten
  std::string currentVoiceNames;  // gathered for the next history row
  std::array<TextHistoryRow, kTextHistoryRows> textHistory;
  std::array<AreaDefinition, kFixedAreaCount> fixedAreas;
  AreaDefinition* scriptAreas = nullptr;  // doubly linked, owned
  std::optional<std::string> subMenuScript;
  uint8_t subMenuScriptArgument = 0;
  uint8_t restoredWhileDrawingStopped = 0;
  uint8_t keyWaitIconShown = 0;
  uint32_t historyPageSize = 0;  // 2 at construction
  uint32_t keyWaitShowLayers[kKeyWaitLayerMax] = {};
  int32_t keyWaitShowCount = 0;
  uint32_t keyWaitHideLayers[kKeyWaitLayerMax] = {};
  int32_t keyWaitHideCount = 0;
  EngineStateHeader stateHeader;  // of the last engine-state section written or loaded
};

// The one engine; null before ScriptEngineCreate and after ScriptEngineDestroy.
extern ScriptEngine* gScriptEngine;
void ScriptEngineCreate();
void ScriptEngineDestroy();

// Sets every field to its start value and calls ScriptEngineStart.
void ScriptEngineInit(ScriptEngine& engine);
// Opens a run gate when there is none, clears the history, sets the select
// transition to 2 and -1 and hides the key-wait icon. Returns true.
bool ScriptEngineStart(ScriptEngine& engine);
// Frees everything the engine owns: frames, history, strings, script areas.
void ScriptEngineRelease(ScriptEngine& engine);

// The frame stack. A pushed frame starts empty above the top frame and takes
// its skip kind and both sub-menu bytes from the frame below it.
ScriptFrame* ScriptFramePush(ScriptEngine& engine);
// Frees what the frame owns and zeroes its counters; the frame stays linked.
void ScriptFrameRelease(ScriptFrame& frame);
// Unlinks, releases and frees a frame of the stack; false when it is not in it.
bool ScriptFrameRemove(ScriptEngine& engine, ScriptFrame* frame);
// Publishes what other threads may read of the top frame (its skip kind).
// Push and remove call it, the interpreter after every instruction; code that
// changes the top frame's skip kind calls it too.
void ScriptTopFramePublish(ScriptEngine& engine);
// Removes every frame, top down.
void ScriptFramesRemoveAll(ScriptEngine& engine);
bool ScriptFrameInStack(const ScriptEngine& engine, const ScriptFrame* frame);

// Makes layer n the text window. Without a layer list: false. The number is
// kept even when no layer n exists (false; the layer pointer unchanged).
bool TextWindowSelect(ScriptEngine& engine, int32_t n);
// Empties every history row and both ring indices, the current voice names
// and the voice-cut flag. Returns true.
bool TextHistoryClear(ScriptEngine& engine);
