// RIFF WAVE files put together chunk by chunk, for tests and fuzz inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

inline std::string Le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

// A chunk with its pad byte; declared overrides the size field.
inline std::string Chunk(const std::string& id, const std::string& body, std::optional<uint32_t> declared = {}) {
  std::string c = id + Le32(declared.value_or(static_cast<uint32_t>(body.size()))) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

inline std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& extra = "") {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits) + extra);
}

inline std::string Riff(const std::string& chunks, std::optional<uint32_t> declared = {},
                        const std::string& type = "WAVE") {
  return "RIFF" + Le32(declared.value_or(static_cast<uint32_t>(4 + chunks.size()))) + type + chunks;
}
