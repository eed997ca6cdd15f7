// A cursor file built by the tests.
#pragma once

#include <cstdint>
#include <string>

// Builds the bytes of a Windows cursor file in memory: the two Put helpers append numbers low byte
// first, and CursorFile uses them to lay out the directory, its one entry, the bitmap header, the
// pixels and the mask, in that order.
inline void CursorFilePut16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF), out += static_cast<char>((v >> 8) & 0xFF);
}
inline void CursorFilePut32(std::string& out, uint32_t v) { CursorFilePut16(out, v & 0xFFFF), CursorFilePut16(out, v >> 16); }

// A cursor file of one 32 x 32 picture with 32 bits per pixel and its mask.
inline std::string CursorFile(uint16_t hotspotX, uint16_t hotspotY) {
  std::string file;
  CursorFilePut16(file, 0), CursorFilePut16(file, 2), CursorFilePut16(file, 1);
  const uint32_t pixelBytes = 32 * 32 * 4, maskBytes = 32 * 4, size = 40 + pixelBytes + maskBytes;
  file += '\x20', file += '\x20', file += '\0', file += '\0';
  CursorFilePut16(file, hotspotX), CursorFilePut16(file, hotspotY), CursorFilePut32(file, size),
      CursorFilePut32(file, 6 + 16);
  // The height is 64 because a cursor's bitmap header counts the 32 picture rows and the 32 mask
  // rows together.
  CursorFilePut32(file, 40), CursorFilePut32(file, 32), CursorFilePut32(file, 64), CursorFilePut16(file, 1),
      CursorFilePut16(file, 32);
  for (int i = 0; i < 6; ++i) CursorFilePut32(file, 0);
  for (uint32_t i = 0; i < 32 * 32; ++i) CursorFilePut32(file, 0xFF204080);
  file.append(maskBytes, '\0');
  return file;
}
