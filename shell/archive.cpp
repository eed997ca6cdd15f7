#include "shell/archive.h"

#include <cerrno>
#include <mutex>
#include <new>

#include "platform/system/codepage.h"
#include "platform/system/drives.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"

std::array<ArchiveFile, kArchiveSlotCount> gArchiveFiles;
std::optional<std::string> gFileSearchVolumeName;

namespace {

// Guards the slots (index loading, flags, disc paths) against lookups from
// several threads. Member bytes are read outside it, each read on its own file.
std::recursive_mutex gArchiveLock;
bool gArchiveSlotsNamed = false;

constexpr const char* kArchiveNames[] = {"FM01.dat", "FM02.dat", "FM03.dat", "FM04.dat"};

void NameSlotsOnce() {
  if (gArchiveSlotsNamed) return;
  for (size_t i = 0; i < std::size(kArchiveNames); ++i) gArchiveFiles[i].fileName = kArchiveNames[i];
  gArchiveSlotsNamed = true;
}

// The file the slot reads from now: its disc path or its name in the working directory.
std::optional<std::string> ArchivePath(const ArchiveFile& archive) {
  if (archive.useDiscPath) {
    if (archive.discPath.empty()) return std::nullopt;
    return archive.discPath;
  }
  return PathResolve(archive.fileName);
}

bool ReadMember(const std::string& path, uint32_t offset, uint32_t dataSize, std::unique_ptr<uint8_t[]>& buffer,
                uint32_t& size) {
  FileReader file;
  if (!file.Open(path)) return false;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(dataSize) + 1]);
  if (!data) {
    SystemLastErrorSet(ENOMEM);
    return false;
  }
  if (!file.ReadAt(offset, data.get(), dataSize)) return false;
  data[dataSize] = 0;
  buffer = std::move(data);
  size = dataSize;
  return true;
}

}  // namespace

void ArchiveFileIndexLoad(ArchiveFile& archive) {
  std::lock_guard lock(gArchiveLock);
  auto path = ArchivePath(archive);
  FileReader file;
  if (!path || !file.Open(*path)) return;
  ArchiveTableRead table = ArchiveTableReadChecked(file);
  archive.entries.clear();
  archive.entries.reserve(table.records.size());
  for (ArchiveRecordRead& record : table.records) {
    ArchiveEntry entry;
    entry.dataOffset = record.record.dataOffset;
    entry.dataSize = record.record.dataSize;
    entry.name = std::move(record.name);
    entry.dataInFile = record.dataInFile;
    archive.entries.push_back(std::move(entry));
  }
  archive.count = static_cast<int32_t>(archive.entries.size());
}

bool ArchiveFileRead(ArchiveFile& archive, const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  SystemLastErrorSet(ENOENT);
  if (!name) return false;
  std::string path;
  uint32_t offset = 0, dataSize = 0;
  {
    std::lock_guard lock(gArchiveLock);
    if (!archive.indexLoaded) {
      ArchiveFileIndexLoad(archive);
      archive.indexLoaded = true;  // a missing archive is tried once per process
    }
    SystemLastErrorSet(ENOENT);
    if (archive.count <= 0) return false;
    const ArchiveEntry* found = nullptr;
    for (const ArchiveEntry& entry : archive.entries) {
      if (entry.name && CodePageCompareNoCase(*entry.name, name) == 0) {
        found = &entry;
        break;
      }
    }
    // The first record of the name decides; one that points outside the file
    // is a member that cannot be read.
    if (!found) return false;
    if (!found->dataInFile) {
      SystemLastErrorSet(EBADMSG);  // the archive is damaged
      return false;
    }
    auto archivePath = ArchivePath(archive);
    if (!archivePath) return false;
    path = *archivePath;
    offset = found->dataOffset;
    dataSize = found->dataSize;
  }
  return ReadMember(path, offset, dataSize, buffer, size);
}

bool ArchiveVolumeNameMatches(std::string_view displayName, std::string_view volumeName) {
  for (size_t i = 0; i < displayName.size(); i += CodePageCharLength(displayName, i)) {
    if (displayName.size() - i < volumeName.size()) break;
    if (CodePageCompareNoCase(displayName.substr(i, volumeName.size()), volumeName) == 0) return true;
  }
  return false;
}

bool ArchiveFileReadFromDisc(const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  if (!name) return false;
  std::lock_guard lock(gArchiveLock);
  const std::optional<std::string> volume = gFileSearchVolumeName;
  std::vector<Drive> drives;
  for (Drive& drive : DriveListGet()) {
    if (drive.kind == DriveKind::CdRom) drives.push_back(std::move(drive));
  }
  for (ArchiveFile& archive : gArchiveFiles) {
    archive.useDiscPath = true;
    for (const Drive& drive : drives) {
      if (!volume || drive.displayName.empty() || !ArchiveVolumeNameMatches(drive.displayName, *volume)) continue;
      archive.discPath = PathResolveIn(drive.root, archive.fileName).value_or("");
      if (archive.count <= 0) ArchiveFileIndexLoad(archive);
      // A hit keeps the slot on its disc path for later reads.
      if (archive.count > 0 && ArchiveFileRead(archive, name, buffer, size)) return true;
    }
    archive.useDiscPath = false;
  }
  return false;
}

bool ArchiveFileLoad(const char* name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  if (!name) return false;
  {
    std::lock_guard lock(gArchiveLock);
    NameSlotsOnce();
  }
  // A member that is there but cannot be read is what the caller hears of,
  // not that other archives lack the name.
  uint32_t memberError = 0;
  for (ArchiveFile& archive : gArchiveFiles) {
    if (ArchiveFileRead(archive, name, buffer, size)) return true;
    if (!memberError && SystemLastErrorGet() != ENOENT) memberError = SystemLastErrorGet();
  }
  if (gFileSearchVolumeName) {
    if (ArchiveFileReadFromDisc(name, buffer, size)) return true;
    if (!memberError && SystemLastErrorGet() != ENOENT) memberError = SystemLastErrorGet();
  }
  SystemLastErrorSet(memberError ? memberError : ENOENT);
  return false;
}

void ArchiveTableReset() {
  std::lock_guard lock(gArchiveLock);
  for (ArchiveFile& archive : gArchiveFiles) archive = ArchiveFile();
  gArchiveSlotsNamed = false;
}
