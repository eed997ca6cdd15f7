// "default.ini": the game's option file, read once at start-up. Each line is a
// key, "=" and up to 17 values; words end at spaces, commas and TABs outside
// double-byte characters, and "//" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_settings.h"

constexpr size_t kIniLineMax = 1023;  // bytes of a line that are read
constexpr size_t kIniValueMax = 17;   // values of a line that are kept

struct IniLine {
  std::string key;
  std::vector<std::string> values;
};

// The keyed lines of a text, in order; the text ends at its first NUL. Lines
// with no word, and lines with more than one word before "=" (or more than
// one word and no "="), give nothing.
std::vector<IniLine> DefaultIniParse(std::string_view text);

// A number as the option file writes it: optional sign, "0x" for hexadecimal,
// a leading 0 for octal, else decimal; reading stops at the first character
// that does not belong, text that starts with no number gives 0, and values
// beyond 32 bits give the nearest 32-bit limit.
int32_t IniNumber(std::string_view text);

// Applies every known key of the text to the settings (unknown keys and keys
// in another case are ignored; later lines win).
void DefaultIniApply(AppSettings& settings, std::string_view text);

// Reads "default.ini" from the data archives, else from the working
// directory, and applies it to gAppSettings. False when neither has it.
bool DefaultIniLoad();
