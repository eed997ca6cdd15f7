/*
 * Puts a one-line text field on top of the game window and lets the script commands drive it.
 * Making and deleting the box run on the main thread through WindowMainThreadCall, while its text
 * is read and set by sent messages that HandleMessage answers. The box belongs to
 * gGameWindow->child, and gScreenLock is held here whenever that pointer is read or replaced.
 * HandleMessage also redraws the game window when input may change the picture under the box.
 */
#include "shell/text_box_window.h"

#include <mutex>

#include "platform/window/line_edit.h"
#include "shell/app_settings.h"
#include "shell/font_slot.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

bool IsNumpadDigit(WPARAM key) { return key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9; }
// The codes of left, up, right and down are consecutive (0x25 to 0x28), so one range test covers
// all four.
bool IsArrow(WPARAM key) { return key >= VK_LEFT && key <= VK_DOWN; }

TextBoxWindow* CurrentBox() {
  if (!gGameWindow) return nullptr;
  std::lock_guard lock(gScreenLock);
  // The cast gives null both without a child and when the child is another kind of window.
  return dynamic_cast<TextBoxWindow*>(gGameWindow->child.get());
}

}  // namespace

TextBoxWindow::TextBoxWindow() {
  className = kLineEditClassName;
  style = WS_CHILD | WS_VISIBLE;
  exStyle = 0;
  regionEnabled = 0;
}

TextBoxWindow::~TextBoxWindow() = default;

bool TextBoxWindow::Create() {
  if (!EngineWindowCreate(*this)) return false;
  const WindowHandle handle = window.load();
  LineEditFontSet(handle, faceName, fontHeight);
  if (owner && owner->window) {
    // The colour is stored before WM_CTLCOLOREDIT is sent, so the game window already holds the
    // new value when it handles the message.
    if (auto* game = dynamic_cast<GameWindow*>(owner)) game->textBoxColour = colour;
    WindowSend(owner->window, WM_CTLCOLOREDIT, 0, static_cast<LPARAM>(handle));
  }
  LineEditFocus(handle);
  return true;
}

LRESULT TextBoxWindow::HandleMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  // Stays 0 unless the owner is the current game window; ordinary keys then neither redraw nor
  // forward anything.
  const WindowHandle game = owner && gGameWindow == owner ? owner->window.load() : 0;
  switch (message) {
    case WM_NCCREATE:
      return 1;
    case WM_DESTROY:
      destroyed = 1;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (!game) break;
      // These keys edit the text, so they only redraw. Arrows do neither, and other keys redraw
      // and are posted on, except the configured Enter key.
      if (wParam == VK_BACK || wParam == VK_SPACE || wParam == VK_DELETE || IsNumpadDigit(wParam)) {
        WindowInvalidate(game);
      } else if (!IsArrow(wParam)) {
        WindowInvalidate(game);
        // Escape asks to quit there, Ctrl skips there; the Enter key stays here.
        if (wParam != gAppSettings->gKeyEnter) WindowPost(game, message, wParam, lParam);
      }
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (owner && owner->window) WindowPost(owner->window, message, wParam, lParam);
      break;
    case kLineEditSelectionChanged:
      // The selection is drawn over the game picture: redraw it under the box.
      if (owner && owner->window) WindowInvalidate(owner->window);
      return 0;
    case WM_MOUSEMOVE: {
      // Dragging a selection redraws on every move.
      if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && owner && owner->window) WindowInvalidate(owner->window);
      int32_t width = 0, height = 0;
      // Returning 1 keeps the move from the edit control once the pointer is past the text. With
      // an extent of 40 x 20, x = 41 returns 1 while x = 40, y = 20 still goes through.
      if (LineEditTextExtentGet(handle, width, height) &&
          (XFromLParam(lParam) > width || YFromLParam(lParam) > height))
        return 1;
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      if (owner && owner->window) WindowInvalidate(owner->window);
      break;
    case WM_ACTIVATE:
      // Losing the focus drops the selection.
      if (LoWord(wParam) == WA_INACTIVE) LineEditSelectionSet(handle, 0, 0);
      if (owner && owner->window) WindowInvalidate(owner->window);
      break;
    case kMessageTextBoxTextGet:
      // lParam points at the requester's own string, so this message must be sent, not posted. A
      // null pointer is skipped but still answered with 1.
      if (auto* out = reinterpret_cast<std::string*>(lParam)) *out = LineEditTextGet(handle);
      return 1;
    case kMessageTextBoxTextSet:
      if (auto* text = reinterpret_cast<const std::string*>(lParam)) LineEditTextSet(handle, *text);
      return 1;
    default:
      break;
  }
  // The edit control handles the rest itself.
  return 0;
}

bool TextBoxWindowCreate(TextBoxWindow& box, EngineWindow& parent, int32_t x, int32_t y, int32_t width,
                         int32_t height, uint32_t colour) {
  box.x = x;
  box.y = y;
  box.clientWidth = width;
  box.clientHeight = height;
  box.parent = parent.window;
  box.owner = &parent;
  box.colour = colour;
  box.fontHeight = height;
  // Create reads the face, height and colour from the box, so they must be filled in before the
  // request below.
  box.faceName = FontSlotFaceGet(0);
  EngineWindowCreateRequest(box);
  return box.window.load() != 0;
}

namespace {

// Main thread.
void TextBoxDeleteHere() {
  std::unique_ptr<EngineWindow> box;
  {
    std::lock_guard lock(gScreenLock);
    // Moving the box out leaves the child null under the lock, so CurrentBox cannot find a box
    // that is being destroyed.
    box = std::move(gGameWindow->child);
  }
  // Destroyed without the screen lock.
  box.reset();
}

}  // namespace

void TextBoxSet(int32_t argumentCount, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  if (argumentCount < 4 || !gGameWindow) return;
  const uint32_t textColour = argumentCount >= 5 ? colour : 0;
  // Made on the main thread, which owns every window object.
  WindowMainThreadCall([&]() -> intptr_t {
    // The old box goes first, which keeps the limit of one box.
    TextBoxDeleteHere();
    auto box = std::make_unique<TextBoxWindow>();
    // Taken before the move below empties the pointer; the object itself stays at the same
    // address.
    TextBoxWindow& made = *box;
    {
      // The game window knows its child before the child asks for its colours.
      std::lock_guard lock(gScreenLock);
      gGameWindow->child = std::move(box);
    }
    // If no window is made, the box still remains as the child, which is why the text functions
    // also test box->window.
    return TextBoxWindowCreate(made, *gGameWindow, x, y, width, height, textColour) ? 1 : 0;
  });
}

void TextBoxDelete() {
  if (!gGameWindow) return;
  WindowMainThreadCall([] {
    TextBoxDeleteHere();
    return intptr_t{0};
  });
}

std::string TextBoxStringGet() {
  std::string text;
  if (TextBoxWindow* box = CurrentBox(); box && box->window)
    WindowSend(box->window, kMessageTextBoxTextGet, 0, reinterpret_cast<LPARAM>(&text));
  return text;
}

void TextBoxStringSet(bool given, const std::string& text) {
  // A missing argument leaves the text alone, whereas an empty string that was given is passed on
  // as the new text.
  if (!given) return;
  if (TextBoxWindow* box = CurrentBox(); box && box->window)
    WindowSend(box->window, kMessageTextBoxTextSet, 0, reinterpret_cast<LPARAM>(&text));
}
