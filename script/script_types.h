// The records of a compiled program and of its run: tokens, values and the
// frame that runs one script at one call level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ScriptTokenKind : uint32_t {
  kTokenCommand = 0,          // a: name offset; c: command row + 1 once looked up
  kTokenWord = 1,             // label, brace, else or operator; a: text; b: offset of a u32 target
  kTokenNamedInteger = 2,     // a: name; b: offset of its i32 value
  kTokenStringConstant = 3,   // b: text
  kTokenIntegerLiteral = 4,   // b: offset of the i32 value; also the store of a computed index
  kTokenStringLiteral = 5,    // b: text
  kTokenFlagName = 6,         // Flag or GlobalFlag without index; a: name
  kTokenNamedString = 7,      // a: name
  kTokenIndexedFlag = 8,      // a: name; c: offset of the i32 index
  kTokenIndexedString = 9,    // a: name; c: offset of the i32 index
  kTokenTemporary = 10,       // not yet assigned; b: slot
  kTokenTemporaryInteger = 11,
  kTokenTemporaryString = 12,
};

// 16 bytes in compiled images: kind and three operands, little-endian.
struct ScriptToken {
  uint32_t kind = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
};
constexpr size_t kScriptTokenSize = 16;

enum ScriptValueType : uint32_t {
  kValueNone = 0,
  kValueInteger = 1,
  kValueString = 2,
};

struct ScriptValue {
  uint32_t type = kValueNone;
  int32_t integer = 0;
  std::string string;  // CP932; meaningful for type 2
};

// A value of type 0 is distinct from no value: handlers return no value as a
// null result.
inline void ScriptValueInit(ScriptValue& value) { value = ScriptValue{}; }
inline void ScriptValueRelease(ScriptValue& value) {
  value.type = kValueNone;
  value.integer = 0;
  value.string.clear();
  value.string.shrink_to_fit();
}

struct ScriptFrame {
  ScriptFrame* below = nullptr;
  ScriptFrame* above = nullptr;
  std::string name;  // CP932 script file name
  int32_t pc = 0;
  int32_t nextPc = 0;
  std::vector<uint32_t> code;       // token indexes and argument counts
  std::vector<ScriptToken> tokens;  // private to the frame: temporaries change kind
  std::vector<uint8_t> pool;        // texts and 32-bit values addressed by byte offset
  std::vector<ScriptValue> slots;   // one per temporary of the program
  int32_t selectId = 0;
  uint32_t selectIdSet = 0;
  int32_t pendingTarget = 0;
  uint8_t pendingFlag = 0;
  uint32_t textProgress[16] = {};
  // Set by a text output handler (StrOut, StrOutNW, StrOutNWC) when a text of
  // its instruction is still unfinished after this run, from its own progress
  // (never from argument pointers, which a nested frame may invalidate); the
  // interpreter then runs the same instruction again.
  uint8_t textUnfinished = 0;
  // The running text output instruction's own state, set at its first step:
  // it stopped screen drawing and releases it at its last step; it draws in
  // the already-read colour; the wheel count when it began. Kept here, not
  // globally, so that a sub-menu frame's output cannot overwrite it.
  uint8_t textDrawingHeld = 0;
  uint8_t textAlreadyColourOn = 0;
  int32_t textWheelMark = 0;
  int32_t skipKind = 0;
  uint8_t subMenuEnabled = 0;
  uint8_t subMenuFrame = 0;
  uint8_t* alreadyRead = nullptr;  // one byte per code entry; owned by the already-read store
  // While the choice engine runs a timed block: the end of that block, which
  // then stands for the code count. -1 otherwise.
  int32_t blockEnd = -1;

  int32_t codeCount() const { return static_cast<int32_t>(code.size()); }
  int32_t tokenCount() const { return static_cast<int32_t>(tokens.size()); }
  // The code count the interpreter runs to: the block end while a timed block runs.
  int32_t runEnd() const { return blockEnd >= 0 && blockEnd < codeCount() ? blockEnd : codeCount(); }
};
