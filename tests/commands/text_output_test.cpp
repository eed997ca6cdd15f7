// The message output stepped one instruction at a time: characters at the
// text speed, requests between characters, the wheel, drawing held back, the
// line rules, ruby and keep-together markup, page breaks, the argument forms
// of the output commands and the reading back of a layer's text.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/clock.h"
#include "script/interpreter_inputs.h"
#include "script/run_gate.h"
#include "shell/screen_lock.h"
#include "text_fixture.h"

namespace {

using TextOutputTest = TextTest;
using GlyphList = std::vector<TextGlyph>;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(TextOutputTest, OneCharacterPerStepAtTheTextSpeedAndRequestsStopBetweenThem) {
  gAppSettings->gTextSpeed = 30;
  ScriptFrame* f = Load("StrOut(\"あいう\") Flag[0] = 1");
  const uint32_t start = ClockMs();
  const GlyphList all = {{"あ", 10, 5}, {"い", 34, 5}, {"う", 58, 5}};
  for (uint32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    // Each step ends at the request; the next one goes on at the next character.
    Step();
    EXPECT_EQ(Glyphs(*window_), GlyphList(all.begin(), all.begin() + k));
    EXPECT_EQ(ClockMs() - start, 30 * k);
    EXPECT_EQ(f->pc, k < 3 ? 0 : 3);
    EXPECT_EQ(f->textProgress[0], k < 3 ? 2 * k : 0);
    EXPECT_EQ(Flag(0), 0);
  }
  Finish();
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(Glyphs(*window_), all);
}

TEST_F(TextOutputTest, RunGateClosedMidMessageHoldsItAndTheMessageGoesOnWhereItStood) {
  // A save from the menu closes the gate while the message is typed, and
  // opens it once the game thread waits at it.
  gAppSettings->gTextSpeed = 30;
  ClockUseReal();
  const std::string text = Repeat("あ", 20);
  size_t seenWhileClosed = 0;
  bool closed = false, opened = false;
  RunOnGameThread(Sjis("StrOut(\"" + text + "\")"), [&] {
    size_t count = 0;
    {
      std::lock_guard lock(gScreenLock);
      if (GraphicLayer* layer = GraphicLayerFind(*gGameWindow->layerList, 10)) count = Glyphs(*layer).size();
    }
    if (!closed && count >= 1) {
      closed = true;
      RunGateReset(*engine().runGate);
    } else if (closed && !opened && RunGateWaitForWaiter(*engine().runGate, 5000)) {
      seenWhileClosed = count;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::lock_guard lock(gScreenLock);
      EXPECT_EQ(Glyphs(*window_).size(), seenWhileClosed);
      opened = true;
      RunGateSet(*engine().runGate);
    }
  });
  EXPECT_TRUE(opened);
  EXPECT_GE(seenWhileClosed, 1u);
  EXPECT_LT(seenWhileClosed, 20u);
  EXPECT_EQ(GlyphText(*window_), Cp932ToUtf8Lossy(Sjis(text)));
}

TEST_F(TextOutputTest, WheelTurnDuringTheMessageBringsTheRestWithoutPauses) {
  gAppSettings->gTextSpeed = 30;
  ScriptFrame* f = Load("StrOut(\"あいうえ\")");
  f->skipKind = 1;
  InputRecord& input = *ScriptInputRecordGet();
  const uint32_t start = ClockMs();
  Step();
  input.wheelSteps += 1;  // while い is typed
  Step();
  EXPECT_EQ(ClockMs() - start, 60u);
  EXPECT_EQ(input.enter.press.load(), 1u);
  Finish();
  EXPECT_EQ(ClockMs() - start, 60u);
  EXPECT_EQ(input.enter.press.load(), 1u);
  EXPECT_EQ(GlyphText(*window_), "あいうえ");
}

TEST_F(TextOutputTest, InstantTextIsHeldBackUntilItsLastCharacter) {
  struct Case {
    const char* name;
    uint32_t speed;
    uint8_t skipMode;
    bool readBefore;  // the instruction ran before, under the already-no-wait setting
    uint8_t drawStop;
    bool held;
  };
  const Case cases[] = {
      {"typed at speed 30", 30, 0, false, 0, false},
      {"speed 0", 0, 0, false, 0, true},
      {"skip mode", 30, 1, false, 0, true},
      {"already read, no-wait setting", 30, 0, true, 0, true},
      {"drawing stopped by the script", 0, 0, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gAppSettings->gTextSpeed = c.speed;
    gAppSettings->gSkipMode = c.skipMode;
    engine().AlreadyNoWaitMode = c.readBefore ? 1 : 0;
    const std::string script = std::string("PF() StrOut(\"あい\") // ") + c.name;
    if (c.readBefore) {
      Load(script);
      Finish();
      ScriptFramesRemoveAll(engine());
    }
    ScriptFrame* f = Load(script);
    f->skipKind = 1;
    gGameWindow->drawingStopped = c.drawStop;
    Step();  // PF
    Step();  // あ
    EXPECT_EQ(gGameWindow->drawingStopped.load(), c.held || c.drawStop ? 1 : 0);
    Finish();
    EXPECT_EQ(gGameWindow->drawingStopped.load(), c.drawStop);
    EXPECT_EQ(GlyphText(*window_), "あい");
    ScriptFramesRemoveAll(engine());
    gGameWindow->drawingStopped = 0;
  }
}

TEST_F(TextOutputTest, OutputOfAFramePushedMidMessageLeavesTheMessageItsOwnState) {
  // The message holds drawing back; a sub-menu frame started from its wait
  // writes text of its own while drawing stands still.
  gAppSettings->gTextSpeed = 0;
  ScriptFrame* message = Load("StrOut(\"あいう\")");
  Step();
  ASSERT_EQ(gGameWindow->drawingStopped.load(), 1);
  GraphicLayer* menuLayer = Layer(11);
  ScriptFrame* menu = Load("StrOut(11, \"メニュー\")", "menu.qzs");
  Finish();
  EXPECT_EQ(GlyphText(*menuLayer), "メニュー");
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 1);  // still the message's hold
  ScriptFrameRemove(engine(), menu);
  ASSERT_EQ(engine().topFrame, message);
  Finish();
  EXPECT_EQ(GlyphText(*window_), "あいう");
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);  // released by the message
}

TEST_F(TextOutputTest, LineRulesAfterAWrap) {
  // 23 characters fill the first line: the wrap comes after the 23rd.
  const std::string line = Repeat("あ", 23);
  struct Case {
    const char* tail;
    GlyphList placed;  // the glyphs after the full line
  };
  const Case cases[] = {
      {"。次", {{"。", 562, 5}, {"次", 10, 29}}},
      {"。　　次", {{"。", 562, 5}, {"次", 10, 29}}},
      {"。」", {{"。", 10, 29}, {"」", 34, 29}}},
      {"ァ", {{"ァ", 562, 5}}},
      {"あ", {{"あ", 10, 29}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Load("PF() StrOutNW(\"" + line + c.tail + "\")");
    Finish();
    const GlyphList glyphs = Glyphs(*window_);
    ASSERT_EQ(glyphs.size(), 23 + c.placed.size());
    EXPECT_EQ(GlyphList(glyphs.begin() + 23, glyphs.end()), c.placed);
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(TextOutputTest, FullPageFlushesAtTheNextCharacter) {
  const std::string page = Repeat("あ", 69);  // three lines
  // The character after a full page starts a new one.
  Load("StrOutNW(\"" + page + "い\")");
  Finish();
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"い", 10, 5}}));

  // A closing mark that would begin the new page hangs on the full one; the
  // flush waits for the next character.
  Load("PF() StrOutNW(\"" + page + "。\")");
  Finish();
  GlyphList glyphs = Glyphs(*window_);
  ASSERT_EQ(glyphs.size(), 70u);
  EXPECT_EQ(glyphs.back(), (TextGlyph{"。", 562, 53}));
  EXPECT_EQ(window_->pageFull, 1);
  Load("StrOutNW(\"次\")");
  Finish();
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"次", 10, 5}}));
}

TEST_F(TextOutputTest, TextsThatEndEarlyOrAreNoTexts) {
  gAppSettings->gTextSpeed = 30;
  struct Case {
    const char* name;
    std::string string0;  // String[0]
    const char* call;
    uint32_t steps;
    size_t glyphs;
  };
  const Case cases[] = {
      {"empty text", "", "StrOut(\"\")", 1, 0},
      {"lone lead byte before the end", "\x82", "StrOut(String[0])", 1, 1},
      {"character, then a lone lead byte", Sjis("あ") + "\x82", "StrOut(String[0])", 2, 2},
      {"an integer for the text", "", "StrOut(5)", 1, 0},
      {"no argument", "", "StrOut()", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine().String[0] = c.string0;
    ScriptFrame* f = Load(std::string("PF() ") + c.call + " Flag[0] = 1");
    Step();
    for (uint32_t k = 1; k <= c.steps; ++k) {
      Step();
      EXPECT_EQ(f->pc == 2, k < c.steps) << k;
    }
    EXPECT_EQ(f->textProgress[0], 0u);
    EXPECT_EQ(Flag(0), 0);
    Finish();
    EXPECT_EQ(Flag(0), 1);
    EXPECT_EQ(Glyphs(*window_).size(), c.glyphs);
    engine().Flag[0] = 0;
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(TextOutputTest, RubyStandsCentredOverTheCharactersBeforeIt) {
  // The ruby font: cells of 12.
  gFontSlots[1].font.height = 12;
  gFontSlots[1].cellWidth = gFontSlots[1].cellHeight = 12;
  FontRecordRebuild(gFontRecords[1]);
  struct Case {
    std::string text;
    GlyphList glyphs;
  };
  const std::string line = Repeat("あ", 23);
  GlyphList wrapped;
  for (int i = 0; i < 23; ++i) wrapped.push_back({"あ", 10 + 24 * i, 5});
  wrapped.insert(wrapped.end(), {{"や", 538, -7}, {"ま", 550, -7}, {"川", 10, 29}});
  const Case cases[] = {
      {"山@r(1,やま)川", {{"山", 10, 5}, {"や", 10, -7}, {"ま", 22, -7}, {"川", 34, 5}}},
      {"山田@r(2,やまだ)", {{"山", 10, 5}, {"田", 34, 5}, {"や", 16, -7}, {"ま", 28, -7}, {"だ", 40, -7}}},
      // after a wrap the ruby stays over the end of the line left
      {line + "@r(1,やま)川", wrapped},
      {"山@r(1)川", {{"山", 10, 5}, {"川", 34, 5}}},
      {"@rx", {{"@", 10, 5}, {"r", 22, 5}, {"x", 34, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Load("PF() RubyFontSet(1) StrOutNW(\"" + c.text + "\")");
    Finish();
    EXPECT_EQ(Glyphs(*window_), c.glyphs);
    ScriptFramesRemoveAll(engine());
  }
  EXPECT_EQ(gAppSettings->gRubyFont, 1u);
}

TEST_F(TextOutputTest, KeepTogetherBreaksTheLineOnlyWhenTheRunWouldNotFit) {
  for (int before : {19, 20}) {
    SCOPED_TRACE(before);
    Load("PF() StrOutNW(\"" + Repeat("あ", before) + "@m(4)いうえお\")");
    Finish();
    const GlyphList glyphs = Glyphs(*window_);
    ASSERT_EQ(glyphs.size(), static_cast<size_t>(before + 4));
    const TextGlyph expected = before == 19 ? TextGlyph{"い", 466, 5} : TextGlyph{"い", 10, 29};
    EXPECT_EQ(glyphs[static_cast<size_t>(before)], expected);
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(TextOutputTest, PairsGoOutTogetherOneCharacterEachPerStep) {
  GraphicLayer* a = Layer(11);
  GraphicLayer* b = Layer(12);
  ScriptFrame* f = Load("StrOutNW(11, \"あ\", 12, \"いうえ\")");
  Step();
  EXPECT_EQ(GlyphText(*a), "あ");
  EXPECT_EQ(GlyphText(*b), "い");
  Step();
  EXPECT_EQ(GlyphText(*b), "いう");
  EXPECT_EQ(f->pc, 0);
  Step();
  EXPECT_EQ(GlyphText(*b), "いうえ");
  EXPECT_GT(f->pc, 0);

  // Sixteen pairs at most; a missing layer's text is consumed at once.
  std::string call = "StrOutNW(";
  for (int n = 21; n <= 37; ++n) {
    if (n != 30) Layer(n);
    call += std::to_string(n) + ", \"かき\"" + (n < 37 ? ", " : ")");
  }
  Load(call);
  Finish();
  for (int n = 21; n <= 37; ++n) {
    GraphicLayer* layer = GraphicLayerFind(*gGameWindow->layerList, n);
    if (n == 30) {
      EXPECT_EQ(layer, nullptr);
      continue;
    }
    EXPECT_EQ(GlyphText(*layer), n <= 36 ? "かき" : "") << n;
  }
  EXPECT_TRUE(BoxesCaptioned("No Graphic Layer").empty());
}

TEST_F(TextOutputTest, CentredOutputStartsHalfTheRestOfTheLineIn) {
  GraphicLayer* other = Layer(11);
  other->textArea = {0, 0, 100, 50};
  GraphicLayerTextCursorReset(*other);
  Load("StrOutNWC(\"あいう\") StrOutNWC(11, \"あ\", 99, \"い\")");
  Finish();
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"あ", 262, 5}, {"い", 286, 5}, {"う", 310, 5}}));
  EXPECT_EQ(Glyphs(*other), (GlyphList{{"あ", 38, 0}}));
  const std::vector<MessageBoxRequest> boxes = BoxesCaptioned("No Graphic Layer");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, 0u);
  EXPECT_EQ(boxes[0].text,
            "String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:" + Sjis("い"));
  EXPECT_EQ(boxes[0].flags, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(TextOutputTest, LineFeedsAndPageFlushes) {
  GraphicLayer* other = Layer(11);
  other->textArea = {0, 0, 200, 100};
  GraphicLayerTextCursorReset(*other);
  Load("StrOutNW(\"あ\") LF() StrOutNW(\"い\") LF(11) StrOutNW(11, \"う\")");
  Finish();
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"あ", 10, 5}, {"い", 10, 29}}));
  EXPECT_EQ(Glyphs(*other), (GlyphList{{"う", 0, 24}}));

  Load("PF(11)");
  Finish();
  EXPECT_EQ(GlyphText(*other), "");
  EXPECT_EQ(GlyphText(*window_), "あい");
  Load("StrOutNW(11, \"え\") PF()");
  Finish();
  EXPECT_EQ(GlyphText(*other), "");
  EXPECT_EQ(GlyphText(*window_), "");
  EXPECT_EQ(window_->cursorX, 10);
  EXPECT_EQ(window_->cursorY, 5);

  // A text window number without a layer: LF and PF address it, the
  // single-text output still writes into the window before.
  Load("StrOutNW(\"か\") TextWindowSet(12) LF() PF(12) StrOutNW(\"き\")");
  Finish();
  EXPECT_EQ(engine().textWindowNumber, 12);
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"か", 10, 5}, {"き", 34, 5}}));
}

TEST_F(TextOutputTest, StrInGivesTheLayersTextAndItsGlyphMarks) {
  GraphicLayer* layer = Layer(11);
  GraphicLayerTextPut(*layer, Sjis("あ").c_str());
  GraphicLayerTextPutOriginal(*layer, 12);
  GraphicLayerTextMarkerAdd(*layer);
  GraphicLayerTextPutGraphicGlyph(*layer, 3);
  GraphicLayerTextPut(*layer, "A");
  engine().String[3] = "kept";
  Load("String[0] StrIn(11) String[1] StrIn(99) String[3] StrIn()");
  Finish();
  EXPECT_EQ(engine().String[0], Sjis("あ") + "@o(12)@g(3)A");
  EXPECT_EQ(engine().String[1], "");
  EXPECT_EQ(engine().String[3], "kept");  // no value to store without an argument
}

TEST_F(TextOutputTest, RubyFontSetGivesTheRubyFont) {
  Load("Flag[0] RubyFontSet() Flag[1] RubyFontSet(3) Flag[2] RubyFontSet() Flag[3] RubyFontSet(12)");
  Finish();
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 3);
  EXPECT_EQ(Flag(2), 3);
  EXPECT_EQ(Flag(3), 12);
  // A ruby font outside the slots draws in slot 0.
  Load("PF() StrOutNW(\"山@r(1,や)\")");
  Finish();
  EXPECT_EQ(Glyphs(*window_), (GlyphList{{"山", 10, 5}, {"や", 10, -19}}));
}

}  // namespace
