// Any bytes as "Already.dat": the records it holds, then a lookup of each.
#include <string>
#include <vector>

#include "shell/already_store.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  FuzzFileWrite("Already.dat", data, size);
  AlreadyStore store;
  store.quiet = true;
  AlreadyFileRead(store);
  std::vector<std::pair<std::string, uint32_t>> records;
  for (const auto& record : store.records) records.emplace_back(record->name, record->size);
  for (const auto& [name, length] : records) {
    uint8_t* bytes = nullptr;
    AlreadyRecordGet(store, name, length, bytes);
    if (length > 0) bytes[length - 1] ^= 1;
  }
  return 0;
}
