// Stands in for the system's list of logical drives with their drive types
// and the shell's display names. Here a drive is a mounted file system of a
// removable device or an optical disc (or a disc image mounted as one); its
// root is the mount point. Tests replace the list with one of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DriveKind { Removable, CdRom };

struct Drive {
  DriveKind kind = DriveKind::CdRom;
  std::string root;         // UTF-8 path of the mount point
  std::string displayName;  // CP932: the volume label, else the mount point's last component
};

// The drives of this machine in mount-table order, or the list set by
// DriveListSet.
std::vector<Drive> DriveListGet();

// Replaces the machine's list (tests); nullopt goes back to the machine's list.
void DriveListSet(std::optional<std::vector<Drive>> drives);

// Builds the list from a mount table in the form of /proc/self/mounts, the
// folder of label links (/dev/disk/by-label) and the block-device folder
// (/sys/class/block). Optical: an iso9660 or udf file system, or an "sr"
// device; removable: a device whose "removable" attribute is 1.
std::vector<Drive> DriveListBuild(std::string_view mountTable, const std::string& labelFolder,
                                  const std::string& blockFolder);
