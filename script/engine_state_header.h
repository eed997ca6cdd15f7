// The header of the engine-state section of a save file: 83 little-endian
// words of scattered settings and the positions of the section's blocks.
// The engine keeps the header of the section it wrote or loaded last.
#pragma once

#include <array>
#include <cstdint>

#include "shell/little_endian.h"

constexpr uint32_t kEngineStateHeaderSize = 332;

// Field positions inside the header.
namespace EngineStateField {
constexpr uint32_t kHeaderSize = 0;
constexpr uint32_t kTextWindow = 8;
constexpr uint32_t kCdTrack = 12;
constexpr uint32_t kCdPlayMode = 16;
constexpr uint32_t kFlags = 20;  // position, size
constexpr uint32_t kSounds = 28;  // first record, count
constexpr uint32_t kLayers = 36;  // first record, count
constexpr uint32_t kFrames = 44;  // first record, count
constexpr uint32_t kSaveAllowed = 52;
constexpr uint32_t kLoadAllowed = 56;
constexpr uint32_t kSelectTransition = 68;  // type, time
constexpr uint32_t kParticleImageName = 76;  // position, length with the NUL
constexpr uint32_t kParticleArea = 84;       // left, top, right, bottom
constexpr uint32_t kParticleKind = 100;
constexpr uint32_t kParticleLayers = 104;  // 10 words
constexpr uint32_t kParticleInterval = 144;
constexpr uint32_t kParticleCountdown = 148;
constexpr uint32_t kSelectColours = 152;  // normal, focused
constexpr uint32_t kSelectPlacement = 160;  // mode, cursor layer, cursor character, layer, x, y, dx, dy
constexpr uint32_t kSelectFunctionBits = 192;
constexpr uint32_t kMouseSelectFunctionBits = 196;
constexpr uint32_t kTimers = 200;  // 16 words: start time minus the time of saving
constexpr uint32_t kReactionTime = 264;
constexpr uint32_t kStrings = 272;  // index position, size
constexpr uint32_t kDrawingStopped = 288;
constexpr uint32_t kVoiceNames = 292;  // position, length with the NUL
constexpr uint32_t kKeyWaitIconShown = 300;
constexpr uint32_t kSelectTakenColours = 304;  // normal, focused
constexpr uint32_t kKeyWaitIconNumber = 312;
constexpr uint32_t kNormalCursorName = 316;  // position, length with the NUL
constexpr uint32_t kSelectCursorName = 324;  // position, length with the NUL
}  // namespace EngineStateField

struct EngineStateHeader {
  std::array<uint8_t, kEngineStateHeaderSize> bytes{};
  // How many of the bytes a loaded section held; a field past them is absent.
  uint32_t storedSize = kEngineStateHeaderSize;

  bool Has(uint32_t field) const { return field + 4 <= storedSize; }
  // A field; 0 when absent.
  uint32_t U32(uint32_t field) const { return Has(field) ? LeU32Get(bytes.data() + field) : 0; }
  int32_t I32(uint32_t field) const { return static_cast<int32_t>(U32(field)); }
  void Put(uint32_t field, uint32_t value) { LeU32Put(bytes.data() + field, value); }
  void PutI32(uint32_t field, int32_t value) { Put(field, static_cast<uint32_t>(value)); }
};
