// The save files: one moment of the game in one file (comment, index text,
// window caption, thumbnail, engine state, text history and a copy of the
// select-point save), written whole or not at all, and loaded only when all
// of it is good. Numbered slots live in the save directory as
// "savedata.NNN"; slot 0 is the select-point save written when a choice
// begins, "savedata.---" the snapshot written before choices, sub menus and
// script areas.
//
// Writing and loading run on the game thread, or on the main thread while it
// holds the engine lock (a save from the game window's menu).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/engine_state.h"
#include "commands/save_file_header.h"
#include "script/text_history.h"

struct ScriptEngine;

constexpr size_t kSaveDataCommentMax = 255;
constexpr size_t kSaveDataCaptionMax = 255;
// Thumbnail sides the writer accepts from the card settings.
constexpr int32_t kSaveDataThumbnailSideMax = 1024;

// With the display device drawing: asks its next frame to be captured too
// and waits for that, at most 500 ms, not at all while drawing is held, and
// not beyond a request that ends waits.
void SaveDataScreenCapture();

// Builds the whole file for the target path (CP932): every block after the
// header, positions absolute. The play-mode icons are taken out meanwhile and
// put back in line with the modes. False when the engine state cannot be written.
bool SaveDataImageBuild(ScriptEngine& engine, std::string_view path, std::optional<std::string_view> comment,
                        std::vector<uint8_t>& file);

// Writes the file at path (CP932) so that it is never left torn: the old file
// stays whole on any failure. True only when the new file is in place.
bool SaveDataFileWrite(std::string_view path, ScriptEngine& engine, std::optional<std::string_view> comment);
bool SaveDataSlotWrite(int32_t slot, ScriptEngine& engine);
bool SaveDataSlotWriteWithComment(int32_t slot, ScriptEngine& engine, std::string_view comment);
bool SaveDataNamedWrite(std::string_view name, ScriptEngine& engine, std::string_view comment = {});

// A whole file parsed and checked, ready to apply.
struct SaveDataImage {
  SaveDataHeader header;
  std::optional<std::string> indexText;
  std::optional<std::string> caption;  // none: the caption stays
  EngineStateImage state;
  std::vector<TextHistoryRow> history;
  std::vector<uint8_t> selectPoint;  // a whole slot-0 file, checked as one; empty for none
};

// Parses every block of the file (the embedded select-point save as a file of
// its own). Changes nothing of the running engine; false when anything is damaged.
bool SaveDataImageParse(const ScriptEngine& engine, std::span<const uint8_t> file, SaveDataImage& out);
// The history rows of a history block; false when a row does not fit it.
bool SaveDataHistoryParse(std::span<const uint8_t> block, std::vector<TextHistoryRow>& rows);

// Loads the file at path (CP932): reads and parses it whole; only a good one
// holds the drawing, replaces the engine state, the history and slot 0.
// False, with the engine and slot 0 untouched, for a missing or damaged file.
bool SaveDataFileLoad(std::string_view path, ScriptEngine& engine);
bool SaveDataSlotLoad(int32_t slot, ScriptEngine& engine);

// New comment or thumbnail blocks appended, the header pointed at them.
bool SaveDataFileCommentReplace(std::string_view path, std::string_view comment);
bool SaveDataCommentSet(int32_t slot, std::string_view comment);
bool SaveDataFileThumbnailReplace(std::string_view path, std::string_view imageName);

// Copies overwrite the target; false when the source cannot be read.
bool SaveDataFileCopy(int32_t from, int32_t to);
bool SaveDataFileImport(std::string_view name, int32_t slot);
bool SaveDataFileDelete(int32_t slot);
bool SaveDataNamedDelete(std::string_view name);
// The slot's file can be opened.
bool SaveDataSlotExists(int32_t slot);

// The save-data commands and the run loop's slot load.
void SaveDataCommandsRegister();
// The game window's menu hooks and the start-up deletions.
void SaveFilesHooksInstall();
