// A real window whose procedure records every message it gets, for tests
// that drive the window system with real toolkit events.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "platform/window/window.h"

struct RecordedMessage {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};

class RecordingWindow {
 public:
  explicit RecordingWindow(int32_t width = 64, int32_t height = 48, uint32_t style = WS_POPUP | WS_VISIBLE) {
    WindowCreateParams params;
    params.className = "TestWindowClass";
    params.style = style;
    params.x = 20;
    params.y = 30;
    params.clientWidth = width;
    params.clientHeight = height;
    // The lambda keeps a pointer to this object, which is why copying is deleted. It passes on its
    // own window argument because handle gets its value only after WindowCreate returns.
    params.procedure = [this](WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // Recorded before the handler runs, so a message always stands ahead of those its handling
      // causes.
      messages.push_back({message, wParam, lParam});
      // An empty result from the handler passes the message on to the default procedure; a value,
      // even 0, stops it here.
      if (handler)
        if (std::optional<LRESULT> result = handler(message, wParam, lParam)) return *result;
      return WindowDefaultProc(window, message, wParam, lParam);
    };
    handle = WindowCreate(params);
  }
  ~RecordingWindow() {
    // A test may have closed the window already. Pending messages are then processed while the
    // members the procedure uses still exist.
    if (WindowExists(handle)) WindowDestroy(handle);
    WindowMessagesProcess();
  }
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  QWidget* widget() const { return static_cast<QWidget*>(WindowToolkitObject(handle)); }
  // The recorded messages among the given numbers, and forgets all.
  std::vector<RecordedMessage> Take(std::initializer_list<uint32_t> only) {
    std::vector<RecordedMessage> kept;
    for (const RecordedMessage& m : messages)
      for (uint32_t number : only)
        if (m.message == number) kept.push_back(m);
    // Messages of other numbers are lost too, so a test must ask for all it needs in one call.
    messages.clear();
    return kept;
  }

  WindowHandle handle = 0;
  std::vector<RecordedMessage> messages;
  std::function<std::optional<LRESULT>(uint32_t, WPARAM, LPARAM)> handler;
};
