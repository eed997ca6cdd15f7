// The game's data archives "FM01.dat" to "FM04.dat": a table of ten archive
// slots searched in order, the lookup of a member by name (ASCII case
// ignored, first record wins) and the reading of one member whole. A name no
// archive holds is not an error: the caller then reads the loose file.
// Archives are searched in the working directory, then, when a volume name is
// configured, on the CD-ROM drives whose display name contains it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/archive_format.h"

// One record of an archive's table, as kept in memory.
struct ArchiveEntry {
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  std::optional<std::string> name;  // none: the record's name could not be read
  bool dataInFile = false;          // false: the record points outside the file
};

// One archive slot.
struct ArchiveFile {
  std::vector<ArchiveEntry> entries;
  std::string fileName;  // CP932, resolved against the working directory; empty: unused slot
  bool indexLoaded = false;
  int32_t count = 0;
  bool useDiscPath = false;
  std::string discPath;  // UTF-8 path of the copy on a CD-ROM drive
};

constexpr size_t kArchiveSlotCount = 10;
extern std::array<ArchiveFile, kArchiveSlotCount> gArchiveFiles;

// Volume name from the settings; set (even empty) turns the CD-ROM search on.
extern std::optional<std::string> gFileSearchVolumeName;

// Reads the named member from the first archive that holds it. On true the
// buffer holds size + 1 bytes: the member and a NUL. On false nothing was
// allocated and buffer and size are left as they were; the last error is
// ENOENT when no archive holds the name, else why its member could not be
// read (EBADMSG for a record that points outside its archive).
bool ArchiveFileLoad(const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// The same for one archive slot; loads its index on the first call.
bool ArchiveFileRead(ArchiveFile& archive, const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// The search of every slot's archive on the CD-ROM drives whose display name
// contains the volume name.
bool ArchiveFileReadFromDisc(const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size);

// Reads the header and the table of the slot's archive (its disc path when the
// slot uses it) into its entries. An archive that cannot be opened leaves the
// slot as it was; one that is too short or whose table lies outside the file
// has no members.
void ArchiveFileIndexLoad(ArchiveFile& archive);

// True when volumeName occurs in displayName at a character position
// (double-byte characters are one position), ASCII case ignored.
bool ArchiveVolumeNameMatches(std::string_view displayName, std::string_view volumeName);

// Forgets every loaded index and the slot names, as at the start of the
// process (tests).
void ArchiveTableReset();
