/*
 * Feeds a file image held in memory to vorbisfile through callbacks that move a read position kept
 * in the stream object, and turns the result into 16-bit PCM. Opening ties decoder, image and
 * position together; reading, rewinding and the format query then work on that stream until it is
 * closed. The two whole-file functions open a stream of their own, size the result from the sample
 * count and share one decode loop, one giving bare PCM and the other putting a WAVE header in
 * front. The image is borrowed, so it has to outlive the stream opened over it.
 */
#define OV_EXCLUDE_STATIC_CALLBACKS
#include "audio/ogg_memory.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "shell/little_endian.h"

namespace {

// The largest decoded stream: its WAVE image size must fit the signed result.
constexpr uint64_t kMaxPcmBytes = INT32_MAX - kOggWaveHeaderBytes;
// Decoded sound is taken in pieces of this size, so that memory follows the
// data actually decoded and not the length the file claims.
constexpr uint32_t kReadPiece = 65536;

// Works like fread: copies what is left when the request is larger, and counts whole items.
// Dividing left by size instead of multiplying first keeps size * count from overflowing. With 10
// bytes left, size 4 and count 3, 10 / 4 is 2, so the 10 bytes are taken and 2 is returned.
size_t OggMemoryReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* stream = static_cast<OggMemoryStream*>(source);
  if (size == 0) return 0;
  const size_t left = stream->size - stream->position;
  const size_t bytes = count <= left / size ? size * count : left;
  if (bytes) std::memcpy(buffer, stream->image + stream->position, bytes);
  stream->position += static_cast<uint32_t>(bytes);
  return bytes / size;
}

// Keeps the position within 0..size by clamping, so the read callback's size - position cannot
// wrap; a seek past either end lands on that end and still reports success. With size 100,
// SEEK_END and -30 give 70, and SEEK_SET 500 gives 100.
int OggMemorySeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<OggMemoryStream*>(source);
  int64_t position = stream->position;
  if (whence == SEEK_SET)
    position = offset;
  else if (whence == SEEK_CUR)
    position += offset;
  else if (whence == SEEK_END)
    position = static_cast<int64_t>(stream->size) + offset;
  stream->position = static_cast<uint32_t>(std::clamp<int64_t>(position, 0, stream->size));
  return 0;
}

// Nothing to free: the image belongs to the caller.
int OggMemoryCloseCallback(void*) { return 0; }

long OggMemoryTellCallback(void* source) { return static_cast<OggMemoryStream*>(source)->position; }

const ov_callbacks kCallbacks = {OggMemoryReadCallback, OggMemorySeekCallback, OggMemoryCloseCallback,
                                 OggMemoryTellCallback};

// The byte count of the whole decoded stream, exact from its sample count.
bool TotalBytes(OggVorbis_File* decoder, const vorbis_info* info, uint64_t& total) {
  const ogg_int64_t samples = ov_pcm_total(decoder, -1);
  if (samples < 0 || info->channels <= 0) return false;
  // Two bytes a sample: 44100 samples in 2 channels make 176400 bytes. The next line tests samples
  // by itself too, as a huge count could wrap this product to a small one.
  const uint64_t bytes = static_cast<uint64_t>(samples) * static_cast<uint64_t>(info->channels) * 2;
  if (static_cast<uint64_t>(samples) > kMaxPcmBytes || bytes > kMaxPcmBytes) return false;
  total = bytes;
  return true;
}

// Decodes up to limit bytes onto the end of out; stops at the end of the
// stream, at a piece too small for one sample frame, or at an error.
// Returns the first error met, else 0.
long DecodeInto(OggVorbis_File* decoder, std::vector<uint8_t>& out, uint64_t limit) {
  size_t used = out.size();
  const uint64_t end = used + limit;
  long result = 0;
  int section = 0;
  while (used < end) {
    const uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(end - used, kReadPiece));
    // Grows by doubling, so that each byte is cleared about once.
    if (out.size() - used < ask) out.resize(std::max<size_t>(used + ask, std::min<uint64_t>(2 * out.size(), end)));
    // The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples.
    const long got = ov_read(decoder, reinterpret_cast<char*>(out.data() + used), static_cast<int>(ask), 0, 2, 1, &section);
    if (got <= 0) {
      result = got;
      break;
    }
    used += static_cast<size_t>(got);
  }
  // Cuts off the room that was grown but not filled.
  out.resize(used);
  return result;
}

void FormatFill(const vorbis_info* info, WaveFormat& format) {
  format.formatTag = kWaveFormatPcm;
  format.channels = static_cast<uint16_t>(info->channels);
  format.samplesPerSecond = static_cast<uint32_t>(info->rate);
  format.avgBytesPerSecond = static_cast<uint32_t>(info->rate * info->channels * 2);
  format.blockAlign = static_cast<uint16_t>(info->channels * 2);
  format.bitsPerSample = 16;
}

void U16Put(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

enum class OpenResult { kOpen, kNotOgg, kNoInfo };

// Replaces whatever the stream held. A failed allocation and a missing info block both give
// kNoInfo, so that kNotOgg means vorbisfile itself refused the data.
OpenResult Open(OggMemoryStream& stream, const uint8_t* image, uint32_t size) {
  OggMemoryClose(stream);
  stream.image = image;
  stream.position = 0;
  stream.size = image ? size : 0;
  stream.decoder = new (std::nothrow) OggVorbis_File;
  if (!stream.decoder) return OpenResult::kNoInfo;
  // A failed open leaves nothing to clear.
  if (ov_open_callbacks(&stream, stream.decoder, nullptr, 0, kCallbacks) < 0) {
    delete stream.decoder;
    stream.decoder = nullptr;
    return OpenResult::kNotOgg;
  }
  stream.info = ov_info(stream.decoder, -1);
  if (!stream.info) {
    OggMemoryClose(stream);
    return OpenResult::kNoInfo;
  }
  return OpenResult::kOpen;
}

}  // namespace

OggMemoryStream::~OggMemoryStream() { OggMemoryClose(*this); }

bool OggMemoryOpen(OggMemoryStream& stream, const uint8_t* image, uint32_t size) {
  return Open(stream, image, size) == OpenResult::kOpen;
}

void OggMemoryClose(OggMemoryStream& stream) {
  if (stream.decoder) {
    ov_clear(stream.decoder);
    delete stream.decoder;
  }
  stream.decoder = nullptr;
  stream.info = nullptr;
  stream.reopenOnRewind = false;
}

bool OggMemoryFormatGet(OggMemoryStream& stream, WaveFormat& format, uint32_t* total) {
  if (!stream.decoder || !stream.info) return false;
  if (total) {
    uint64_t bytes = 0;
    // A passed check also means that the count fits the 32-bit total; on failure format is left
    // unwritten.
    if (!TotalBytes(stream.decoder, stream.info, bytes)) return false;
    *total = static_cast<uint32_t>(bytes);
  }
  FormatFill(stream.info, format);
  return true;
}

int32_t OggMemoryRead(OggMemoryStream& stream, uint8_t* buffer, uint32_t n) {
  if (n == 0) return 0;
  if (!stream.decoder) return OV_EINVAL;
  // The count read goes back as a signed value, so more than INT32_MAX is not asked for.
  n = std::min<uint32_t>(n, INT32_MAX);
  uint32_t done = 0;
  int section = 0;
  while (done < n) {
    const int ask = static_cast<int>(n - done);
    const long got = ov_read(stream.decoder, reinterpret_cast<char*>(buffer + done), ask, 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      // Remembered even when a short count hides the error, since OggMemoryRewind must then build
      // a new decoder.
      if (got == OV_EBADLINK) stream.reopenOnRewind = true;
      return done == 0 ? static_cast<int32_t>(got) : static_cast<int32_t>(done);
    }
    done += static_cast<uint32_t>(got);
  }
  return static_cast<int32_t>(done);
}

bool OggMemoryRewind(OggMemoryStream& stream) {
  if (!stream.decoder) return false;
  // After a broken link the decoder's state cannot be sought back into; a
  // fresh decoder over the same image starts at the beginning instead.
  if (stream.reopenOnRewind) return OggMemoryOpen(stream, stream.image, stream.size);
  return ov_raw_seek(stream.decoder, 0) == 0;
}

bool OggMemoryDecodeAll(const uint8_t* image, uint32_t size, WaveFormat& format, std::vector<uint8_t>& pcm) {
  OggMemoryStream stream;
  if (!OggMemoryOpen(stream, image, size)) return false;
  uint32_t total = 0;
  if (!OggMemoryFormatGet(stream, format, &total)) return false;
  std::vector<uint8_t> decoded;
  // Reserves 16 MiB at the most, so a false length in the file cannot claim more up front.
  decoded.reserve(std::min<uint32_t>(total, 16u << 20));
  // The error is dropped: what was decoded before it is kept and the call still succeeds, unlike
  // in OggDecodeToWave.
  DecodeInto(stream.decoder, decoded, total);
  pcm = std::move(decoded);
  return true;
}

int32_t OggDecodeToWave(const uint8_t* image, uint32_t size, std::vector<uint8_t>& wave) {
  OggMemoryStream stream;
  const OpenResult opened = Open(stream, image, size);
  if (opened == OpenResult::kNotOgg) std::fputs("Input does not appear to be an Ogg bitstream.\n", stderr);
  if (opened != OpenResult::kOpen) return -1;
  uint64_t total = 0;
  if (!TotalBytes(stream.decoder, stream.info, total)) return -1;
  // The header's 46 bytes come first as zeros; DecodeInto appends the samples behind them, and the
  // header is filled in once their length is known.
  std::vector<uint8_t> out(kOggWaveHeaderBytes);
  out.reserve(kOggWaveHeaderBytes + std::min<uint64_t>(total, 16u << 20));
  const long error = DecodeInto(stream.decoder, out, total);
  // OV_EINVAL alone is let through, with whatever was decoded before it; other errors discard the
  // result and leave wave untouched.
  if (error < 0 && error != OV_EINVAL) return -1;
  const uint32_t n = static_cast<uint32_t>(out.size() - kOggWaveHeaderBytes);
  const vorbis_info* info = stream.info;
  // Taken after decoding, because growing out may have moved its storage.
  uint8_t* h = out.data();
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own 8 bytes, 46 - 8 + n, so 1000 bytes of samples give
  // 1038.
  LeU32Put(h + 4, n + 38);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  // 18 bytes of format from offset 20 reach offset 38, where the data chunk begins.
  LeU32Put(h + 16, 18);
  U16Put(h + 20, kWaveFormatPcm);
  U16Put(h + 22, static_cast<uint16_t>(info->channels));
  LeU32Put(h + 24, static_cast<uint32_t>(info->rate));
  LeU32Put(h + 28, static_cast<uint32_t>(info->rate * info->channels * 2));
  U16Put(h + 32, static_cast<uint16_t>(info->channels * 2));
  U16Put(h + 34, 16);
  U16Put(h + 36, 18);
  std::memcpy(h + 38, "data", 4);
  LeU32Put(h + 42, n);
  wave = std::move(out);
  // Cannot exceed INT32_MAX, as TotalBytes capped the samples at INT32_MAX - 46 and DecodeInto
  // stops at that total.
  return static_cast<int32_t>(n + kOggWaveHeaderBytes);
}
