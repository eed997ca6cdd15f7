// Message text on the game window's layer list: layer 10 is the text window
// with the text area of the game's message window, the ten font slots have
// fixed 24 x 24 cells in a real face, and scripts are stepped on the calling
// (main) thread one instruction at a time on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "graphics/font_record.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "platform/system/codepage.h"
#include "shell/font_slot.h"

// The UTF-8 text as the CP932 bytes the engine keeps.
inline std::string Sjis(const std::string& utf8) { return Utf8ToCp932(utf8).value(); }

// A text glyph of a layer: its character (UTF-8) and place.
struct TextGlyph {
  std::string text;
  int32_t x;
  int32_t y;
  bool operator==(const TextGlyph&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const TextGlyph& glyph) {
  return out << glyph.text << "@(" << glyph.x << "," << glyph.y << ")";
}

class TextTest : public CommandsTest {
 protected:
  static constexpr char kGothic[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

  void SetUp() override {
    CommandsTest::SetUp();
    savedSlots_ = gFontSlots;
    FontRecordsCreate();
    for (FontSlot& slot : gFontSlots) {
      slot.font.faceName.fill(0);
      std::copy(kGothic, kGothic + sizeof kGothic - 1, slot.font.faceName.begin());
    }
    FontRecordsRebuild();
    engine().layerList = gGameWindow->layerList;
    window_ = Layer(10);
    window_->textArea = {10, 5, 586, 78};
    GraphicLayerTextCursorReset(*window_);
    window_->visible = 1;
    TextWindowSelect(engine(), 10);
  }
  void TearDown() override {
    ScriptFramesRemoveAll(engine());
    engine().textWindowLayer = nullptr;
    engine().layerList = nullptr;
    FontRecordsDestroy();
    gFontSlots = savedSlots_;
    CommandsTest::TearDown();
  }

  // Layer n of the window's list, made when missing.
  GraphicLayer* Layer(int32_t n) {
    GraphicLayer* layer = GraphicLayerFind(*gGameWindow->layerList, n);
    return layer != nullptr ? layer : GraphicLayerCreate(*gGameWindow->layerList, n);
  }

  // Loads the script text (UTF-8, converted to CP932) into a new top frame.
  ScriptFrame* Load(const std::string& utf8, const std::string& name = "start.qzs") {
    Write(name, Sjis(utf8));
    ScriptLoad(engine(), name);
    return engine().topFrame;
  }
  // Runs one instruction of the top frame: a request stops the run after it.
  void Step() {
    gAppSettings->gExitRequest = 1;
    ScriptStep(engine());
    gAppSettings->gExitRequest = 0;
  }
  // Runs the top frame to its end.
  void Finish() {
    ScriptFrame* frame = engine().topFrame;
    while (frame != nullptr && ScriptFrameInStack(engine(), frame) && frame->pc < frame->runEnd()) Step();
  }

  using Glyph = TextGlyph;
  // The text glyphs of a layer in slot order.
  static std::vector<Glyph> Glyphs(const GraphicLayer& layer) {
    std::vector<Glyph> glyphs;
    for (int32_t i = 0; i < layer.slotCount; ++i) {
      const Sprite* sprite = layer.slots[static_cast<size_t>(i)].get();
      if (sprite == nullptr || sprite->kind != kSpriteTextGlyph) continue;
      glyphs.push_back({Cp932ToUtf8Lossy(std::string(sprite->character, strnlen(sprite->character, 2))), sprite->x,
                        sprite->y});
    }
    return glyphs;
  }
  static std::string GlyphText(const GraphicLayer& layer) {
    std::string text;
    for (const Glyph& glyph : Glyphs(layer)) text += glyph.text;
    return text;
  }

  GraphicLayer* window_ = nullptr;
  std::array<FontSlot, kFontSlotCount> savedSlots_;
};
