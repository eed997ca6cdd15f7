// The template of a standing control (the history, skip, already-read skip,
// auto and window-erase buttons, the buttons of the history view, and the
// script areas): set by the area commands, kept in the script engine and
// turned into click areas by every wait that offers the control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The fixed definitions of the engine, in order.
enum FixedArea : int32_t {
  kAreaHistoryMode = 0,  // opens the history view
  kAreaSkip,
  kAreaAlreadySkip,
  kAreaAutoMode,
  kAreaWindowErase,
  kAreaHistoryNext,  // the history view's buttons
  kAreaHistoryPageNext,
  kAreaHistoryPrev,
  kAreaHistoryPagePrev,
  kAreaHistoryLast,
  kAreaHistoryHead,
  kAreaHistoryExit,
  kAreaHistoryMouseR,
  kFixedAreaCount,
};

// Bit of the flags: an indicate area of the history view.
constexpr uint32_t kAreaFlagHistoryIndicate = 0x80000000u;

struct AreaDefinition {
  uint32_t enabled = 0;  // 0: no area is made from it
  int32_t layer = 0;     // the area lives only while this layer exists and is shown
  int32_t left = 0;      // relative to the layer's position
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t spriteLayer = 0;  // whose image gives the state pictures; -1 none
  int32_t x = 0;            // where the pictures stand in the area's layer
  int32_t y = 0;
  int32_t normalCharacter = 0;  // frame sequences; -1 none
  int32_t focusedCharacter = 0;
  int32_t spareCharacter = 0;  // stored, never shown
  int32_t disabledCharacter = 0;
  int32_t focusSound = 0;  // sound numbers; -1 none
  int32_t hitSound = 0;
  int32_t disabledSound = 0;
  uint32_t flags = 0;
  // Script areas: the script run on a hit; "" a picture-only (hover) area.
  std::optional<std::string> scriptName;  // CP932
  int32_t id = 0;
  AreaDefinition* previous = nullptr;  // the script-area list, in order of creation
  AreaDefinition* next = nullptr;
};
