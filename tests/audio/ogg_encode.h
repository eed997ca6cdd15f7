// Ogg Vorbis files made by the tests themselves, with the reference encoder.
#pragma once

#include <cstdint>
#include <vector>

// Encodes interleaved 16-bit samples; quality 0.0 to 1.0.
std::vector<uint8_t> OggEncode(const std::vector<int16_t>& samples, int channels, int rate, float quality = 0.3f);
// A sine tone of frequency hz and the given amplitude, frames long, the same in every channel.
std::vector<int16_t> SineTone(double hz, int rate, int channels, uint32_t frames, double amplitude);
// Puts every page checksum right again after bytes were changed, so that the
// change reaches the decoder instead of losing the page.
void OggChecksumsRepair(std::vector<uint8_t>& file);
