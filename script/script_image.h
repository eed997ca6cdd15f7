// Compiled script images: a 48-byte header followed by the code array, the
// token table and the pool of a program, all integers little-endian and every
// offset counted from the start of the file.
//
//   0  "QZS"                 the only bytes that tell an image from a text
//   6  u16 pool scrambled    1: every pool byte is stored XOR kScriptImagePoolKey
//   8  u32 header size       min(size, 48) header bytes are read; the rest read as 0
//  16  u32 code offset,  20 u32 code count (u32 entries)
//  24  u32 token offset, 28 u32 token count (16 bytes each: kind, a, b, c)
//  32  u32 pool offset,  36 u32 pool size in bytes
//  40  u32 number of temporary value slots
//
// The reader checks every block, code entry and token operand against the
// data, so that a program it accepts never reads outside its arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/script_types.h"

constexpr char kScriptImageMagic[] = "QZS";
constexpr size_t kScriptImageMagicSize = 3;
constexpr uint32_t kScriptImageHeaderSize = 48;
// The one-byte key of scrambled pools, shared with the tool that writes images.
constexpr uint8_t kScriptImagePoolKey = 0x5C;

struct ScriptImageHeader {
  uint16_t poolScrambled = 0;
  uint32_t headerSize = 0;
  uint32_t codeOffset = 0;
  uint32_t codeCount = 0;
  uint32_t tokenOffset = 0;
  uint32_t tokenCount = 0;
  uint32_t poolOffset = 0;
  uint32_t poolSize = 0;
  uint32_t slotCount = 0;
};

// The program of an image.
struct ScriptImage {
  ScriptImageHeader header;
  std::vector<uint32_t> code;
  std::vector<ScriptToken> tokens;
  std::vector<uint8_t> pool;  // unscrambled
};

// True when the data begins with "QZS".
bool ScriptImageIs(const uint8_t* data, size_t size);

// Reads and checks an image. The command-row cache (c of kind-0 tokens) is
// cleared and a scrambled pool is unscrambled. False, with the reason in
// error, for an image that is truncated or whose blocks, code or operands
// point outside it.
bool ScriptImageRead(const uint8_t* data, size_t size, ScriptImage& image, std::string* error = nullptr);

// The checks of a program that every reader of compiled code makes: every
// code entry that names a token names one of the table, every command has
// its count and its arguments inside the code, every token operand lies in
// the pool, every temporary names one of the slots, and there are no more
// slots than tokens. The command-row cache (c of kind-0 tokens) is not looked at.
bool ScriptProgramValidate(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens,
                           const std::vector<uint8_t>& pool, uint32_t slotCount);

// Gives the program to a frame: code, tokens, pool and one empty slot per
// temporary.
void ScriptImageToFrame(ScriptImage&& image, ScriptFrame& frame);

// Writes an image with a 48-byte header, the code array, the token table and
// the pool in this order; the pool is scrambled when scramble is set.
std::vector<uint8_t> ScriptImageWrite(const std::vector<uint32_t>& code, const std::vector<ScriptToken>& tokens,
                                      const std::vector<uint8_t>& pool, uint32_t slotCount, bool scramble);
