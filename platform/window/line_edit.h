// Stands in for the system's one-line edit control. A window created with
// the class name "EDIT" holds a line edit that fills it: it takes typed text
// and input-method compositions, paints its text over whatever its parent
// window shows (no background), and hands every key and mouse event to the
// window's procedure first, as the system's key and mouse messages; the edit
// then handles the event itself, unless the procedure answered a mouse move
// with 1 (swallowed).
//
// All calls are for the main thread (other threads send a request to a
// window that makes them). Texts are CP932; characters that CP932 cannot
// hold read back as '?'. Colours are COLORREF values (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/messages.h"

constexpr char kLineEditClassName[] = "EDIT";
// Sent to the window's procedure after the edit's selection or caret moved
// (typing, selecting with keys or the mouse, losing the focus, a set).
constexpr uint32_t kLineEditSelectionChanged = WM_USER + 0x100;

bool LineEditIs(WindowHandle window);
bool LineEditTextSet(WindowHandle window, const std::string& textCp932);
std::string LineEditTextGet(WindowHandle window);
// The text colour, and the background and text colour of the selection.
bool LineEditColoursSet(WindowHandle window, uint32_t textColour, uint32_t selectionBackground,
                        uint32_t selectionText);
// The system's selection highlight colour.
uint32_t LineEditSystemHighlight();
// A font by face name (CP932) whose character cell is cellHeight pixels high.
bool LineEditFontSet(WindowHandle window, const std::string& faceCp932, int32_t cellHeight);
// Selection in characters (start == end: none).
bool LineEditSelectionGet(WindowHandle window, int32_t& start, int32_t& end);
bool LineEditSelectionSet(WindowHandle window, int32_t start, int32_t end);
// The width and height in pixels of the edit's text in its font.
bool LineEditTextExtentGet(WindowHandle window, int32_t& width, int32_t& height);
// Gives the edit the keyboard focus (and its window the foreground).
bool LineEditFocus(WindowHandle window);
