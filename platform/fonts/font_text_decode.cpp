/*
 * Decodes CP932 text by table lookup. The table is filled through iconv on first use and only read
 * afterwards, so decoding itself needs neither a lock nor a converter. Both public functions share
 * it, and an entry of 0 means the code has no character.
 */
#include "platform/fonts/font_text_decode.h"

#include <iconv.h>

#include <array>
#include <memory>

#include "platform/system/codepage.h"

namespace {

// 256 single-byte codes, then 0x10000 two-byte codes indexed by the code itself.
struct DecodeTable {
  std::array<uint32_t, 256> single{};
  std::unique_ptr<uint32_t[]> pair;

  // The pair array starts zeroed, so if the converter cannot be opened every code decodes to 0.
  DecodeTable() : pair(new uint32_t[0x10000]()) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    auto convert = [cd](const unsigned char* in, size_t length) -> uint32_t {
      // Resets the converter so that a failed code leaves no state behind for the next.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
      size_t srcLeft = length;
      unsigned char out[8];
      char* dst = reinterpret_cast<char*>(out);
      size_t dstLeft = sizeof out;
      if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0) return 0;
      if (sizeof out - dstLeft != 4) return 0;  // one code only
      // Built byte by byte from little-endian output: 42 30 00 00 gives 0x3042.
      return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
    };
    for (uint32_t c = 0; c < 256; ++c) {
      if (CodePageIsLeadByte(static_cast<unsigned char>(c))) continue;
      const unsigned char byte = static_cast<unsigned char>(c);
      single[c] = c == 0 ? 0 : convert(&byte, 1);
    }
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
      if (!CodePageIsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        // Bytes 0x82 0xA0 fill entry 0x82A0 with 0x3042.
        pair[lead << 8 | trail] = convert(bytes, 2);
      }
    }
    iconv_close(cd);
  }
};

// The language runs this initialisation once, even when threads arrive together.
const DecodeTable& Table() {
  static const DecodeTable table;
  return table;
}

}  // namespace

uint32_t Cp932CharDecode(uint32_t code) {
  const DecodeTable& table = Table();
  if (code < 0x100) return table.single[code];
  if (code > 0xFFFF) return 0;
  return table.pair[code];
}

void Cp932TextDecode(std::string_view text, std::vector<uint32_t>& out) {
  out.clear();
  const DecodeTable& table = Table();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) break;
    if (CodePageIsLeadByte(c)) {
      // A lead byte with no byte or a NUL after it adds a single 0 and ends the text.
      if (i + 1 >= text.size() || text[i + 1] == 0) {
        out.push_back(0);
        break;
      }
      // An invalid pair yields 0 but still uses up both bytes.
      out.push_back(table.pair[c << 8 | static_cast<unsigned char>(text[i + 1])]);
      i += 2;
    } else {
      out.push_back(table.single[c]);
      ++i;
    }
  }
}
