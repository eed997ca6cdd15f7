#include "shell/font_slot.h"

std::array<FontSlot, kFontSlotCount> gFontSlots{};
