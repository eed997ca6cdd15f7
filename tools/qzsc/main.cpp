// qzsc: compiles text scripts into script images and shows what an image holds.
//
//   qzsc compile SCRIPT IMAGE [--scramble]   compiles the CP932 text SCRIPT with
//                                            the engine's compiler and writes IMAGE
//                                            (48-byte header; pool scrambled with
//                                            the key only with --scramble)
//   qzsc dump IMAGE                          prints the header, the code array, the
//                                            tokens, the pool and the slot count
//
// No window is shown: every box is printed to standard error (caption and text)
// and answered with the button that gives up. A compile that fails leaves no
// image (an older image at IMAGE is removed; any other file is left alone)
// and exits with 1; warnings do not fail it. SCRIPT must be a regular file of
// at most 64 MiB, and IMAGE another file than SCRIPT.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/system/atomic_file.h"
#include "platform/system/codepage.h"
#include "platform/window/ui_responder.h"
#include "script/compiler.h"
#include "script/script_image.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "qzsc: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qzsc compile SCRIPT IMAGE [--scramble]\n"
               "       qzsc dump IMAGE\n");
  return 2;
}

constexpr uintmax_t kInputMax = 64u << 20;

// Reads a regular file of at most kInputMax bytes; error tells why not.
bool FileRead(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  const fs::file_status status = fs::status(path, code);
  if (code || !fs::exists(status)) {
    error = "cannot read " + path;
    return false;
  }
  if (fs::is_directory(status)) {
    error = path + " is a folder";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = path + " is not a regular file";
    return false;
  }
  const uintmax_t size = fs::file_size(path, code);
  if (code || size > kInputMax) {
    error = code ? "cannot read " + path : path + " is larger than 64 MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  data.resize(static_cast<size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())) ||
      in.peek() != std::ifstream::traits_type::eof()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// True when the file at path is a script image, the kind of file qzsc writes.
bool IsScriptImage(const std::string& path) {
  std::vector<uint8_t> data;
  std::string error;
  ScriptImage image;
  return FileRead(path, data, error) && ScriptImageRead(data.data(), data.size(), image);
}

int Compile(const std::string& scriptPath, const std::string& imagePath, bool scramble) {
  namespace fs = std::filesystem;
  std::vector<uint8_t> source;
  std::string error;
  if (!FileRead(scriptPath, source, error)) return Fail(error);
  std::error_code code;
  const fs::file_status output = fs::status(imagePath, code);
  if (fs::exists(output)) {
    if (fs::equivalent(scriptPath, imagePath, code) || code) return Fail(imagePath + " is the script itself");
    if (fs::is_directory(output)) return Fail(imagePath + " is a folder");
    if (!fs::is_regular_file(output)) return Fail(imagePath + " is not a regular file");
  }

  std::string text(source.begin(), source.end());
  ScriptProgram program;
  if (!ScriptCompile(text.data(), text.size(), program)) {
    // An image left from an earlier compile would pass for this one's.
    if (IsScriptImage(imagePath)) fs::remove(imagePath, code);
    return Fail("compile of " + scriptPath + " failed");
  }
  std::vector<uint8_t> image = ScriptImageWrite(program.code, program.tokens, program.pool, program.tempCount, scramble);
  if (!AtomicFileReplace(imagePath, image)) return Fail("cannot write " + imagePath);
  return 0;
}

const char* KindName(uint32_t kind) {
  static const char* const kNames[] = {"command", "word", "named-int", "string-const", "int", "string",
                                       "flag-name", "named-string", "flag[]", "string[]", "temp", "temp-int",
                                       "temp-string"};
  return kind < std::size(kNames) ? kNames[kind] : "unknown";
}

std::string PoolText(const std::vector<uint8_t>& pool, uint32_t offset) {
  return "\"" + Cp932ToUtf8Lossy(ScriptPoolText(pool, offset)) + "\"";
}

std::string PoolInt(const std::vector<uint8_t>& pool, uint32_t offset) {
  return std::to_string(static_cast<int32_t>(ScriptPoolU32(pool, offset)));
}

// The token's operands with the pool data they name.
std::string TokenText(const ScriptImage& image, uint32_t index) {
  const ScriptToken& t = image.tokens[index];
  const std::vector<uint8_t>& pool = image.pool;
  std::string out = std::string(KindName(t.kind)) + " a=" + std::to_string(t.a) + " b=" + std::to_string(t.b) +
                    " c=" + std::to_string(t.c);
  switch (t.kind) {
    case kTokenCommand:
    case kTokenFlagName:
    case kTokenNamedString:
      out += "  " + PoolText(pool, t.a);
      break;
    case kTokenWord:
      out += "  " + PoolText(pool, t.a) + " target " + PoolInt(pool, t.b);
      break;
    case kTokenNamedInteger:
      out += "  " + PoolText(pool, t.a) + " = " + PoolInt(pool, t.b);
      break;
    case kTokenStringConstant:
    case kTokenStringLiteral:
      out += "  " + PoolText(pool, t.b);
      break;
    case kTokenIntegerLiteral:
      out += "  " + PoolInt(pool, t.b);
      break;
    case kTokenIndexedFlag:
    case kTokenIndexedString:
      out += "  " + PoolText(pool, t.a) + "[" + PoolInt(pool, t.c) + "]";
      break;
    default:
      break;
  }
  return out;
}

int Dump(const std::string& imagePath) {
  std::vector<uint8_t> data;
  std::string error;
  if (!FileRead(imagePath, data, error)) return Fail(error);
  ScriptImage image;
  if (!ScriptImageRead(data.data(), data.size(), image, &error)) return Fail(imagePath + ": " + error);

  const ScriptImageHeader& h = image.header;
  std::printf("header size %u, pool scrambled %u\n", h.headerSize, static_cast<unsigned>(h.poolScrambled));
  std::printf("code: %u entries at %u\n", h.codeCount, h.codeOffset);
  for (size_t pc = 0; pc < image.code.size();) {
    const uint32_t entry = image.code[pc];
    if (image.tokens[entry].kind != kTokenCommand) {
      std::printf("  %5zu  #%u %s\n", pc, entry, TokenText(image, entry).c_str());
      ++pc;
      continue;
    }
    const uint32_t n = image.code[pc + 1];
    std::printf("  %5zu  %s(%u):", pc, Cp932ToUtf8Lossy(ScriptPoolText(image.pool, image.tokens[entry].a)).c_str(), n);
    for (uint32_t i = 0; i < n; ++i) std::printf(" #%u", image.code[pc + 2 + i]);
    std::printf("\n");
    pc += 2 + n;
  }
  std::printf("tokens: %u at %u\n", h.tokenCount, h.tokenOffset);
  for (uint32_t i = 0; i < image.tokens.size(); ++i) std::printf("  #%-5u %s\n", i, TokenText(image, i).c_str());
  std::printf("pool: %u bytes at %u\n", h.poolSize, h.poolOffset);
  for (size_t row = 0; row < image.pool.size(); row += 16) {
    std::printf("  %06zx ", row);
    std::string ascii;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < image.pool.size()) {
        std::printf(" %02x", image.pool[i]);
        ascii += image.pool[i] >= 0x20 && image.pool[i] < 0x7F ? static_cast<char>(image.pool[i]) : '.';
      } else {
        std::printf("   ");
      }
    }
    std::printf("  %s\n", ascii.c_str());
  }
  std::printf("slots: %u\n", h.slotCount);
  return 0;
}

}  // namespace

int Run(int argc, char** argv) {
  GiveUpUiResponder responder(true);
  ScopedUiResponder scoped(&responder);
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "compile" && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "--scramble") == 0))) {
    return Compile(argv[2], argv[3], argc == 5);
  }
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  return Usage();
}

int main(int argc, char** argv) {
  FileSizeLimitSignalIgnore();
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
