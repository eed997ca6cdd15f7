// A small standard MIDI file (format 0, one track) built by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiNote {
  uint8_t key;
  uint32_t lengthTicks;
};

// 96 ticks per quarter note at 120 beats a minute: 96 ticks are 500 ms.
inline std::string MidiFileBuild(const std::vector<MidiNote>& notes, uint8_t program = 0) {
  std::string track;
  // Stores the number seven bits at a time, lowest group first, then writes the bytes in reverse
  // so the highest group leads with its continuation bit set: 96 gives the single byte 60 hex, 200
  // gives 81 48.
  auto delta = [&](uint32_t ticks) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = ticks & 0x7F;
    while (ticks >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (ticks & 0x7F));
    while (n) track += static_cast<char>(bytes[--n]);
  };
  delta(0);
  track += std::string("\xC0", 1) + static_cast<char>(program);
  for (const MidiNote& note : notes) {
    delta(0);
    track += std::string("\x90", 1) + static_cast<char>(note.key) + static_cast<char>(100);
    delta(note.lengthTicks);
    track += std::string("\x80", 1) + static_cast<char>(note.key) + static_cast<char>(0);
  }
  delta(0);
  // The explicit length keeps the closing zero byte, at which a plain literal would end.
  track += std::string("\xFF\x2F\x00", 3);
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // Division 0x60 is the 96 ticks; no tempo event is written, so the standard's default of 120
  // beats holds.
  return std::string("MThd", 4) + be32(6) + std::string("\x00\x00\x00\x01\x00\x60", 6) + "MTrk" +
         be32(static_cast<uint32_t>(track.size())) + track;
}
