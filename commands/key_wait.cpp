/*
 * Holds the script until the player, auto mode or a request ends the wait, then undoes what the
 * wait put on the screen. KeyWaitRun returns early when waits are skipped; otherwise KeyWait::Run
 * shows and hides layers, places the icon, fills a list of input areas, lets Loop turn their
 * events into actions, and calls End to clean up. The play modes live in gAppSettings and can
 * change while the wait is blocked, so they are read again after each inner wait. Placed sprites
 * are touched under gScreenLock and the channel list under gSoundLock. The setting commands store
 * values that later waits read.
 */
#include "commands/key_wait.h"

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "commands/area_commands.h"
#include "commands/area_list.h"
#include "commands/save_files.h"
#include "commands/script_state.h"
#include "commands/text_history_view.h"
#include "commands/text_window_commands.h"
#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "graphics/sprite.h"
#include "platform/system/clock.h"
#include "script/area_definition.h"
#include "script/command_table.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/mode_icons.h"
#include "script/script_engine.h"
#include "script/script_load.h"
#include "shell/app_settings.h"
#include "shell/app_window.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// In auto mode, the time between two looks at whether a voice still plays.
constexpr uint32_t kVoicePollMs = 100;
constexpr int32_t kVoiceFadeMs = 100;
constexpr uint32_t kKeyUp = VK_UP;
constexpr int32_t kIconMargin = 30;
constexpr uint32_t kReactionLoop = 10000;
// The fixed definitions the key wait offers: history, skip, already-read
// skip, auto and window erase.
constexpr int32_t kKeyWaitFixedAreas = kAreaWindowErase + 1;

AppSettings& Settings() { return *gAppSettings; }

// Any one of these requests ends the wait, whatever the player did.
bool RequestSet() {
  const AppSettings& s = Settings();
  return s.gLoadRequest == 1 || s.gRestartRequest == 1 || s.gShutdownRequest == 1 || s.gExitRequest == 1;
}

// A sprite put into a layer for the wait, and that layer's number, so that
// it is taken out only while the layer still holds it.
struct PlacedSprite {
  int32_t layer = 0;
  // Not owned: the layer owns the sprite and may already have deleted it, so the pointer must not
  // be followed until PlacedSpriteLive has found it in the layer.
  Sprite* sprite = nullptr;
};

// The sprite while its layer still holds it (under gScreenLock), else null.
Sprite* PlacedSpriteLive(ScriptEngine& engine, const PlacedSprite& placed) {
  if (placed.sprite == nullptr || engine.layerList == nullptr) return nullptr;
  GraphicLayer* layer = GraphicLayerFind(*engine.layerList, placed.layer);
  return layer != nullptr && GraphicLayerSpriteContains(*layer, placed.sprite) ? placed.sprite : nullptr;
}

// One lock covers both the search and the deletion, so the sprite cannot leave the layer in
// between. An empty PlacedSprite is ignored.
void PlacedSpriteRemove(ScriptEngine& engine, const PlacedSprite& placed) {
  std::lock_guard lock(gScreenLock);
  Sprite* sprite = PlacedSpriteLive(engine, placed);
  if (sprite == nullptr) return;
  sprite->visible = 0;
  // Invalidated while the sprite still exists, so that the place it covered is drawn again without
  // it.
  SpriteInvalidate(*sprite);
  GraphicLayerSpriteDelete(*sprite->layer, sprite);
}

// Shows or hides a placed sprite; true when its visibility changed.
bool PlacedSpriteShow(ScriptEngine& engine, const PlacedSprite& placed, bool show) {
  std::lock_guard lock(gScreenLock);
  Sprite* sprite = PlacedSpriteLive(engine, placed);
  // False also means that the sprite already had the wanted state. The history case relies on this
  // to bring back only an icon that it hid itself.
  if (sprite == nullptr || (sprite->visible != 0) == show) return false;
  sprite->visible = show ? 1 : 0;
  SpriteInvalidate(*sprite);
  return true;
}

// ---- voices ----

// Numbers of the voices that do not loop (and, when asked, that play now).
std::vector<int32_t> VoicesOnce(ScriptEngine& engine, bool playingOnly) {
  std::vector<int32_t> ids;
  Hold hold(gSoundLock);
  SoundChannelTable& table = engine.soundChannels;
  for (SoundObject* s = table.head; s != nullptr; s = s->next) {
    if (s->loop || !SoundGroupAutoModeCheck(table, s->id)) continue;
    if (playingOnly && s->GetStatus() != kSoundPlayingOnce) continue;
    ids.push_back(s->id);
  }
  return ids;
}

// Whether a voice plays that the player can hear.
bool VoicePlaying(ScriptEngine& engine) {
  Hold hold(gSoundLock);
  SoundChannelTable& table = engine.soundChannels;
  for (SoundObject* s = table.head; s != nullptr; s = s->next) {
    if (!SoundGroupAutoModeCheck(table, s->id)) continue;
    if (s->GetStatus() == kSoundPlayingOnce && !SoundGroupSilentCheck(table, s->id)) return true;
  }
  return false;
}

// Voices that are not playing at the moment are stopped too, since the list is asked for without
// the playing test.
void VoicesStopAtOnce(ScriptEngine& engine) {
  for (int32_t id : VoicesOnce(engine, false)) {
    Hold hold(gSoundLock);
    if (SoundObject* s = SoundChannelTableFind(engine.soundChannels, id)) s->Stop();
  }
}

// Before the history view: the voices fade to silence in 100 ms and stop.
void VoicesFadeForHistory(ScriptEngine& engine) {
  Hold hold(gSoundLock);
  SoundChannelTable& table = engine.soundChannels;
  for (SoundObject* s = table.head; s != nullptr; s = s->next) {
    if (s->loop || !SoundGroupAutoModeCheck(table, s->id) || s->GetStatus() != kSoundPlayingOnce) continue;
    // The change is a hundredth of the voice's own volume, so loud and quiet voices finish
    // together: a volume of 80 gives -0.8, which needs 100 steps to reach 0.
    SoundFadeStart(*s, 0, -static_cast<double>(s->volume) * 0.01, true, false);
  }
}

void DefinitionSoundsAdd(const AreaDefinition& definition, std::vector<int32_t>& kept) {
  if (definition.enabled == 0) return;
  kept.push_back(definition.focusSound);
  kept.push_back(definition.hitSound);
  kept.push_back(definition.disabledSound);
}

// At the end of the wait the voices fade out over 100 ms, except the sounds
// of the standing controls (a button's own click is not cut off).
void VoicesFadeAtEnd(ScriptEngine& engine) {
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < kKeyWaitFixedAreas; ++i) DefinitionSoundsAdd(engine.fixedAreas[i], kept);
  for (AreaDefinition* d = engine.scriptAreas; d != nullptr; d = d->next) DefinitionSoundsAdd(*d, kept);
  for (int32_t id : VoicesOnce(engine, true)) {
    bool keep = false;
    for (int32_t k : kept) keep = keep || k == id;
    if (keep) continue;
    SoundObject* s = nullptr;
    {
      Hold hold(gSoundLock);
      s = SoundChannelTableFind(engine.soundChannels, id);
    }
    // Waits for the fade without the sound lock.
    if (s != nullptr) s->StopToFade(kVoiceFadeMs);
  }
}

// ---- the key-wait icon ----

void IconPosition(const GraphicLayer& layer, int32_t& x, int32_t& y) {
  const WindowRect& area = layer.textArea;
  switch (layer.keyWaitIconPosition) {
    case 1:
      x = layer.keyWaitIconX;
      y = layer.keyWaitIconY;
      return;
    case 2:
      x = area.left + layer.keyWaitIconX;
      y = area.top + layer.keyWaitIconY;
      return;
    case 3:
      x = area.right + layer.keyWaitIconX;
      y = area.bottom + layer.keyWaitIconY;
      return;
    case 4:
      // The cursor is read once, when the icon is placed, so the icon does not follow it later in
      // the same wait.
      x = layer.cursorX + layer.keyWaitIconX;
      y = layer.cursorY + layer.keyWaitIconY;
      return;
    default:  // 0, and any type that has no placement of its own
      x = area.right - kIconMargin;
      y = area.bottom - kIconMargin;
      return;
  }
}

// Without a text window layer, or with the icon switched off, the result is empty and the later
// hide, show and remove calls do nothing with it.
PlacedSprite KeyWaitIconShow(ScriptEngine& engine) {
  GraphicLayer* layer = engine.textWindowLayer;
  if (layer == nullptr) return {};
  PlacedSprite placed;
  if (engine.keyWaitIconShown == 1) {
    int32_t x = 0, y = 0;
    IconPosition(*layer, x, y);
    auto sprite = std::make_unique<Sprite>();
    SpriteSetImage(*sprite, &gSystemImage, static_cast<int32_t>(engine.keyWaitIconNumber), x, y, 2, 1);
    // The layer takes ownership here; only its number and the sprite's address are kept.
    placed = {layer->number, GraphicLayerSpriteAdd(*layer, std::move(sprite))};
  }
  GraphicLayerInvalidate(*layer);
  return placed;
}

// ---- the wait ----

struct KeyWait {
  ScriptEngine& engine;
  AreaList list;
  // Filled while the areas are created and emptied in End.
  AreaSpriteList stateSprites;
  PlacedSprite icon;
  // Only layers whose visibility really changed are noted, so the restore leaves alone those that
  // were already as wanted.
  std::vector<int32_t> shownNumbers;   // layers the wait showed
  std::vector<int32_t> hiddenNumbers;  // and those it hid
  // Cleared when a pushed script asks to keep the voices, and not set again during this wait.
  bool stopVoicesAtEnd = true;

  explicit KeyWait(ScriptEngine& e) : engine(e), list(gGameWindow) { list.soundTable = &e.soundChannels; }

  // Plain skip applies everywhere, already-read skip only when the current instruction has been
  // read before.
  bool NoWaitNow() const {
    const AppSettings& s = Settings();
    return s.gSkipMode != 0 || (s.gAlreadySkipMode != 0 && engine.instructionAlreadyRead != 0);
  }

  bool TextWindowVisible() const { return engine.textWindowLayer != nullptr && engine.textWindowLayer->visible != 0; }
  bool InSubMenuFrame() const { return engine.topFrame != nullptr && engine.topFrame->subMenuFrame != 0; }

  void LayersShowAndHide() {
    if (engine.layerList == nullptr) return;
    for (int32_t i = 0; i < engine.keyWaitShowCount && i < kKeyWaitLayerMax; ++i) {
      const int32_t n = static_cast<int32_t>(engine.keyWaitShowLayers[i]);
      GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n);
      if (layer == nullptr || layer->visible != 0) continue;
      GraphicLayerShow(*layer, 1);
      shownNumbers.push_back(n);
    }
    for (int32_t i = 0; i < engine.keyWaitHideCount && i < kKeyWaitLayerMax; ++i) {
      const int32_t n = static_cast<int32_t>(engine.keyWaitHideLayers[i]);
      GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n);
      if (layer == nullptr || layer->visible == 0) continue;
      GraphicLayerShow(*layer, 0);
      hiddenNumbers.push_back(n);
    }
  }

  // Layers are looked up again by number because a script action or the menu may have deleted one
  // since it was noted; a missing one is passed over.
  void LayersRestore() {
    if (engine.layerList == nullptr) return;
    for (int32_t n : shownNumbers)
      if (GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n)) GraphicLayerShow(*layer, 0);
    for (int32_t n : hiddenNumbers)
      if (GraphicLayer* layer = GraphicLayerFind(*engine.layerList, n)) GraphicLayerShow(*layer, 1);
  }

  // Arrow keys pass over the standing controls, which start enabled.
  void Area(int32_t number, const AreaDefinition& definition) {
    const bool hover = definition.scriptName && definition.scriptName->empty();
    ClickAreaCreate(definition, number, 1, 0, engine, list, stateSprites, hover);
  }

  // Several inputs may share one number, so that Handle needs a single case for them: the space
  // key setting, the hide message and the fixed control all give kKeyWaitErase.
  void AreasBuild() {
    const AppSettings& s = Settings();
    // Covers the whole coordinate range, so a click needs no particular place to end the wait.
    ClickAreaRectSet(*AreaListInsert(list, kKeyWaitClick), INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    ClickAreaKeySet(*AreaListInsert(list, kKeyWaitErase), s.gKeySpace);
    ClickAreaKeySet(*AreaListInsert(list, kKeyWaitHistory), s.gKeyLeft);
    ClickAreaKeyHeldSet(*AreaListInsert(list, kKeyWaitHistory), kKeyUp, 1);
    ClickAreaMouseSet(*AreaListInsert(list, kKeyWaitWheelAway), kAreaWheelAway);
    ClickAreaMouseSet(*AreaListInsert(list, kKeyWaitWheelTowards), kAreaWheelToward);
    ClickAreaMouseSet(*AreaListInsert(list, kKeyWaitSubMenu), kAreaMouseRight);
    ClickAreaKeySet(*AreaListInsert(list, kKeyWaitCtrl), s.gKeyCtrl);
    ClickAreaKeySet(*AreaListInsert(list, kKeyWaitPageUp), s.gKeyPageUp);
    ClickAreaMessageSet(*AreaListInsert(list, kKeyWaitErase), kMessageTextWindowHide);
    Area(kKeyWaitHistory, engine.fixedAreas[kAreaHistoryMode]);
    Area(kKeyWaitSkip, engine.fixedAreas[kAreaSkip]);
    Area(kKeyWaitAlreadySkip, engine.fixedAreas[kAreaAlreadySkip]);
    Area(kKeyWaitAuto, engine.fixedAreas[kAreaAutoMode]);
    Area(kKeyWaitErase, engine.fixedAreas[kAreaWindowErase]);
    int32_t position = 0;
    for (AreaDefinition* d = engine.scriptAreas; d != nullptr; d = d->next, ++position) {
      // The position is counted for skipped definitions as well, so an event number leads straight
      // to its place in the list. If the first definition is skipped, the third still gets base +
      // 2, and Handle finds it by following two links.
      if ((d->flags & kAreaFlagHistoryIndicate) != 0) continue;
      Area(kKeyWaitScriptAreaBase + position, *d);
    }
  }

  // The interrupted instruction runs again when the pushed frame returns.
  void FramePush(const std::string& script, bool keepVoices) {
    ScriptFrame* interrupted = engine.topFrame;
    // The position is wound back before the snapshot is written and before another frame goes on
    // top.
    if (interrupted != nullptr) interrupted->nextPc = interrupted->pc;
    SaveDataNamedWrite(kKeyWaitSnapshotName, engine);
    ScriptLoad(engine, script);
    // If the load put no new frame on top, the interrupted frame must not be marked, or
    // InSubMenuFrame would bar the history in ordinary script.
    if (engine.topFrame != nullptr && engine.topFrame != interrupted) engine.topFrame->subMenuFrame = 1;
    gNowScriptState = 0;
    if (keepVoices) stopVoicesAtEnd = false;
  }

  // An inner wait (the history view, the erased window) has returned: a play
  // mode the menu turned on meanwhile ends this wait too.
  bool KeepWaitingAfterInner() const { return !RequestSet() && !NoWaitNow(); }

  // Each round starts with keepWaiting false, so an event ends the wait unless some branch asks to
  // go on. In auto mode a playing voice is polled, and the full time starts only once it is
  // silent. With 250 ms of voice left and gAutoSpeed at 2000, the polls run out at 100, 200 and
  // 300 ms and the wait ends at about 2300 ms.
  void Loop() {
    AppSettings& s = Settings();
    bool keepWaiting = true;
    bool timedOut = false;
    while (keepWaiting) {
      keepWaiting = false;
      bool voicePlaying = false;
      // After a time-out the focus and the hit are kept, so that the polls do not take them away
      // from a control the player is on.
      if (!timedOut) {
        list.focus = nullptr;
        list.hit = nullptr;
      }
      timedOut = false;
      list.closed = 0;
      int32_t event = -1;
      bool cancelModes = true;
      if (s.gAutoMode == 0) {
        event = AreaListWaitForever(list);
      } else {
        uint32_t timeout = s.gAutoSpeed;
        if (VoicePlaying(engine)) {
          timeout = kVoicePollMs;
          voicePlaying = true;
        }
        event = AreaListWait(list, timeout);
        if (list.waitOutcome == kAreaWaitTimeout) {
          timedOut = true;
          event = -1;
          // A time-out during a voice was just a poll and starts another round; otherwise the auto
          // time is over and the wait ends. The player did nothing, so no mode is cancelled.
          keepWaiting = voicePlaying;
          cancelModes = false;
        }
      }
      if (cancelModes && list.closed != 0) {
        // The menu changed a play mode and ended the wait: what it set stays;
        // the wait ends when no wait is wanted now, else goes on (timed by
        // auto mode when that was turned on).
        cancelModes = false;
        event = -1;
        keepWaiting = !NoWaitNow();
      }
      if (cancelModes) ModesCancel(event, keepWaiting);
      // A request, or a window that is gone and can end no wait.
      if (RequestSet() || gGameWindow->destroyed != 0) break;
      Handle(event, keepWaiting);
      // Handle may have switched a mode, and the next round can block for long, so the icons are
      // brought up to date first.
      ModeIconsUpdateFromModes(engine);
    }
  }

  // The three gLeftClickCancel entries choose whether input stops auto mode, already-read skip and
  // skip, in that order. Despite the name this applies to other events too, not just to clicks.
  // The sub menu event always clears both skip modes and leaves auto mode to Handle.
  void ModesCancel(int32_t& event, bool& keepWaiting) {
    AppSettings& s = Settings();
    if (event == kKeyWaitSubMenu) {
      s.gAlreadySkipMode = 0;
      s.gSkipMode = 0;
      return;
    }
    if (s.gLeftClickCancel[0] == 1 && s.gAutoMode != 0) {
      s.gAutoMode = 0;
      // The event is used up by stopping auto mode. Passed on, a click would also end the wait,
      // and the auto control would switch the mode straight back on.
      event = -1;
      keepWaiting = true;
    }
    // A control's own event is left out here, because Handle toggles the mode: clearing it first
    // would make the toggle turn it on again.
    if (s.gLeftClickCancel[1] == 1 && event != kKeyWaitAlreadySkip) s.gAlreadySkipMode = 0;
    if (s.gLeftClickCancel[2] == 1 && event != kKeyWaitSkip) s.gSkipMode = 0;
  }

  // keepWaiting arrives as Loop left it, so a plain return ends the wait after a click but keeps
  // the choice already made for a time-out.
  void Handle(int32_t event, bool& keepWaiting) {
    AppSettings& s = Settings();
    switch (event) {
      case kKeyWaitErase:
        if (!TextWindowVisible()) return;  // ends the wait as a click
        // While auto mode runs, the first press only stops it and the text window stays.
        if (s.gAutoMode != 0) {
          s.gAutoMode = 0;
          keepWaiting = !RequestSet();
          return;
        }
        TextWindowErase(engine);
        keepWaiting = KeepWaitingAfterInner();
        return;
      case kKeyWaitHistory:
      case kKeyWaitHistoryUp:
      case kKeyWaitWheelAway:
      case kKeyWaitPageUp: {
        // With the window hidden or inside a sub menu no history opens, and the press ends the
        // wait instead.
        if (!TextWindowVisible() || InSubMenuFrame()) return;
        // The icon is hidden and the voices are faded before the view opens, since the call
        // returns only after the view is closed.
        const bool iconHidden = PlacedSpriteShow(engine, icon, false);
        VoicesFadeForHistory(engine);
        TextHistoryView(engine);
        if (iconHidden) PlacedSpriteShow(engine, icon, true);
        keepWaiting = KeepWaitingAfterInner();
        return;
      }
      case kKeyWaitSkip:
        s.gSkipMode = s.gSkipMode != 0 ? 0 : 1;
        // Ends the wait whether skip was turned on or off.
        keepWaiting = false;
        return;
      case kKeyWaitAlreadySkip:
        s.gAlreadySkipMode = s.gAlreadySkipMode != 0 ? 0 : 1;
        // Turning the mode on ends the wait only for an instruction already read; on an unread
        // one, or when turned off, the wait goes on.
        keepWaiting = !(s.gAlreadySkipMode != 0 && engine.instructionAlreadyRead != 0);
        return;
      case kKeyWaitAuto:
        s.gAutoMode = s.gAutoMode != 0 ? 0 : 1;
        // Goes round again so that the next wait is timed, or untimed, by the new mode.
        keepWaiting = true;
        return;
      case kKeyWaitSubMenu:
        keepWaiting = true;
        if (s.gAutoMode != 0) {
          s.gAutoMode = 0;
          return;
        }
        // The current frame must allow the sub menu. Once the script is pushed the wait has to
        // end, because the new frame can run only after this command returns. Bit 0 of the
        // argument keeps the voices.
        if (engine.subMenuScript && engine.topFrame != nullptr && engine.topFrame->subMenuEnabled != 0) {
          FramePush(*engine.subMenuScript, (engine.subMenuScriptArgument & 1) != 0);
          keepWaiting = false;
        }
        return;
      case kKeyWaitCtrl:
        keepWaiting = false;
        return;
      default:
        break;
    }
    if (event < kKeyWaitScriptAreaBase) return;  // a click, the wheel towards the player, a time-out
    keepWaiting = true;
    AreaDefinition* d = engine.scriptAreas;
    // Follows one link for each number above the base; a list that is too short gives null, and
    // the wait then simply goes on.
    for (int32_t i = kKeyWaitScriptAreaBase; d != nullptr && i < event; ++i) d = d->next;
    if (d == nullptr || !d->scriptName) return;
    FramePush(*d->scriptName, (d->flags & 1) != 0);
    keepWaiting = false;
  }

  // Runs after a real wait and also when Run did not wait, where the empty icon and lists leave
  // nothing to remove. The layers are restored before the voices fade, as the fade takes time and
  // the screen should not lag behind it.
  void End() {
    AreaSpriteListRemoveAll(stateSprites);
    PlacedSpriteRemove(engine, icon);
    AreaListClear(list);
    LayersRestore();
    if (stopVoicesAtEnd && Settings().gVoicesKeptOnKey == 0) VoicesFadeAtEnd(engine);
    if (AlreadyIconShown()) ModeIconRemove(engine, kModeIconAlready);
    // Marks the presses as dealt with, so that the one that ended this wait does not also act on
    // what follows.
    for (ScriptInput input : {ScriptInput::kEnter, ScriptInput::kMouseLeft, ScriptInput::kMouseRight})
      ScriptInputAcknowledge(input);
  }

  void Run() {
    ModeIconsUpdateFromModes(engine);
    // Acts only when the icon and the read flag disagree, so an icon that is already right is not
    // placed twice.
    if ((engine.instructionAlreadyRead != 0) != AlreadyIconShown()) {
      if (AlreadyIconShown()) {
        ModeIconRemove(engine, kModeIconAlready);
      } else {
        ModeIconShow(engine, kModeIconAlready);
      }
    }
    LayersShowAndHide();
    // Even without a wait the text window is invalidated, so that its latest text gets drawn.
    if (NoWaitNow()) {
      if (engine.textWindowLayer != nullptr) GraphicLayerInvalidate(*engine.textWindowLayer);
    } else if (gGameWindow != nullptr) {
      icon = KeyWaitIconShow(engine);
      AreasBuild();
      Loop();
    }
    End();
  }
};

std::unique_ptr<ScriptValue> KeyWaitCommand(ScriptEngine& engine, const ScriptArguments&) {
  KeyWaitRun(engine);
  return nullptr;
}

// Waits only at an instruction that has not been read before.
std::unique_ptr<ScriptValue> KeyWaitNACommand(ScriptEngine& engine, const ScriptArguments&) {
  if (engine.instructionAlreadyRead == 0) KeyWaitRun(engine);
  return nullptr;
}

// Measures the wait in milliseconds; the unsigned difference stays right if the clock passes its
// top, as from 4294967290 to 10 gives 16. The looping form keeps the remainder of 10000, so 23500
// is stored as 3500.
template <bool kLoop>
std::unique_ptr<ScriptValue> KeyWaitTTECommand(ScriptEngine& engine, const ScriptArguments&) {
  const uint32_t start = ClockMs();
  KeyWaitRun(engine);
  const uint32_t spent = ClockMs() - start;
  gReactionTime = kLoop ? spent % kReactionLoop : spent;
  return nullptr;
}

// Each call replaces the whole list, so calling without arguments empties it. Numbers beyond
// kKeyWaitLayerMax are dropped.
template <bool kShow>
std::unique_ptr<ScriptValue> KeyWaitGraphicListCommand(ScriptEngine& engine, const ScriptArguments& args) {
  uint32_t* layers = kShow ? engine.keyWaitShowLayers : engine.keyWaitHideLayers;
  int32_t& count = kShow ? engine.keyWaitShowCount : engine.keyWaitHideCount;
  count = 0;
  for (int32_t i = 0; i < args.Count() && i < kKeyWaitLayerMax; ++i) layers[count++] = static_cast<uint32_t>(args.Int(i));
  return nullptr;
}

// Values other than 0 and 1 are ignored.
std::unique_ptr<ScriptValue> KeyWaitIconCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() >= 1 && (args.Int(0) == 0 || args.Int(0) == 1)) engine.keyWaitIconShown = static_cast<uint8_t>(args.Int(0));
  return nullptr;
}

std::unique_ptr<ScriptValue> KeyWaitIconNumberCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 1) engine.keyWaitIconNumber = static_cast<uint32_t>(args.Int(0));
  return nullptr;
}

// Needs exactly four arguments and an existing layer. The type is stored unchecked, as
// IconPosition treats an unknown one as the default.
std::unique_ptr<ScriptValue> KeyWaitIconPositionSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 4 || engine.layerList == nullptr) return nullptr;
  GraphicLayer* layer = GraphicLayerFind(*engine.layerList, args.Int(0));
  if (layer == nullptr) return nullptr;
  layer->keyWaitIconPosition = args.Int(1);
  layer->keyWaitIconX = args.Int(2);
  layer->keyWaitIconY = args.Int(3);
  return nullptr;
}

}  // namespace

// Earlier Enter and left button presses are acknowledged first, so that one made before the wait
// does not end it at once. voiceCut is set even if the wait is then skipped.
void KeyWaitRun(ScriptEngine& engine) {
  ScriptInputAcknowledge(ScriptInput::kEnter);
  ScriptInputAcknowledge(ScriptInput::kMouseLeft);
  engine.voiceCut = 1;
  if (ScriptWaitSkipped(engine)) {
    if (gGameWindow != nullptr) EngineWindowScreenUpdateLocked(*gGameWindow);
    ClockSleep(0);
    // Stopped without a fade, which would slow down skipping.
    if (Settings().gVoicesKeptOnKey == 0) VoicesStopAtOnce(engine);
    return;
  }
  KeyWait wait(engine);
  // Run itself calls End; KeyWait has no destructor that would do the clean-up.
  wait.Run();
}

// The template arguments give one function body two commands: plain or looping time, and show or
// hide list.
void KeyWaitCommandsRegister() {
  ScriptCommandHandlerSet("KeyWait", KeyWaitCommand);
  ScriptCommandHandlerSet("KeyWaitNA", KeyWaitNACommand);
  ScriptCommandHandlerSet("KeyWaitTTE", KeyWaitTTECommand<false>);
  ScriptCommandHandlerSet("KeyWaitTTELoop", KeyWaitTTECommand<true>);
  ScriptCommandHandlerSet("KeyWaitGraphicShow", KeyWaitGraphicListCommand<true>);
  ScriptCommandHandlerSet("KeyWaitGraphicHide", KeyWaitGraphicListCommand<false>);
  ScriptCommandHandlerSet("KeyWaitIcon", KeyWaitIconCommand);
  ScriptCommandHandlerSet("KeyWaitIconNumber", KeyWaitIconNumberCommand);
  ScriptCommandHandlerSet("KeyWaitIconPositionSet", KeyWaitIconPositionSetCommand);
}
