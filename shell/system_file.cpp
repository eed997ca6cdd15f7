/*
 * Reads the player's lasting settings, flags, strings and fonts from one binary file and writes
 * them back. The file is a header of 32-bit fields that hold plain values or the offset and size
 * of a block behind it. Parsing tolerates short or damaged input, while writing builds the
 * complete image in memory before the file is replaced. Both directions take gSystemFileLock
 * first, then gGlobalDataLock, then gFontSlotLock, and new code must keep that order to avoid a
 * deadlock. A read has to come before the first write, and it also tells that write whether the
 * old file must be kept.
 */
#include "shell/system_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"
#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "shell/file_load.h"
#include "shell/file_utils.h"
#include "shell/font_slot.h"
#include "shell/global_data_lock.h"
#include "shell/little_endian.h"
#include "shell/store_file_access.h"

std::recursive_mutex gSystemFileLock;
// SystemFileRead sets this even when it fails. While it is 0, SystemFileWrite reports success
// without touching the file, so settings that were never loaded cannot replace stored ones.
std::atomic<uint8_t> gSystemFileReadFlag{0};

namespace {

// Set when the file existed but could not be read: the next write keeps it.
bool gSystemFileUnread = false;

// The text stored at offset: at most length bytes, ending at the first NUL;
// what lies past the file's end counts as NUL.
std::string StoredText(const ZeroPaddedBytes& file, uint64_t offset, uint32_t length) {
  std::string text;
  // The sum is 64 bits wide and cannot wrap for the 32-bit offsets of the file; the size check
  // also ends the loop early when the stored length is huge.
  for (uint64_t i = 0; i < length && offset + i < file.size(); ++i) {
    uint8_t byte = file.At(offset + i);
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// Five 32-bit values, eight single bytes from 20 to 27, then the face name from 28.
// FontLogicalAppend writes the same order, so the two must change together.
FontLogical FontLogicalRead(const ZeroPaddedBytes& file, uint64_t offset) {
  FontLogical f;
  f.height = file.I32(offset + 0);
  f.width = file.I32(offset + 4);
  f.escapement = file.I32(offset + 8);
  f.orientation = file.I32(offset + 12);
  f.weight = file.I32(offset + 16);
  f.italic = file.At(offset + 20);
  f.underline = file.At(offset + 21);
  f.strikeOut = file.At(offset + 22);
  f.charSet = file.At(offset + 23);
  f.outPrecision = file.At(offset + 24);
  f.clipPrecision = file.At(offset + 25);
  f.quality = file.At(offset + 26);
  f.pitchAndFamily = file.At(offset + 27);
  file.Copy(offset + 28, reinterpret_cast<uint8_t*>(f.faceName.data()), kFontFaceNameSize);
  // A stored name that fills the whole field has no NUL, so the last byte is given up for one.
  f.faceName[kFontFaceNameSize - 1] = 0;
  return f;
}

void FontLogicalAppend(std::vector<uint8_t>& out, const FontLogical& f) {
  LeU32Append(out, static_cast<uint32_t>(f.height));
  LeU32Append(out, static_cast<uint32_t>(f.width));
  LeU32Append(out, static_cast<uint32_t>(f.escapement));
  LeU32Append(out, static_cast<uint32_t>(f.orientation));
  LeU32Append(out, static_cast<uint32_t>(f.weight));
  for (uint8_t b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                    f.pitchAndFamily})
    out.push_back(b);
  out.insert(out.end(), f.faceName.begin(), f.faceName.end());
}

// The block's size alone selects the layout. The old one is bare descriptions back to back,
// without cell sizes; the other starts with a word giving the entry size. In both, a height of 0
// in an entry's first word means the slot keeps its present font.
void FontBlockRead(const ZeroPaddedBytes& file, uint64_t offset, uint32_t size) {
  std::lock_guard lock(gFontSlotLock);
  if (size == kSystemFontBlockOldSize) {
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
      uint64_t entry = offset + static_cast<uint64_t>(slot) * kFontLogicalSize;
      if (file.I32(entry) == 0) continue;
      gFontSlots[slot].font = FontLogicalRead(file, entry);
    }
    return;
  }
  uint32_t entrySize = file.U32(offset);
  // An entry too small for a description holds no font.
  if (entrySize < kFontLogicalSize) return;
  const uint64_t end = offset + size;
  uint64_t entry = offset + 4;
  // Stepping by the stored entry size skips trailing bytes this code does not know, and an entry
  // that would cross the block's end is not read.
  for (int slot = 0; slot < kFontSlotCount && entry + entrySize <= end; ++slot, entry += entrySize) {
    if (file.I32(entry) == 0) continue;
    gFontSlots[slot].font = FontLogicalRead(file, entry);
    if (entrySize >= kFontLogicalSize + 8) {
      gFontSlots[slot].cellWidth = file.I32(entry + kFontLogicalSize);
      gFontSlots[slot].cellHeight = file.I32(entry + kFontLogicalSize + 4);
    }
  }
}

void SystemFileParse(AppSettings& s, std::span<const uint8_t> bytes) {
  const ZeroPaddedBytes file(bytes);

  std::array<uint8_t, kSystemHeaderSize> headerBytes{};
  // Copying no more than the declared size into a zeroed array makes absent fields read as 0: with
  // 40 declared, every field from byte 40 on is 0.
  file.Copy(0, headerBytes.data(), std::min(file.U32(kSysHeaderSize), kSystemHeaderSize));
  const ZeroPaddedBytes header(headerBytes);
  auto word = [&header](uint32_t field) { return header.U32(field); };

  // The zeroed buffer means that a short or absent flag block clears the remaining flags instead
  // of leaving their old values.
  std::vector<uint8_t> flags(kSystemFlagBlockSize, 0);
  file.Copy(word(kSysFlagOffset), flags.data(), std::min(word(kSysFlagSize), kSystemFlagBlockSize));
  for (int i = 0; i < kGlobalFlagCount; ++i) s.gGlobalFlags[i] = static_cast<int32_t>(LeU32Get(&flags[i * 4]));

  const uint32_t indexOffset = word(kSysStringIndexOffset);
  const uint32_t indexSize = word(kSysStringIndexSize);
  // Without an index the strings in memory stay untouched. With one, all are reset first, so rows
  // that are empty, damaged or absent end up unset.
  if (indexOffset > 0 && indexSize > 0) {
    for (auto& text : s.gGlobalStrings) text.reset();
    // A row is two 32-bit words, offset and length. An index of 20 bytes gives 20 / 8 = 2 rows,
    // and the odd 4 bytes are ignored.
    const uint32_t rows = std::min<uint32_t>(indexSize / 8, kGlobalStringCount);
    // A row whose text runs past the file is damaged and read as unset. The
    // rows of a whole file point at distinct bytes, so together they cannot
    // ask for more than the file holds; rows past that are damaged too.
    uint64_t budget = file.size();
    for (uint32_t i = 0; i < rows; ++i) {
      uint64_t row = indexOffset + static_cast<uint64_t>(i) * 8;
      uint32_t offset = file.U32(row);
      uint32_t length = file.U32(row + 4);
      if (offset == 0 || length == 0) continue;
      // In a file of 1000 bytes, a first row of 600 leaves a budget of 400; a second of 600 is
      // skipped without being charged, and a third of 300 is still read.
      if (static_cast<uint64_t>(offset) + length > file.size() || length > budget) continue;
      budget -= length;
      s.gGlobalStrings[i] = StoredText(file, offset, length);
    }
  }

  if (word(kSysFontSize) > 0) FontBlockRead(file, word(kSysFontOffset), word(kSysFontSize));

  s.gFullScreen = word(kSysFullScreen) != 0;
  s.gTextSpeed = word(kSysTextSpeed);
  s.gTransitionMode = static_cast<int32_t>(word(kSysTransitionMode));
  s.gCarriedWords = {word(kSysCarriedWord1), word(kSysCarriedWord2)};
  s.gChoiceFlags = {word(kSysChoiceSelect) != 0, word(kSysChoiceMouseSelect) != 0};
  s.gVoicesKeptOnKey = word(kSysVoicesKept) != 0;
  s.gPlayTime = word(kSysPlayTime);
  s.gConfigDrawingMode = word(kSysDrawingMode);
  s.gKeepResolution = word(kSysKeepResolution) != 0;
  s.gVerticalSync = word(kSysVerticalSync) != 0;

  // Length 0 keeps the present name. SystemFileImage counts the NUL, so an empty name is stored
  // with length 1 and does replace the present one.
  if (word(kSysNameLength) > 0) s.gProtagonistName = StoredText(file, word(kSysNameOffset), word(kSysNameLength));
}

// Space for the header is reserved first and filled last, because the block offsets are known only
// as the blocks are appended. Each offset must be recorded before its block's first byte goes in.
std::vector<uint8_t> SystemFileImage(const AppSettings& s) {
  std::vector<uint8_t> out(kSystemHeaderSize, 0);
  std::array<uint8_t, kSystemHeaderSize> header{};
  auto set = [&header](uint32_t field, uint32_t value) { LeU32Put(&header[field], value); };
  auto position = [&out] { return static_cast<uint32_t>(out.size()); };
  set(kSysHeaderSize, kSystemHeaderSize);

  set(kSysFlagOffset, position());
  set(kSysFlagSize, kSystemFlagBlockSize);
  for (int32_t flag : s.gGlobalFlags) LeU32Append(out, static_cast<uint32_t>(flag));

  // Texts go out before the index, since the rows need their positions. Unset strings keep the row
  // {0, 0}, which SystemFileParse skips.
  std::vector<std::array<uint32_t, 2>> index(kGlobalStringCount, {0, 0});
  for (int i = 0; i < kGlobalStringCount; ++i) {
    const auto& text = s.gGlobalStrings[i];
    if (!text) continue;
    // The text as a C string, with its NUL and one more zero byte.
    size_t length = strnlen(text->data(), text->size());
    // "abc" gets length 3 + 2 = 5. A string that is set but empty gets 2, which keeps it distinct
    // from an unset one.
    index[i] = {position(), static_cast<uint32_t>(length + 2)};
    out.insert(out.end(), text->begin(), text->begin() + static_cast<ptrdiff_t>(length));
    out.push_back(0);
    out.push_back(0);
  }
  set(kSysStringIndexOffset, position());
  set(kSysStringIndexSize, kSystemStringIndexSize);
  for (const auto& row : index) {
    LeU32Append(out, row[0]);
    LeU32Append(out, row[1]);
  }

  set(kSysFontOffset, position());
  set(kSysFontSize, kSystemFontBlockSize);
  LeU32Append(out, kSystemFontEntrySize);
  std::unique_lock fontLock(gFontSlotLock);
  // Working on a copy means the font lock is held only while the slots are copied.
  const std::array<FontSlot, kFontSlotCount> slots = gFontSlots;
  fontLock.unlock();
  for (const FontSlot& slot : slots) {
    if (slot.font.height == 0) {
      // An empty slot still takes a full entry, because a slot's number is given only by its
      // position.
      out.insert(out.end(), kSystemFontEntrySize, 0);
      continue;
    }
    FontLogicalAppend(out, slot.font);
    LeU32Append(out, static_cast<uint32_t>(slot.cellWidth));
    LeU32Append(out, static_cast<uint32_t>(slot.cellHeight));
    // The description, the two cell sizes and these 8 zero bytes must add up to
    // kSystemFontEntrySize, the step the reader uses.
    out.insert(out.end(), 8, 0);
  }

  const std::string& name = s.gProtagonistName;
  size_t nameLength = strnlen(name.data(), name.size());
  set(kSysNameOffset, position());
  set(kSysNameLength, static_cast<uint32_t>(nameLength + 1));
  out.insert(out.end(), name.begin(), name.begin() + static_cast<ptrdiff_t>(nameLength));
  out.push_back(0);

  set(kSysFullScreen, s.gFullScreen != 0);
  set(kSysTextSpeed, s.gTextSpeed);
  set(kSysTransitionMode, static_cast<uint32_t>(s.gTransitionMode.load()));
  set(kSysCarriedWord1, s.gCarriedWords[0]);
  set(kSysCarriedWord2, s.gCarriedWords[1]);
  set(kSysChoiceSelect, s.gChoiceFlags[0] != 0);
  set(kSysChoiceMouseSelect, s.gChoiceFlags[1] != 0);
  set(kSysVoicesKept, s.gVoicesKeptOnKey != 0);
  // Each write counts from the same start, so the stored time is not advanced.
  set(kSysPlayTime, s.gPlayTime + (ClockMs() - s.gPlayTimeStart) / 1000);
  set(kSysDrawingMode, s.gConfigDrawingMode);
  set(kSysKeepResolution, s.gKeepResolution != 0);
  set(kSysVerticalSync, s.gVerticalSync != 0);

  std::copy(header.begin(), header.end(), out.begin());
  return out;
}

// The backup is an extra: when the file cannot be loaded or the copy cannot be written, the save
// goes on without one.
void BackupCopy(const std::string& name) {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!FileLoadWhole(name, buffer, size)) return;
  auto backup = PathResolveForCreate(name + ".bak");
  if (backup) AtomicFileReplace(*backup, {buffer.get(), size});
}

void BackupDelete(const std::string& name) {
  auto backup = PathResolve(name + ".bak");
  if (backup) FileSystemDeleteFile(*backup);
}

}  // namespace

std::string SystemFilePath(const AppSettings& settings) {
  // The parts are joined without adding a separator; with no directory set, the bare file name
  // remains.
  return settings.gSaveDataDirectory.value_or("") + kSystemFileName;
}

bool SystemFileRead(AppSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(gSystemFileLock);
  const std::string name = SystemFilePath(settings);
  std::vector<uint8_t> bytes;
  // Testing for existence first spares a missing file the retries and the box.
  bool read = FileExists(name) &&
              StoreFileAccess(name, settings.FileWriteFalseContinue != 0, StoreFilePrompt::AbortRetryIgnore, [&] {
                auto path = PathResolve(name);
                if (!path) {
                  // The box text is made from the last error, so a path that does not resolve has
                  // to set one itself.
                  SystemLastErrorSet(ENOENT);
                  return false;
                }
                return StoreFileReadWhole(*path, bytes);
              });
  // Taken only after the file access, so other threads can use the global data while the box waits
  // for an answer.
  std::lock_guard data(gGlobalDataLock);
  if (read) {
    SystemFileParse(settings, bytes);
  } else {
    // Only the flags are reset on failure; the other settings keep the values they had.
    settings.gGlobalFlags.fill(0);
  }
  // A missing file leaves nothing to keep, so the mark is set only when the file is there and the
  // read failed.
  gSystemFileUnread = !read && FileExists(name);
  gSystemFileReadFlag = 1;
  return read;
}

bool SystemFileWrite(AppSettings& settings) {
  if (!gSystemFileReadFlag) return true;
  std::lock_guard<std::recursive_mutex> lock(gSystemFileLock);
  const std::string name = SystemFilePath(settings);
  BackupCopy(name);
  std::vector<uint8_t> image;
  {
    // The image is built once, before the attempts, so every retry writes the same state and the
    // data lock is not held during file access.
    std::lock_guard data(gGlobalDataLock);
    image = SystemFileImage(settings);
  }
  bool written = StoreFileAccess(name, settings.FileWriteFalseContinue != 0, StoreFilePrompt::RetryCancel, [&] {
    auto path = PathResolveForCreate(name);
    if (!path) {
      SystemLastErrorSet(ENOENT);
      return false;
    }
    return StoreFileReplace(*path, image, &gSystemFileUnread);
  });
  // A failed write keeps the backup of the previous content.
  if (written) BackupDelete(name);
  return written;
}
