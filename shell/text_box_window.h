// The text input box: a one-line edit control lying on the game window, in
// which the player types a text (a name) shown over the game picture in the
// face of font slot 0 and a colour the script chooses. Most keys are passed
// on to the game window. At most one box exists: the game window's owned
// child. The game thread creates, deletes, reads and sets it only through
// requests, so that it never touches the toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "shell/engine_window.h"

// Requests to the box's window (sent): its text is read into / set from the
// std::string that lParam points to (CP932).
constexpr uint32_t kMessageTextBoxTextGet = 0x8020;
constexpr uint32_t kMessageTextBoxTextSet = 0x8021;

class TextBoxWindow : public EngineWindow {
 public:
  TextBoxWindow();
  ~TextBoxWindow() override;

  LRESULT HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) override;
  bool Create() override;  // main thread

  std::string faceName;     // CP932, of font slot 0
  int32_t fontHeight = 0;   // the box height
  uint32_t colour = 0;      // COLORREF 0x00BBGGRR
  EngineWindow* owner = nullptr;
};

// Stores the place, size, parent and colour and creates the window through
// the application window. False when no window was made.
bool TextBoxWindowCreate(TextBoxWindow& box, EngineWindow& parent, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t colour);

// What the four script commands do (game thread).
// "TextBoxSet": with fewer than four values nothing happens; colour is used
// when five were given, else black.
void TextBoxSet(int32_t argumentCount, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
void TextBoxDelete();
// The box's text; empty when it is empty or there is no box.
std::string TextBoxStringGet();
// Without an argument, or without a box, nothing happens.
void TextBoxStringSet(bool given, const std::string& text);
