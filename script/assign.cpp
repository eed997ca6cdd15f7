/*
 * Evaluates the operands of "=" and, separately, finds the storage behind a single token.
 * CmdAssign lets the kind of the first argument choose the class: a lone operand is copied,
 * several go through IntegerExpression or are joined as text. It only returns the value; writing
 * it to a target is the work of ScriptResultStore. ScriptOperandStorageGet follows the same kinds
 * as ScriptArgumentResolve but creates nothing and substitutes nothing, so its caller can tell
 * unset or out-of-range storage from an empty text or a zero.
 */
#include "script/assign.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/message_box.h"
#include "script/interpreter_inputs.h"

namespace {

struct RangeBox {
  const char* text;
  const char* caption;
};
constexpr RangeBox kGlobalFlagBox{"GlobalFlagTable Out Of Area\n\n  GlobalFlag[%d]", "GlobalFlag Out Of Area Error"};
constexpr RangeBox kFlagBox{"FlagTable Out Of Area\n\n  Flag[%d]", "Flag Out Of Area Error"};
constexpr RangeBox kGlobalStringBox{"GlobalStringTable Out Of Area\n\n  GlobalStringFlag[%d]",
                                    "GlobalFlag Out Of Area Error"};
constexpr RangeBox kStringBox{"StringTable Out Of Area\n\n  StringFlag[%d]", "NomalFlag Out Of Area Error"};

// Shows the box and tells whether the index lies inside the table.
bool IndexChecked(const RangeBox& box, int32_t index, int32_t size) {
  if (index >= 0 && index < size) return true;
  char text[96];
  std::snprintf(text, sizeof text, box.text, index);
  MessageBox(0, text, box.caption, MB_OK | MB_ICONSTOP);
  return false;
}

const uint8_t* PoolAddress(const ScriptFrame& frame, uint32_t offset) {
  if (static_cast<uint64_t>(offset) + 4 > frame.pool.size()) return nullptr;
  return frame.pool.data() + offset;
}

// Takes a reference so that the address is that of the table element or slot, not of a local copy.
const uint8_t* IntegerAddress(const int32_t& value) { return reinterpret_cast<const uint8_t*>(&value); }

// Keeps "never set" (null) apart from "set but empty" ("").
const char* OptionalText(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

// --- Integer expressions ----------------------------------------------------

enum class Operator : uint8_t { kRemainder, kMultiply, kDivide, kAdd, kSubtract, kLess, kEqual, kGreater };

// Only the first byte counts, so "=" and "==" are the same operator. An empty text stops at its
// NUL and gives none.
std::optional<Operator> OperatorOf(const char* text) {
  switch (text[0]) {
    case '%': return Operator::kRemainder;
    case '*': return Operator::kMultiply;
    case '/': return Operator::kDivide;
    case '+': return Operator::kAdd;
    case '-': return Operator::kSubtract;
    case '<': return Operator::kLess;
    case '=': return Operator::kEqual;
    case '>': return Operator::kGreater;
    default: return std::nullopt;
  }
}

// Only the order of these numbers matters: IntegerExpression compares them to decide which
// operator is applied first.
int Precedence(Operator op) {
  switch (op) {
    case Operator::kRemainder:
    case Operator::kMultiply:
    case Operator::kDivide:
      return 9;
    case Operator::kAdd:
    case Operator::kSubtract:
      return 8;
    default:
      return 7;
  }
}

int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// Sums, differences and products are formed unsigned because signed overflow is undefined in C++:
// 2147483647 + 1 wraps to -2147483648.
int32_t Apply(Operator op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a);
  const uint32_t ub = static_cast<uint32_t>(b);
  switch (op) {
    case Operator::kAdd: return Wrap(ua + ub);
    case Operator::kSubtract: return Wrap(ua - ub);
    case Operator::kMultiply: return Wrap(ua * ub);
    case Operator::kDivide:
      if (a == 0 || b == 0) return 0;
      // The true quotient, 2147483648, does not fit in 32 bits, and the machine division could
      // trap; the wrapped result is given instead.
      if (a == INT_MIN && b == -1) return INT_MIN;
      return a / b;
    case Operator::kRemainder:
      if (a == 0 || b == 0) return 0;
      // A remainder by -1 is 0 for every a. Answering early avoids INT_MIN % -1, which is
      // undefined like the matching division.
      if (b == -1) return 0;
      return a % b;
    case Operator::kLess: return a < b ? 1 : 0;
    case Operator::kEqual: return a == b ? 1 : 0;
    case Operator::kGreater: return a > b ? 1 : 0;
  }
  return 0;
}

// One item of the postfix sequence: an operand or an operator.
struct PostfixItem {
  // op has meaning only when isOperator is true, value only when it is false.
  bool isOperator = false;
  Operator op = Operator::kAdd;
  int32_t value = 0;
};

// Reorders the operands into postfix with an operator stack, then evaluates that sequence. 2 + 3 *
// 4 < 20 becomes 2 3 4 * + 20 <, which runs as 12, then 14, then 14 < 20, giving 1.
int32_t IntegerExpression(const ScriptArguments& args) {
  std::vector<PostfixItem> output;
  std::vector<Operator> stack;
  for (int32_t i = 0; i < args.Count(); ++i) {
    const uint32_t kind = args.Kind(i);
    if (kind == kTokenWord) {
      std::optional<Operator> op = OperatorOf(args.Text(i));
      // A word that starts with no operator is passed over, as are operands of the string class
      // further down.
      if (!op) continue;
      // Popping on equal precedence is what binds to the left: 10 - 4 - 3 gives 6 - 3 = 3. With >
      // in place of >= it would be 10 - (4 - 3) = 9.
      while (!stack.empty() && Precedence(stack.back()) >= Precedence(*op)) {
        output.push_back({true, stack.back(), 0});
        stack.pop_back();
      }
      stack.push_back(*op);
    } else if (ScriptKindIsInteger(kind)) {
      output.push_back({false, Operator::kAdd, args.Int(i)});
    }
  }
  while (!stack.empty()) {
    output.push_back({true, stack.back(), 0});
    stack.pop_back();
  }

  // An operand that is not there counts as 0.
  std::vector<int32_t> values;
  auto pop = [&values]() {
    if (values.empty()) return 0;
    int32_t top = values.back();
    values.pop_back();
    return top;
  };
  for (const PostfixItem& item : output) {
    if (!item.isOperator) {
      values.push_back(item.value);
      continue;
    }
    // The right operand was pushed last, so it comes off first; swapping these two lines would
    // reverse subtraction, division, remainder and the comparisons. For "5 -" the 5 becomes b and
    // the absent a is 0, giving -5.
    const int32_t b = pop();
    const int32_t a = pop();
    values.push_back(Apply(item.op, a, b));
  }
  return values.empty() ? 0 : values.back();
}

std::unique_ptr<ScriptValue> IntegerValue(int32_t integer) {
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueInteger;
  value->integer = integer;
  return value;
}

std::unique_ptr<ScriptValue> StringValue(std::string text) {
  auto value = std::make_unique<ScriptValue>();
  value->type = kValueString;
  value->string = std::move(text);
  return value;
}

}  // namespace

bool ScriptKindIsInteger(uint32_t kind) {
  // A Flag name without index belongs to this class although resolving it gives no address, so it
  // takes part in an expression as 0.
  return kind == kTokenNamedInteger || kind == kTokenIntegerLiteral || kind == kTokenFlagName ||
         kind == kTokenIndexedFlag || kind == kTokenTemporaryInteger;
}

bool ScriptKindIsString(uint32_t kind) {
  // Words and temporaries not yet assigned are in neither class.
  return kind == kTokenStringConstant || kind == kTokenStringLiteral || kind == kTokenNamedString ||
         kind == kTokenIndexedString || kind == kTokenTemporaryString;
}

// A null return means no result at all, while the ScriptValue made at the ends of both branches
// stands for a first operand of neither class, such as a word.
std::unique_ptr<ScriptValue> CmdAssign(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const uint32_t first = args.Kind(0);

  if (args.Count() == 1) {
    if (ScriptKindIsInteger(first)) return IntegerValue(args.Int(0));
    if (ScriptKindIsString(first)) {
      // A string variable that was never set gives no result, not an empty string.
      if (!args.IsText(0)) return nullptr;
      return StringValue(args.Text(0));
    }
    return std::make_unique<ScriptValue>();
  }

  if (ScriptKindIsInteger(first)) return IntegerValue(IntegerExpression(args));
  if (ScriptKindIsString(first)) {
    // The length is summed before anything is joined, so an oversized text is refused without
    // being built. Exactly 65536 bytes still pass; 65537 show the box.
    size_t length = 0;
    for (int32_t i = 0; i < args.Count(); ++i) {
      if (ScriptKindIsString(args.Kind(i)) && args.IsText(i)) length += std::strlen(args.Text(i));
    }
    if (length > kScriptStringMax) {
      char text[96];
      std::snprintf(text, sizeof text, "String Length Over Error\n\n  Length:[%zu] (at most %zu bytes)", length,
                    kScriptStringMax);
      MessageBox(0, text, "String Length Error", MB_OK | MB_ICONSTOP);
      return nullptr;
    }
    std::string joined;
    joined.reserve(length);
    for (int32_t i = 0; i < args.Count(); ++i) {
      // Must use the same filter as the loop that measured the length. Operators and integers are
      // skipped, so "ab" + 5 + "cd" gives "abcd".
      if (ScriptKindIsString(args.Kind(i)) && args.IsText(i)) joined += args.Text(i);
    }
    // A join of nothing but empty texts gives no result, whereas a single empty operand, handled
    // earlier, gives an empty string value.
    if (joined.empty()) return nullptr;
    return StringValue(std::move(joined));
  }
  return std::make_unique<ScriptValue>();
}

// The pointers lead into live storage and hold only until that storage is changed or moved. Token,
// and kind for a valid index, are filled in even when no storage is found.
ScriptArgument ScriptOperandStorageGet(ScriptEngine& engine, ScriptFrame& frame, uint32_t tokenIndex) {
  ScriptArgument storage;
  storage.token = tokenIndex;
  if (tokenIndex >= frame.tokens.size()) return storage;
  const ScriptToken& token = frame.tokens[tokenIndex];
  storage.kind = token.kind;
  AppSettings& settings = ScriptSettings();
  switch (token.kind) {
    case kTokenWord:
      storage.text = ScriptPoolText(frame, token.a);
      break;
    case kTokenNamedInteger:
    case kTokenIntegerLiteral:
      storage.integer = PoolAddress(frame, token.b);
      break;
    case kTokenStringConstant:
    case kTokenStringLiteral:
      storage.text = ScriptPoolText(frame, token.b);
      break;
    case kTokenNamedString: {
      std::string_view name = ScriptTokenName(frame, token);
      if (name == kProtagonistVariableName) {
        storage.text = settings.gProtagonistName.c_str();
      } else if (name == kTempGlobalStringName) {
        storage.text = OptionalText(engine.tempglobalstring);
      } else if (name == kGeneralStringName) {
        storage.text = OptionalText(engine.generalString);
      }
      break;
    }
    case kTokenIndexedFlag: {
      std::string_view name = ScriptTokenName(frame, token);
      int32_t index = 0;
      if (!ScriptPoolInt32Get(frame, token.c, index)) break;
      if (name == "GlobalFlag") {
        if (IndexChecked(kGlobalFlagBox, index, kGlobalFlagCount)) {
          // After the range box the integer stays null, where ScriptArgumentResolve would point at
          // a zero.
          storage.integer = IntegerAddress(settings.gGlobalFlags[index]);
        }
      } else if (name == "Flag") {
        if (IndexChecked(kFlagBox, index, kFlagCount)) storage.integer = IntegerAddress(engine.Flag[index]);
      }
      break;
    }
    case kTokenIndexedString: {
      std::string_view name = ScriptTokenName(frame, token);
      int32_t index = 0;
      if (!ScriptPoolInt32Get(frame, token.c, index)) break;
      if (name == "GlobalString") {
        if (IndexChecked(kGlobalStringBox, index, kGlobalStringCount)) {
          // An element that was never set gives a null text and stays unset.
          storage.text = OptionalText(settings.gGlobalStrings[index]);
        }
      } else if (name == "String") {
        if (IndexChecked(kStringBox, index, kStringCount)) storage.text = OptionalText(engine.String[index]);
      }
      break;
    }
    case kTokenTemporaryInteger:
    case kTokenTemporaryString: {
      if (token.b >= frame.slots.size()) break;
      const ScriptValue& slot = frame.slots[token.b];
      if (slot.type == kValueInteger) {
        storage.integer = IntegerAddress(slot.integer);
      } else {
        storage.text = slot.string.c_str();
      }
      break;
    }
    default:  // Flag names without index, unassigned temporaries, commands
      break;
  }
  return storage;
}
