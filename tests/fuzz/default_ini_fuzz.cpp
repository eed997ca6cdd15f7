// Any bytes as "default.ini": its lines and values applied to the settings.
#include <memory>
#include <string_view>

#include "shell/app_settings.h"
#include "shell/default_ini.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const IniLine& line : DefaultIniParse(text)) {
    for (const std::string& value : line.values) IniNumber(value);
  }
  auto settings = std::make_unique<AppSettings>();
  AppSettingsInit(*settings, 0);
  DefaultIniApply(*settings, text);
  return 0;
}
