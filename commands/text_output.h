// The message output: the story's text written character by character into
// the current text window or into named text layers (StrOut, StrOutNW,
// StrOutNWC), line feeds and page flushes (LF, PF), reading a layer's text
// back (StrIn) and the ruby font (RubyFontSet).
//
// One character goes out per run of an output instruction; the interpreter
// runs it again while a text is unfinished, so requests and the run gate are
// tested between characters. A character follows the line rules: a closing
// mark or small kana that a wrap would put at the start of a line hangs at
// the end of the line before. "@r(count,ruby)" puts ruby over the count
// characters before it; "@m(count)" keeps the next count characters on one
// line. Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct GraphicLayer;
struct ScriptEngine;

// The double-byte characters that must not begin a line (CP932 codes), in
// table order, and the one swallowed after a hung character.
constexpr size_t kNoLineStartCharCount = 17;
extern const std::array<uint16_t, kNoLineStartCharCount> gNoLineStartChars;
constexpr uint16_t kHangSkipChar = 0x8140;  // the full-width space

// Whether the two bytes at text form one of gNoLineStartChars.
bool TextIsNoLineStartChar(const char* text);

// One step of output into the layer: one character or one markup; with no
// layer the whole text. The bytes consumed (0 for an empty text).
size_t TextCharacterPut(GraphicLayer* layer, const char* text, ScriptEngine& engine);
// The ruby markup at text: the bytes consumed, 0 when text does not begin with "@r(".
size_t TextRubyDraw(GraphicLayer& layer, const char* text, ScriptEngine& engine);
// The keep-together markup at text: the bytes consumed, 0 when text does not begin with "@m(".
size_t TextKeepTogether(GraphicLayer& layer, const char* text, ScriptEngine& engine);

// A page flush: the text-window group captured into the history, then the
// text of the listed layers cleared (count 0: every layer of the list), and
// the screen updated unless waits are skipped.
void TextPageFlush(ScriptEngine& engine, int32_t count, const int32_t* layerNumbers);

// Registers StrOut, StrOutNW, StrOutNWC, LF, PF, StrIn and RubyFontSet.
void TextOutputCommandsRegister();
