// Little-endian fields of the graphic file formats, read and written byte by
// byte. Callers check that the bytes lie inside their data.
#pragma once

#include <cstdint>

// The operands promote to int, so p[1] << 8 reaches at most 0xFF00; bytes 34 12 give 0x1234.
inline uint16_t LeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LeU32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, p[3] << 24 would run into the sign bit
  // for bytes from 0x80 up.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Keeps the bit pattern, so four FF bytes give -1.
inline int32_t LeI32(const uint8_t* p) { return static_cast<int32_t>(LeU32(p)); }

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint64_t LeU64(const uint8_t* p) { return static_cast<uint64_t>(LeU32(p)) | static_cast<uint64_t>(LeU32(p + 4)) << 32; }
inline double LeF64(const uint8_t* p) {
  const uint64_t bits = LeU64(p);
  double value;
  // Copying the bits avoids an aliasing cast and any alignment demand on p.
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}
inline void PutLe64(uint8_t* p, uint64_t v) {
  // The low half goes first; the cast drops the upper 32 bits.
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutLeF64(uint8_t* p, double v) {
  uint64_t bits;
  __builtin_memcpy(&bits, &v, sizeof bits);
  PutLe64(p, bits);
}
