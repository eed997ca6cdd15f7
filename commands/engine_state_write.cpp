// Writing the engine-state section of a save file.
#include <algorithm>
#include <mutex>

#include "audio/sound_direct.h"
#include "audio/sound_system.h"
#include "commands/engine_state.h"
#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "graphics/particle_state.h"
#include "graphics/save_byte_writer.h"
#include "platform/system/clock.h"
#include "script/flow_commands.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/little_endian.h"
#include "shell/screen_lock.h"

namespace F = EngineStateField;

namespace {

// Positions go into the header and records as 32-bit words. The writer is started at out.size(),
// so they count from the start of the whole save buffer and not from the start of this section.
uint32_t Position(const SaveByteWriter& file) { return static_cast<uint32_t>(file.Position()); }

void AppendBytes(SaveByteWriter& file, const std::string& text) {
  file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// A name with its NUL; the pair (position, length with the NUL) into the header.
void NameWrite(SaveByteWriter& file, EngineStateHeader& header, uint32_t field, const std::string& name) {
  // The position is taken before the bytes are appended, so that it points at the first character.
  // "abc" written at 100 gives the pair (100, 4); an empty name still takes one byte and gives
  // length 1.
  header.Put(field, Position(file));
  header.Put(field + 4, static_cast<uint32_t>(name.size() + 1));
  AppendBytes(file, name);
  file.AppendZeros(1);
}

// A variable's text: its bytes, its NUL and one more 0 byte; the length
// counts all of them.
uint32_t StringTextWrite(SaveByteWriter& file, const std::string& text) {
  // Takes "ab" to the four bytes a, b, 0, 0 and returns 4. The caller must read the position
  // before calling, since the writer has moved on afterwards.
  AppendBytes(file, text);
  file.AppendZeros(2);
  return static_cast<uint32_t>(text.size() + 2);
}

// The texts go out first and the index after them, because an index entry needs the position of
// its text. An unset string keeps the pair (0, 0), while a set but empty one has a position and
// length 2, so the two stay distinct.
void StringsWrite(const ScriptEngine& engine, SaveByteWriter& file, EngineStateHeader& header) {
  std::vector<uint32_t> index(2 * kStringCount, 0);
  for (int32_t i = 0; i < kStringCount; ++i) {
    const std::optional<std::string>& text = engine.String[static_cast<size_t>(i)];
    if (!text) continue;
    index[2 * i] = Position(file);
    index[2 * i + 1] = StringTextWrite(file, *text);
  }
  // Read after the loop, so the header points at the index and not at the first text.
  header.Put(F::kStrings, Position(file));
  header.Put(F::kStrings + 4, kEngineStateStringIndexSize);
  for (uint32_t word : index) file.AppendU32(word);
}

// The sounds of the table in list order, except those that are going away.
void SoundsWrite(ScriptEngine& engine, SaveByteWriter& file, EngineStateHeader& header) {
  // Held for the whole walk, since both the links of the list and the fields of each sound are
  // read here.
  std::lock_guard lock(gSoundLock);
  uint32_t first = 0, count = 0;
  for (SoundObject* s = engine.soundChannels.head; s != nullptr; s = s->next) {
    // Skipped before anything is counted or written, so first and count describe just the records
    // that are in the file.
    if (s->deleteAtFadeEnd || s->deleteWhenFinished) continue;
    const bool fading = s->fadeStep != 0.0;
    const uint64_t start = file.Position();
    if (count == 0) first = Position(file);
    ++count;
    // Room for the record is reserved here and filled by WriteAt below, because the record holds
    // positions that are known only once the name behind it has been written.
    file.AppendZeros(kSoundStateRecordSize);
    const uint32_t namePosition = Position(file);
    AppendBytes(file, s->name);
    file.AppendZeros(1);
    uint8_t r[kSoundStateRecordSize] = {};
    auto put = [&r](size_t at, uint32_t value) { LeU32Put(r + at, value); };
    put(0, kSoundStateRecordSize);
    // The position just behind the name, which is where the next sound's record starts. A reader
    // can step from record to record with it, although names differ in length.
    put(4, Position(file));
    put(8, static_cast<uint32_t>(s->id));
    // A sound fading out towards a stop is written as not playing, even though it can still be
    // heard at this moment.
    r[12] = s->playing && !(fading && s->stopAtFadeEnd) ? 1 : 0;
    r[13] = s->loop ? 1 : 0;
    r[14] = s->stream ? 1 : 0;
    put(16, namePosition);
    put(20, static_cast<uint32_t>(s->name.size() + 1));
    // A running fade is stored as if it had finished: a sound at volume 80 on its way to 20 is
    // written with 20.
    put(24, static_cast<uint32_t>(fading ? s->fadeTarget : s->volume));
    // Only the DirectSound kind has a loop segment. For another kind the cast gives null and the
    // field is 0.
    const auto* direct = dynamic_cast<const SoundObjectDirectSound*>(s);
    put(28, direct != nullptr ? static_cast<uint32_t>(direct->loopSegment) : 0);
    file.WriteAt(start, r);
  }
  // With no sound kept, both words are 0.
  header.Put(F::kSounds, first);
  header.Put(F::kSounds + 4, count);
}

// Walks the layers in list order under the screen lock held by the caller. Without a layer list
// the header pair is not touched.
void LayersWrite(ScriptEngine& engine, SaveByteWriter& file, EngineStateHeader& header) {
  if (engine.layerList == nullptr) return;
  uint32_t first = 0, count = 0;
  for (GraphicLayer* layer = engine.layerList->first; layer != nullptr; layer = layer->next) {
    if (count == 0) first = Position(file);
    ++count;
    GraphicLayerSave(*layer, file);
  }
  header.Put(F::kLayers, first);
  header.Put(F::kLayers + 4, count);
}

// One frame record followed by its name, its program unless the settings
// leave it out, the texts of its string slots and its slot records.
void FrameWrite(const ScriptFrame& frame, SaveByteWriter& file, bool withProgram) {
  const uint64_t start = file.Position();
  file.AppendZeros(kFrameStateRecordSize);
  // The record starts as zeros, so a part that is left out below, such as an empty name or the
  // program, reads as position 0 and length 0.
  uint8_t r[kFrameStateRecordSize] = {};
  auto put = [&r](size_t at, uint32_t value) { LeU32Put(r + at, value); };
  put(0, kFrameStateRecordSize);
  if (!frame.name.empty()) {
    put(8, Position(file));
    put(12, static_cast<uint32_t>(frame.name.size() + 1));
    AppendBytes(file, frame.name);
    file.AppendZeros(1);
  }
  if (withProgram) {
    put(16, Position(file));
    // The lengths of code and tokens count entries and not bytes: 3 code entries fill 12 bytes,
    // and 3 tokens of four words each fill 48.
    put(20, static_cast<uint32_t>(frame.code.size()));
    for (uint32_t entry : frame.code) file.AppendU32(entry);
    put(24, Position(file));
    put(28, static_cast<uint32_t>(frame.tokens.size()));
    for (const ScriptToken& token : frame.tokens) {
      file.AppendU32(token.kind);
      file.AppendU32(token.a);
      file.AppendU32(token.b);
      file.AppendU32(token.c);
    }
    put(32, Position(file));
    put(36, static_cast<uint32_t>(frame.pool.size()));
    file.Append(frame.pool);
  }
  // Runs parallel to the slots. The texts are written in a first pass so that the slot records of
  // the second pass lie in one unbroken block, with the text positions already known.
  std::vector<std::pair<uint32_t, uint32_t>> texts(frame.slots.size());
  for (size_t i = 0; i < frame.slots.size(); ++i) {
    if (frame.slots[i].type != kValueString) continue;
    texts[i].first = Position(file);
    texts[i].second = StringTextWrite(file, frame.slots[i].string);
  }
  put(64, Position(file));
  put(68, static_cast<uint32_t>(frame.slots.size()));
  for (size_t i = 0; i < frame.slots.size(); ++i) {
    const ScriptValue& slot = frame.slots[i];
    if (slot.type == kValueInteger) {
      file.AppendU32(kValueInteger);
      file.AppendU32(static_cast<uint32_t>(slot.integer));
      file.AppendU32(0);
    } else if (slot.type == kValueString) {
      file.AppendU32(kValueString);
      file.AppendU32(texts[i].first);
      file.AppendU32(texts[i].second);
    } else {
      // A slot of another type still takes a whole record of zeros, so that record i belongs to
      // slot i.
      file.AppendZeros(kSlotRecordSize);
    }
  }
  // Has to come after the last append of this frame: it marks the frame's end, which is where the
  // next frame's record begins.
  put(4, Position(file));
  put(40, static_cast<uint32_t>(frame.pc));
  put(44, static_cast<uint32_t>(frame.nextPc));
  put(48, static_cast<uint32_t>(frame.pendingTarget));
  put(52, frame.pendingFlag);
  put(56, static_cast<uint32_t>(frame.skipKind));
  put(60, frame.subMenuEnabled != 0 ? 1 : 0);
  put(72, frame.selectIdSet);
  put(76, static_cast<uint32_t>(frame.selectId));
  file.WriteAt(start, r);
}

void FramesWrite(const ScriptEngine& engine, SaveByteWriter& file, EngineStateHeader& header) {
  // The program is left out only when settings exist and the option is exactly 1. Without settings
  // it is written.
  const bool withProgram = gAppSettings == nullptr || gAppSettings->SaveDataWithoutScriptData != 1;
  uint32_t first = 0, count = 0;
  // From the bottom of the stack upwards, so the running frame comes last.
  for (const ScriptFrame* frame = engine.bottomFrame; frame != nullptr; frame = frame->above) {
    if (count == 0) first = Position(file);
    ++count;
    FrameWrite(*frame, file, withProgram);
  }
  header.Put(F::kFrames, first);
  header.Put(F::kFrames + 4, count);
}

// The settings of the header, from the particle fields (under the screen
// lock, which the caller holds) to the cursor names, with their name blocks.
void SettingsWrite(const ScriptEngine& engine, SaveByteWriter& file, EngineStateHeader& header) {
  // The settings may be absent, so each use below tests s and falls back to 0, an empty name or
  // leaving the field alone.
  const AppSettings* s = gAppSettings;
  header.Put(F::kSaveAllowed, s != nullptr && s->gSaveMenuEnabled.load() != 0 ? 1 : 0);
  header.Put(F::kLoadAllowed, s != nullptr && s->gLoadMenuEnabled.load() != 0 ? 1 : 0);
  header.PutI32(F::kSelectTransition, engine.selectTransition[0]);
  header.PutI32(F::kSelectTransition + 4, engine.selectTransition[1]);
  if (gParticleImage.fileName) NameWrite(file, header, F::kParticleImageName, *gParticleImage.fileName);
  header.PutI32(F::kParticleArea, gParticleArea.left);
  header.PutI32(F::kParticleArea + 4, gParticleArea.top);
  header.PutI32(F::kParticleArea + 8, gParticleArea.right);
  header.PutI32(F::kParticleArea + 12, gParticleArea.bottom);
  header.PutI32(F::kParticleKind, gParticleKind.load());
  for (int32_t i = 0; i < kParticleLayerCount; ++i) {
    header.PutI32(F::kParticleLayers + 4 * i, gParticleLayers[static_cast<size_t>(i)]);
  }
  header.PutI32(F::kParticleInterval, gParticleInterval);
  header.PutI32(F::kParticleCountdown, gParticleCountdown);
  if (s != nullptr) {
    const auto& L = s->gSelectLayout;
    // The layout array is ordered differently from the header: 0 and 1 are the colours, 2 and 3
    // the taken colours, 4 to 11 the placement.
    header.PutI32(F::kSelectColours, L[0]);
    header.PutI32(F::kSelectColours + 4, L[1]);
    for (int i = 0; i < 8; ++i) header.PutI32(F::kSelectPlacement + 4 * i, L[4 + i]);
    header.PutI32(F::kSelectTakenColours, L[2]);
    header.PutI32(F::kSelectTakenColours + 4, L[3]);
  }
  header.Put(F::kSelectFunctionBits, engine.selectFunctionBits);
  header.Put(F::kMouseSelectFunctionBits, engine.mouseSelectFunctionBits);
  // Timers as their start relative to now, so that they keep their elapsed time.
  const uint32_t now = ClockMs();
  for (int32_t i = 0; i < kTimerCount; ++i) {
    // The unsigned subtraction wraps on purpose. A timer started at 1000 and saved at 5000 is
    // stored as 0xFFFFF060, which is -4000; added to a later clock value it gives a start 4000 ms
    // before that value.
    header.Put(F::kTimers + 4 * i, (s != nullptr ? s->gTimers[static_cast<size_t>(i)] : 0) - now);
  }
  header.Put(F::kReactionTime, gReactionTime);
  header.Put(F::kDrawingStopped, gGameWindow != nullptr && gGameWindow->drawingStopped.load() != 0 ? 1 : 0);
  if (!engine.currentVoiceNames.empty()) NameWrite(file, header, F::kVoiceNames, engine.currentVoiceNames);
  header.Put(F::kKeyWaitIconShown, engine.keyWaitIconShown != 0 ? 1 : 0);
  header.Put(F::kKeyWaitIconNumber, engine.keyWaitIconNumber);
  // Unlike the voice names, the cursor names are written even when empty, as a single NUL with
  // length 1.
  NameWrite(file, header, F::kNormalCursorName, s != nullptr ? s->gNormalCursorName : std::string());
  NameWrite(file, header, F::kSelectCursorName, s != nullptr ? s->gSelectCursorName : std::string());
}

}  // namespace

// Builds the section in a writer of its own and appends it to out only at the end. When the writer
// has failed, the result is false and both out and engine.stateHeader are as they were.
bool EngineStateWrite(ScriptEngine& engine, std::vector<uint8_t>& out) {
  SaveByteWriter file(out.size());
  EngineStateHeader header;
  header.Put(F::kHeaderSize, kEngineStateHeaderSize);
  // Keeps the header's place at the front. Its contents are complete only after the blocks behind
  // it have been written, so it is filled in last.
  file.AppendZeros(kEngineStateHeaderSize);
  header.PutI32(F::kTextWindow, engine.textWindowNumber);
  header.Put(F::kCdTrack, engine.cdTrack);
  header.Put(F::kCdPlayMode, engine.cdPlayMode);

  header.Put(F::kFlags, Position(file));
  header.Put(F::kFlags + 4, kEngineStateFlagBlockSize);
  for (int32_t value : engine.Flag) file.AppendU32(static_cast<uint32_t>(value));
  StringsWrite(engine, file, header);
  // Takes and releases gSoundLock itself before gScreenLock is taken below, so this function never
  // holds both at once.
  SoundsWrite(engine, file, header);
  {
    // One hold of the lock covers layers, frames and settings, so that they describe the same
    // moment. SettingsWrite relies on it for the particle fields.
    std::lock_guard lock(gScreenLock);
    LayersWrite(engine, file, header);
    FramesWrite(engine, file, header);
    SettingsWrite(engine, file, header);
  }
  if (file.Failed()) return false;
  // WriteAt takes the same absolute positions as the header does, so the section's first byte is
  // at out.size() and not at 0.
  file.WriteAt(out.size(), header.bytes);
  engine.stateHeader = header;
  out.insert(out.end(), file.Bytes().begin(), file.Bytes().end());
  return true;
}
