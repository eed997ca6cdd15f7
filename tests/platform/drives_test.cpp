/*
 * Builds a drive list from a made-up mount table and from folders laid out like the system's
 * device labels and block devices, so the result does not depend on the machine. DriveListBuild
 * takes all three as arguments; DriveListSet instead replaces what DriveListGet returns.
 */
#include "platform/system/drives.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(DriveListBuild, OpticalAndRemovableMountsWithTheirLabels) {
  TempDir dir;
  const std::string t = dir.path();
  for (const char* device : {"dev/sr0", "dev/sda1", "dev/sdb1", "dev/loop3", "dev/sr1"}) dir.WriteFile(device, "");
  dir.MakeDir("by-label");
  // Label links write a space as \x20, the mount table below as \040; both must be decoded. The
  // link's target is relative to by-label and so leads to the dev folder beside it.
  fs::create_symlink("../dev/sr0", t + "/by-label/FERNMOOR\\x20DISC");
  fs::create_symlink("../dev/loop3", t + "/by-label/ディスク");
  fs::create_symlink("../dev/sda1", t + "/by-label/SYSTEM");
  // A partition keeps "removable" in its disk's folder.
  dir.WriteFile("block/sdb/removable", "1\n");
  dir.MakeDir("block/sdb/sdb1");
  // The link leads into the disk's folder, so the partition's parent there holds the "removable"
  // file.
  fs::create_symlink("sdb/sdb1", t + "/block/sdb1");
  dir.WriteFile("block/sda/removable", "0\n");
  dir.MakeDir("block/sda/sda1");
  fs::create_symlink("sda/sda1", t + "/block/sda1");

  std::string table = t + "/dev/sda1 / ext4 rw 0 0\n" +
                      "proc /proc proc rw 0 0\n" +
                      t + "/dev/sr0 /media/u/FERNMOOR\\040DISC iso9660 ro 0 0\n" +
                      "tmpfs /tmp tmpfs rw 0 0\n" +
                      t + "/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n" +
                      t + "/dev/loop3 /mnt/image udf ro 0 0\n" +
                      t + "/dev/sr1 /mnt/cd/ auto ro 0 0\n" +
                      "broken line\n";
  // The fixed disk, the two file systems without a device and the broken line drop out. loop3
  // counts as optical though its device is no optical drive, and sr1 though its file system type
  // says nothing. Without a label the name is the last folder of the mount point: "/mnt/cd/" gives
  // "cd", while the root keeps its slash.
  std::vector<Drive> drives = DriveListBuild(table, t + "/by-label", t + "/block");
  struct Expected {
    DriveKind kind;
    std::string root;
    std::string displayName;
  } expected[] = {
      {DriveKind::CdRom, "/media/u/FERNMOOR DISC", "FERNMOOR DISC"},
      {DriveKind::Removable, "/media/u/USB STICK", "USB STICK"},
      {DriveKind::CdRom, "/mnt/image", "\x83\x66\x83\x42\x83\x58\x83\x4E"},  // ディスク in CP932
      {DriveKind::CdRom, "/mnt/cd/", "cd"},
  };
  // The sizes must agree before the loop, which indexes both lists.
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].kind, expected[i].kind) << i;
    EXPECT_EQ(drives[i].root, expected[i].root) << i;
    EXPECT_EQ(drives[i].displayName, expected[i].displayName) << i;
  }
}

TEST(DriveListSet, ReplacesTheMachinesListUntilCleared) {
  // The root does not exist, so an injected drive is returned without being looked up on disk.
  std::vector<Drive> injected = {{DriveKind::CdRom, "/nonexistent/test-root", "TEST"}};
  DriveListSet(injected);
  std::vector<Drive> drives = DriveListGet();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].root, "/nonexistent/test-root");
  DriveListSet(std::nullopt);
  for (const Drive& drive : DriveListGet()) EXPECT_NE(drive.root, "/nonexistent/test-root");
}
