/*
 * Turns the bytes of a compiled script into a program and back. Reading goes from the header to
 * the bounds of the three blocks, then copies them, unscrambles the pool and validates last, since
 * the operand checks search the plain pool for NULs. An accepted program is moved into a frame.
 * Writing lays the blocks end to end and validates nothing.
 */
#include "script/script_image.h"

#include <cstring>

#include "shell/little_endian.h"

namespace {

constexpr size_t kHeaderSizeFieldEnd = 12;  // the header size must be readable

// Returns false so that a check can report and leave in one statement; a null error drops the
// reason.
bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool BlockInside(uint64_t offset, uint64_t count, uint64_t unit, uint64_t size) {
  // Subtracting only after the first test keeps the arithmetic from wrapping. With size 100,
  // offset 60 and unit 4, a count of 10 needs 40 of the 40 bytes left and passes, while 11 fails.
  return offset <= size && count * unit <= size - offset;
}

bool TextInside(const std::vector<uint8_t>& pool, uint32_t offset) {
  // A text needs its closing NUL within the pool, not just its start, so that it can be read as a
  // C string.
  return offset < pool.size() && std::memchr(pool.data() + offset, 0, pool.size() - offset) != nullptr;
}

bool Int32Inside(const std::vector<uint8_t>& pool, uint32_t offset) {
  // Widened so that an offset near 2^32 cannot wrap to a small sum. In a pool of 10 bytes offset 6
  // passes and 7 fails.
  return static_cast<uint64_t>(offset) + 4 <= pool.size();
}

// Every operand that names a text or a 32-bit value lies inside the pool; a
// temporary's slot exists.
bool TokenValid(const ScriptToken& token, const std::vector<uint8_t>& pool, uint32_t slotCount) {
  switch (token.kind) {
    case kTokenCommand:
    case kTokenFlagName:
    case kTokenNamedString:
      return TextInside(pool, token.a);
    // Both operands are checked for every word, so even one that never uses its target needs b to
    // name four bytes of the pool.
    case kTokenWord:
    case kTokenNamedInteger:
      return TextInside(pool, token.a) && Int32Inside(pool, token.b);
    case kTokenStringConstant:
    case kTokenStringLiteral:
      return TextInside(pool, token.b);
    case kTokenIntegerLiteral:
      return Int32Inside(pool, token.b);
    case kTokenIndexedFlag:
    case kTokenIndexedString:
      return TextInside(pool, token.a) && Int32Inside(pool, token.c);
    case kTokenTemporary:
    case kTokenTemporaryInteger:
    case kTokenTemporaryString:
      return token.b < slotCount;
    default:  // kinds the interpreter passes over as they are
      return true;
  }
}

// The code can be walked instruction by instruction: every entry that names a
// token names one of the table, and every command has its count and arguments.
bool CodeValid(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens) {
  size_t pc = 0;
  while (pc < code.size()) {
    const uint32_t entry = code[pc];
    if (entry >= tokens.size()) return false;
    if (tokens[entry].kind != kTokenCommand) {
      ++pc;
      continue;
    }
    if (pc + 1 >= code.size()) return false;
    // The count is a plain number, not a token index, so it is not compared with the table size.
    // Code {c, 2, x, y}, with c a command, moves pc by 4.
    const uint64_t n = code[pc + 1];
    if (pc + 2 + n > code.size()) return false;
    for (uint64_t i = 0; i < n; ++i) {
      if (code[pc + 2 + i] >= tokens.size()) return false;
    }
    pc += 2 + n;
  }
  return true;
}

}  // namespace

bool ScriptImageIs(const uint8_t* data, size_t size) {
  return data != nullptr && size >= kScriptImageMagicSize && std::memcmp(data, kScriptImageMagic, kScriptImageMagicSize) == 0;
}

bool ScriptImageRead(const uint8_t* data, size_t size, ScriptImage& image, std::string* error) {
  // Cleared first, so that no earlier program survives a failure. A failed validation still leaves
  // the new arrays filled, so callers must go by the result.
  image = ScriptImage{};
  if (!ScriptImageIs(data, size)) return Fail(error, "not a compiled script image");
  if (size < kHeaderSizeFieldEnd) return Fail(error, "truncated header");
  const uint32_t headerSize = LeU32Get(data + 8);
  // A header size of 40 leaves the slot count at byte 40 as 0, and an image with temporaries then
  // fails validation.
  const size_t copied = headerSize < kScriptImageHeaderSize ? headerSize : kScriptImageHeaderSize;
  if (size < copied) return Fail(error, "truncated header");
  uint8_t header[kScriptImageHeaderSize] = {};
  std::memcpy(header, data, copied);

  ScriptImageHeader& h = image.header;
  h.poolScrambled = static_cast<uint16_t>(header[6] | (header[7] << 8));
  h.headerSize = LeU32Get(header + 8);
  h.codeOffset = LeU32Get(header + 16);
  h.codeCount = LeU32Get(header + 20);
  h.tokenOffset = LeU32Get(header + 24);
  h.tokenCount = LeU32Get(header + 28);
  h.poolOffset = LeU32Get(header + 32);
  h.poolSize = LeU32Get(header + 36);
  h.slotCount = LeU32Get(header + 40);

  // All three blocks are checked before the arrays are resized, so a huge count in the header is
  // refused instead of allocated. Blocks may overlap or come in another order.
  if (!BlockInside(h.codeOffset, h.codeCount, 4, size)) return Fail(error, "code array outside the file");
  if (!BlockInside(h.tokenOffset, h.tokenCount, kScriptTokenSize, size)) {
    return Fail(error, "token table outside the file");
  }
  if (!BlockInside(h.poolOffset, h.poolSize, 1, size)) return Fail(error, "pool outside the file");

  image.code.resize(h.codeCount);
  for (uint32_t i = 0; i < h.codeCount; ++i) image.code[i] = LeU32Get(data + h.codeOffset + 4ull * i);
  image.tokens.resize(h.tokenCount);
  for (uint32_t i = 0; i < h.tokenCount; ++i) {
    const uint8_t* p = data + h.tokenOffset + static_cast<uint64_t>(kScriptTokenSize) * i;
    ScriptToken& token = image.tokens[i];
    token.kind = LeU32Get(p);
    token.a = LeU32Get(p + 4);
    token.b = LeU32Get(p + 8);
    // 0 means not looked up yet, as a found row is kept as row + 1.
    token.c = token.kind == kTokenCommand ? 0 : LeU32Get(p + 12);
  }
  image.pool.assign(data + h.poolOffset, data + h.poolOffset + h.poolSize);
  if (h.poolScrambled == 1) {
    for (uint8_t& byte : image.pool) byte ^= kScriptImagePoolKey;
  }

  if (!ScriptProgramValidate(image.code, image.tokens, image.pool, h.slotCount)) {
    return Fail(error, "code or token operand outside the program");
  }
  return true;
}

bool ScriptProgramValidate(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens,
                           const std::vector<uint8_t>& pool, uint32_t slotCount) {
  // Only tokens can use slots, so more slots than tokens is no program.
  if (slotCount > tokens.size()) return false;
  if (!CodeValid(code, tokens)) return false;
  for (const ScriptToken& token : tokens) {
    if (!TokenValid(token, pool, slotCount)) return false;
  }
  return true;
}

// The arrays are moved, not copied, so the image's program must not be used afterwards. The
// frame's name and position are left alone.
void ScriptImageToFrame(ScriptImage&& image, ScriptFrame& frame) {
  frame.code = std::move(image.code);
  frame.tokens = std::move(image.tokens);
  frame.pool = std::move(image.pool);
  frame.slots.assign(image.header.slotCount, ScriptValue{});
}

std::vector<uint8_t> ScriptImageWrite(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens,
                                      const std::vector<uint8_t>& pool, uint32_t slotCount, bool scramble) {
  // With 10 code entries and 3 tokens, the table starts at 48 + 40 = 88 and the pool at 88 + 48 =
  // 136.
  const uint32_t codeOffset = kScriptImageHeaderSize;
  const uint32_t tokenOffset = codeOffset + static_cast<uint32_t>(code.size() * 4);
  const uint32_t poolOffset = tokenOffset + static_cast<uint32_t>(tokens.size() * kScriptTokenSize);

  std::vector<uint8_t> out(kScriptImageHeaderSize, 0);
  std::memcpy(out.data(), kScriptImageMagic, kScriptImageMagicSize);
  out[6] = scramble ? 1 : 0;
  LeU32Put(out.data() + 8, kScriptImageHeaderSize);
  LeU32Put(out.data() + 16, codeOffset);
  LeU32Put(out.data() + 20, static_cast<uint32_t>(code.size()));
  LeU32Put(out.data() + 24, tokenOffset);
  LeU32Put(out.data() + 28, static_cast<uint32_t>(tokens.size()));
  LeU32Put(out.data() + 32, poolOffset);
  LeU32Put(out.data() + 36, static_cast<uint32_t>(pool.size()));
  LeU32Put(out.data() + 40, slotCount);
  for (uint32_t entry : code) LeU32Append(out, entry);
  for (const ScriptToken& token : tokens) {
    LeU32Append(out, token.kind);
    LeU32Append(out, token.a);
    LeU32Append(out, token.b);
    LeU32Append(out, token.c);
  }
  // XOR with the same key undoes itself, so the reader applies the identical step.
  for (uint8_t byte : pool) out.push_back(scramble ? byte ^ kScriptImagePoolKey : byte);
  return out;
}
