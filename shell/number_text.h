// Integers written in texts (scripts, "default.ini"): an optional sign, then
// 0x or 0X for hexadecimal, a leading 0 for octal, else decimal, as the C
// runtime reads them with an automatic base; values out of range saturate to
// the 32-bit limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads from text[i], stopping at the first byte that does not fit. *end is
// the index after the last byte read (i when no digit was read, result 0).
int32_t NumberRead(std::string_view text, size_t i, size_t* end);
