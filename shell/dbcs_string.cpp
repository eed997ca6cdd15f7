/*
 * Searches and splits CP932 text one character at a time, with CodePageCharLength giving each
 * step, so that the second byte of a pair is not compared with a separator or quote.
 */
#include "shell/dbcs_string.h"

size_t StringFindCharDbcs(std::string_view text, char c) {
  for (size_t i = 0; i < text.size();) {
    size_t len = CodePageCharLength(text, i);
    if (len == 1 && text[i] == c) return i;
    i += len;
  }
  return std::string_view::npos;
}

// For "a,,b", field 1 is empty and returns 1, which sets it apart from a missing field's 0. For
// "a,", field 1 would start at the end of the text and returns 0.
int StringFieldGet(std::string_view text, std::string* out, char separator, int n) {
  size_t pos = 0;
  for (int k = 0; k < n && pos < text.size(); ++k) {
    size_t sep = StringFindCharDbcs(text.substr(pos), separator);
    pos = (sep == std::string_view::npos) ? text.size() : pos + sep + 1;
  }
  if (pos >= text.size()) return 0;
  std::string_view rest = text.substr(pos);
  size_t end = StringFindCharDbcs(rest, separator);
  std::string_view field = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
  if (out) out->assign(field);
  return static_cast<int>(field.size()) + 1;
}

int CommandLineArgGet(std::optional<std::string_view> line, int n, std::string* out, int* count) {
  if (!line) return -1;
  std::string_view text = *line;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool inQuotes = false;
  bool betweenWords = true;
  int words = 0;
  std::string word;
  while (i < text.size()) {
    size_t len = CodePageCharLength(text, i);
    char c = text[i];
    if (len == 1 && c == ' ' && !inQuotes) {
      betweenWords = true;
    } else if (betweenWords) {
      // A word begins at its first character, even a quote, so "" counts as an empty word.
      betweenWords = false;
      ++words;
    }
    if (len == 1 && c == '"') {
      inQuotes = !inQuotes;
    } else if (words == n && !betweenWords) {
      word.append(text.substr(i, len));
    }
    i += len;
  }
  // The scan runs on past word n so that the count covers the whole line. For the line a "b c", n
  // = 2 stores b c, returns 4 and counts 2 words.
  if (count) *count = words;
  if (!out) return 0;
  *out = word;
  return static_cast<int>(word.size()) + 1;
}
