/*
 * Checks the translation between Qt keys and Windows virtual key codes in both directions. The
 * first test feeds key, scan code and keypad flag into one table of expected codes; the second
 * sends codes to Qt keys and back.
 */
#include "platform/window/key_map.h"

#include <gtest/gtest.h>

#include <Qt>

#include "platform/window/messages.h"

// Shift changes the key Qt reports, while the virtual code must name the physical key. A known
// scan code settles which key that is; with scan code 0 the character has to decide, so @ gives 2
// as on a US board. The keypad flag separates the same key on two blocks: an asterisk is
// VK_MULTIPLY there but 8 at place 17.
TEST(KeyMap, CodesComeFromTheKeyNotFromTheShiftedCharacter) {
  struct Case {
    int key;
    uint32_t scanCode;
    bool keypad;
    uint32_t vk;
  } cases[] = {
      {Qt::Key_Exclam, 0, false, '1'},             // Shift+1, place unknown
      {Qt::Key_Exclam, 10, false, '1'},            // Shift+1 by place
      {Qt::Key_QuoteDbl, 11, false, '2'},          // Shift+2 on a Japanese board
      {Qt::Key_At, 0, false, '2'},                 // Shift+2 on a US board
      {Qt::Key_ParenRight, 0, false, '0'},
      {Qt::Key_A, 38, false, 'A'},
      {Qt::Key_Z, 0, false, 'Z'},
      {Qt::Key_0, 0, true, VK_NUMPAD0},
      {Qt::Key_9, 0, true, VK_NUMPAD0 + 9},
      {Qt::Key_2, 0, true, 98},
      {Qt::Key_Left, 0, true, VK_LEFT},            // keypad 4 with Num Lock off
      {Qt::Key_Enter, 0, true, VK_RETURN},
      {Qt::Key_Asterisk, 0, true, VK_MULTIPLY},
      {Qt::Key_Asterisk, 17, false, '8'},          // Shift+8 on the main block
      {Qt::Key_Return, 36, false, VK_RETURN},
      {Qt::Key_Space, 65, false, VK_SPACE},
      {Qt::Key_Escape, 9, false, VK_ESCAPE},
      {Qt::Key_Control, 37, false, VK_CONTROL},
      {Qt::Key_Shift, 50, false, VK_SHIFT},
      {Qt::Key_Alt, 64, false, VK_MENU},
      {Qt::Key_PageUp, 0, false, VK_PRIOR},
      {Qt::Key_PageDown, 0, false, VK_NEXT},
      {Qt::Key_Menu, 0, false, VK_APPS},
      {Qt::Key_F1, 67, false, VK_F1},
      {Qt::Key_F12, 96, false, VK_F1 + 11},
      {Qt::Key_Minus, 20, false, VK_OEM_MINUS},
      {Qt::Key_Underscore, 0, false, VK_OEM_MINUS},
      {Qt::Key_Backslash, 97, false, VK_OEM_102},  // Japanese "ro" key
      {Qt::Key_Muhenkan, 102, false, VK_NONCONVERT},
      {Qt::Key_Henkan, 100, false, VK_CONVERT},
      {Qt::Key_unknown, 0, false, 0},
  };
  // The stream stays in hex, so scan code 10 appears as a in a failure message.
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyFromToolkitKey(c.key, c.scanCode, c.keypad), c.vk) << std::hex << c.key << " " << c.scanCode;
}

TEST(KeyMap, EveryInjectableCodeMapsBack) {
  const uint32_t codes[] = {'1', 'A', VK_NUMPAD0 + 5, VK_RETURN, VK_SPACE, VK_ESCAPE, VK_CONTROL,
                            VK_LEFT, VK_RIGHT, VK_PRIOR, VK_F1 + 4, VK_OEM_2, VK_MULTIPLY};
  for (uint32_t vk : codes) {
    bool keypad = false;
    // The flag is an output here and must be passed back: it tells VK_NUMPAD0 + 5 from the digit 5
    // of the main block. A returned key of 0 means that the code has no Qt key.
    const int key = ToolkitKeyFromVirtualKey(vk, keypad);
    ASSERT_NE(key, 0) << vk;
    EXPECT_EQ(VirtualKeyFromToolkitKey(key, 0, keypad), vk) << vk;
  }
}
