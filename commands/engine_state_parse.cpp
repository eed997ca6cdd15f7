// Reading and checking the engine-state section of a save file, before
// anything of the running engine is touched.
#include <algorithm>
#include <cstring>

#include "commands/engine_state.h"
#include "script/script_image.h"
#include "script/script_load.h"
#include "shell/app_settings.h"
#include "shell/little_endian.h"

namespace F = EngineStateField;

namespace {

// Bounds checks on the whole file, in 64 bits.
struct FileView {
  std::span<const uint8_t> bytes;

  bool Holds(uint64_t position, uint64_t length) const {
    return position <= bytes.size() && length <= bytes.size() - position;
  }
  uint32_t U32(uint64_t position) const { return LeU32Get(bytes.data() + position); }
  // A stored text: absent for position or length 0; otherwise it must lie in
  // the file, and it ends at its first NUL or else with its length.
  bool Text(uint32_t position, uint32_t length, std::optional<std::string>& text) const {
    text.reset();
    if (position == 0 || length == 0) return true;
    if (!Holds(position, length)) return false;
    const auto* start = reinterpret_cast<const char*>(bytes.data() + position);
    const auto* end = static_cast<const char*>(std::memchr(start, 0, length));
    text.emplace(start, end != nullptr ? static_cast<size_t>(end - start) : length);
    return true;
  }
  // A record that starts with its own size word: min(size, known) bytes of
  // it must lie in the file; fields it does not hold read as 0.
  template <size_t kKnown>
  bool Record(uint64_t position, std::array<uint8_t, kKnown>& record) const {
    record.fill(0);
    if (!Holds(position, 4)) return false;
    const size_t stored = std::min<uint64_t>(U32(position), kKnown);
    if (!Holds(position, stored)) return false;
    std::memcpy(record.data(), bytes.data() + position, stored);
    return true;
  }
  // The position of the next record of a chain: behind this one, inside the file.
  bool Next(uint64_t position, uint64_t next) const { return next > position && next <= bytes.size(); }
};

uint32_t Field(const uint8_t* record, size_t at) { return LeU32Get(record + at); }

bool FlagsRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  out.flags.assign(kFlagCount, 0);
  const uint32_t position = header.U32(F::kFlags);
  const uint32_t size = std::min(header.U32(F::kFlags + 4), kEngineStateFlagBlockSize);
  if (!view.Holds(position, size)) return false;
  const uint8_t* block = view.bytes.data() + position;
  for (uint32_t i = 0; i < size / 4; ++i) out.flags[i] = static_cast<int32_t>(LeU32Get(block + 4 * i));
  // A block cut inside a value keeps the bytes it has.
  uint32_t tail = 0;
  for (uint32_t i = size & ~3u; i < size; ++i) tail |= static_cast<uint32_t>(block[i]) << (8 * (i & 3));
  if (size % 4 != 0) out.flags[size / 4] = static_cast<int32_t>(tail);
  return true;
}

bool StringsRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  const uint32_t position = header.U32(F::kStrings);
  const uint32_t size = header.U32(F::kStrings + 4);
  if (!view.Holds(position, size)) return false;
  const uint32_t rows = std::min<uint32_t>(size / 8, kStringCount);
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t textPosition = view.U32(position + 8ull * i);
    const uint32_t length = view.U32(position + 8ull * i + 4);
    if (textPosition == 0 || length == 0) continue;
    std::optional<std::string> text;
    if (!view.Text(textPosition, length, text)) return false;
    out.strings.emplace_back(static_cast<int32_t>(i), std::move(*text));
  }
  return true;
}

// Walks a chain of records from the header's (first position, count): each
// record is read by read(position, next), which gives the position of the
// next record; that must lie behind it, inside the file. A chain without
// records has position 0 or count 0.
template <typename Read>
bool ChainRead(const FileView& view, const EngineStateHeader& header, uint32_t field, Read read) {
  const uint32_t position = header.U32(field);
  const uint32_t count = position != 0 ? header.U32(field + 4) : 0;
  if (count > kEngineStateRecordMax) return false;
  uint64_t at = position;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t next = 0;
    if (!read(at, next) || !view.Next(at, next)) return false;
    at = next;
  }
  return true;
}

bool SoundsRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  return ChainRead(view, header, F::kSounds, [&](uint64_t at, uint32_t& next) {
    std::array<uint8_t, kSoundStateRecordSize> r;
    if (!view.Record(at, r)) return false;
    SoundStateImage sound;
    sound.id = static_cast<int32_t>(Field(r.data(), 8));
    sound.playing = r[12] != 0 ? 1 : 0;
    sound.loop = r[13] != 0 ? 1 : 0;
    sound.stream = r[14] != 0 ? 1 : 0;
    std::optional<std::string> name;
    if (!view.Text(Field(r.data(), 16), Field(r.data(), 20), name)) return false;
    sound.name = name.value_or(std::string());
    sound.volume = Field(r.data(), 24);
    sound.loopSegment = static_cast<int32_t>(Field(r.data(), 28));
    next = Field(r.data(), 4);
    out.sounds.push_back(std::move(sound));
    return true;
  });
}

bool LayersRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  return ChainRead(view, header, F::kLayers, [&](uint64_t at, uint32_t& next) {
    LayerSaveBlock block;
    if (!LayerSaveBlockParse(view.bytes, at, block)) return false;
    next = block.endPosition;
    out.layers.push_back(std::move(block));
    return true;
  });
}

// The first instruction start at or after pc when it is a command or a word;
// otherwise the last command or word start before it; 0 when there is none.
int32_t InstructionStart(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens, int32_t pc) {
  int32_t last = -1;
  size_t at = 0;
  while (at < code.size()) {
    const uint32_t kind = tokens[code[at]].kind;
    const bool start = kind == kTokenCommand || kind == kTokenWord;
    if (static_cast<int64_t>(at) >= pc) {
      if (start) return static_cast<int32_t>(at);
      break;
    }
    if (start) last = static_cast<int32_t>(at);
    at += kind == kTokenCommand ? 2 + static_cast<size_t>(code[at + 1]) : 1;
  }
  return last >= 0 ? last : 0;
}

// The program stored with a frame: the arrays lie in the file and pass the
// checks of compiled images.
bool ProgramRead(const FileView& view, const uint8_t* r, uint32_t slotCount, FrameStateImage& frame) {
  const uint32_t codePosition = Field(r, 16), codeCount = Field(r, 20);
  const uint32_t tokenPosition = Field(r, 24), tokenCount = Field(r, 28);
  const uint32_t poolPosition = Field(r, 32), poolSize = Field(r, 36);
  if (!view.Holds(codePosition, 4ull * codeCount)) return false;
  if (!view.Holds(tokenPosition, static_cast<uint64_t>(kScriptTokenSize) * tokenCount)) return false;
  if (!view.Holds(poolPosition, poolSize)) return false;
  frame.code.resize(codeCount);
  for (uint32_t i = 0; i < codeCount; ++i) frame.code[i] = view.U32(codePosition + 4ull * i);
  frame.tokens.resize(tokenCount);
  for (uint32_t i = 0; i < tokenCount; ++i) {
    const uint64_t p = tokenPosition + static_cast<uint64_t>(kScriptTokenSize) * i;
    ScriptToken& token = frame.tokens[i];
    token.kind = view.U32(p);
    token.a = view.U32(p + 4);
    token.b = view.U32(p + 8);
    token.c = token.kind == kTokenCommand ? 0 : view.U32(p + 12);
  }
  frame.pool.assign(view.bytes.begin() + poolPosition, view.bytes.begin() + poolPosition + poolSize);
  return ScriptProgramValidate(frame.code, frame.tokens, frame.pool, slotCount);
}

bool SlotsRead(const FileView& view, uint32_t position, uint32_t count, FrameStateImage& frame) {
  const size_t read = std::min<size_t>(count, frame.slots.size());
  for (size_t i = 0; i < read; ++i) {
    const uint64_t p = position + static_cast<uint64_t>(kSlotRecordSize) * i;
    ScriptValue& slot = frame.slots[i];
    const uint32_t type = view.U32(p);
    if (type == kValueInteger) {
      slot.type = kValueInteger;
      slot.integer = static_cast<int32_t>(view.U32(p + 4));
    } else if (type == kValueString) {
      std::optional<std::string> text;
      if (!view.Text(view.U32(p + 4), view.U32(p + 8), text)) return false;
      slot.type = kValueString;
      slot.string = text.value_or(std::string());
    }
  }
  return true;
}

bool FrameRead(const FileView& view, uint64_t at, FrameStateImage& frame, uint32_t& next) {
  std::array<uint8_t, kFrameStateRecordSize> record;
  if (!view.Record(at, record)) return false;
  const uint8_t* r = record.data();
  next = Field(r, 4);
  if (!view.Next(at, next)) return false;  // before a script is loaded for it
  std::optional<std::string> name;
  if (!view.Text(Field(r, 8), Field(r, 12), name)) return false;
  frame.name = name.value_or(std::string());
  const uint32_t slotPosition = Field(r, 64), slotCount = Field(r, 68);
  if (!view.Holds(slotPosition, static_cast<uint64_t>(kSlotRecordSize) * slotCount)) return false;
  frame.pc = static_cast<int32_t>(Field(r, 40));
  frame.nextPc = static_cast<int32_t>(Field(r, 44));
  frame.pendingTarget = static_cast<int32_t>(Field(r, 48));
  frame.pendingFlag = Field(r, 52) != 0 ? 1 : 0;
  frame.skipKind = static_cast<int32_t>(Field(r, 56));
  frame.subMenuEnabled = Field(r, 60) != 0 ? 1 : 0;
  frame.selectIdSet = Field(r, 72);
  frame.selectId = static_cast<int32_t>(Field(r, 76));

  const bool stored = Field(r, 20) != 0 && Field(r, 28) != 0 && Field(r, 36) != 0;
  if (stored) {
    if (!ProgramRead(view, r, slotCount, frame)) return false;
    const auto count = static_cast<int64_t>(frame.code.size());
    if (frame.pc < 0 || frame.pc > count || frame.nextPc < 0 || frame.nextPc > count) return false;
    if (frame.pendingFlag != 0 &&
        (frame.pendingTarget < 0 || static_cast<size_t>(frame.pendingTarget) >= frame.tokens.size())) {
      return false;
    }
  }
  const bool withoutScriptData = gAppSettings != nullptr && gAppSettings->SaveDataWithoutScriptData == 1;
  if (stored && !withoutScriptData) {
    frame.slots.assign(slotCount, ScriptValue{});
  } else {
    frame.code.clear();
    frame.tokens.clear();
    frame.pool.clear();
    if (!frame.name.empty()) {
      // The program comes from its script again, and the pc is moved to the
      // start of an instruction.
      ScriptFrame loaded;
      frame.reloaded = true;
      if (ScriptFileLoad(loaded, frame.name)) {
        frame.code = std::move(loaded.code);
        frame.tokens = std::move(loaded.tokens);
        frame.pool = std::move(loaded.pool);
        frame.slots = std::move(loaded.slots);
      }
      const bool command = frame.pc >= 0 && static_cast<size_t>(frame.pc) < frame.code.size() &&
                           frame.tokens[frame.code[static_cast<size_t>(frame.pc)]].kind == kTokenCommand;
      if (!command) frame.pc = InstructionStart(frame.code, frame.tokens, frame.pc);
      if (frame.code.empty()) frame.pc = frame.nextPc = 0;
    } else {
      frame.pc = frame.nextPc = 0;  // an empty frame, which ends at once
    }
  }
  return SlotsRead(view, slotPosition, slotCount, frame);
}

bool FramesRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  return ChainRead(view, header, F::kFrames, [&](uint64_t at, uint32_t& next) {
    FrameStateImage frame;
    if (!FrameRead(view, at, frame, next)) return false;
    out.frames.push_back(std::move(frame));
    return true;
  });
}

bool NamesRead(const FileView& view, const EngineStateHeader& header, EngineStateImage& out) {
  return view.Text(header.U32(F::kParticleImageName), header.U32(F::kParticleImageName + 4), out.particleImageName) &&
         view.Text(header.U32(F::kVoiceNames), header.U32(F::kVoiceNames + 4), out.voiceNames) &&
         view.Text(header.U32(F::kNormalCursorName), header.U32(F::kNormalCursorName + 4), out.normalCursorName) &&
         view.Text(header.U32(F::kSelectCursorName), header.U32(F::kSelectCursorName + 4), out.selectCursorName);
}

// The flag, sound, layer and frame positions are the least a header holds.
constexpr uint32_t kHeaderLeast = F::kFrames + 8;

}  // namespace

bool EngineStateParse(const ScriptEngine&, std::span<const uint8_t> file, uint32_t offset, uint32_t size,
                      EngineStateImage& out) {
  out = EngineStateImage{};
  const FileView view{file};
  if (!view.Holds(offset, size) || size < 4) return false;
  EngineStateHeader& header = out.header;
  header.storedSize = std::min(view.U32(offset), kEngineStateHeaderSize);
  if (header.storedSize < kHeaderLeast || header.storedSize > size) return false;
  std::memcpy(header.bytes.data(), file.data() + offset, header.storedSize);

  const bool read = FlagsRead(view, header, out) && StringsRead(view, header, out) && SoundsRead(view, header, out) &&
                    LayersRead(view, header, out) && FramesRead(view, header, out) && NamesRead(view, header, out);
  if (!read) out = EngineStateImage{};
  return read;
}
