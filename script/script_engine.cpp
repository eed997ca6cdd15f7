/*
 * Builds and tears down the one story engine and manages its text window and history.
 * ScriptEngineCreate runs ScriptEngineInit, which sets the start values and ends in
 * ScriptEngineStart; ScriptEngineDestroy runs ScriptEngineRelease before deleting the object. Init
 * also registers LayerDeleted, through which a layer's deletion clears the pointers that the
 * engine and the mode icons keep.
 */
#include "script/script_engine.h"

#include "graphics/graphic_layer.h"
#include "script/mode_icons.h"

namespace {

// A deleted layer is no longer the text window, and the mode icons it held are gone.
void LayerDeleted(void* context, GraphicLayer& layer) {
  auto* engine = static_cast<ScriptEngine*>(context);
  if (engine->textWindowLayer == &layer) engine->textWindowLayer = nullptr;
  ModeIconsLayerDeleted(layer);
}

}  // namespace

// Removes the same function and context pair that ScriptEngineInit added, so no later layer
// deletion calls back with a dead engine.
ScriptEngine::~ScriptEngine() { GraphicLayerDeleteWatchRemove(LayerDeleted, this); }

ScriptEngine* gScriptEngine = nullptr;

void ScriptEngineCreate() {
  if (gScriptEngine != nullptr) return;
  gScriptEngine = new ScriptEngine();
  ScriptEngineInit(*gScriptEngine);
}

void ScriptEngineDestroy() {
  if (gScriptEngine == nullptr) return;
  // Has to come before the delete: frames and script areas hang on raw pointers, which the
  // destructor does not free.
  ScriptEngineRelease(*gScriptEngine);
  delete gScriptEngine;
  gScriptEngine = nullptr;
}

void ScriptEngineInit(ScriptEngine& engine) {
  engine.bottomFrame = nullptr;
  engine.topFrame = nullptr;
  engine.topSkipKind = 0;
  engine.textWindowLayer = nullptr;
  engine.textWindowNumber = 0;
  // Until a layer list is set after this, TextWindowSelect returns false and ModeIconShow does
  // nothing.
  engine.layerList = nullptr;
  GraphicLayerDeleteWatchAdd(LayerDeleted, &engine);
  // The icon slots are globals outside the engine, so a new engine has to clear them explicitly.
  ModeIconsReset();
  SoundChannelTableInit(engine.soundChannels);
  engine.cdTrack = 0;
  engine.cdPlayMode = 0;
  engine.historyTextColorSet = 0;
  engine.historyTextColor[0] = engine.historyTextColor[1] = 0;
  engine.historyWindowSet = 0;
  engine.historyWindow = 0;
  for (uint8_t& group : engine.historySoundGroups) group = 0;
  engine.historySoundGroupCount = 0;
  engine.historyVoiceIcon0 = 0;
  engine.historyVoiceIconSet = 0;
  engine.historyVoiceIcon1 = 0;
  engine.historyVoiceIcon2 = 0;
  engine.Flag.fill(0);
  // Reset rather than set to empty text, because an empty optional means the variable was never
  // set.
  for (auto& text : engine.String) text.reset();
  engine.tempglobalstring.reset();
  engine.generalString.reset();
  engine.indexText.reset();
  engine.instructionAlreadyRead = 0;
  engine.AlreadyNoWaitMode = 0;
  // ScriptEngineStart makes a gate only when there is none, so dropping the old one here ensures a
  // new gate, which begins open.
  engine.runGate.reset();
  engine.selectKind = 0;
  engine.selectTransition[0] = engine.selectTransition[1] = 0;
  engine.interruptBlockMode = 0;
  engine.keyWaitIconNumber = 0;
  engine.voiceCut = 0;
  engine.historyReadIndex = 0;
  engine.historyWriteIndex = 0;
  engine.currentVoiceNames.clear();
  for (TextHistoryRow& row : engine.textHistory) row = TextHistoryRow{};
  for (AreaDefinition& area : engine.fixedAreas) area = AreaDefinition{};
  engine.scriptAreas = nullptr;
  engine.subMenuScript.reset();
  engine.subMenuScriptArgument = 0;
  engine.restoredWhileDrawingStopped = 0;
  engine.keyWaitIconShown = 0;
  engine.keyWaitShowCount = 0;
  engine.keyWaitHideCount = 0;
  engine.stateHeader = EngineStateHeader{};

  engine.selectFunctionBits = 127;
  engine.mouseSelectFunctionBits = 0;
  engine.historyPageSize = 2;
  ScriptEngineStart(engine);
}

bool ScriptEngineStart(ScriptEngine& engine) {
  if (!engine.runGate) engine.runGate = std::make_unique<RunGate>();
  bool cleared = TextHistoryClear(engine);
  engine.selectTransition[0] = 2;
  engine.selectTransition[1] = -1;
  engine.keyWaitIconShown = 0;
  return cleared;
}

void ScriptEngineRelease(ScriptEngine& engine) {
  // ScriptStep dereferences the gate, so no script may run from here until ScriptEngineStart has
  // made another.
  engine.runGate.reset();
  ScriptFramesRemoveAll(engine);
  TextHistoryClear(engine);
  engine.subMenuScript.reset();
  engine.subMenuScriptArgument = 0;
  engine.tempglobalstring.reset();
  engine.generalString.reset();
  engine.indexText.reset();
  for (auto& text : engine.String) text.reset();
  AreaDefinition* area = engine.scriptAreas;
  while (area != nullptr) {
    // The link is read before the delete, as it lies inside the area being freed.
    AreaDefinition* next = area->next;
    delete area;
    area = next;
  }
  engine.scriptAreas = nullptr;
  engine.restoredWhileDrawingStopped = 0;
  engine.keyWaitShowCount = 0;
  engine.keyWaitHideCount = 0;
  SoundChannelTableRelease(engine.soundChannels);
}

bool TextWindowSelect(ScriptEngine& engine, int32_t n) {
  if (engine.layerList == nullptr) return false;
  // With window 10 selected and no layer 12, selecting 12 leaves the number at 12 and the pointer
  // on layer 10.
  engine.textWindowNumber = n;
  GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n);
  if (layer == nullptr) return false;
  engine.textWindowLayer = layer;
  return true;
}

bool TextHistoryClear(ScriptEngine& engine) {
  for (TextHistoryRow& row : engine.textHistory) {
    if (row.items.empty()) continue;
    row.items.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory back, which adds up
    // over 1000 rows.
    row.items.shrink_to_fit();
    row.voiceNames.clear();
  }
  engine.historyReadIndex = 0;
  engine.historyWriteIndex = 0;
  engine.currentVoiceNames.clear();
  engine.voiceCut = 0;
  return true;
}

