// The font families installed for Japanese text, as the system's face
// enumeration for the Shift-JIS character set lists them (UTF-8 names, in the
// font database's order).
#pragma once

#include <string>
#include <vector>

// Main thread (the toolkit's font database).
std::vector<std::string> FontFamiliesJapanese();
