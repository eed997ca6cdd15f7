#include "platform/system/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace {

// One iconv descriptor per conversion and thread; iconv_t is not thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole input; on an unconvertible sequence either fails or,
  // when lossy, writes '?' and skips one character of the input.
  std::optional<std::string> Run(std::string_view in, bool lossy, bool inputIsCp932) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      if (!lossy) return std::nullopt;
      out.push_back('?');
      size_t skip = 1;
      if (inputIsCp932) {
        if (CodePageIsLeadByte(*src) && srcLeft >= 2) skip = 2;
      } else {
        unsigned char lead = static_cast<unsigned char>(*src);
        skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (skip > srcLeft) skip = srcLeft;
      }
      src += skip;
      srcLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) { return ToUtf8().Run(cp932, false, true); }

std::optional<std::string> Utf8ToCp932(std::string_view utf8) { return ToCp932().Run(utf8, false, false); }

std::string Cp932ToUtf8Lossy(std::string_view cp932) { return ToUtf8().Run(cp932, true, true).value_or(""); }

std::string Utf8ToCp932Lossy(std::string_view utf8) { return ToCp932().Run(utf8, true, false).value_or(""); }

int CodePageCompareNoCase(std::string_view a, std::string_view b) {
  auto fold = [](unsigned char c) -> unsigned char { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
  size_t i = 0;
  bool trail = false;  // the byte at i is the second byte of a double-byte character
  while (i < a.size() && i < b.size()) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (!trail) {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    // Equal bytes: both texts are at the same point of the same character.
    trail = !trail && CodePageIsLeadByte(a[i]);
    ++i;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
