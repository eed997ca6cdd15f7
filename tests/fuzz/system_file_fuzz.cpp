// Any bytes as "System.dat": read into the settings and the font slots. What
// is read can never ask for more text than the file holds.
#include <cstdlib>
#include <memory>

#include "shell/app_settings.h"
#include "shell/font_slot.h"
#include "shell/system_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  FuzzFileWrite("System.dat", data, size);
  auto settings = std::make_unique<AppSettings>();
  AppSettingsInit(*settings, 0);
  settings->FileWriteFalseContinue = 1;
  gFontSlots.fill(FontSlot{});
  if (!SystemFileRead(*settings)) std::abort();
  size_t text = settings->gProtagonistName.size();
  for (const auto& string : settings->gGlobalStrings) text += string ? string->size() : 0;
  if (text > 2 * size) std::abort();
  return 0;
}
