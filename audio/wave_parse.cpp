// The chunk walk of a RIFF file held in memory: chunks are found by their id
// inside their parent, odd-sized chunks are followed by a pad byte, and every
// size is checked against the parent and the image.
#include <algorithm>

#include "audio/wave_format.h"
#include "shell/little_endian.h"

namespace {

constexpr uint32_t Id(const char (&text)[5]) {
  return static_cast<uint32_t>(text[0]) | static_cast<uint32_t>(text[1]) << 8 | static_cast<uint32_t>(text[2]) << 16 |
         static_cast<uint32_t>(text[3]) << 24;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Chunk {
  uint64_t data = 0;  // offset of the chunk's data
  uint32_t size = 0;
};

// The first chunk with this id whose header starts in [at, end); for a form,
// its type (the first four data bytes) must match too.
bool ChunkFind(const uint8_t* image, uint64_t size, uint64_t at, uint64_t end, uint32_t id, uint32_t formType,
               Chunk& found) {
  end = std::min(end, size);
  while (at + 8 <= end) {
    const uint32_t chunkId = LeU32Get(image + at), chunkSize = LeU32Get(image + at + 4);
    const bool typed = formType == 0 || (at + 12 <= size && LeU32Get(image + at + 8) == formType);
    if (chunkId == id && typed) {
      found = {at + 8, chunkSize};
      return true;
    }
    at += 8 + static_cast<uint64_t>(chunkSize) + (chunkSize & 1);
  }
  return false;
}

}  // namespace

bool WaveParseMemory(const uint8_t* image, size_t size, WaveFormat& format, std::vector<uint8_t>& pcm) {
  if (!image) return true;
  Chunk form, fmt, data;
  if (!ChunkFind(image, size, 0, size, Id("RIFF"), Id("WAVE"), form)) return true;
  const uint64_t formEnd = form.data + form.size;
  if (!ChunkFind(image, size, form.data + 4, formEnd, Id("fmt "), 0, fmt)) return true;
  if (fmt.size < 16 || fmt.data + 16 > size) return true;
  const uint8_t* f = image + fmt.data;
  if (U16(f) != kWaveFormatPcm) return true;
  const uint64_t afterFmt = fmt.data + fmt.size + (fmt.size & 1);
  if (!ChunkFind(image, size, afterFmt, formEnd, Id("data"), 0, data)) return true;
  if (data.data + data.size > size) return true;
  pcm.assign(image + data.data, image + data.data + data.size);
  format.formatTag = kWaveFormatPcm;
  format.channels = U16(f + 2);
  format.samplesPerSecond = LeU32Get(f + 4);
  format.avgBytesPerSecond = LeU32Get(f + 8);
  format.blockAlign = U16(f + 12);
  format.bitsPerSample = U16(f + 14);
  return true;
}
