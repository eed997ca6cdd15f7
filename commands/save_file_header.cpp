/*
 * Turns slot numbers into paths in the save directory and reads a save file's fixed header and the
 * blocks it points to. SaveDataHeaderRead is the centre: it loads the whole file into memory, has
 * SaveDataHeaderParse check the block pairs against the file's length, and copies out the parts
 * the caller passed a pointer for. The slot readers at the end mostly wrap it, with null for what
 * they do not want. A path that would be too long travels as an empty string, which the readers
 * take as failure. Nothing is cached, so each such read loads the file anew.
 */
#include "commands/save_file_header.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/system/file_reader.h"
#include "platform/system/path.h"
#include "shell/app_settings.h"
#include "shell/file_utils.h"
#include "shell/little_endian.h"

namespace {

// No separator is put in between, so the directory setting has to end with its own. Without
// settings or a directory the bare name is the path. PATH_MAX counts the terminating zero, hence
// >= and not >.
std::string InSaveDirectory(std::string_view name) {
  std::string path = gAppSettings ? gAppSettings->gSaveDataDirectory.value_or("") : std::string();
  path += name;
  if (path.size() >= PATH_MAX) return {};
  return path;
}

// A block lies inside the file, after the header (or is absent).
bool BlockInside(const SaveDataBlock& block, uint64_t fileSize) {
  if (block.size == 0) return true;
  // The offset is tested before the subtraction, which would otherwise wrap around. In a file of
  // 100 bytes, offset 80 with size 30 fails because only 20 bytes are left.
  return block.offset >= kSaveDataHeaderSize && block.offset <= fileSize && block.size <= fileSize - block.offset;
}

// bufferSize includes a terminating zero: 256 allows 255 bytes, and 0 gives an empty text.
std::string TextCut(std::string text, size_t bufferSize) {
  if (bufferSize == 0) return {};
  if (text.size() < bufferSize) return text;
  return SettingsTextBound(text, bufferSize - 1);
}

}  // namespace

std::string SaveDataPathMake(int32_t slot) {
  char name[32];
  // Three digits at least, and more when needed: 7 gives savedata.007 and 1000 gives
  // savedata.1000.
  std::snprintf(name, sizeof name, "savedata.%.3d", slot);
  return InSaveDirectory(name);
}

std::string SaveDataNamedPathMake(std::string_view name) { return InSaveDirectory(name); }

// The outcome holds for the file as a whole: one bad pair rejects it. By then the pairs in out are
// already filled, so callers may use them only after true.
bool SaveDataHeaderParse(std::span<const uint8_t> file, SaveDataHeader& out) {
  out = SaveDataHeader{};
  if (file.size() <= kSaveDataHeaderSize) return false;
  if (std::memcmp(file.data(), kSaveDataMagic, kSaveDataMagicChecked) != 0) return false;
  // Only the stored header size counts; fields beyond it read as 0.
  uint8_t bytes[kSaveDataHeaderSize] = {};
  // A stored size of 64 leaves the caption pair at 0, which reads as no caption; a stored size
  // above 72 adds nothing. The length test above guarantees 72 bytes to copy from.
  const uint32_t stored = LeU32Get(file.data() + 8);
  std::memcpy(bytes, file.data(), stored < kSaveDataHeaderSize ? stored : kSaveDataHeaderSize);
  out.headerSize = stored;
  auto pair = [&](uint32_t at) { return SaveDataBlock{LeU32Get(bytes + at), LeU32Get(bytes + at + 4)}; };
  out.comment = pair(kSaveDataHeaderCommentAt);
  out.indexText = pair(kSaveDataHeaderIndexAt);
  out.engineState = pair(kSaveDataHeaderEngineStateAt);
  out.history = pair(kSaveDataHeaderHistoryAt);
  out.thumbnail = pair(kSaveDataHeaderThumbnailAt);
  out.selectPoint = pair(kSaveDataHeaderSelectPointAt);
  out.caption = pair(kSaveDataHeaderCaptionAt);
  for (const SaveDataBlock* block : {&out.comment, &out.indexText, &out.engineState, &out.history, &out.thumbnail,
                                     &out.selectPoint, &out.caption}) {
    if (!BlockInside(*block, file.size())) return false;
  }
  return true;
}

// The headerSize member is not used; 72 is written whatever it holds. Bytes 12 to 15 stay zero,
// and the seven pairs of 8 bytes fill 16 to 71.
void SaveDataHeaderBytes(const SaveDataHeader& header, uint8_t out[kSaveDataHeaderSize]) {
  std::memset(out, 0, kSaveDataHeaderSize);
  std::memcpy(out, kSaveDataMagic, sizeof kSaveDataMagic);
  LeU32Put(out + 8, kSaveDataHeaderSize);
  auto put = [&](uint32_t at, const SaveDataBlock& block) {
    LeU32Put(out + at, block.offset);
    LeU32Put(out + at + 4, block.size);
  };
  put(kSaveDataHeaderCommentAt, header.comment);
  put(kSaveDataHeaderIndexAt, header.indexText);
  put(kSaveDataHeaderEngineStateAt, header.engineState);
  put(kSaveDataHeaderHistoryAt, header.history);
  put(kSaveDataHeaderThumbnailAt, header.thumbnail);
  put(kSaveDataHeaderSelectPointAt, header.selectPoint);
  put(kSaveDataHeaderCaptionAt, header.caption);
}

std::string SaveDataBlockText(std::span<const uint8_t> file, const SaveDataBlock& block) {
  // The range is tested again here, so a block that did not pass SaveDataHeaderParse gives an
  // empty text too.
  if (block.size == 0 || block.offset > file.size() || block.size > file.size() - block.offset) return {};
  const char* text = reinterpret_cast<const char*>(file.data() + block.offset);
  const void* end = std::memchr(text, 0, block.size);
  return std::string(text, end ? static_cast<const char*>(end) - text : block.size);
}

bool SaveDataFileReadWhole(const std::string& path, std::vector<uint8_t>& data) {
  data.clear();
  FileReader reader;
  if (!reader.Open(path)) return false;
  // Tested before the resize, so an oversized file costs no memory. An empty file is a success
  // with no data.
  if (reader.Size() > kSaveDataFileMax) return false;
  data.resize(static_cast<size_t>(reader.Size()));
  if (!data.empty() && !reader.ReadAt(0, data.data(), data.size())) {
    data.clear();
    return false;
  }
  return true;
}

bool SaveDataHeaderRead(std::string_view path, std::string* comment, size_t commentSize, std::string* secondLine,
                        size_t secondSize, uint64_t* lastWrite, std::vector<uint8_t>* thumbnail) {
  if (comment) comment->clear();
  if (secondLine) secondLine->clear();
  if (lastWrite) *lastWrite = 0;
  if (thumbnail) thumbnail->clear();
  if (path.empty()) return false;
  const std::optional<std::string> resolved = PathResolve(path);
  if (!resolved) return false;
  std::vector<uint8_t> file;
  if (!SaveDataFileReadWhole(*resolved, file)) return false;
  // Taken before the header is looked at, so a readable file that is no save file still gets its
  // time.
  if (lastWrite) FileTimesGet(path, nullptr, nullptr, lastWrite);
  SaveDataHeader header;
  if (!SaveDataHeaderParse(file, header)) return true;
  if (comment) *comment = TextCut(SaveDataBlockText(file, header.comment), commentSize);
  if (secondLine) {
    // Presence goes by size, not by text. An empty index text is stored as its single zero byte,
    // has size 1 and so still wins over the caption, giving an empty second line.
    const SaveDataBlock& block = header.indexText.present() ? header.indexText : header.caption;
    *secondLine = TextCut(SaveDataBlockText(file, block), secondSize);
  }
  if (thumbnail && header.thumbnail.present()) {
    // The header check has placed this range inside the file, so the iterators stay in bounds.
    thumbnail->assign(file.begin() + header.thumbnail.offset,
                      file.begin() + header.thumbnail.offset + header.thumbnail.size);
  }
  return true;
}

// Asks for the file's times without reading its contents.
bool SaveDataTimeGet(int32_t slot, uint64_t& lastWrite) {
  const std::string path = SaveDataPathMake(slot);
  lastWrite = 0;
  return !path.empty() && FileTimesGet(path, nullptr, nullptr, &lastWrite);
}

// Reads the entire file even for this one text, and returns true with an empty comment when the
// file is no save file.
bool SaveDataCommentGet(int32_t slot, std::string& comment, size_t size) {
  return SaveDataHeaderRead(SaveDataPathMake(slot), &comment, size, nullptr, 0, nullptr, nullptr);
}

bool SaveDataCommentsGet(int32_t slot, std::string& comment, size_t commentSize, std::string& secondLine,
                         size_t secondSize) {
  return SaveDataHeaderRead(SaveDataPathMake(slot), &comment, commentSize, &secondLine, secondSize, nullptr, nullptr);
}

bool SaveDataThumbnailGet(int32_t slot, std::vector<uint8_t>& data) {
  return SaveDataHeaderRead(SaveDataPathMake(slot), nullptr, 0, nullptr, 0, nullptr, &data);
}
