// Virtual-key codes for the toolkit's key events. The code depends on the key,
// not on the character Shift gives it: Shift+1 is still '1' (0x31). Keypad
// digits (with Num Lock on) are VK_NUMPAD0..9; with Num Lock off the keypad
// keys arrive as the arrows and the other navigation keys.
#pragma once

#include <cstdint>

// toolkitKey is the toolkit's key number, nativeScanCode the X key code (8 +
// the kernel's key number; 0 when unknown), keypad whether the key lies on the
// keypad. 0 when the key has no code.
uint32_t VirtualKeyFromToolkitKey(int toolkitKey, uint32_t nativeScanCode, bool keypad);
// The toolkit key number that produces a virtual-key code (for injected input);
// keypad tells whether it is a keypad key. 0 when there is none.
int ToolkitKeyFromVirtualKey(uint32_t virtualKey, bool& keypad);
// The hardware scan code (set 1) of an X key code, for lParam bits 16-23.
uint32_t ScanCodeFromNative(uint32_t nativeScanCode);
