/*
 * Turns the tokens of a frame into values a command handler can read, and writes a handler's
 * result back into a token. ScriptArgumentResolve switches on the token kind and hands out an
 * address into the pool, the settings, the engine's tables or a temporary slot. It copies no
 * value, so an argument is good only while that storage stays where it is. ScriptResultStore goes
 * the other way by the same kinds, and its store into a temporary also sets the token kind that a
 * later resolve depends on. The accessors of ScriptArguments then hide missing and null arguments
 * from the handlers.
 */
#include "script/arguments.h"

#include <cstdio>
#include <cstring>

#include "platform/window/message_box.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/global_data_lock.h"

// Spelled as CP932 bytes because names are compared byte for byte with pool text; the encoding of
// this source then plays no part.
const char kProtagonistVariableName[] = "\x8E\xE5\x90\x6C\x8C\xF6";
const char kTempGlobalStringName[] = "tempglobalstring";
const char kGeneralStringName[] = "\x94\xC4\x97\x70\x95\xB6\x8E\x9A\x95\xCF\x90\x94";

namespace {

// Read in place of an element outside its table.
constexpr uint8_t kZeroInteger[4] = {0, 0, 0, 0};

// Get returns a reference, so the missing case needs an object that outlives the call. Both
// pointers are null and kind and token are kArgumentNoToken.
const ScriptArgument kMissingArgument{};

// text is a printf format that takes exactly one int, the offending index.
struct RangeBox {
  const char* text;
  const char* caption;
};
constexpr RangeBox kGlobalFlagBox{"GlobalFlag Out Of Area\n\n  GlobalFlag[%d]", "GlobalFlag Out Of Area Error"};
constexpr RangeBox kFlagBox{"NomalFlag Out Of Area\n\n  Flag[%d]", "NomalFlag Out Of Area Error"};
constexpr RangeBox kGlobalStringBox{"GlobalString Out Of Area\n\n  GlobalString[%d]", "GlobalString Out Of Area Error"};
constexpr RangeBox kStringBox{"NomalString Out Of Area\n\n  String[%d]", "NomalFlag Out Of Area Error"};

void RangeBoxShow(const RangeBox& box, int32_t index) {
  char text[96];
  std::snprintf(text, sizeof text, box.text, index);
  MessageBox(0, text, box.caption, MB_OK | MB_ICONSTOP);
}

// The index is a signed value from the script, so the lower bound matters as well: -1 would pass a
// test against the size alone.
bool InRange(int32_t index, int32_t size) { return index >= 0 && index < size; }

// The integer and string variable tables a token names.
enum class Table { kNone, kGlobal, kEngine };

// The match is exact and case-sensitive. On kNone the callers leave the argument null or store
// nothing.
Table IntegerTable(std::string_view name) {
  if (name == "GlobalFlag") return Table::kGlobal;
  if (name == "Flag") return Table::kEngine;
  return Table::kNone;
}

Table StringTable(std::string_view name) {
  if (name == "GlobalString") return Table::kGlobal;
  if (name == "String") return Table::kEngine;
  return Table::kNone;
}

// The named string variable a kind-7 name stands for, or null.
std::optional<std::string>* EngineNamedString(ScriptEngine& engine, std::string_view name) {
  // The protagonist's name is not found here: it lives in the settings as a plain string, and both
  // callers test for it first.
  if (name == kTempGlobalStringName) return &engine.tempglobalstring;
  if (name == kGeneralStringName) return &engine.generalString;
  return nullptr;
}

// The sum is widened to 64 bits because a 32-bit one could wrap: offset 0xFFFFFFFE plus 4 would
// become 2 and pass. The address may be unaligned, so read it with memcpy.
const uint8_t* PoolInt32Address(const ScriptFrame& frame, uint32_t offset) {
  if (static_cast<uint64_t>(offset) + 4 > frame.pool.size()) return nullptr;
  return frame.pool.data() + offset;
}

}  // namespace

const ScriptArgument& ScriptArguments::Get(int32_t i) const {
  // count is a public field, so the array's capacity is tested as well to keep the access inside
  // items.
  if (i < 0 || i >= count || i >= kScriptArgumentMax) return kMissingArgument;
  return items[i];
}

int32_t ScriptArguments::Int(int32_t i) const {
  const ScriptArgument& argument = Get(i);
  if (argument.integer == nullptr) return 0;
  int32_t value;
  // Copied byte-wise because the address may point at an unaligned place in the pool.
  std::memcpy(&value, argument.integer, sizeof value);
  return value;
}

const char* ScriptArguments::Text(int32_t i) const {
  const ScriptArgument& argument = Get(i);
  return argument.text != nullptr ? argument.text : "";
}

// Searching for the NUL first keeps later C-string reads inside the pool. An offset on the last
// NUL gives "", while an offset equal to the pool size gives null.
const char* ScriptPoolText(const ScriptFrame& frame, uint32_t offset) {
  if (offset >= frame.pool.size()) return nullptr;
  const void* end = std::memchr(frame.pool.data() + offset, 0, frame.pool.size() - offset);
  if (end == nullptr) return nullptr;
  return reinterpret_cast<const char*>(frame.pool.data() + offset);
}

bool ScriptPoolInt32Get(const ScriptFrame& frame, uint32_t offset, int32_t& value) {
  const uint8_t* address = PoolInt32Address(frame, offset);
  if (address == nullptr) return false;
  std::memcpy(&value, address, sizeof value);
  return true;
}

bool ScriptPoolInt32Set(ScriptFrame& frame, uint32_t offset, int32_t value) {
  if (static_cast<uint64_t>(offset) + 4 > frame.pool.size()) return false;
  std::memcpy(frame.pool.data() + offset, &value, sizeof value);
  return true;
}

std::string_view ScriptTokenName(const ScriptFrame& frame, const ScriptToken& token) {
  const char* name = ScriptPoolText(frame, token.a);
  // A string_view must not be built from a null pointer, so an unreadable name becomes the empty
  // view, which matches none of the known names.
  return name != nullptr ? std::string_view(name) : std::string_view();
}

// The argument starts with both pointers null, and a path that breaks early leaves it so, with
// token and, for a valid index, kind still filled in.
ScriptArgument ScriptArgumentResolve(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex) {
  ScriptArgument argument;
  argument.token = tokenIndex;
  if (tokenIndex >= frame.tokens.size()) return argument;
  const ScriptToken& token = frame.tokens[tokenIndex];
  argument.kind = token.kind;
  AppSettings& settings = ScriptSettings();
  switch (token.kind) {
    case kTokenWord:
      argument.text = ScriptPoolText(frame, token.a);
      break;
    case kTokenNamedInteger:
    case kTokenIntegerLiteral:
      // Hands out the pool bytes themselves, so a later ScriptResultStore into the same offset
      // shows through this argument.
      argument.integer = PoolInt32Address(frame, token.b);
      break;
    case kTokenStringConstant:
    case kTokenStringLiteral:
      argument.text = ScriptPoolText(frame, token.b);
      break;
    case kTokenNamedString: {
      std::string_view name = ScriptTokenName(frame, token);
      if (name == kProtagonistVariableName) {
        argument.text = settings.gProtagonistName.c_str();
      } else if (std::optional<std::string>* variable = EngineNamedString(engine, name)) {
        // A variable that was never set leaves the text null: IsNull is true, although Text still
        // reads as "".
        if (variable->has_value()) argument.text = (*variable)->c_str();
      }
      break;
    }
    case kTokenIndexedFlag: {
      Table table = IntegerTable(ScriptTokenName(frame, token));
      int32_t index = 0;
      // Operand c is the pool offset of the index, not the index itself: for Flag[3], a leads to
      // "Flag" and c to four bytes holding 3.
      if (table == Table::kNone || !ScriptPoolInt32Get(frame, token.c, index)) break;
      if (table == Table::kGlobal) {
        if (InRange(index, kGlobalFlagCount)) {
          argument.integer = reinterpret_cast<const uint8_t*>(&settings.gGlobalFlags[index]);
        } else {
          RangeBoxShow(kGlobalFlagBox, index);
          // Pointing at a zero keeps the argument an integer. GlobalFlag[-1] shows the box and
          // reads as 0, with IsInteger still true.
          argument.integer = kZeroInteger;
        }
      } else if (InRange(index, kFlagCount)) {
        argument.integer = reinterpret_cast<const uint8_t*>(&engine.Flag[index]);
      } else {
        RangeBoxShow(kFlagBox, index);
        argument.integer = kZeroInteger;
      }
      break;
    }
    case kTokenIndexedString: {
      Table table = StringTable(ScriptTokenName(frame, token));
      int32_t index = 0;
      if (table == Table::kNone || !ScriptPoolInt32Get(frame, token.c, index)) break;
      std::optional<std::string>* element = nullptr;
      if (table == Table::kGlobal) {
        if (InRange(index, kGlobalStringCount)) {
          element = &settings.gGlobalStrings[index];
        } else {
          RangeBoxShow(kGlobalStringBox, index);
        }
      } else if (InRange(index, kStringCount)) {
        element = &engine.String[index];
      } else {
        RangeBoxShow(kStringBox, index);
      }
      // An unknown table name has already left the case, so a null element here means the index
      // was outside its table.
      if (element == nullptr) {
        argument.text = "";
        break;
      }
      // Reading an element that was never set creates it as an empty string, so it counts as set
      // from then on. ScriptOperandStorageGet leaves such an element unset.
      if (!element->has_value()) {
        std::lock_guard data(gGlobalDataLock);  // a global string is set here too
        element->emplace();
      }
      argument.text = (*element)->c_str();
      break;
    }
    case kTokenTemporaryInteger:
    case kTokenTemporaryString: {
      if (token.b >= frame.slots.size()) break;
      ScriptValue& slot = frame.slots[token.b];
      // The slot's own type picks the pointer, not the token kind; a slot of any type but integer
      // is read as text.
      if (slot.type == kValueInteger) {
        argument.integer = reinterpret_cast<const uint8_t*>(&slot.integer);
      } else {
        argument.text = slot.string.c_str();
      }
      break;
    }
    default:  // commands, Flag names without index, unassigned temporaries
      break;
  }
  return argument;
}

// The kind of the target decides what is kept. A string result puts 0 into an integer target, and
// a result that is not a string leaves a string target as it was.
void ScriptResultStore(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex, const ScriptValue& result) {
  if (tokenIndex >= frame.tokens.size()) return;
  ScriptToken& token = frame.tokens[tokenIndex];
  AppSettings& settings = ScriptSettings();
  const bool isString = result.type == kValueString;
  const int32_t integer = isString ? 0 : result.integer;
  switch (token.kind) {
    case kTokenNamedInteger:
    case kTokenIntegerLiteral:
      // Overwrites the value in the pool, so tokens whose operand b is the same offset see the new
      // number.
      ScriptPoolInt32Set(frame, token.b, integer);
      break;
    case kTokenNamedString: {
      if (!isString) break;
      std::string_view name = ScriptTokenName(frame, token);
      if (name == kProtagonistVariableName) {
        std::lock_guard data(gGlobalDataLock);
        settings.gProtagonistName = result.string;
      } else if (std::optional<std::string>* variable = EngineNamedString(engine, name)) {
        *variable = result.string;
      }
      break;
    }
    case kTokenIndexedFlag: {
      Table table = IntegerTable(ScriptTokenName(frame, token));
      int32_t index = 0;
      if (table == Table::kNone || !ScriptPoolInt32Get(frame, token.c, index)) break;
      if (table == Table::kGlobal) {
        if (InRange(index, kGlobalFlagCount)) {
          // The lock is for the table in the settings; the engine's own Flag table is written
          // without it.
          std::lock_guard data(gGlobalDataLock);
          settings.gGlobalFlags[index] = integer;
        } else {
          RangeBoxShow(kGlobalFlagBox, index);
        }
      } else if (InRange(index, kFlagCount)) {
        engine.Flag[index] = integer;
      } else {
        RangeBoxShow(kFlagBox, index);
      }
      break;
    }
    case kTokenIndexedString: {
      if (!isString) break;
      Table table = StringTable(ScriptTokenName(frame, token));
      int32_t index = 0;
      if (table == Table::kNone || !ScriptPoolInt32Get(frame, token.c, index)) break;
      if (table == Table::kGlobal && InRange(index, kGlobalStringCount)) {
        std::lock_guard data(gGlobalDataLock);
        settings.gGlobalStrings[index] = result.string;
      } else if (table == Table::kEngine && InRange(index, kStringCount)) {
        engine.String[index] = result.string;
      }
      break;
    }
    // A temporary takes on the class of its latest result. Without the change of kind, a token
    // still marked kTokenTemporary would fall into the default case of ScriptArgumentResolve and
    // read as null. A result that is neither integer nor string changes neither token nor slot.
    case kTokenTemporary:
    case kTokenTemporaryInteger:
    case kTokenTemporaryString: {
      if (token.b >= frame.slots.size()) break;
      ScriptValue& slot = frame.slots[token.b];
      if (result.type == kValueInteger) {
        token.kind = kTokenTemporaryInteger;
        ScriptValueRelease(slot);
        slot.type = kValueInteger;
        slot.integer = result.integer;
      } else if (isString) {
        token.kind = kTokenTemporaryString;
        ScriptValueRelease(slot);
        slot.type = kValueString;
        slot.string = result.string;
      }
      break;
    }
    default:  // string constants and literals, Flag names without index
      break;
  }
}
