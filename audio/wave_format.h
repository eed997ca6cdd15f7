// The PCM format record of the sound files and buffers (the system's wave
// format record) and the RIFF WAVE parser for files held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_mixer.h"

constexpr uint16_t kWaveFormatPcm = 1;

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t avgBytesPerSecond = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;  // left as the caller had it by the decoders
};

// The format of a mixer buffer for PCM of this record.
inline PcmFormat WaveFormatToPcm(const WaveFormat& format) {
  return {format.channels, format.samplesPerSecond, format.bitsPerSample, format.blockAlign};
}

// Parses a RIFF WAVE image: the "WAVE" form, its "fmt " chunk (format tag 1)
// and the "data" chunk after it. When the data chunk is there whole, pcm gets
// a copy of it and format the file's fields; otherwise neither is touched.
// The result is true in every case: callers look at the output.
bool WaveParseMemory(const uint8_t* image, size_t size, WaveFormat& format, std::vector<uint8_t>& pcm);
