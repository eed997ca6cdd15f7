// The engine-state section of a save file: the Flag and String tables, every
// sound, every graphic layer, every script frame with its program and its
// variables, and a header of scattered settings. Written into a save file,
// parsed and checked whole, then applied to the running engine.
//
// Every position stored in the section is absolute in the whole save file;
// every number is little-endian. The layout, in the order written: the
// 332-byte header (script/engine_state_header.h), the Flag block (65536
// i32), the String texts (text, NUL and one more 0 byte each), the String
// index (65536 rows of {position, length}), the sound records, the layer
// blocks (graphics/graphic_layer_save.h), the frame records each followed
// by its data, and the names the header points at (particle image, voice
// names, normal cursor, select cursor).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphic_layer_save.h"
#include "script/engine_state_header.h"
#include "script/script_engine.h"

constexpr uint32_t kEngineStateFlagBlockSize = 65536 * 4;
constexpr uint32_t kEngineStateStringIndexSize = 65536 * 8;
constexpr uint32_t kSoundStateRecordSize = 32;
constexpr uint32_t kFrameStateRecordSize = 80;
constexpr uint32_t kSlotRecordSize = 12;
// No chain of records in a section is longer than this.
constexpr uint32_t kEngineStateRecordMax = 65536;

// One sound of the channel table as saved.
struct SoundStateImage {
  int32_t id = 0;
  uint8_t playing = 0;
  uint8_t loop = 0;
  uint8_t stream = 0;
  std::string name;     // TAB-joined file names
  uint32_t volume = 0;  // stored, not applied
  int32_t loopSegment = 0;
};

// One script frame as it will be rebuilt: its program (from the save, or
// loaded again by name while parsing), its slots and its run state.
struct FrameStateImage {
  std::string name;
  bool reloaded = false;  // the program was loaded again from its script
  std::vector<uint32_t> code;
  std::vector<ScriptToken> tokens;  // operand c of every command token 0
  std::vector<uint8_t> pool;
  std::vector<ScriptValue> slots;
  int32_t pc = 0;
  int32_t nextPc = 0;
  int32_t pendingTarget = 0;
  uint8_t pendingFlag = 0;
  int32_t skipKind = 0;
  uint8_t subMenuEnabled = 0;
  uint32_t selectIdSet = 0;
  int32_t selectId = 0;
};

// The engine-state section parsed and fully validated: plain data, ready to apply.
struct EngineStateImage {
  EngineStateHeader header;  // storedSize: how much of it the section held
  std::vector<int32_t> flags;  // 65536 values; those the block lacks are 0
  // The String elements that have a text, in index order; the others are null.
  std::vector<std::pair<int32_t, std::string>> strings;
  std::vector<SoundStateImage> sounds;
  std::vector<LayerSaveBlock> layers;
  std::vector<FrameStateImage> frames;
  std::optional<std::string> particleImageName;
  std::optional<std::string> voiceNames;
  std::optional<std::string> normalCursorName;
  std::optional<std::string> selectCursorName;
};

// Appends the engine-state section of `engine` to `file` (the save file written so far, so the
// section begins at file.size()); every position stored inside it is absolute in the file.
// Layer records and particle fields are read under gScreenLock, sounds under gSoundLock.
bool EngineStateWrite(ScriptEngine& engine, std::vector<uint8_t>& file);
// Parses and validates the section at [offset, offset + size) of the whole file `file`
// (frame code through the script loader's compiled-image checks). Reads settings and may load
// scripts by name, but changes nothing of the running engine. False when anything is damaged.
bool EngineStateParse(const ScriptEngine& engine, std::span<const uint8_t> file, uint32_t offset, uint32_t size,
                      EngineStateImage& out);
// Applies a parsed image: the restore of the load (frames replaced, flags, strings, layers,
// sounds, cursors, timers, scalars...), and the resets every load makes that belong to the state.
// Called only after the whole file has parsed; true on success.
bool EngineStateApply(ScriptEngine& engine, EngineStateImage&& image);
