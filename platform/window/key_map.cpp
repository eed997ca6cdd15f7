/*
 * Translates between Qt key numbers and virtual-key codes with small tables searched from the
 * front, so the order of tests and entries decides which match wins. The forward direction goes
 * from the keypad through letters, function keys and named keys to the place on the board, and
 * last to the character. The reverse skips the place table, whose keys are X key codes and not Qt
 * keys. Both give 0 when nothing matches.
 */
#include "platform/window/key_map.h"

#include <Qt>

#include "platform/window/messages.h"

namespace {

struct KeyCode {
  // A Qt key number, except in kKeysByPlace, where it is an X key code; the two must not be mixed
  // in a lookup.
  int key;
  uint32_t vk;
};

// Keys whose code does not depend on the layout.
constexpr KeyCode kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},     {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},        {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},        {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU},         {Qt::Key_Pause, VK_PAUSE},      {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},      {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},      {Qt::Key_End, VK_END},          {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},          {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},          {Qt::Key_Print, VK_SNAPSHOT},   {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},      {Qt::Key_Help, VK_HELP},        {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},       {Qt::Key_Super_R, VK_RWIN},     {Qt::Key_Menu, VK_APPS},
    {Qt::Key_NumLock, VK_NUMLOCK},    {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Kanji, VK_KANJI},
    {Qt::Key_Zenkaku_Hankaku, VK_KANJI}, {Qt::Key_Henkan, VK_CONVERT}, {Qt::Key_Muhenkan, VK_NONCONVERT},
    {Qt::Key_Hiragana_Katakana, VK_KANA},
};

// Keypad keys other than the digits.
constexpr KeyCode kKeypadKeys[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// Keys by their place on the board (X key codes), for the digit row and the
// punctuation keys, whose characters change with Shift and with the layout.
constexpr KeyCode kKeysByPlace[] = {
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'},
    {18, '9'}, {19, '0'}, {20, VK_OEM_MINUS}, {21, VK_OEM_PLUS}, {34, VK_OEM_4}, {35, VK_OEM_6},
    {47, VK_OEM_1}, {48, VK_OEM_7}, {49, VK_OEM_3}, {51, VK_OEM_5}, {59, VK_OEM_COMMA},
    {60, VK_OEM_PERIOD}, {61, VK_OEM_2}, {94, VK_OEM_102}, {97, VK_OEM_102}, {132, VK_OEM_5},
};

// Characters of the US board, shifted and unshifted, when the place is unknown.
constexpr KeyCode kKeysByCharacter[] = {
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'}, {'*', '8'},
    {'(', '9'}, {')', '0'}, {'-', VK_OEM_MINUS}, {'_', VK_OEM_MINUS}, {'=', VK_OEM_PLUS},
    {'+', VK_OEM_PLUS}, {'[', VK_OEM_4}, {'{', VK_OEM_4}, {']', VK_OEM_6}, {'}', VK_OEM_6},
    {';', VK_OEM_1}, {':', VK_OEM_1}, {'\'', VK_OEM_7}, {'"', VK_OEM_7}, {'`', VK_OEM_3},
    {'~', VK_OEM_3}, {'\\', VK_OEM_5}, {'|', VK_OEM_5}, {',', VK_OEM_COMMA}, {'<', VK_OEM_COMMA},
    {'.', VK_OEM_PERIOD}, {'>', VK_OEM_PERIOD}, {'/', VK_OEM_2}, {'?', VK_OEM_2},
    {Qt::Key_yen, VK_OEM_5},
};

// 0 can mean "not found" because no table entry has it as its code.
template <size_t N>
uint32_t Lookup(const KeyCode (&table)[N], int key) {
  for (const KeyCode& entry : table)
    if (entry.key == key) return entry.vk;
  return 0;
}

}  // namespace

uint32_t VirtualKeyFromToolkitKey(int key, uint32_t nativeScanCode, bool keypad) {
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<uint32_t>(key - Qt::Key_0);
    // Keypad keys missing from this table, such as Enter or the arrows, go on to the named keys
    // below.
    if (uint32_t vk = Lookup(kKeypadKeys, key)) return vk;
  }
  // Qt numbers letters by their ASCII capitals, which are also their virtual-key codes.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
  if (uint32_t vk = Lookup(kNamedKeys, key)) return vk;
  // Place is tried before character, so that Shift+1, arriving as '!' with X key code 10, still
  // gives '1'.
  if (nativeScanCode != 0)
    if (uint32_t vk = Lookup(kKeysByPlace, static_cast<int>(nativeScanCode))) return vk;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint32_t>(key);
  return Lookup(kKeysByCharacter, key);
}

// Where several Qt keys share a code, the first entry wins: VK_RETURN gives Key_Return and not
// Key_Enter.
int ToolkitKeyFromVirtualKey(uint32_t vk, bool& keypad) {
  keypad = false;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<int>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    keypad = true;
    return Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
  }
  // F1 + 23 is F24, the last function key with a code.
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  for (const KeyCode& entry : kNamedKeys)
    if (entry.vk == vk) return entry.key;
  for (const KeyCode& entry : kKeypadKeys)
    if (entry.vk == vk) {
      keypad = true;
      return entry.key;
    }
  // The unshifted character stands first for each punctuation code, so VK_OEM_1 gives ';' and not
  // ':'. Digits were answered above.
  for (const KeyCode& entry : kKeysByCharacter)
    if (entry.vk == vk) return entry.key;
  return 0;
}

// X key code 10 gives 2, the set-1 code of the 1 key. Values below 8 give 0, as the subtraction
// would wrap round.
uint32_t ScanCodeFromNative(uint32_t nativeScanCode) {
  // X key codes are the kernel's key numbers + 8, which equal the set-1 codes
  // for the main block.
  return nativeScanCode >= 8 ? (nativeScanCode - 8) & 0xFFu : 0;
}
