// The compile driver, the seven checks of the raw text and the two passes that
// normalise it.
//
// Scanning rules shared by all of them: the text ends at its length or at a
// NUL; a double-byte character is one character and never compared with an
// ASCII one; a double quote switches between outside and inside quotes;
// outside quotes "//" starts a comment that runs up to its line feed; a line
// feed counts a line.
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/system/codepage.h"
#include "platform/window/message_box.h"
#include "script/compiler.h"
#include "script/compiler_scan.h"

using namespace compiler_scan;

namespace {

constexpr size_t kBoxStringMax = 511;

size_t TextEnd(const char* text, size_t length) { return text ? strnlen(text, length) : 0; }

size_t CharLength(const char* text, size_t end, size_t i) {
  return CodePageCharLength(std::string_view(text, end), i);
}

bool IsLead(char c) { return CodePageIsLeadByte(c); }

bool IsWhitespace(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// What a scan does at each byte: 0 stops there, 1 steps over it, 2 steps over
// a lead byte and the byte after it. Every check stops only at the bytes it
// looks at, so the bytes between are passed over quickly: sixteen at a time
// where none of them is a stop or a byte above 0x7F.
struct ScanSteps {
  uint8_t step[256] = {};
  char stops[16] = {};  // the single-byte stops
  int count = 0;
  constexpr ScanSteps(std::string_view singleByteStops, std::string_view leadStops = {}) {
    for (int c = 0; c < 256; ++c) step[c] = CodePageIsLeadByte(static_cast<unsigned char>(c)) ? 2 : 1;
    for (char c : singleByteStops) {
      step[static_cast<unsigned char>(c)] = 0;
      stops[count++] = c;
    }
    for (char c : leadStops) step[static_cast<unsigned char>(c)] = 0;
  }
};

// Index of the first stop at or after i (a lead byte's second byte is never
// one), or end. The steps are taken in branches rather than added, so that
// the next byte's load never waits for this one's.
template <const ScanSteps& steps>
size_t ScanSkip(const char* text, size_t i, size_t end) {
#if defined(__SSE2__)
  while (i + 16 <= end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i hits = _mm_setzero_si128();
    for (int k = 0; k < steps.count; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(steps.stops[k])));
    // The bytes to look at one by one: stops and bytes above 0x7F.
    unsigned look = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hits, bytes)));
    size_t next = i + 16;
    while (look) {
      const size_t at = i + static_cast<unsigned>(__builtin_ctz(look));
      const uint8_t step = steps.step[static_cast<unsigned char>(text[at])];
      if (!step) return at;
      if (at + step >= i + 16) {
        next = at + step;
        break;
      }
      look &= ~0u << (at + step - i);  // past this byte and the second byte of a lead
    }
    i = next;
  }
#endif
  while (i < end) {
    const uint8_t step = steps.step[static_cast<unsigned char>(text[i])];
    if (step == 1) {
      ++i;
    } else if (step == 2) {
      i += 2;
    } else {
      return i;
    }
  }
  return end;
}

constexpr ScanSteps kLineFeed("\n");
constexpr ScanSteps kQuotationOutside("\"/\n"), kQuotationInside("\"\n");
constexpr ScanSteps kParenthesisOutside("\"/()\n"), kParenthesisInside("\"()\n");
constexpr ScanSteps kBraceOutside("\"/{}\n"), kBraceInside("\"{}\n");
constexpr ScanSteps kNestingOutside("\"/()[]\n"), kNestingInside("\"\n");
// Outside quotes the bracket check looks at the first letters of the names
// that may stand before "[" too; any other character only ends a name.
constexpr ScanSteps kBracketOutside("\"/\nGFS[]"), kBracketInside("\"\n");
constexpr ScanSteps kCalculationOutside("\"/\n+-*=/%<>"), kCalculationInside("\"\n");
// The double-byte space check stops at lead byte 0x81 outside quotes.
constexpr ScanSteps kDoubleByteSpaceOutside("\"/\n", "\x81"), kDoubleByteSpaceInside("\"\n");
constexpr ScanSteps kNormalizeOutside("\"/\r\n\t"), kQuoteOnly("\"");
constexpr ScanSteps kCollapseOutside("\" ");

// Signs that may not follow another sign: * = / % < >.
bool IsDoubledSign(char c) {
  switch (c) {
    case '*': case '=': case '/': case '%': case '<': case '>': return true;
    default: return false;
  }
}

bool CommentAt(const char* text, size_t end, size_t i) {
  return text[i] == '/' && i + 1 < end && text[i + 1] == '/';
}

// Index of the line feed that ends the comment at i (or the end).
size_t CommentEnd(const char* text, size_t end, size_t i) { return ScanSkip<kLineFeed>(text, i, end); }

// Walks the single-byte characters outside comments (double-byte characters
// are stepped over), telling each with whether it stands inside quotes (a
// quote with the state before it). Only the stops of outside (which must
// hold '"' and '/') and of inside (which must hold '"') are told: visit
// looks at no other character. visit returns false to stop the walk.
template <const ScanSteps& outside, const ScanSteps& inside, typename Visit>
void WalkOutsideComments(const char* text, size_t end, Visit visit) {
  bool quoted = false;
  for (size_t i = 0; i < end;) {
    i = quoted ? ScanSkip<inside>(text, i, end) : ScanSkip<outside>(text, i, end);
    if (i >= end) return;
    const char c = text[i];
    if (!quoted && CommentAt(text, end, i)) {
      i = CommentEnd(text, end, i);
      continue;
    }
    if (!visit(i, c, quoted)) return;
    if (c == '"') quoted = !quoted;
    ++i;
  }
}

// Up to 511 bytes of the text from a position.
std::string Excerpt(const char* text, size_t end, size_t from) {
  if (from >= end) return {};
  return std::string(text + from, std::min(end - from, kBoxStringMax));
}

std::string LineAndString(const std::string& title, int32_t line, const std::string& excerpt) {
  return title + "\nLine:  [" + Field12(line) + "]\nString:[" + excerpt + "]";
}

std::string SymmetryFields(int32_t count, int32_t line, const std::string& excerpt) {
  return "\nSymmetry Difference Count:[" + Field12(count) + "]\nLine:                     [" + Field12(line) +
         "]\nString:                   [" + excerpt + "]";
}

// The parenthesis and brace checks: counted everywhere but in comments.
template <const ScanSteps& outside, const ScanSteps& inside>
bool CheckPairEverywhere(const char* text, size_t length, char open, char close, const std::string& title) {
  size_t end = TextEnd(text, length);
  int32_t count = 0;
  int32_t lines = 0;
  int32_t rememberedLine = 0;
  size_t rememberedPos = 0;
  WalkOutsideComments<outside, inside>(text, end, [&](size_t i, char c, bool) {
    if (c == open) {
      ++count;
    } else if (c == close) {
      --count;
    } else if (c == '\n') {
      ++lines;
      if (count == 0) {
        rememberedLine = lines;
        rememberedPos = i + 1;
      }
    }
    return true;
  });
  if (count == 0) return true;
  CompilerErrorBox(title + SymmetryFields(count, rememberedLine, Excerpt(text, end, rememberedPos)), MB_OK);
  return false;
}

constexpr std::string_view kBracketNames[] = {"GlobalFlag", "Flag", "GlobalString", "String"};



}  // namespace

bool ScriptCheckQuotation(const char* text, size_t length) {
  size_t end = TextEnd(text, length);
  bool ok = true;
  bool stopped = false;
  int32_t lines = 0;
  WalkOutsideComments<kQuotationOutside, kQuotationInside>(text, end, [&](size_t i, char c, bool quoted) {
    if (c != '\n') return true;
    ++lines;
    if (!quoted) return true;
    ok = false;
    std::string box = LineAndString(
        "Quotation Symmetry Error\x81i\x83N\x83H\x81[\x83"
        "e\x81[\x83V\x83\x87\x83\x93\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j",
        lines, Excerpt(text, end, i + 1));
    stopped = CompilerErrorBox(box, MB_RETRYCANCEL) != IDRETRY;
    return !stopped;
  });
  return ok;
}

bool ScriptCheckParenthesis(const char* text, size_t length) {
  return CheckPairEverywhere<kParenthesisOutside, kParenthesisInside>(text, length, '(', ')',
                             "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA()\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j");
}

bool ScriptCheckBrace(const char* text, size_t length) {
  return CheckPairEverywhere<kBraceOutside, kBraceInside>(text, length, '{', '}',
                             "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA{}\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j");
}

bool ScriptCheckBracket(const char* text, size_t length) {
  size_t end = TextEnd(text, length);
  bool ok = true;
  bool quoted = false;
  bool nameSeen = false;
  int32_t count = 0;
  int32_t lines = 0;
  int32_t rememberedLine = 0;
  size_t rememberedPos = 0;
  for (size_t i = 0; i < end;) {
    // Whatever is passed over ends a name (inside quotes none is seen).
    const size_t stop = quoted ? ScanSkip<kBracketInside>(text, i, end) : ScanSkip<kBracketOutside>(text, i, end);
    if (stop != i) {
      nameSeen = false;
      i = stop;
      if (i >= end) break;
    }
    char c = text[i];
    if (c == '\n') {
      ++lines;
      if (count == 0) {
        rememberedLine = lines;
        rememberedPos = i + 1;
      }
      nameSeen = false;
      ++i;
      continue;
    }
    if (quoted) {
      if (c == '"') quoted = false;
      ++i;
      continue;
    }
    if (CommentAt(text, end, i)) {
      nameSeen = false;
      i = CommentEnd(text, end, i);
      continue;
    }
    if (IsWhitespace(c)) {
      nameSeen = false;
      ++i;
      continue;
    }
    bool matched = false;
    for (std::string_view name : kBracketNames) {
      if (c != name[0]) continue;
      const size_t n = name.size();
      if (end - i >= n && std::memcmp(text + i, name.data(), n) == 0) {
        i += n;
        nameSeen = true;
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      ++count;
      if (!nameSeen) {
        ok = false;
        CompilerErrorBox(
            "Flag Discrimination search Error\x81iFlag\x8E\xAF\x95\xCA\x8Eq\x83G\x83\x89\x81[ []\x82\xCC\x91O\x82\xC9"
            "\"Flag\"\"GlobalFlag\""
            "\x93\x99\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j" +
                SymmetryFields(count, rememberedLine, Excerpt(text, end, rememberedPos)),
            MB_OK);
      }
    } else if (c == ']') {
      --count;
    }
    nameSeen = false;
    ++i;
  }
  if (count != 0) {
    CompilerErrorBox("Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA[]\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j" +
                         SymmetryFields(count, rememberedLine, Excerpt(text, end, rememberedPos)),
                     MB_OK);
    return false;
  }
  return ok;
}

bool ScriptCheckNesting(const char* text, size_t length) {
  size_t end = TextEnd(text, length);
  uint32_t depth = 0;
  int32_t lines = 0;
  size_t lineStart = 0;
  bool ok = true;
  WalkOutsideComments<kNestingOutside, kNestingInside>(text, end, [&](size_t i, char c, bool quoted) {
    if (c == '\n') {
      ++lines;
      lineStart = i + 1;
    } else if (!quoted && (c == '(' || c == '[') && ++depth > kScriptNestingMax) {
      CompilerErrorBox(LineAndString("Nesting Too Deep Error", lines, Excerpt(text, end, lineStart)), MB_OK);
      ok = false;
    } else if (!quoted && (c == ')' || c == ']') && depth > 0) {
      --depth;
    }
    return ok;
  });
  return ok;
}

bool ScriptCheckCalculation(const char* text, size_t length) {
  size_t end = TextEnd(text, length);
  bool ok = true;
  bool quoted = false;
  int32_t lines = 0;
  for (size_t i = 0; i < end;) {
    i = quoted ? ScanSkip<kCalculationInside>(text, i, end) : ScanSkip<kCalculationOutside>(text, i, end);
    if (i >= end) break;
    char c = text[i];
    if (c == '\n') ++lines;
    if (quoted) {
      if (c == '"') quoted = false;
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
      ++i;
      continue;
    }
    if (CommentAt(text, end, i)) {
      i = CommentEnd(text, end, i);
      continue;
    }
    if (c == '+' || c == '-' || IsDoubledSign(c)) {
      size_t j = i + 1;
      while (j < end) {
        if (IsWhitespace(text[j])) {
          ++j;
        } else if (CommentAt(text, end, j)) {
          j = CommentEnd(text, end, j);
        } else {
          break;
        }
      }
      if (j < end && !IsLead(text[j]) && IsDoubledSign(text[j])) {
        ok = false;
        std::string box = "Calculation Method Error\x81i\x8Cv\x8EZ\x8BL\x8D\x86\x83G\x83\x89\x81[\x81j\nLine:  [" +
                          Field12(lines) + "]\nString:[" + std::string(1, c) + std::string(1, text[j]) + "]";
        if (CompilerErrorBox(box, MB_RETRYCANCEL) != IDRETRY) return false;
      }
    }
    ++i;
  }
  return ok;
}

bool ScriptCheckDoubleByteSpace(const char* text, size_t length) {
  size_t end = TextEnd(text, length);
  bool ok = true;
  bool quoted = false;
  int32_t lines = 0;
  size_t lineStart = 0;
  for (size_t i = 0; i < end;) {
    i = quoted ? ScanSkip<kDoubleByteSpaceInside>(text, i, end) : ScanSkip<kDoubleByteSpaceOutside>(text, i, end);
    if (i >= end) break;
    char c = text[i];
    if (c == '\n') {
      ++lines;
      quoted = false;  // for this check a quote ends with its line
      lineStart = i + 1;
      ++i;
      continue;
    }
    if (IsLead(c)) {
      size_t n = CharLength(text, end, i);
      if (!quoted && n == 2 && static_cast<unsigned char>(c) == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40) {
        ok = false;
        size_t lineEnd = lineStart;
        while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
        std::string line(text + lineStart, std::min(lineEnd - lineStart, kBoxStringMax));
        std::string box = LineAndString(
            "Double-byte Space Character Error\x81i\x91S\x8Ap\x83X\x83y\x81[\x83X\x83G\x83\x89\x81[\x81j", lines, line);
        if (CompilerErrorBox(box, MB_RETRYCANCEL) != IDRETRY) return false;
      }
      i += n;
      continue;
    }
    if (quoted) {
      if (c == '"') quoted = false;
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (CommentAt(text, end, i)) {
      i = CommentEnd(text, end, i);
      continue;
    }
    ++i;
  }
  return ok;
}

void ScriptSourceNormalize(char* text, size_t length) {
  size_t end = TextEnd(text, length);
  size_t w = 0;
  bool quoted = false;
  for (size_t r = 0; r < end;) {
    // The bytes up to the next stop are kept as they are.
    const size_t stop = quoted ? ScanSkip<kQuoteOnly>(text, r, end) : ScanSkip<kNormalizeOutside>(text, r, end);
    if (w != r) std::memmove(text + w, text + r, stop - r);
    w += stop - r;
    r = stop;
    if (r >= end) break;
    char c = text[r];
    if (quoted) {
      if (c == '"') quoted = false;
      text[w++] = text[r++];
      continue;
    }
    if (c == '"') {
      quoted = true;
      text[w++] = text[r++];
    } else if (CommentAt(text, end, r)) {
      r = CommentEnd(text, end, r);  // its line feed becomes a space below
      if (r >= end) break;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      text[w++] = ' ';
      ++r;
    } else {
      text[w++] = text[r++];
    }
  }
  if (text && w < length) std::memset(text + w, 0, length - w);
}

void ScriptSpaceCollapse(char* text, size_t length) {
  size_t end = TextEnd(text, length);
  size_t w = 0;
  bool quoted = false;
  for (size_t r = 0; r < end;) {
    const size_t stop = quoted ? ScanSkip<kQuoteOnly>(text, r, end) : ScanSkip<kCollapseOutside>(text, r, end);
    if (w != r) std::memmove(text + w, text + r, stop - r);
    w += stop - r;
    r = stop;
    if (r >= end) break;
    char c = text[r];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ' ' && r + 1 < end && text[r + 1] == ' ') {
      ++r;
      continue;
    }
    text[w++] = text[r++];
  }
  if (text && w < length) std::memset(text + w, 0, length - w);
}

bool ScriptCompile(char* text, size_t length, ScriptProgram& program) {
  program = ScriptProgram{};
  if (!ScriptCheckQuotation(text, length) || !ScriptCheckParenthesis(text, length) ||
      !ScriptCheckBracket(text, length) || !ScriptCheckBrace(text, length) || !ScriptCheckNesting(text, length) ||
      !ScriptCheckCalculation(text, length) || !ScriptCheckDoubleByteSpace(text, length)) {
    return false;
  }
  ScriptSourceNormalize(text, length);
  ScriptSpaceCollapse(text, length);
  std::string copy(text ? text : "", TextEnd(text, length));
  program.code.reserve(copy.size());
  program.tokens.reserve(copy.size());
  program.pool.reserve(copy.size() * 4);
  ScriptCommandParse(copy, program);
  ScriptBlockTargetsResolve(program);
  ScriptLabelReferencesCheck(program);
  return true;
}

bool ScriptCompile(std::string& text, ScriptFrame& frame) {
  ScriptProgram program;
  bool ok = ScriptCompile(text.data(), text.size(), program);
  frame.code = std::move(program.code);
  frame.tokens = std::move(program.tokens);
  frame.pool = std::move(program.pool);
  frame.slots.assign(program.tempCount, ScriptValue{});
  return ok;
}
