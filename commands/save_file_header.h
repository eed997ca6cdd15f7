// The header of a save file and the readers of its single blocks: the paths
// of the save slots, the 72-byte header with its checked block pairs, and the
// comment, second line, last-write time and thumbnail of a slot, as the menus
// and the save slot cards show them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kSaveDataHeaderSize = 72;
// "Quez", two spaces and two zero bytes; readers test the first seven.
constexpr uint8_t kSaveDataMagic[8] = {'Q', 'u', 'e', 'z', ' ', ' ', 0, 0};
constexpr size_t kSaveDataMagicChecked = 7;
// Files beyond this size are not taken as save files.
constexpr uint64_t kSaveDataFileMax = 256ull << 20;
// The snapshot written before choices, sub menus and script areas.
constexpr char kSaveDataSnapshotName[] = "savedata.---";

// One block of the file: absolute position and size; size 0 is no block.
struct SaveDataBlock {
  uint32_t offset = 0;
  uint32_t size = 0;
  bool present() const { return size != 0; }
};

struct SaveDataHeader {
  uint32_t headerSize = kSaveDataHeaderSize;
  SaveDataBlock comment;
  SaveDataBlock indexText;
  SaveDataBlock engineState;
  SaveDataBlock history;
  SaveDataBlock thumbnail;
  SaveDataBlock selectPoint;
  SaveDataBlock caption;
};

// Header field offsets of the pairs, in file order.
constexpr uint32_t kSaveDataHeaderCommentAt = 16;
constexpr uint32_t kSaveDataHeaderIndexAt = 24;
constexpr uint32_t kSaveDataHeaderEngineStateAt = 32;
constexpr uint32_t kSaveDataHeaderHistoryAt = 40;
constexpr uint32_t kSaveDataHeaderThumbnailAt = 48;
constexpr uint32_t kSaveDataHeaderSelectPointAt = 56;
constexpr uint32_t kSaveDataHeaderCaptionAt = 64;

// The path (CP932) of slot n: the save directory followed by "savedata.%03.3d"
// ("savedata.-001" for -1). Empty when it would be longer than a path may be.
std::string SaveDataPathMake(int32_t slot);
// The path of a named file in the save directory ("savedata.---"); empty as above.
std::string SaveDataNamedPathMake(std::string_view name);

// The 72-byte header of a whole file: only the first min(header size, 72)
// bytes count, the rest reads as 0. False for a file of 72 bytes or less, a
// wrong magic, or a block that does not lie inside the file.
bool SaveDataHeaderParse(std::span<const uint8_t> file, SaveDataHeader& out);
// The 72 bytes of a header, with the magic and size 72.
void SaveDataHeaderBytes(const SaveDataHeader& header, uint8_t out[kSaveDataHeaderSize]);

// The text of a block: up to its first zero byte, else all of it.
std::string SaveDataBlockText(std::span<const uint8_t> file, const SaveDataBlock& block);

// Reads a whole file (UTF-8 path) of at most kSaveDataFileMax bytes.
bool SaveDataFileReadWhole(const std::string& path, std::vector<uint8_t>& data);

// Reads the header of the file at path (CP932) and, for each output given:
// the comment (at most commentSize - 1 bytes), the second line (the index
// text, else the window caption; at most secondSize - 1 bytes), the local
// last-write time (100-ns steps since 1601) and a copy of the thumbnail block.
// The outputs are emptied first and stay empty for a file that is no save
// file. True whenever the file could be opened.
bool SaveDataHeaderRead(std::string_view path, std::string* comment, size_t commentSize, std::string* secondLine,
                        size_t secondSize, uint64_t* lastWrite, std::vector<uint8_t>* thumbnail);

// The local last-write time of slot n's file; false when it cannot be opened.
bool SaveDataTimeGet(int32_t slot, uint64_t& lastWrite);
// Slot n's comment, at most size - 1 bytes; false when the file cannot be opened.
bool SaveDataCommentGet(int32_t slot, std::string& comment, size_t size);
// Slot n's comment and second line, each at most its size - 1 bytes.
bool SaveDataCommentsGet(int32_t slot, std::string& comment, size_t commentSize, std::string& secondLine,
                         size_t secondSize);
// A copy of slot n's thumbnail block (a BMP file image; empty when the file has none).
bool SaveDataThumbnailGet(int32_t slot, std::vector<uint8_t>& data);
