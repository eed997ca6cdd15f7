// Text in layers: a text window is a graphic layer whose text cursor and text
// area lay text out. Each character becomes a text sprite at the cursor, the
// cursor advances by the font's cell, wraps at the right of the text area and
// says when the page is full. Line markers (empty sprites of kind 7) record
// where lines were broken.
//
// The cursor, the previous cursor and the page-full flag are written only by
// the game thread; the sprite operations take the screen lock themselves.
// Texts are CP932; a character operation reads one character at text.
#pragma once

#include <cstdint>

#include "graphics/graphic_layer.h"

// Cursor and previous cursor to the top left of the text area.
void GraphicLayerTextCursorReset(GraphicLayer& layer);
bool GraphicLayerTextPutChar(GraphicLayer& layer, const char* text, int32_t fontNumber, uint32_t textColour,
                             int32_t effect, uint32_t shadowColour, uint32_t borderColour);
// In the layer's own font, colour, effect, shadow and border colour.
bool GraphicLayerTextPut(GraphicLayer& layer, const char* text);
// In the layer's style but the given font (ruby text).
bool GraphicLayerTextPutWithFont(GraphicLayer& layer, const char* text, int32_t fontNumber);
bool GraphicLayerTextPutGraphicGlyph(GraphicLayer& layer, int32_t glyph);
bool GraphicLayerTextPutOriginalGlyph(GraphicLayer& layer, int32_t glyph, uint32_t textColour, int32_t effect,
                                      uint32_t shadowColour, uint32_t borderColour);
bool GraphicLayerTextPutOriginal(GraphicLayer& layer, int32_t glyph);
// One hidden string sprite at (x, y) of the layer; the cursor stays. The
// sprite stored (the caller shows it), or null at the sprite limit.
Sprite* GraphicLayerTextPutString(GraphicLayer& layer, const char* text, int32_t fontNumber, uint32_t textColour,
                                  int32_t x, int32_t y, int32_t effect, uint32_t shadowColour, uint32_t borderColour);
// A hidden 0 x 0 line marker at the cursor.
bool GraphicLayerTextMarkerAdd(GraphicLayer& layer);
// A line break, unless an automatic wrap has just made one.
bool GraphicLayerTextNewLine(GraphicLayer& layer);
// Removes the text sprites and markers (other sprites stay in their slots)
// and puts the cursor back at the start.
bool GraphicLayerTextClear(GraphicLayer& layer);
