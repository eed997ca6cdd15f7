/*
 * Holds the shared font slots and changes or reads their face names under one lock.
 */
#include "shell/font_slot.h"

#include <algorithm>
#include <cstring>

#include "shell/app_settings.h"

std::array<FontSlot, kFontSlotCount> gFontSlots{};
std::mutex gFontSlotLock;
FontRecordHooks gFontRecordHooks;

void FontSlotsFaceSet(std::string_view faceCp932) {
  const std::string face = SettingsTextBound(faceCp932.substr(0, faceCp932.find('\0')), kFontFaceNameSize - 1);
  {
    std::lock_guard lock(gFontSlotLock);
    for (FontSlot& slot : gFontSlots) {
      // Cleared first, so that a shorter name leaves no tail of the old one and a NUL always
      // follows it.
      slot.font.faceName.fill(0);
      std::copy(face.begin(), face.end(), slot.font.faceName.begin());
    }
  }
  // Called after the lock is released: the rebuild takes it itself, and a std::mutex cannot be
  // taken twice by one thread.
  if (gFontRecordHooks.recordsRebuild) gFontRecordHooks.recordsRebuild();
}

std::string FontSlotFaceGet(int slot) {
  if (slot < 0 || slot >= kFontSlotCount) slot = 0;
  std::lock_guard lock(gFontSlotLock);
  const auto& face = gFontSlots[slot].font.faceName;
  return std::string(face.data(), strnlen(face.data(), face.size()));
}
