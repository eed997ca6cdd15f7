// Double-byte-aware scanning of CP932 texts: a lead byte and the byte after it
// are always stepped over together and never taken for a separator, a quote or
// a backslash. Case-insensitive comparison is CodePageCompareNoCase.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/system/codepage.h"

// Position of the first c outside double-byte characters, or npos.
size_t StringFindCharDbcs(std::string_view text, char c);

// Field n (0 = first) of text split at separator. Stores it in *out when out is
// given; returns its length + 1, or 0 when there is no such field (a field that
// would start at the end of the text).
int StringFieldGet(std::string_view text, std::string* out, char separator, int n);

// Word n (1 = first) of a command line: words are separated by spaces outside
// double quotes; the quotes themselves are dropped. Stores the word in *out when
// given and returns the bytes stored including the terminating NUL (0 without
// out); *count receives the number of words. -1 when there is no line.
int CommandLineArgGet(std::optional<std::string_view> line, int n, std::string* out, int* count);
