// Any bytes as the update list "UpDate.lst": a list it accepts names nothing
// outside the folders it belongs to.
#include <string_view>

#include "update/update_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UpdateList list;
  if (!UpdateListParse(std::string_view(reinterpret_cast<const char*>(data), size), list)) return 0;
  for (const UpdateListEntry& entry : list.entries) {
    if (entry.kind != 'C' && entry.kind != 'R' && entry.kind != 'I') continue;
    if (!UpdateListNameIsSafe(entry.path)) __builtin_trap();
    if (entry.kind == 'I' && !UpdateListNameIsSafe(entry.source)) __builtin_trap();
    InstallPathJoin("/install/", entry.path);
  }
  return 0;
}
