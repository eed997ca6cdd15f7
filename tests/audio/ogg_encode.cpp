/*
 * Makes Ogg Vorbis test data in memory and mends the checksums of altered pages. Samples pass from
 * the encoder's analysis blocks to packets, from packets to pages and from pages to one byte
 * vector. The three header packets have to go first, and an explicit end of input has to come
 * before the last pages are taken.
 */
#include "tests/audio/ogg_encode.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// With flush set, a partly filled page is forced out; without it pages come only when libogg finds
// enough data. The page points into the stream's own memory, so its bytes are copied before the
// next call.
void PagesAppend(ogg_stream_state& os, std::vector<uint8_t>& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  }
}

}  // namespace

std::vector<int16_t> SineTone(double hz, int rate, int channels, uint32_t frames, double amplitude) {
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate)));
    for (int c = 0; c < channels; ++c) samples.push_back(s);
  }
  return samples;
}

// Settings the encoder refuses give an empty vector. Empty samples still give a file, with headers
// but no sound.
std::vector<uint8_t> OggEncode(const std::vector<int16_t>& samples, int channels, int rate, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  std::vector<uint8_t> out;
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Vorbis wants the audio to begin on a fresh page, so the headers are flushed out by themselves.
  PagesAppend(os, out, true);

  auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        PagesAppend(os, out, false);
      }
    }
  };
  const size_t frames = samples.size() / channels;
  for (size_t at = 0; at < frames;) {
    const size_t n = std::min<size_t>(4096, frames - at);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
    at += n;
  }
  // Zero samples mark the end of input. The encoder then releases what it held back and marks the
  // last packet as the end of the stream.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  PagesAppend(os, out, true);

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Walks from page to page by their lengths: 27 header bytes, the segment table, then the sum of
// its entries. Segments of 255 and 10 make 27 + 2 + 265 = 294 bytes. At a wrong capture pattern or
// a page cut short it stops and leaves the rest as it is.
void OggChecksumsRepair(std::vector<uint8_t>& file) {
  size_t at = 0;
  while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
    const size_t segments = file[at + 26];
    if (at + 27 + segments > file.size()) return;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += file[at + 27 + i];
    const size_t length = 27 + segments + body;
    if (at + length > file.size()) return;
    // The Ogg checksum: CRC-32, polynomial 0x04C11DB7, not reflected, over the
    // page with its checksum field zeroed.
    std::memset(&file[at + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
      crc ^= static_cast<uint32_t>(file[at + i]) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) file[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    at += length;
  }
}

