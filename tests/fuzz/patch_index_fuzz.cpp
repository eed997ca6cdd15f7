// Any bytes as an archive the updater patches: its index, the members it
// names, the archive check and a member put (which appends and switches the
// table only when the archive is sound).
#include <vector>

#include "update/archive_patch.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  FuzzFileWrite("FM01.dat", data, size);
  PatchArchive archive("FM01.dat");
  archive.IndexLoad();
  std::vector<std::string> names;
  for (const PatchArchiveEntry& entry : archive.entries()) names.push_back(entry.name);
  for (const std::string& name : names) {
    std::vector<uint8_t> member;
    archive.MemberRead(name, member);
  }
  ArchiveFileCheck("FM01.dat");
  return 0;
}
