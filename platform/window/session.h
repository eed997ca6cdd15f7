// Stands in for the system's session-change notifications: when the desktop
// session is locked or unlocked, or the console goes away and comes back, the
// registered window receives WM_WTSSESSION_CHANGE with the code in wParam.
//
// Source: the login manager's Lock and Unlock signals of this process's
// session on the system message bus, and its Active property (false: the
// console went away, true: it is back). Without the bus or the login manager
// nothing is registered and no session message ever arrives.
#pragma once

#include "platform/window/messages.h"

// wParam codes of WM_WTSSESSION_CHANGE.
constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
constexpr WPARAM WTS_CONSOLE_DISCONNECT = 2;
constexpr WPARAM WTS_SESSION_LOCK = 7;
constexpr WPARAM WTS_SESSION_UNLOCK = 8;

// Main thread. True when a session source was found and the window will get
// its changes (posted); false when there is none.
bool SessionNotificationsRegister(WindowHandle window);
void SessionNotificationsUnregister(WindowHandle window);
