#include "shell/dbcs_string.h"

#include <gtest/gtest.h>

// Double-byte characters whose trail bytes look like markup.
#define SO "\x83\x5C"     // "ソ": trail '\'
#define CHOON "\x81\x5B"  // "ー": trail '['
#define MA "\x83\x7D"     // "マ": trail '}'
#define PO "\x83\x7C"     // "ポ": trail '|'

TEST(StringFindCharDbcs, SkipsTrailBytesThatLookLikeTheCharacter) {
  struct Case {
    std::string text;
    char c;
    size_t pos;
  } cases[] = {
      {SO "\\", '\\', 2},
      {SO, '\\', std::string::npos},
      {CHOON "[x", '[', 2},
      {MA "}", '}', 2},
      {"a" PO "|", '|', 3},
      {"", 'a', std::string::npos},
      {std::string("ab\x83", 3), '\x83', 2},  // a lone lead byte at the end is one byte
      {std::string("\x83", 1), '\\', std::string::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(StringFindCharDbcs(c.text, c.c), c.pos) << c.text;
}

TEST(StringFieldGet, FieldsByNumber) {
  struct Case {
    std::string text;
    char sep;
    int n;
    int result;
    std::string field;
  } cases[] = {
      {"a\tb", '\t', 0, 2, "a"},
      {"a\tb", '\t', 1, 2, "b"},
      {"a\tb", '\t', 2, 0, ""},
      {"a\t\tb", '\t', 1, 1, ""},   // empty field between separators
      {"a\t", '\t', 1, 0, ""},      // a field would start at the end
      {"", '\t', 0, 0, ""},
      {"one", '\t', 0, 4, "one"},
      {SO "|" PO "|x", '|', 0, 3, SO},  // trail bytes '\' and '|' do not split
      {SO "|" PO "|x", '|', 1, 3, PO},
      {SO "|" PO "|x", '|', 2, 2, "x"},
      {"\\" SO "\\", '\\', 1, 3, SO},
      {std::string("a|\x83", 3), '|', 1, 2, "\x83"},  // lone lead byte at the end
      {"a|b", '|', 1000, 0, ""},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(StringFieldGet(c.text, &out, c.sep, c.n), c.result) << c.text << " #" << c.n;
    if (c.result > 0) {
      EXPECT_EQ(out, c.field) << c.text << " #" << c.n;
    }
    EXPECT_EQ(StringFieldGet(c.text, nullptr, c.sep, c.n), c.result);
  }
}

TEST(StringFieldGet, LongFieldsAreWhole) {
  std::string longField(100000, 'z');
  std::string out;
  EXPECT_EQ(StringFieldGet("a\t" + longField + "\tb", &out, '\t', 1), 100001);
  EXPECT_EQ(out, longField);
}

TEST(CommandLineArgGet, WordsQuotesAndCounts) {
  struct Case {
    std::string line;
    int n;
    int result;
    std::string word;
    int count;
  } cases[] = {
      {"   -systemconfig   other", 1, 14, "-systemconfig", 2},
      {"   -systemconfig   other", 2, 6, "other", 2},
      {"\"a b\" x", 1, 4, "a b", 2},
      {"\"a b\" x", 2, 2, "x", 2},
      {"x", 5, 1, "", 1},  // beyond the last word
      {"", 1, 1, "", 0},
      {"   ", 1, 1, "", 0},
      {"pre\"fix and\"post z", 1, 15, "prefix andpost", 2},
      {"\"unterminated quote", 1, 19, "unterminated quote", 1},
      {MA " " SO "x", 2, 4, SO "x", 2},  // double-byte characters copied whole
      {std::string("a \x83", 3), 2, 2, "\x83", 2},  // lone lead byte at the end
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    int count = -5;
    EXPECT_EQ(CommandLineArgGet(c.line, c.n, &out, &count), c.result) << c.line << " #" << c.n;
    EXPECT_EQ(out, c.word) << c.line << " #" << c.n;
    EXPECT_EQ(count, c.count) << c.line;
  }
}

TEST(CommandLineArgGet, WithoutLineOrBuffer) {
  int count = -5;
  EXPECT_EQ(CommandLineArgGet(std::nullopt, 1, nullptr, &count), -1);
  EXPECT_EQ(CommandLineArgGet("a b c", 2, nullptr, &count), 0);
  EXPECT_EQ(count, 3);
}
