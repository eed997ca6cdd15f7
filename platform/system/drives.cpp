/*
 * Turns a mount table into a list of optical and removable drives, each with a root and a display
 * name. The builder first maps label links to real device paths, then walks the table line by
 * line, resolves each source the same way so that the two can be matched, and classifies the
 * device. The getter feeds it the live system tables unless an override is set; a mutex guards
 * that override.
 */
#include "platform/system/drives.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/system/codepage.h"
#include "platform/system/file_system.h"

namespace {

std::mutex gDriveListLock;
std::optional<std::vector<Drive>> gDriveListOverride;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Mount-table fields escape space, TAB, newline and backslash as "\ooo".
std::string UnescapeOctal(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits must follow the backslash inside the field, otherwise the byte is copied
    // as it stands. For example "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

// Label link names escape unsafe bytes as "\xHH".
std::string UnescapeHex(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexDigit(name[i + 2]) >= 0 &&
        HexDigit(name[i + 3]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3])));
      i += 3;
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

// Resolves links to an absolute path. An empty result means that the path could not be resolved,
// and callers test for it.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer)) return buffer;
  return {};
}

// Returns the first line without its newline, so an attribute can be compared with "1" directly. A
// file that cannot be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// Ignores trailing slashes: for "/media/disc/" end is 10 and slash is 6, so four bytes from 7 give
// "disc". An empty path or one of slashes alone gives an empty string.
std::string LastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  size_t slash = path.rfind('/', end);
  size_t begin = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(begin, end + 1 - begin);
}

bool IsRemovable(const std::string& blockFolder, const std::string& deviceName) {
  std::string entry = blockFolder + "/" + deviceName;
  if (ReadSmallFile(entry + "/removable") == "1") return true;
  // A partition keeps the attribute in its disk's folder.
  std::string real = RealPath(entry);
  return !real.empty() && ReadSmallFile(real + "/../removable") == "1";
}

}  // namespace

std::vector<Drive> DriveListBuild(std::string_view mountTable, const std::string& labelFolder,
                                  const std::string& blockFolder) {
  // Label of each device, by the device's real path.
  std::vector<std::pair<std::string, std::string>> labels;
  for (const DirectoryEntry& entry : FileSystemListDirectory(labelFolder)) {
    std::string device = RealPath(labelFolder + "/" + entry.name);
    if (!device.empty()) labels.emplace_back(device, UnescapeHex(entry.name));
  }

  std::vector<Drive> drives;
  std::istringstream lines{std::string(mountTable)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string source, mountPoint, type;
    if (!(fields >> source >> mountPoint >> type)) continue;
    source = UnescapeOctal(source);
    mountPoint = UnescapeOctal(mountPoint);
    if (source.empty() || source[0] != '/') continue;  // not a device
    std::string device = RealPath(source);
    // A source that does not resolve keeps its name from the table, so the mount can still be
    // classified.
    if (device.empty()) device = source;
    std::string deviceName = LastComponent(device);

    Drive drive;
    // The file system type counts as well as the device name, so a mounted disc image is optical
    // although its device is not an "sr" one.
    if (type == "iso9660" || type == "udf" || deviceName.rfind("sr", 0) == 0) {
      drive.kind = DriveKind::CdRom;
    } else if (IsRemovable(blockFolder, deviceName)) {
      drive.kind = DriveKind::Removable;
    } else {
      continue;
    }
    drive.root = mountPoint;
    std::string label;
    for (const auto& [labelDevice, labelText] : labels) {
      if (labelDevice == device) {
        label = labelText;
        break;
      }
    }
    if (label.empty()) label = LastComponent(mountPoint);
    drive.displayName = Utf8ToCp932Lossy(label);
    drives.push_back(std::move(drive));
  }
  return drives;
}

std::vector<Drive> DriveListGet() {
  {
    // The lock covers just the copy of the override; the mount table is read after it is released.
    std::lock_guard lock(gDriveListLock);
    if (gDriveListOverride) return *gDriveListOverride;
  }
  std::ifstream in("/proc/self/mounts");
  std::stringstream table;
  table << in.rdbuf();
  return DriveListBuild(table.str(), "/dev/disk/by-label", "/sys/class/block");
}

void DriveListSet(std::optional<std::vector<Drive>> drives) {
  std::lock_guard lock(gDriveListLock);
  gDriveListOverride = std::move(drives);
}
