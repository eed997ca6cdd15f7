// Any bytes as the data archive "FM01.dat", read as the game reads it: the
// table, then every member it names, then a name it does not hold.
#include <memory>

#include "shell/archive.h"
#include "shell/archive_format.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  FuzzFileWrite("FM01.dat", data, size);
  ArchiveTableReset();
  {
    FileReader file;
    if (file.Open("FM01.dat")) ArchiveTableReadChecked(file);
  }
  ArchiveFileIndexLoad(gArchiveFiles[0]);
  std::vector<std::string> names;
  for (const ArchiveEntry& entry : gArchiveFiles[0].entries) {
    if (entry.name) names.push_back(*entry.name);
  }
  names.push_back("not\\there.txt");
  for (const std::string& name : names) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t length = 0;
    if (ArchiveFileLoad(name.c_str(), buffer, length) && buffer[length] != 0) __builtin_trap();
  }
  return 0;
}
