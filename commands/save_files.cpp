/*
 * Builds, writes, loads, copies and patches save files. SaveDataImageBuild puts a save together in
 * memory, header last, and the result replaces its file whole; a load parses the file completely
 * into a SaveDataImage before SaveDataFileLoad touches the running engine. Slot 0 plays a part of
 * its own: its file is embedded in other saves as the select point and put back when one of them
 * is loaded. Changing a comment or thumbnail appends a new block and redirects its header pair.
 * gSaveFilesLock guards the changes to files and is not held while calling the main thread, where
 * the menus take it too.
 */
#include "commands/save_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "commands/save_data_display.h"
#include "commands/screen_capture.h"
#include "graphics/display_state.h"
#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "graphics/image_load.h"
#include "graphics/layer_compose.h"
#include "graphics/pixel_ops.h"
#include "platform/system/atomic_file.h"
#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/window/window.h"
#include "script/interpreter_hooks.h"
#include "script/mode_icons.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/little_endian.h"
#include "shell/screen_lock.h"
#include "shell/window_graphics.h"

namespace {

// One writer at a time changes a save file; readers see the old file or the new one.
std::recursive_mutex gSaveFilesLock;

void ModeIconsRemoveAll(ScriptEngine& engine) {
  for (int32_t slot = 0; slot < kModeIconCount; ++slot) ModeIconRemove(engine, slot);
}

// The icons are rebuilt from the mode flags, not from what was removed, so a mode that changed in
// between shows its current state.
void ModeIconsBack(ScriptEngine& engine) {
  const AppSettings& s = *gAppSettings;
  ModeIconsUpdate(engine, s.gAutoMode != 0, s.gAlreadySkipMode != 0, s.gSkipMode != 0);
}

// The end of the file so far, which is the offset of the next block. Files are limited to 256 MiB,
// so 32 bits are enough.
uint32_t Position(const std::vector<uint8_t>& file) { return static_cast<uint32_t>(file.size()); }

// A text block: the text and its NUL.
SaveDataBlock TextAppend(std::vector<uint8_t>& file, std::string_view text) {
  // The size counts the NUL: "abc" appended at 72 gives the pair (72, 4) and the next block starts
  // at 76. An empty text has size 1 and therefore counts as present.
  const SaveDataBlock block{Position(file), static_cast<uint32_t>(text.size() + 1)};
  file.insert(file.end(), text.begin(), text.end());
  file.push_back(0);
  return block;
}

// The game window's caption (CP932); the main thread owns it.
std::string CaptionGet() {
  std::string caption;
  WindowMainThreadCall([&] {
    if (gGameWindow) caption = gGameWindow->caption;
    return intptr_t{1};
  });
  return SettingsTextBound(caption, kSaveDataCaptionMax);
}

// The stored caption changes even while there is no window handle, so that a later save writes the
// loaded caption.
void CaptionSet(const std::string& caption) {
  WindowMainThreadCall([&] {
    if (!gGameWindow) return intptr_t{0};
    gGameWindow->caption = caption;
    if (const WindowHandle handle = gGameWindow->window.load()) WindowCaptionSet(handle, caption);
    return intptr_t{1};
  });
}

// The colour plane of the source stretched into a new image of the thumbnail size.
bool ThumbnailFrom(const Image& source, Image& thumbnail) {
  // The whole source fills the whole thumbnail, without regard to its proportions. A source
  // without pixels is no failure: the thumbnail then stays as ImageCreate left it, and the save
  // can go on.
  const SaveThumbnailSize size = SaveDataThumbnailSize();
  if (!ImageCreate(thumbnail, size.width, size.height, 32)) return false;
  if (source.colourPixels() == nullptr || source.width <= 0 || source.height <= 0) return true;
  PlaneStretchBlit(thumbnail.colourPixels(), size.width, size.height, 0, 0, size.width, size.height,
                   source.colourPixels(), source.width, source.height, 0, 0, source.width, source.height);
  return true;
}

// The thumbnail of the screen: the layers composed at the game window's
// client size (with the display device drawing, the frame it captured).
bool ThumbnailAppend(ScriptEngine& engine, std::vector<uint8_t>& file, SaveDataBlock& block) {
  if (gDirect3DActive.load()) {
    SaveDataScreenCapture();
    // A save from the menu may have run meanwhile and put the icons back.
    ModeIconsRemoveAll(engine);
  }
  Image screen;
  Image thumbnail;
  const int32_t width = gGameWindow ? gGameWindow->clientWidth : 0;
  const int32_t height = gGameWindow ? gGameWindow->clientHeight : 0;
  // Without a client size the screen image has no pixels; composing is skipped and the thumbnail
  // stays as created.
  if (width > 0 && height > 0) ImageCreate(screen, width, height, 32);
  {
    // Held until the thumbnail is scaled, because the source may be the shared capture surface or
    // the window's composition, which must not change during the copy.
    std::lock_guard lock(gScreenLock);
    const Image* source = &screen;
    // When composing fails, the sources are tried in order: the captured frame if it has pixels,
    // then the window's composition, and without a window the screen image.
    if (engine.layerList != nullptr && screen.colourPixels() != nullptr &&
        !GraphicLayerListCompose(*engine.layerList, screen, PixelRect{0, 0, width, height}, kLayerNumberHighest,
                                 kLayerNumberLowest, 0)) {
      source = gCaptureImageSurface.colourPixels() ? &gCaptureImageSurface
                                                  : (gGameWindow ? &gGameWindow->composition : &screen);
    }
    if (!ThumbnailFrom(*source, thumbnail)) return false;
  }
  std::vector<uint8_t> bmp;
  if (!ImageToBmpFile(thumbnail, bmp)) return false;
  // Set only once the picture is complete, so after a failure the pair stays (0, 0), which means
  // no thumbnail.
  block = {Position(file), static_cast<uint32_t>(bmp.size())};
  file.insert(file.end(), bmp.begin(), bmp.end());
  return true;
}

// Walks the ring from the oldest row up to the write index; equal indices mean an empty history.
// With the read index on the last row and the write index at 2, it writes the last row, then rows
// 0 and 1. SaveDataHistoryParse reads the same layout, so the two must change together.
void HistoryAppend(const ScriptEngine& engine, std::vector<uint8_t>& file) {
  uint32_t row = engine.historyReadIndex % kTextHistoryRows;
  const uint32_t end = engine.historyWriteIndex % kTextHistoryRows;
  for (; row != end; row = (row + 1) % kTextHistoryRows) {
    const TextHistoryRow& r = engine.textHistory[row];
    LeU32Append(file, static_cast<uint32_t>(r.items.size()));
    for (const TextHistoryItem& item : r.items) {
      uint8_t bytes[kTextHistoryItemSize];
      TextHistoryItemWrite(item, bytes);
      file.insert(file.end(), bytes, bytes + kTextHistoryItemSize);
    }
    // Must equal the bytes written below, NUL included, because the parser steps over exactly this
    // many to find the next row.
    const uint32_t length = r.VoiceNamesLength();
    LeU32Append(file, length);
    if (length != 0) {
      file.insert(file.end(), r.voiceNames.begin(), r.voiceNames.end());
      file.push_back(0);
    }
  }
}

std::optional<std::string> ResolveForCreate(std::string_view path) {
  if (path.empty()) return std::nullopt;
  return PathResolveForCreate(path);
}

// Replaces the file at the CP932 path whole; one line to stderr on failure.
bool FileReplace(std::string_view path, std::span<const uint8_t> data) {
  const std::optional<std::string> resolved = ResolveForCreate(path);
  if (resolved && AtomicFileReplace(*resolved, data)) return true;
  std::fprintf(stderr, "Fernmoor: cannot write the save file %.*s\n", static_cast<int>(path.size()), path.data());
  return false;
}

// The whole file at the CP932 path; false when it cannot be opened or read.
bool FileRead(std::string_view path, std::vector<uint8_t>& data) {
  data.clear();
  if (path.empty()) return false;
  const std::optional<std::string> resolved = PathResolve(path);
  return resolved && SaveDataFileReadWhole(*resolved, data);
}

// Takes no lock itself; its callers hold gSaveFilesLock. A missing file, or a path that is not a
// plain file, gives false.
bool FileDelete(std::string_view path) {
  if (path.empty()) return false;
  const std::optional<std::string> resolved = PathResolve(path);
  return resolved && FileSystemKind(*resolved) == FileKind::File && FileSystemDeleteFile(*resolved);
}

// The source is read completely before the target is replaced, so a missing source leaves the
// target as it was. The contents are not checked for being a save file.
bool FileCopy(std::string_view from, std::string_view to) {
  std::lock_guard lock(gSaveFilesLock);
  std::vector<uint8_t> file;
  return FileRead(from, file) && FileReplace(to, file);
}

// The size test also makes room for the pair BlockReplace writes: the last one, at 64, ends at
// byte 72.
bool MagicGood(const std::vector<uint8_t>& file) {
  return file.size() >= kSaveDataHeaderSize && std::memcmp(file.data(), kSaveDataMagic, kSaveDataMagicChecked) == 0;
}

// Appends a block to a save file and points the header pair at field to it.
bool BlockReplace(std::string_view path, uint32_t field, std::span<const uint8_t> block) {
  std::lock_guard lock(gSaveFilesLock);
  std::vector<uint8_t> file;
  if (!FileRead(path, file) || !MagicGood(file)) return false;
  if (file.size() + block.size() > kSaveDataFileMax) return false;
  // The old block stays in the file with nothing pointing to it, so no other block moves and the
  // remaining pairs stay valid, at the price of growth with each change. In a file of 5000 bytes
  // the comment "hi" gets the pair (5000, 3) and the file becomes 5003 bytes.
  LeU32Put(file.data() + field, Position(file));
  LeU32Put(file.data() + field + 4, static_cast<uint32_t>(block.size()));
  file.insert(file.end(), block.begin(), block.end());
  return FileReplace(path, file);
}

// Checks and unpacks without changing the engine, which is passed as const. The depth bounds the
// recursion: for a save that embeds B, which in turn embeds C, the save and B are parsed in full
// and C only by its header.
bool ParseImage(const ScriptEngine& engine, std::span<const uint8_t> file, SaveDataImage& out, int depth) {
  out = SaveDataImage{};
  // After this the block ranges are known to lie inside the file, which the subspan calls below
  // depend on.
  if (!SaveDataHeaderParse(file, out.header)) return false;
  const SaveDataHeader& h = out.header;
  // The engine state is the one block a load cannot do without; the others may be absent.
  if (!h.engineState.present()) return false;
  if (h.indexText.present()) out.indexText = SaveDataBlockText(file, h.indexText);
  if (h.caption.present()) out.caption = SaveDataBlockText(file, h.caption);
  if (h.history.present() &&
      !SaveDataHistoryParse(file.subspan(h.history.offset, h.history.size), out.history))
    return false;
  if (!EngineStateParse(engine, file, h.engineState.offset, h.engineState.size, out.state)) return false;
  if (h.selectPoint.present()) {
    const std::span<const uint8_t> inner = file.subspan(h.selectPoint.offset, h.selectPoint.size);
    // The embedded save is a file of its own; its own embedded copy is checked when it is loaded.
    if (depth == 0) {
      // Parsed just to learn whether it is good, then dropped. A broken select point thus fails
      // the load before anything changes, not later when the player returns to it.
      SaveDataImage embedded;
      if (!ParseImage(engine, inner, embedded, depth + 1)) return false;
    } else {
      SaveDataHeader header;
      if (!SaveDataHeaderParse(inner, header)) return false;
    }
    // Kept as raw bytes, because a load writes them back unchanged as the file of slot 0.
    out.selectPoint.assign(inner.begin(), inner.end());
  }
  return true;
}

// Appends the rows as the running game's ring expects them, so the history has to be cleared
// first. Once the write index has come round to 0, the read index stays one ahead of it and the
// oldest row is given up: after exactly kTextHistoryRows rows from an empty ring, writing goes on
// at 0 and reading starts at 1. The rows are moved out of the vector.
void HistoryRefill(ScriptEngine& engine, std::vector<TextHistoryRow>& rows) {
  for (TextHistoryRow& row : rows) {
    engine.textHistory[engine.historyWriteIndex % kTextHistoryRows] = std::move(row);
    engine.historyWriteIndex = (engine.historyWriteIndex + 1) % kTextHistoryRows;
    if (engine.historyWriteIndex == 0) engine.historyWrapped = 1;
    if (engine.historyWrapped != 0) engine.historyReadIndex = (engine.historyWriteIndex + 1) % kTextHistoryRows;
  }
}

void ScreenRefresh(ScriptEngine& engine) {
  if (!gGameWindow) return;
  // The whole client area is marked, since a load may have changed any part of the picture.
  WindowGraphicsCurrent().LayerListDirtyAdd(engine.layerList,
                                            WindowRect{0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight});
  EngineWindowScreenUpdateLocked(*gGameWindow);
}

}  // namespace

// Does nothing unless the display device is drawing and drawing has not been stopped; otherwise it
// waits for the capture, so callers remove what should not be seen beforehand.
void SaveDataScreenCapture() {
  GameWindow* window = gGameWindow;
  if (window == nullptr || window->layerList == nullptr || !gDirect3DActive.load() ||
      window->drawingStopped.load() != 0)
    return;
  ScreenCaptureWait(*window, *window->layerList);
}

// Each block is appended at the current end and its pair noted on the way. A failure does not
// return early: it is carried in good to the end, so that the mode icons come back in that case
// too.
bool SaveDataImageBuild(ScriptEngine& engine, std::string_view path, std::optional<std::string_view> comment,
                        std::vector<uint8_t>& file) {
  const AppSettings& s = *gAppSettings;
  // Read first: reaching the main thread lets go of the engine lock.
  const std::string caption = CaptionGet();
  ModeIconsRemoveAll(engine);
  // Room for the header, which can be filled in only after the blocks have their places.
  file.assign(kSaveDataHeaderSize, 0);
  SaveDataHeader header;
  header.comment = TextAppend(file, SettingsTextBound(comment.value_or(""), kSaveDataCommentMax));
  // Without an index text the pair stays empty, and readers show the caption as the second line
  // instead.
  if (engine.indexText) header.indexText = TextAppend(file, *engine.indexText);
  header.caption = TextAppend(file, caption);
  bool good = ThumbnailAppend(engine, file, header.thumbnail);
  header.engineState.offset = Position(file);
  good = good && EngineStateWrite(engine, file);
  header.engineState.size = Position(file) - header.engineState.offset;
  // The offset is noted even when no history follows; size 0 alone marks the block as absent.
  header.history.offset = Position(file);
  if (s.SaveDataIntoHistoryData != 0) HistoryAppend(engine, file);
  header.history.size = Position(file) - header.history.offset;
  const std::string slot0 = SaveDataPathMake(0);
  // Slot 0 does not embed itself, since each save to it would then carry the previous one along
  // and grow. If its file cannot be read, the size stays 0 and the save has no select point.
  if (s.SelectPointSaveDataEnable != 0 && path != slot0) {
    std::vector<uint8_t> embedded;
    header.selectPoint.offset = Position(file);
    if (FileRead(slot0, embedded)) {
      file.insert(file.end(), embedded.begin(), embedded.end());
      header.selectPoint.size = static_cast<uint32_t>(embedded.size());
    }
  }
  uint8_t bytes[kSaveDataHeaderSize];
  SaveDataHeaderBytes(header, bytes);
  std::memcpy(file.data(), bytes, kSaveDataHeaderSize);
  ModeIconsBack(engine);
  // A larger file would be refused by SaveDataFileReadWhole, so it is not written in the first
  // place.
  return good && file.size() <= kSaveDataFileMax;
}

bool SaveDataFileWrite(std::string_view path, ScriptEngine& engine, std::optional<std::string_view> comment) {
  if (path.empty()) return false;
  std::vector<uint8_t> file;
  if (!SaveDataImageBuild(engine, path, comment, file)) {
    std::fprintf(stderr, "Fernmoor: the game could not be saved\n");
    return false;
  }
  // Locked only after the build: that waits for the main thread, which may itself be waiting for
  // this lock in a menu's copy or delete, and the two would block each other.
  std::lock_guard lock(gSaveFilesLock);
  return FileReplace(path, file);
}

// No comment is stored as an empty one, so the file gets a comment block of one zero byte.
bool SaveDataSlotWrite(int32_t slot, ScriptEngine& engine) {
  return SaveDataFileWrite(SaveDataPathMake(slot), engine, std::nullopt);
}

bool SaveDataSlotWriteWithComment(int32_t slot, ScriptEngine& engine, std::string_view comment) {
  return SaveDataFileWrite(SaveDataPathMake(slot), engine, comment);
}

bool SaveDataNamedWrite(std::string_view name, ScriptEngine& engine, std::string_view comment) {
  return SaveDataFileWrite(SaveDataNamedPathMake(name), engine, comment);
}

// An empty block is a valid history without rows. After false, rows may hold those read before the
// error.
bool SaveDataHistoryParse(std::span<const uint8_t> block, std::vector<TextHistoryRow>& rows) {
  rows.clear();
  size_t at = 0;
  while (at < block.size()) {
    const size_t left = block.size() - at;
    if (left < 4) return false;
    const uint32_t count = LeU32Get(block.data() + at);
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
    // overflowing the comparison.
    if (count > (left - 4) / kTextHistoryItemSize) return false;
    const size_t itemsEnd = at + 4 + size_t{count} * kTextHistoryItemSize;
    if (block.size() - itemsEnd < 4) return false;
    const uint32_t length = LeU32Get(block.data() + itemsEnd);
    if (length > block.size() - itemsEnd - 4) return false;
    TextHistoryRow row;
    row.items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      row.items.push_back(TextHistoryItemRead(block.data() + at + 4 + size_t{i} * kTextHistoryItemSize));
    if (length != 0) {
      const char* names = reinterpret_cast<const char*>(block.data() + itemsEnd + 4);
      const void* nul = std::memchr(names, 0, length);
      // The names end at their first NUL, but the next row is found by the stored length. A row
      // without items or names takes 8 bytes: two zero counts.
      row.voiceNames.assign(names, nul ? static_cast<const char*>(nul) - names : length);
    }
    rows.push_back(std::move(row));
    at = itemsEnd + 4 + length;
  }
  return true;
}

bool SaveDataImageParse(const ScriptEngine& engine, std::span<const uint8_t> file, SaveDataImage& out) {
  return ParseImage(engine, file, out, 0);
}

// Returns false with the engine untouched when the file is bad. Past the parse there is no way
// back: the remaining steps run even if applying the state fails, and the result reports that
// failure.
bool SaveDataFileLoad(std::string_view path, ScriptEngine& engine) {
  AppSettings& s = *gAppSettings;
  SaveDataImage image;
  {
    std::vector<uint8_t> file;
    if (!FileRead(path, file) || !SaveDataImageParse(engine, file, image)) {
      std::fprintf(stderr, "Fernmoor: the save file %.*s cannot be loaded\n", static_cast<int>(path.size()),
                   path.data());
      return false;
    }
  }
  // The file is good: from here on the running engine changes.
  if (gScriptRunHooks.drawingStop) gScriptRunHooks.drawingStop(engine);
  // Auto mode and skipping of read text end with a load. The flags are cleared before the icons
  // go, so a later rebuild from them does not bring those icons back.
  s.gAutoMode = 0;
  s.gAlreadySkipMode = 0;
  ModeIconsRemoveAll(engine);
  if (engine.layerList) GraphicLayerListWorkImagesClear(*engine.layerList);
  engine.indexText = image.indexText;
  // Must come before the refill, which appends to what is there. With history saving switched off,
  // the history stays empty after the load.
  TextHistoryClear(engine);
  const bool restored = EngineStateApply(engine, std::move(image.state));
  if (s.SaveDataIntoHistoryData != 0) HistoryRefill(engine, image.history);
  {
    std::lock_guard lock(gSaveFilesLock);
    const std::string slot0 = SaveDataPathMake(0);
    // Slot 0 has to match the loaded save: the old select point goes, and the embedded one takes
    // its place if there is one. Loading slot 0 itself removes its file as well; its contents are
    // already in memory.
    FileDelete(slot0);
    if (s.SelectPointSaveDataEnable != 0 && !image.selectPoint.empty() && path != slot0)
      FileReplace(slot0, image.selectPoint);
  }
  // Last: reaching the main thread lets go of the engine lock, and a save
  // from the menu then finds the load complete.
  if (image.caption) CaptionSet(SettingsTextBound(*image.caption, kSaveDataCaptionMax));
  ScreenRefresh(engine);
  return restored;
}

bool SaveDataSlotLoad(int32_t slot, ScriptEngine& engine) { return SaveDataFileLoad(SaveDataPathMake(slot), engine); }

// The stored block includes the NUL, in the same form TextAppend gives a comment in a new save.
bool SaveDataFileCommentReplace(std::string_view path, std::string_view comment) {
  const std::string text = SettingsTextBound(comment, kSaveDataCommentMax);
  std::vector<uint8_t> block(text.begin(), text.end());
  block.push_back(0);
  return BlockReplace(path, kSaveDataHeaderCommentAt, block);
}

bool SaveDataCommentSet(int32_t slot, std::string_view comment) {
  return SaveDataFileCommentReplace(SaveDataPathMake(slot), comment);
}

bool SaveDataFileThumbnailReplace(std::string_view path, std::string_view imageName) {
  {
    std::vector<uint8_t> file;
    // An early test, so that no picture is decoded for a slot without a save. BlockReplace reads
    // the file again under the lock, as it may have changed in the meantime.
    if (!FileRead(path, file) || !MagicGood(file)) return false;
  }
  Image picture;
  if (!ImageLoadFile(picture, imageName) || picture.colourPixels() == nullptr) return false;
  Image thumbnail;
  std::vector<uint8_t> bmp;
  if (!ThumbnailFrom(picture, thumbnail) || !ImageToBmpFile(thumbnail, bmp)) return false;
  return BlockReplace(path, kSaveDataHeaderThumbnailAt, bmp);
}

bool SaveDataFileCopy(int32_t from, int32_t to) { return FileCopy(SaveDataPathMake(from), SaveDataPathMake(to)); }

// The way the snapshot becomes a slot: the named file is copied byte for byte, its comment and
// thumbnail included.
bool SaveDataFileImport(std::string_view name, int32_t slot) {
  return FileCopy(SaveDataNamedPathMake(name), SaveDataPathMake(slot));
}

bool SaveDataFileDelete(int32_t slot) {
  std::lock_guard lock(gSaveFilesLock);
  return FileDelete(SaveDataPathMake(slot));
}

bool SaveDataNamedDelete(std::string_view name) {
  std::lock_guard lock(gSaveFilesLock);
  return FileDelete(SaveDataNamedPathMake(name));
}

// Looks for a plain file without opening it, so a damaged save also counts as existing.
bool SaveDataSlotExists(int32_t slot) {
  const std::string path = SaveDataPathMake(slot);
  if (path.empty()) return false;
  const std::optional<std::string> resolved = PathResolve(path);
  return resolved && FileSystemKind(*resolved) == FileKind::File;
}
