/*
 * Derives the button set, the default button and the close result from a message box's flag word,
 * and passes the box itself to the current UI responder. The type switches in MessageBoxButtons
 * and MessageBoxCloseResult must stay in step, and both treat an unlisted type as a lone OK.
 */
#include "platform/window/message_box.h"

#include "platform/window/ui_responder.h"

int MessageBoxButtons(uint32_t flags, int (&buttons)[3]) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons[0] = IDOK, buttons[1] = IDCANCEL;
      return 2;
    case MB_ABORTRETRYIGNORE:
      buttons[0] = IDABORT, buttons[1] = IDRETRY, buttons[2] = IDIGNORE;
      return 3;
    case MB_YESNOCANCEL:
      buttons[0] = IDYES, buttons[1] = IDNO, buttons[2] = IDCANCEL;
      return 3;
    case MB_YESNO:
      buttons[0] = IDYES, buttons[1] = IDNO;
      return 2;
    case MB_RETRYCANCEL:
      buttons[0] = IDRETRY, buttons[1] = IDCANCEL;
      return 2;
    default:
      buttons[0] = IDOK;
      return 1;
  }
}

int MessageBoxDefaultButton(uint32_t flags) {
  int buttons[3] = {};
  int count = MessageBoxButtons(flags, buttons);
  // MB_YESNO with MB_DEFBUTTON2 is 0x104, which gives index 1 and so IDNO. MB_DEFBUTTON3 gives
  // index 2, which a two-button box lacks, so the first button is used.
  int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (index >= count) index = 0;
  return buttons[index];
}

int MessageBoxCloseResult(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
    case MB_YESNO:
      return 0;
    default:
      return IDOK;
  }
}

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t flags) {
  MessageBoxRequest request{owner, text, caption, flags};
  return UiResponderCurrent().AnswerMessageBox(request);
}

const char* MessageBoxButtonName(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
  }
}
