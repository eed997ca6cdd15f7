// A listener sees every message that reaches a window's base handler (the
// click-area list, the movie player); it cannot stop the handling.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

class MessageListener {
 public:
  virtual ~MessageListener() = default;
  virtual void HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
  uint8_t kind = 0;  // 1: the movie player
};

constexpr uint8_t kListenerKindMovie = 1;
