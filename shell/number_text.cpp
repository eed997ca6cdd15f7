/*
 * Reads sign, base and digits in one forward pass, accumulating in 64 bits so that saturation can
 * be decided after the last digit.
 */
#include "shell/number_text.h"

#include <limits>

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base used here, so such a byte ends the digit loop.
  return 99;
}
}  // namespace

int32_t NumberRead(std::string_view text, size_t i, size_t* end) {
  size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '0') {
    // The prefix counts only when a hexadecimal digit follows: "0xg" is read as the octal number
    // 0, and *end points at the 'x'.
    if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }
  size_t digits = i;
  uint64_t value = 0;
  bool overflow = false;
  while (i < text.size() && DigitValue(text[i]) < base) {
    value = value * base + DigitValue(text[i]);
    // Clamped at once so that long digit runs cannot wrap the 64 bits. Exactly 0x80000000 is not
    // an overflow, since -2147483648 needs it.
    if (value > 0x80000000ull) overflow = true, value = 0x80000000ull;
    ++i;
  }
  if (i == digits) {
    if (end) *end = start;
    return 0;
  }
  if (end) *end = i;
  if (negative) {
    return overflow ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-static_cast<int64_t>(value));
  }
  if (overflow || value > 0x7FFFFFFFull) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

