// Rebuilding the running engine from a parsed engine-state section.
#include <algorithm>
#include <mutex>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "commands/cursor_commands.h"
#include "commands/engine_state.h"
#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "graphics/image_load.h"
#include "graphics/particle_state.h"
#include "platform/system/clock.h"
#include "script/flow_commands.h"
#include "shell/already_store.h"
#include "shell/app_settings.h"
#include "shell/cursor_file.h"
#include "shell/screen_lock.h"

namespace F = EngineStateField;

namespace {

using SoundHold = std::lock_guard<std::recursive_mutex>;

bool Listed(const std::vector<int32_t>& list, int32_t n) { return std::find(list.begin(), list.end(), n) != list.end(); }

// The result is a reference, so without settings it refers to a static empty list that outlives
// the call. Callers then find nothing listed and need no null check of their own.
const std::vector<int32_t>& SettingsList(std::vector<int32_t> AppSettings::*list) {
  static const std::vector<int32_t> none;
  return gAppSettings != nullptr ? gAppSettings->*list : none;
}

// Every sound now playing fades out over 500 ms and goes when its fade ends.
void SoundsFadeOut(ScriptEngine& engine) {
  SoundHold hold(gSoundLock);
  for (SoundObject* s = engine.soundChannels.head; s != nullptr; s = s->next) {
    // The fade step is the whole volume spread over 500 ms: a volume of 100 gives -0.2 for each
    // millisecond.
    SoundFadeStart(*s, 0, -static_cast<double>(s->volume) / 500.0, true, true);
  }
}

// Takes the head again on every turn instead of walking next, because each deletion removes the
// entry the walk would stand on.
void SoundsDelete(ScriptEngine& engine) {
  SoundHold hold(gSoundLock);
  while (engine.soundChannels.head != nullptr) SoundChannelTableDelete(engine.soundChannels, engine.soundChannels.head->id);
}

// The saved sounds, named again; only those that were playing in a loop play.
void SoundsRestore(ScriptEngine& engine, const std::vector<SoundStateImage>& sounds) {
  const std::vector<int32_t>& silenced = SettingsList(&AppSettings::gSilencedSoundIds);
  for (const SoundStateImage& saved : sounds) {
    SoundObject* s;
    {
      // The lock covers only creating the channel and setting its stream flag; it is released
      // before the sound is opened or named below.
      SoundHold hold(gSoundLock);
      s = SoundChannelTableCreate(engine.soundChannels, saved.id);
      if (s == nullptr) continue;
      s->stream = saved.stream != 0;
    }
    if (saved.stream != 0) {
      s->OpenStream(saved.name, saved.loopSegment);
    } else {
      s->SetName(saved.name);
    }
    // A one-shot sound caught while playing (playing 1, loop 0) comes back with its name but
    // silent. A looping sound whose id is on the silenced list does too, and keeps its loop flag
    // through the branch below.
    const bool played = saved.playing != 0 && saved.loop != 0 && !Listed(silenced, saved.id);
    if (played) {
      s->Play(true);
    } else {
      SoundHold hold(gSoundLock);
      s->playing = false;
      s->loop = saved.loop != 0;
    }
  }
}

// Layers the save does not hold go, except those the settings keep; each
// saved layer the settings do not keep out is rebuilt from its block.
void LayersRestore(ScriptEngine& engine, const EngineStateImage& image) {
  if (engine.layerList == nullptr) return;
  GraphicLayerList& list = *engine.layerList;
  const std::vector<int32_t>& kept = SettingsList(&AppSettings::SaveDataWithoutGraphicLayer);
  const std::vector<int32_t>& ownTransmittance = SettingsList(&AppSettings::SaveDataWithoutGraphicTransmittance);
  const std::vector<int32_t>& spritesOpaque = SettingsList(&AppSettings::SpriteWithoutGraphicAttribute);
  {
    std::lock_guard lock(gScreenLock);
    // Cleared before any layer is deleted, so the engine holds no pointer to a layer that goes;
    // TextWindowSelect chooses the window again once the layers are rebuilt.
    engine.textWindowLayer = nullptr;
    engine.textWindowNumber = 0;
    // The numbers are collected first and deleted afterwards, since deleting inside the walk would
    // read next from a layer that is already gone.
    std::vector<int32_t> gone;
    for (const GraphicLayer* layer = list.first; layer != nullptr; layer = layer->next) {
      const bool saved = std::any_of(image.layers.begin(), image.layers.end(),
                                     [layer](const LayerSaveBlock& block) { return block.number == layer->number; });
      if (!saved && !Listed(kept, layer->number)) gone.push_back(layer->number);
    }
    for (int32_t number : gone) GraphicLayerDelete(list, number);
  }
  for (const LayerSaveBlock& block : image.layers) {
    // A kept layer is left exactly as it runs now, even when the save has a block for it.
    if (Listed(kept, block.number)) continue;
    GraphicLayer* layer;
    double transmittance = 0.0;
    int32_t transparencyLevel = 0;
    {
      std::lock_guard lock(gScreenLock);
      layer = GraphicLayerFind(list, block.number);
      if (layer == nullptr) layer = GraphicLayerCreate(list, block.number);
      if (layer == nullptr) continue;
      // Read before GraphicLayerRestore, so that a layer on the ownTransmittance list can get its
      // running values back afterwards. For a layer just created these are the values it was
      // created with.
      transmittance = layer->transmittance;
      transparencyLevel = layer->transparencyLevel;
    }
    GraphicLayerRestore(*layer, block);
    std::lock_guard lock(gScreenLock);
    if (Listed(ownTransmittance, block.number)) {
      // Value and target are set alike, so no change between the two is left to run.
      layer->transmittance = layer->transmittanceTarget = transmittance;
      layer->transparencyLevel = transparencyLevel;
    }
    if (Listed(spritesOpaque, block.number) && block.fileName) layer->spritesIgnoreTransmittance = 1;
  }
  TextWindowSelect(engine, image.header.I32(F::kTextWindow));
}

void FramesRestore(ScriptEngine& engine, std::vector<FrameStateImage>& frames) {
  ScriptFramesRemoveAll(engine);
  for (FrameStateImage& saved : frames) {
    // Frames are pushed in saved order, so the last record becomes the innermost frame. The
    // program and slots are moved out of the image, which leaves its frames spent.
    ScriptFrame* frame = ScriptFramePush(engine);
    frame->name = std::move(saved.name);
    frame->code = std::move(saved.code);
    frame->tokens = std::move(saved.tokens);
    frame->pool = std::move(saved.pool);
    frame->slots = std::move(saved.slots);
    frame->pc = saved.pc;
    frame->nextPc = saved.nextPc;
    frame->pendingTarget = saved.pendingTarget;
    frame->pendingFlag = saved.pendingFlag;
    frame->skipKind = saved.skipKind;
    frame->subMenuEnabled = saved.subMenuEnabled;
    frame->selectIdSet = saved.selectIdSet;
    frame->selectId = saved.selectId;
    frame->alreadyRead = nullptr;
    // A frame without code, such as one whose script could not be loaded again, keeps a null
    // record. The size comes from the frame because saved.code has been moved from by now.
    if (gAlreadyStore != nullptr && !frame->code.empty()) {
      AlreadyRecordGet(*gAlreadyStore, frame->name, static_cast<uint32_t>(frame->code.size()), frame->alreadyRead);
    }
  }
  // Published once, after the last frame is filled in, so the top frame is not announced half
  // built.
  ScriptTopFramePublish(engine);
}

// The particle picture is loaded again from its file before it is put in place.
void ParticlesRestore(const EngineStateImage& image) {
  const EngineStateHeader& h = image.header;
  Image loaded;
  // The file is read before gScreenLock is taken, so drawing does not wait for the disk. Without a
  // saved name the image stays empty, and the swap clears the current picture. The old picture
  // ends up in this local, which is destroyed after the lock is released.
  if (image.particleImageName) ImageLoadFile(loaded, *image.particleImageName);
  std::lock_guard lock(gScreenLock);
  ImageContentSwap(gParticleImage, loaded);
  // Testing the last of the four words means the rectangle is taken whole or not at all.
  if (h.Has(F::kParticleArea + 12)) {
    gParticleArea = WindowRect{h.I32(F::kParticleArea), h.I32(F::kParticleArea + 4), h.I32(F::kParticleArea + 8),
                               h.I32(F::kParticleArea + 12)};
  }
  if (h.Has(F::kParticleKind)) gParticleKind = h.I32(F::kParticleKind);
  for (int32_t i = 0; i < kParticleLayerCount; ++i) {
    // Each entry is tested alone: a header that ends inside the array restores the first layers
    // and leaves the rest as they were.
    if (h.Has(F::kParticleLayers + 4 * i)) gParticleLayers[static_cast<size_t>(i)] = h.I32(F::kParticleLayers + 4 * i);
  }
  if (h.Has(F::kParticleInterval)) gParticleInterval = h.I32(F::kParticleInterval);
  if (h.Has(F::kParticleCountdown)) gParticleCountdown = h.I32(F::kParticleCountdown);
}

// A header may be shorter than the known layout, so most fields are tested with Has first and one
// it lacks keeps its running value.
void SettingsRestore(ScriptEngine& engine, const EngineStateImage& image) {
  const EngineStateHeader& h = image.header;
  AppSettings* s = gAppSettings;
  if (s != nullptr) {
    if (h.Has(F::kSaveAllowed)) s->gSaveMenuEnabled = h.U32(F::kSaveAllowed) != 0 ? 1 : 0;
    if (h.Has(F::kLoadAllowed)) s->gLoadMenuEnabled = h.U32(F::kLoadAllowed) != 0 ? 1 : 0;
  }
  if (h.Has(F::kSelectTransition + 4)) {
    engine.selectTransition[0] = h.I32(F::kSelectTransition);
    engine.selectTransition[1] = h.I32(F::kSelectTransition + 4);
  }
  ParticlesRestore(image);
  if (s != nullptr) {
    auto& L = s->gSelectLayout;
    auto word = [&h](uint32_t field, int32_t& value) {
      if (h.Has(field)) value = h.I32(field);
    };
    word(F::kSelectColours, L[0]);
    word(F::kSelectColours + 4, L[1]);
    // The layout array is not in header order: 0 and 1 are the colours, 2 and 3 the taken colours,
    // 4 to 11 the placement. For i = 7 the word at kSelectPlacement + 28 goes to L[11].
    for (uint32_t i = 0; i < 8; ++i) word(F::kSelectPlacement + 4 * i, L[4 + i]);
    word(F::kSelectTakenColours, L[2]);
    word(F::kSelectTakenColours + 4, L[3]);
  }
  if (h.Has(F::kSelectFunctionBits)) engine.selectFunctionBits = h.U32(F::kSelectFunctionBits);
  if (h.Has(F::kMouseSelectFunctionBits)) engine.mouseSelectFunctionBits = h.U32(F::kMouseSelectFunctionBits);
  // Timers take up their elapsed time again.
  const uint32_t now = ClockMs();
  for (int32_t i = 0; i < kTimerCount; ++i) {
    // The sum wraps modulo 2^32, so a stored word can stand for a moment before now: 0xFFFFEC78
    // (-5000) with now at 20000 gives 15000. One clock reading serves all timers, which keeps
    // their distances to each other.
    if (s != nullptr && h.Has(F::kTimers + 4 * i)) s->gTimers[static_cast<size_t>(i)] = h.U32(F::kTimers + 4 * i) + now;
  }
  if (h.Has(F::kReactionTime)) gReactionTime = h.U32(F::kReactionTime);
  // This only leaves a request: the next DrawStart or Transition command shows the loaded screen
  // and clears the flag.
  if (h.Has(F::kDrawingStopped)) engine.restoredWhileDrawingStopped = h.U32(F::kDrawingStopped) != 0 ? 1 : 0;
  engine.currentVoiceNames = image.voiceNames.value_or(std::string());
  if (h.Has(F::kKeyWaitIconShown)) engine.keyWaitIconShown = h.U32(F::kKeyWaitIconShown) != 0 ? 1 : 0;
  if (s == nullptr) return;
  if (s->SaveDataIntoKeyWaitIconNumber == 1 && h.Has(F::kKeyWaitIconNumber)) {
    engine.keyWaitIconNumber = h.U32(F::kKeyWaitIconNumber);
  }
  // The cursors in use take the saved names; the names of the settings file
  // stay, so that a cursor load can still go back to them.
  if (s->SaveDataIntoMouseCursor == 1 && (image.normalCursorName || image.selectCursorName)) {
    if (image.normalCursorName) s->gNormalCursorName = *image.normalCursorName;
    if (image.selectCursorName) s->gSelectCursorName = *image.selectCursorName;
    // Runs after both names are set, so a single reload covers them; a name the save lacks stays
    // as it is.
    CursorsReload();
    if (image.normalCursorName) GameWindowNormalCursorApply();
  }
}

}  // namespace

// The engine is started first so that the values restored afterwards stand. The old sounds begin
// to fade before the layers are rebuilt and are deleted after, so the fade covers that work and
// may be cut short by it. They must be gone before SoundsRestore creates channels, as ids may
// repeat. Sounds or layers that cannot be created are skipped, and the result is still true.
bool EngineStateApply(ScriptEngine& engine, EngineStateImage&& image) {
  const EngineStateHeader& h = image.header;
  ScriptEngineStart(engine);
  engine.stateHeader = h;
  if (h.Has(F::kCdTrack)) engine.cdTrack = h.U32(F::kCdTrack);
  if (h.Has(F::kCdPlayMode)) engine.cdPlayMode = h.U32(F::kCdPlayMode);
  engine.Flag.fill(0);
  std::copy_n(image.flags.begin(), std::min(image.flags.size(), engine.Flag.size()), engine.Flag.begin());
  for (auto& text : engine.String) text.reset();
  // The index needs no check here, because the parser reads at most kStringCount rows.
  for (auto& [index, text] : image.strings) engine.String[static_cast<size_t>(index)] = std::move(text);

  SoundsFadeOut(engine);
  LayersRestore(engine, image);
  SoundsDelete(engine);
  SoundsRestore(engine, image.sounds);
  FramesRestore(engine, image.frames);
  SettingsRestore(engine, image);
  return true;
}
