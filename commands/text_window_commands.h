// The text window and text style commands: which layer is the message
// window and which layers belong to it, the colours of a layer's text, the
// global text defaults, the already-read colour and the ten font slots; and
// the window erase, which hides the message window and its group until the
// player clicks, so that the picture behind can be seen. Game thread only.
#pragma once

struct ScriptEngine;

// Hides the visible layers of the text-window group until a left click, Enter,
// the Space key or the right button (or a request, or the window closing);
// saving from the menu is off meanwhile. Returns at once when no layer of
// the group is shown. Drawing is left running afterwards.
void TextWindowErase(ScriptEngine& engine);

// Registers TextColor, TextShadowColor, TextBorderColor, TextAlreadyColor,
// TextWindowSet, DefaultTextWindowGroup, DefaultFontEffect,
// DefaultTextShadowColor, DefaultTextBorderColor, DefaultFontSet and
// TextWindowInvisible.
void TextWindowCommandsRegister();
