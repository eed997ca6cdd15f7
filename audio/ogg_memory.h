// Ogg Vorbis decoding of files held in memory, into 16-bit signed
// little-endian PCM at the file's rate and channel count: whole into PCM,
// whole into a RIFF WAVE image, or step by step with rewind (streams).
#pragma once

#include <cstdint>
#include <vector>

#include "audio/wave_format.h"

struct OggVorbis_File;
struct vorbis_info;

// A decoder over a file image it does not own. The decoder refers to the
// stream by address, so a stream is never copied or moved.
struct OggMemoryStream {
  OggMemoryStream() = default;
  OggMemoryStream(const OggMemoryStream&) = delete;
  OggMemoryStream& operator=(const OggMemoryStream&) = delete;
  ~OggMemoryStream();

  const uint8_t* image = nullptr;
  uint32_t position = 0;
  uint32_t size = 0;
  OggVorbis_File* decoder = nullptr;  // owned
  vorbis_info* info = nullptr;        // owned by the decoder
  bool reopenOnRewind = false;        // a read met a broken link
};

bool OggMemoryOpen(OggMemoryStream& stream, const uint8_t* image, uint32_t size);
void OggMemoryClose(OggMemoryStream& stream);
// The PCM format of the stream; with total, the byte count of the whole
// decoded stream (false when it cannot be known or does not fit).
bool OggMemoryFormatGet(OggMemoryStream& stream, WaveFormat& format, uint32_t* total);
// Up to n bytes; fewer at the end of the stream or at an error, and the
// (negative) error itself when nothing could be read.
int32_t OggMemoryRead(OggMemoryStream& stream, uint8_t* buffer, uint32_t n);
bool OggMemoryRewind(OggMemoryStream& stream);
bool OggMemoryDecodeAll(const uint8_t* image, uint32_t size, WaveFormat& format, std::vector<uint8_t>& pcm);

// The whole stream as a RIFF WAVE image with a 46-byte header; its size, or
// -1 (with a line on the error stream when the data is not Ogg at all).
int32_t OggDecodeToWave(const uint8_t* image, uint32_t size, std::vector<uint8_t>& wave);
constexpr uint32_t kOggWaveHeaderBytes = 46;
