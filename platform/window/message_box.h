// Stands in for the system's message box: a modal box with a caption, a text,
// a set of buttons and an icon, shown from any thread and answered with the
// button chosen. Flags and results keep the system's numbers, since the engine
// passes them through as they are.
//
// Every box goes through the current UI responder (ui_responder.h), which
// shows it or, in tests, answers it by rule and records it. Texts are CP932.
#pragma once

#include <cstdint>
#include <string>

using WindowHandle = uintptr_t;  // 0 = no owner

// Buttons (low four bits).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
constexpr uint32_t MB_ICONSTOP = 0x10;  // also "hand" and "error"
constexpr uint32_t MB_ICONERROR = MB_ICONSTOP;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;  // also "warning"
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONINFORMATION = 0x40;  // also "asterisk"
constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement.
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_DEFAULT_DESKTOP_ONLY = 0x20000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the box and returns the chosen button (0 when it could not be shown).
int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, uint32_t flags);

// The buttons of a flag word, in the order shown; the count is returned.
int MessageBoxButtons(uint32_t flags, int (&buttons)[3]);
// The default button of a flag word.
int MessageBoxDefaultButton(uint32_t flags);
// The caption of a button ("OK", "Cancel", ...; "?" for an unknown id).
const char* MessageBoxButtonName(int id);
// The result of closing the box without a button: Cancel where there is one,
// OK for a lone OK, and 0 where the box cannot be closed that way.
int MessageBoxCloseResult(uint32_t flags);
