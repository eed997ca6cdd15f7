// Any bytes as an Ogg Vorbis file (page checksums made right first), decoded
// whole, into a WAVE image and as a stream with a rewind.
#include "audio/ogg_memory.h"
#include "tests/audio/ogg_encode.h"

// The decoder library keeps a few bytes of some streams it refuses to open;
// that is its own leak, not one of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  OggChecksumsRepair(file);
  const auto length = static_cast<uint32_t>(file.size());
  std::vector<uint8_t> out;
  OggDecodeToWave(file.data(), length, out);
  WaveFormat format;
  OggMemoryDecodeAll(file.data(), length, format, out);
  OggMemoryStream stream;
  if (OggMemoryOpen(stream, file.data(), length)) {
    uint32_t total = 0;
    OggMemoryFormatGet(stream, format, &total);
    std::vector<uint8_t> piece(32000);
    for (int pass = 0; pass < 2; ++pass) {
      while (OggMemoryRead(stream, piece.data(), static_cast<uint32_t>(piece.size())) > 0) {
      }
      OggMemoryRewind(stream);
    }
  }
  return 0;
}
