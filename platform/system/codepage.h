// Stands in for the system's ANSI code page services: the double-byte lead-byte
// test and conversions between the engine's CP932 byte strings and UTF-8.
// The engine keeps every text in CP932; it converts only where a text leaves
// for the platform (file system, window titles, boxes, fonts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// True for a CP932 double-byte lead byte (0x81-0x9F, 0xE0-0xFC).
constexpr bool CodePageIsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool CodePageIsLeadByte(char c) { return CodePageIsLeadByte(static_cast<unsigned char>(c)); }

// Length in bytes of the character at text[i] (2 for a lead byte with a byte after
// it inside the text, else 1). Never steps past size.
constexpr size_t CodePageCharLength(std::string_view text, size_t i) {
  return (CodePageIsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// Strict conversions: nullopt when a byte sequence has no counterpart.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// Lossy conversions for display: unconvertible characters become '?'.
std::string Cp932ToUtf8Lossy(std::string_view cp932);
std::string Utf8ToCp932Lossy(std::string_view utf8);

// Compares two CP932 texts, folding ASCII letters only; a double-byte character
// is compared as two raw bytes, so its trail byte is never folded.
// Result <0, 0 or >0 like strcmp.
int CodePageCompareNoCase(std::string_view a, std::string_view b);
