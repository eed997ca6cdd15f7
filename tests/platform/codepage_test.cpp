/*
 * Checks the CP932 helpers on bytes where the encoding is easily misread: the edges of the lead
 * byte ranges, a lead byte at the end of the text, and trail bytes that equal a backslash or an
 * ASCII letter. The strict conversions return an empty optional for what they cannot convert, the
 * lossy ones put a question mark there.
 */
#include "platform/system/codepage.h"

#include <gtest/gtest.h>

// Lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; the cases take both sides of each edge.
TEST(CodePage, LeadByteTableBoundaries) {
  struct Case {
    unsigned char byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true}, {0x9F, true},
               {0xA0, false}, {0xA1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false},
               {0xFF, false}};
  for (const Case& c : cases) EXPECT_EQ(CodePageIsLeadByte(c.byte), c.lead) << std::hex << int(c.byte);
}

TEST(CodePage, CharLengthNeverStepsPastTheText) {
  std::string_view loneLead("a\x83", 2);
  EXPECT_EQ(CodePageCharLength(loneLead, 0), 1u);
  // The lead byte at offset 1 has no trail byte, so it counts as one byte; a length of 2 would
  // carry a caller's loop past the end.
  EXPECT_EQ(CodePageCharLength(loneLead, 1), 1u);
  EXPECT_EQ(CodePageCharLength("\x83\x5C", 0), 2u);
}

TEST(CodePage, SingleByteCharactersRoundTrip) {
  for (int b = 1; b <= 0xDF; ++b) {
    // What remains is ASCII and the half-width katakana 0xA1 to 0xDF, which are one byte here but
    // three in UTF-8.
    if (b >= 0x80 && b <= 0xA0) continue;  // lead bytes and the unassigned 0x80/0xA0
    std::string one(1, static_cast<char>(b));
    auto utf8 = Cp932ToUtf8(one);
    ASSERT_TRUE(utf8) << b;
    EXPECT_EQ(Utf8ToCp932(*utf8), one) << b;
  }
}

TEST(CodePage, UsesTheWindowsTableNotPlainShiftJis) {
  // 0x5C stays a backslash, 0x8160 is the full-width tilde, NEC extensions exist.
  EXPECT_EQ(Cp932ToUtf8("\\"), "\\");
  EXPECT_EQ(Cp932ToUtf8("\x81\x60"), "\xEF\xBD\x9E");
  EXPECT_EQ(Cp932ToUtf8("\x87\x40"), "\xE2\x91\xA0");
  EXPECT_EQ(Cp932ToUtf8("\x83\x5C\x81\x5B\x83\x7D"), "ソーマ");
  EXPECT_EQ(Utf8ToCp932("ソーマ"), "\x83\x5C\x81\x5B\x83\x7D");
}

TEST(CodePage, StrictConversionRefusesBadBytesAndLossyReplacesThem) {
  EXPECT_FALSE(Cp932ToUtf8(std::string_view("ab\x83", 3)));
  EXPECT_EQ(Cp932ToUtf8Lossy(std::string_view("ab\x83", 3)), "ab?");
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80"));  // no CP932 counterpart
  // The four UTF-8 bytes are one character and give one question mark, not four.
  EXPECT_EQ(Utf8ToCp932Lossy("a\xF0\x9F\x98\x80z"), "a?z");
}

TEST(CodePage, CompareNoCaseFoldsAsciiButNeverTrailBytes) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"SYSTEM.QZG", "system.qzg", 0},
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"", "", 0},
      // "ア" is 83 41 and "ヂ" is 83 61: folding the trail byte would make them equal.
      {"\x83\x41", "\x83\x61", -1},
      {"x\x83\x41Y", "X\x83\x41y", 0},
      // "ソ" (83 5C) against a plain backslash pair.
      {"\x83\x5C", "\x83\\", 0},
  };
  for (const Case& c : cases) {
    int r = CodePageCompareNoCase(c.a, c.b);
    // Only the sign of the result counts: a result of -5 gives 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}
