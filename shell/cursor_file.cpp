/*
 * Decodes still and animated cursor files held in memory and loads the cursors named in the
 * settings. CursorLoadFromFile fetches the bytes, CursorFileDecode chooses the decoder by the
 * leading mark, and CursorCreate turns the description into a handle. The animated decoder passes
 * each frame it needs to the still decoder, so both kinds yield frames of the same form. Decoders
 * report bad input as nullopt, which the loader turns into handle 0. CursorsReload writes the
 * resulting handles into the shared gAppSettings.
 */
#include "shell/cursor_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "shell/app_settings.h"
#include "shell/file_load.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void WriteU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void WriteU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

constexpr size_t kDirectoryHeaderSize = 6;
constexpr size_t kDirectoryEntrySize = 16;
constexpr size_t kBitmapHeaderSize = 40;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint16_t kCursorType = 2;
constexpr int kCursorSize = 32;  // the system's cursor size

// Colour depth of an image held in a cursor file: a PNG stream, or a bitmap
// with its 40-byte header. 0 for anything else.
int ImageDepth(const uint8_t* image, size_t size) {
  // A PNG counts as 32 bits deep without a look at its own header, so at equal size it beats a
  // bitmap of lower depth.
  if (size >= sizeof kPngSignature && std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0) return 32;
  if (size < kBitmapHeaderSize) return 0;
  uint32_t headerSize = ReadU32(image);
  if (headerSize < kBitmapHeaderSize || headerSize > size) return 0;
  return ReadU16(image + 14);
}

struct Chunk {
  const uint8_t* data;
  size_t size;
};

constexpr uint32_t kAnimationHeaderSize = 36;
constexpr uint32_t kAnimationFramesAreCursors = 0x1;

uint32_t JiffiesToMs(uint32_t jiffies) {
  // Adding 30, half the divisor, rounds to the nearest millisecond: 1 jiffy gives 1030 / 60 = 17
  // and 3 give 50. The product needs 64 bits, and a result too large for 32 bits is clamped.
  uint64_t ms = (static_cast<uint64_t>(jiffies) * 1000 + 30) / 60;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

// The chunks of a RIFF list body; false when one runs past the body.
template <typename Visit>
bool ChunksWalk(const uint8_t* body, size_t size, Visit visit) {
  size_t pos = 0;
  // pos stays at or below size, so the subtraction cannot wrap. Fewer than 8 bytes left over
  // cannot hold a chunk header and are ignored.
  while (size - pos >= 8) {
    const uint8_t* id = body + pos;
    uint32_t length = ReadU32(body + pos + 4);
    if (length > size - pos - 8) return false;
    if (!visit(id, Chunk{body + pos + 8, length})) return false;
    pos += 8 + static_cast<size_t>(length);
    // RIFF pads a chunk of odd length with one byte that its length leaves out: length 3 takes 8 +
    // 3 + 1 = 12 bytes. A missing pad byte at the very end is accepted.
    if (length & 1) {
      if (pos == size) break;
      ++pos;
    }
  }
  return true;
}

}  // namespace

std::optional<CursorFrame> CursorStillDecode(const uint8_t* data, size_t size) {
  if (!data || size < kDirectoryHeaderSize) return std::nullopt;
  if (ReadU16(data) != 0 || ReadU16(data + 2) != kCursorType) return std::nullopt;
  size_t count = ReadU16(data + 4);
  // Dividing the space left bounds the count without a multiplication and keeps every directory
  // entry inside the data: 38 bytes have room for (38 - 6) / 16 = 2 entries.
  if (count == 0 || count > (size - kDirectoryHeaderSize) / kDirectoryEntrySize) return std::nullopt;

  const uint8_t* best = nullptr;
  int bestDistance = 0;
  int bestDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + kDirectoryHeaderSize + i * kDirectoryEntrySize;
    uint32_t length = ReadU32(entry + 8);
    uint32_t offset = ReadU32(entry + 12);
    // An entry pointing outside the data is passed over, and decoding fails only if no usable
    // entry remains.
    if (offset > size || length > size - offset) continue;
    int depth = ImageDepth(data + offset, length);
    if (depth == 0) continue;
    int width = entry[0] ? entry[0] : 256;
    int height = entry[1] ? entry[1] : 256;
    int distance = std::abs(width - kCursorSize) + std::abs(height - kCursorSize);
    // The distance is the sum of both side differences: 48 x 48 scores 32 and 32 x 32 scores 0.
    // Depth decides between equal distances, and the earlier entry wins a full tie.
    if (!best || distance < bestDistance || (distance == bestDistance && depth > bestDepth)) {
      best = entry;
      bestDistance = distance;
      bestDepth = depth;
    }
  }
  if (!best) return std::nullopt;

  uint32_t length = ReadU32(best + 8);
  uint32_t offset = ReadU32(best + 12);
  CursorFrame frame;
  frame.width = best[0] ? best[0] : 256;
  frame.height = best[1] ? best[1] : 256;
  frame.hotspotX = ReadU16(best + 4);
  frame.hotspotY = ReadU16(best + 6);
  // A cursor file of this one image, as the image reader takes it.
  std::vector<uint8_t>& out = frame.picture;
  out.reserve(kDirectoryHeaderSize + kDirectoryEntrySize + length);
  WriteU16(out, 0);
  WriteU16(out, kCursorType);
  WriteU16(out, 1);
  // The first 8 bytes of the entry, which include its size and hotspot, are copied unchanged.
  // Length and offset are written anew because the image now starts at 6 + 16 = 22.
  out.insert(out.end(), best, best + 8);
  WriteU32(out, length);
  WriteU32(out, kDirectoryHeaderSize + kDirectoryEntrySize);
  out.insert(out.end(), data + offset, data + offset + length);
  return frame;
}

std::optional<CursorDescription> CursorAnimatedDecode(const uint8_t* data, size_t size) {
  if (!data || size < 12 || !IdIs(data, "RIFF") || !IdIs(data + 8, "ACON")) return std::nullopt;
  // The container ends where its size says, or at the end of the data.
  size_t end = size;
  // The RIFF size leaves out the 8 bytes of the mark and the size field itself. The sum is made in
  // 64 bits so that a huge declared size cannot wrap to a small one.
  uint64_t declared = static_cast<uint64_t>(ReadU32(data + 4)) + 8;
  if (declared < end) end = static_cast<size_t>(declared);
  // A declared size of 0 gives an end of 8, and end - 12 below would wrap.
  if (end < 12) return std::nullopt;

  std::optional<Chunk> header, rates, sequence;
  std::vector<Chunk> icons;
  bool framesSeen = false;
  // The first chunk of each kind counts and unknown ones are skipped. The stored chunks point into
  // data, which must outlive them. A broken frame list returns false here, which stops the outer
  // walk as well and rejects the file.
  bool whole = ChunksWalk(data + 12, end - 12, [&](const uint8_t* id, Chunk chunk) {
    if (IdIs(id, "anih")) {
      if (!header) header = chunk;
    } else if (IdIs(id, "rate")) {
      if (!rates) rates = chunk;
    } else if (IdIs(id, "seq ")) {
      if (!sequence) sequence = chunk;
    } else if (IdIs(id, "LIST") && chunk.size >= 4 && IdIs(chunk.data, "fram") && !framesSeen) {
      framesSeen = true;
      return ChunksWalk(chunk.data + 4, chunk.size - 4, [&](const uint8_t* subId, Chunk sub) {
        if (IdIs(subId, "icon")) icons.push_back(sub);
        return true;
      });
    }
    return true;
  });
  if (!whole || !header || header->size < kAnimationHeaderSize) return std::nullopt;

  uint32_t frameCount = ReadU32(header->data + 4);
  uint32_t stepCount = ReadU32(header->data + 8);
  uint32_t displayRate = ReadU32(header->data + 28);
  uint32_t attributes = ReadU32(header->data + 32);
  if (!(attributes & kAnimationFramesAreCursors)) return std::nullopt;  // raw bitmap frames
  // Icons beyond frameCount are ignored, but too few reject the file because the frame loop
  // indexes icons up to that count.
  if (frameCount == 0 || stepCount == 0 || frameCount > icons.size()) return std::nullopt;
  // Each entry takes 4 bytes, so the division gives the number of whole entries. This and the next
  // test allow the step loop to read its tables unchecked.
  if (sequence && sequence->size / 4 < stepCount) return std::nullopt;
  if (rates && rates->size / 4 < stepCount) return std::nullopt;
  // Without a sequence, step i shows frame i, so there cannot be more steps than frames.
  if (!sequence && stepCount > frameCount) return std::nullopt;

  CursorDescription description;
  description.frames.reserve(frameCount);
  for (uint32_t i = 0; i < frameCount; ++i) {
    auto frame = CursorStillDecode(icons[i].data, icons[i].size);
    if (!frame) return std::nullopt;
    description.frames.push_back(std::move(*frame));
  }
  description.steps.reserve(stepCount);
  for (uint32_t i = 0; i < stepCount; ++i) {
    CursorStep step;
    step.frame = sequence ? ReadU32(sequence->data + 4 * static_cast<size_t>(i)) : i;
    // The index may come from the file. Rejecting it here guarantees that every step of a returned
    // description names an existing frame.
    if (step.frame >= frameCount) return std::nullopt;
    step.jiffies = rates ? ReadU32(rates->data + 4 * static_cast<size_t>(i)) : displayRate;
    step.durationMs = JiffiesToMs(step.jiffies);
    description.steps.push_back(step);
  }
  return description;
}

std::optional<CursorDescription> CursorFileDecode(const uint8_t* data, size_t size) {
  if (data && size >= 4 && IdIs(data, "RIFF")) return CursorAnimatedDecode(data, size);
  auto frame = CursorStillDecode(data, size);
  if (!frame) return std::nullopt;
  CursorDescription description;
  description.frames.push_back(std::move(*frame));
  return description;
}

CursorHandle CursorLoadFromFile(std::string_view name) {
  if (name.empty()) return 0;
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!ArchiveOrFileLoad(name, buffer, size)) return 0;
  auto description = CursorFileDecode(buffer.get(), size);
  if (!description) return 0;
  return CursorCreate(*description);
}

void CursorsReload() {
  if (!gAppSettings) return;
  AppSettings& s = *gAppSettings;
  // The current name takes precedence over the configured one. Handle 0 skips the assignment, so a
  // failed load keeps the previous cursor.
  auto reload = [](const std::string& current, const std::string& configured, std::atomic<CursorHandle>& cursor) {
    const std::string& name = current.empty() ? configured : current;
    if (CursorHandle loaded = CursorLoadFromFile(name)) cursor = loaded;
  };
  reload(s.gNormalCursorName, s.gConfigNormalCursorName, s.gNormalCursor);
  reload(s.gSelectCursorName, s.gConfigSelectCursorName, s.gSelectCursor);
}
