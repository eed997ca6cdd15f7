// Stands in for the system's dialog boxes made from a template: a modal
// dialog with a caption, a font and controls addressed by id (static texts,
// an edit box, push buttons, a progress bar), laid out in dialog units of its
// font, and the folder browser.
//
// What the engine may rely on:
// - Everything here runs on the main thread only (other threads get false or
//   nothing); work on another thread marshals its calls with
//   WindowMainThreadCall.
// - The dialog's procedure gets the init call once its controls exist, then a
//   command with the control id for every button, check box or radio button
//   clicked (after the click has changed its check). Escape and the
//   window's close both give the command IDCANCEL (2); the dialog never ends
//   by itself, only through DialogEnd.
// - Enter clicks the focused button, else the default push button when it is
//   visible and enabled.
// - While the dialog runs, its modal loop serves the calls other threads make
//   to the main thread.
// - A dialog handle can own message boxes and the folder browser.
// - Clicks asked of the UI responder (UiResponder::DialogClicks) are played
//   into the dialog once it is shown, for runs without a player.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/message_box.h"

using DialogHandle = WindowHandle;

enum class DialogControlKind {
  kStatic,             // left-aligned text
  kEdit,               // one line, bordered, scrolls horizontally
  kPushButton,
  kDefaultPushButton,  // answers Enter when nothing else has the focus
  kProgressBar,        // bordered
  kCheckBox,           // a click turns its check on or off
  kRadioButton,        // a click checks it and clears the others of its group
};

struct DialogControlTemplate {
  int id = 0;  // several controls may share -1; the first one answers to it
  DialogControlKind kind = DialogControlKind::kStatic;
  std::string text;                     // CP932
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  bool visible = true;
  bool enabled = true;
  // Radio buttons: starts a group; a group runs over the radio buttons that
  // follow it in the template up to the next start.
  bool groupStart = false;
};

struct DialogTemplate {
  std::string caption;   // CP932
  std::string fontFace;  // CP932 face name
  int fontPoints = 9;
  int width = 0, height = 0;  // dialog units
  std::vector<DialogControlTemplate> controls;
};

struct DialogProcedures {
  std::function<void(DialogHandle)> init;
  std::function<void(DialogHandle, int controlId)> command;
};

// Runs the dialog modally and returns the result given to DialogEnd (0 when
// it cannot be shown).
int DialogRunModal(const DialogTemplate& dialogTemplate, const DialogProcedures& procedures);
// Ends a running dialog with a result; ending it again does nothing.
void DialogEnd(DialogHandle dialog, int result);

bool DialogControlEnable(DialogHandle dialog, int id, bool enabled);
bool DialogControlIsEnabled(DialogHandle dialog, int id);
bool DialogControlShow(DialogHandle dialog, int id, bool visible);
bool DialogControlIsVisible(DialogHandle dialog, int id);
bool DialogControlTextSet(DialogHandle dialog, int id, const std::string& cp932);
// CP932; characters it cannot hold become '?'.
std::string DialogControlTextGet(DialogHandle dialog, int id);
// Check boxes and radio buttons; setting a check changes no other control.
bool DialogButtonCheck(DialogHandle dialog, int id, bool checked);
bool DialogButtonIsChecked(DialogHandle dialog, int id);
bool DialogProgressRangeSet(DialogHandle dialog, int id, int low, int high);
bool DialogProgressPositionSet(DialogHandle dialog, int id, int position);
int DialogProgressPositionGet(DialogHandle dialog, int id);

// The folder browser (folders only) through the UI responder, owned by a
// dialog or window. Returns the folder chosen (CP932), nullopt when cancelled.
std::optional<std::string> DialogFolderBrowse(WindowHandle owner, const std::string& titleCp932,
                                              const std::string& startFolderCp932);
