// In-place patching of the game's data archives, and reading members of the
// package archive that carries the new files.
//
// Archive layout: a 24-byte header (magic "QZC001", 10 reserved bytes, u32
// table offset, u32 table size), a table of 20-byte records (u32 name offset,
// u32 name length with its NUL, u32 data offset, u32 data size, u32 reserved),
// names and data anywhere in the file; little-endian, absolute offsets.
//
// Patching only appends: new data, names and tables go to the end of the
// file, everything appended is flushed before the header or the one record
// is switched to it, and any failure truncates the file back to its old
// length, so an archive is always either the old one or the new one. The
// archive is locked while it is patched. Member names are compared ignoring
// ASCII case (double-byte characters as raw bytes); the first match wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FileHandle;

constexpr char kArchiveMagic[] = "QZC001";
constexpr uint32_t kArchiveHeaderSize = 24;
constexpr uint32_t kArchiveRecordSize = 20;

struct PatchArchiveEntry {
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  std::string name;  // CP932, up to the stored name's first NUL
};

class PatchArchive {
 public:
  // path: CP932 name of the archive (resolved without regard to ASCII case).
  explicit PatchArchive(std::string path);

  // Drops the loaded index.
  void Clear();

  // Reads the header and the table. False (and no entries) when the archive
  // cannot be opened, is shorter than a header, or its table, a name or a
  // member lies outside the file.
  bool IndexLoad();

  // The member's bytes (loading the index on first use).
  bool MemberRead(std::string_view name, std::vector<uint8_t>& data);
  // Points the first record of that name at other data (already in the file).
  bool MemberRelocate(std::string_view name, uint32_t dataOffset, uint32_t dataSize);
  // Adds a record whose name and data are already in the file: a new table
  // is written at the end and the header switched to it. The index is
  // reloaded on next use.
  bool MemberAppend(uint32_t nameOffset, uint32_t nameLength, uint32_t dataOffset, uint32_t dataSize);

  // Index of the first entry whose name matches, or -1 (loads the index on first use).
  int MemberFind(std::string_view name);

  const std::string& path() const { return path_; }
  const std::vector<PatchArchiveEntry>& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }

 private:
  friend bool ArchiveMemberPut(const std::string&, std::string_view, std::string_view, PatchArchive*, int*);

  void EnsureIndex();
  bool LoadFrom(const FileHandle& file);
  bool OpenForPatch(FileHandle& file);
  // On failure *switched tells whether the header or record could not be
  // switched back, so that the appended bytes must stay.
  bool RelocateOn(FileHandle& file, size_t index, uint32_t dataOffset, uint32_t dataSize, bool* switched);
  bool AppendOn(FileHandle& file, uint64_t end, uint32_t nameOffset, uint32_t nameLength, uint32_t dataOffset,
                uint32_t dataSize, bool* switched);

  std::vector<PatchArchiveEntry> entries_;
  std::string path_;
  bool indexLoaded_ = false;
};

// Puts the source (a member of package when it holds that name, else the
// loose file of that name in the working directory) into memberName of the
// archive. Equal content leaves the file untouched. On a change the updated
// count goes up by one. False, with the archive unchanged and the OS error
// as the last error, when the archive cannot be patched or the source
// cannot be read.
bool ArchiveMemberPut(const std::string& archivePath, std::string_view sourceName, std::string_view memberName,
                      PatchArchive* package, int* updatedCount);

// True when the archive starts with the magic and its index lies inside the file.
bool ArchiveFileCheck(const std::string& archivePath);

// Reads a loose file (CP932 name, resolved without regard to ASCII case) whole.
bool LooseFileRead(std::string_view cp932Name, std::vector<uint8_t>& data);
// Reads a file whole by its resolved UTF-8 path.
bool FileReadWhole(const std::string& path, std::vector<uint8_t>& data);
