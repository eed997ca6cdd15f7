// The text window and text style commands: layer colours, the already-read
// colour, the text window and its group, the text defaults, the font slots,
// and the window erase ended by the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "shell/screen_lock.h"
#include "text_fixture.h"

namespace {

using TextWindowCommandsTest = TextTest;

// Each name is looked up as the interpreter's table spells it, so a renamed or unregistered
// command fails here with its name in the message.
TEST_F(TextWindowCommandsTest, EveryTextCommandHasItsHandler) {
  for (const char* name : {"StrOut", "StrOutNW", "StrOutNWC", "LF", "PF", "StrIn", "RubyFontSet", "TextColor",
                           "TextShadowColor", "TextBorderColor", "TextAlreadyColor", "TextWindowSet",
                           "DefaultTextWindowGroup", "DefaultFontEffect", "DefaultTextShadowColor",
                           "DefaultTextBorderColor", "DefaultFontSet", "TextWindowInvisible"}) {
    const int32_t row = ScriptCommandFind(name);
    // A negative row would index before the start of the table, so this has to stop the test
    // before the handler is read.
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

// One argument colours the text window and two name a layer first. The colours are unsigned, so -5
// arrives as 0xFFFFFFFB, lies above 0xFFFFFF and is stored as 0xFFFFFFFF, just as 0x1000000 is,
// while 0xFFFFFF itself is still a colour.
TEST_F(TextWindowCommandsTest, LayerColoursTakeAnythingAboveWhiteAsNone) {
  GraphicLayer* other = Layer(11);
  struct Case {
    const char* call;
    const GraphicLayer* layer;
    uint32_t GraphicLayer::*colour;
    uint32_t expected;
  };
  // Three arguments, a layer that does not exist (99) and an empty list expect the default that
  // the loop puts in before each call.
  const Case cases[] = {
      {"TextColor(-5)", window_, &GraphicLayer::textColour, 0xFFFFFFFF},
      {"TextColor(0xFFFFFF)", window_, &GraphicLayer::textColour, 0xFFFFFF},
      {"TextColor(0x1000000)", window_, &GraphicLayer::textColour, 0xFFFFFFFF},
      {"TextColor(11, 0x123456)", other, &GraphicLayer::textColour, 0x123456},
      {"TextColor(11, 1, 2)", other, &GraphicLayer::textColour, kLayerDefaultTextColour},
      {"TextColor(99, 0x10)", window_, &GraphicLayer::textColour, kLayerDefaultTextColour},
      {"TextShadowColor(0x00FF00)", window_, &GraphicLayer::shadowColour, 0x00FF00},
      {"TextShadowColor(11, -1)", other, &GraphicLayer::shadowColour, 0xFFFFFFFF},
      {"TextBorderColor(11, 0x0000FF)", other, &GraphicLayer::borderColour, 0x0000FF},
      {"TextBorderColor()", window_, &GraphicLayer::borderColour, kSpriteDefaultColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Both layers go back to the defaults for each case; otherwise a colour left by an earlier
    // call could pass for the result of this one.
    for (GraphicLayer* layer : {window_, other}) {
      layer->textColour = kLayerDefaultTextColour;
      layer->shadowColour = layer->borderColour = kSpriteDefaultColour;
    }
    Load(c.call);
    Finish();
    EXPECT_EQ(c.layer->*c.colour, c.expected);
    ScriptFramesRemoveAll(engine());
  }
}

// The same script runs twice under one name. The first run meets unread text and draws it in the
// layer's colour; the second finds it read and takes the already colour, unless that is -1, which
// an empty TextAlreadyColor() stores.
TEST_F(TextWindowCommandsTest, AlreadyReadTextIsDrawnInTheAlreadyColour) {
  const std::string script = "TextColor(0x102030) PF() StrOutNW(\"あ\")";
  struct Case {
    const char* setting;
    int32_t stored;
    uint32_t firstRun, secondRun;  // the colour of the glyph
  };
  const Case cases[] = {
      {"TextAlreadyColor(0x00FF00)", 0x00FF00, 0x102030, 0x00FF00},
      {"TextAlreadyColor(0x00FF00) TextAlreadyColor()", -1, 0x102030, 0x102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    for (int run = 0; run < 2; ++run) {
      // The pointer difference is the index of the case, giving read0.qzs and read1.qzs. A name
      // shared between the cases would make the second one start with text that is already read.
      Load(std::string(c.setting) + " " + script, "read" + std::to_string(&c - cases) + ".qzs");
      Finish();
      ScriptFramesRemoveAll(engine());
      EXPECT_EQ(gAppSettings->gAlreadyReadTextColour, c.stored);
      const Sprite* glyph = window_->slots[0].get();
      ASSERT_NE(glyph, nullptr);
      // The run number is printed on failure, since the two runs expect different colours from the
      // same check.
      EXPECT_EQ(glyph->textColour, run == 0 ? c.firstRun : c.secondRun) << run;
      EXPECT_EQ(window_->textColour, 0x102030u);  // the layer's own colour is kept
    }
  }
}

TEST_F(TextWindowCommandsTest, TextWindowSetChoosesTheWindowAndItsTextArea) {
  GraphicLayer* other = Layer(11);
  // The five arguments are the layer, then left, top, width and height of the text area. The first
  // character has to land on the area's corner, 20, 30.
  Load("TextWindowSet(11, 20, 30, 300, 200) StrOutNW(\"あ\")");
  Finish();
  EXPECT_EQ(engine().textWindowNumber, 11);
  EXPECT_EQ(engine().textWindowLayer, other);
  EXPECT_EQ(other->textArea, (WindowRect{20, 30, 300, 200}));
  EXPECT_EQ(Glyphs(*other), (std::vector<TextGlyph>{{"あ", 20, 30}}));

  // Four arguments are not a text area; no layer keeps the window before.
  Load("TextWindowSet(10, 1, 2, 3) TextWindowSet(12) TextWindowSet()");
  Finish();
  // The number and the layer part company here: the call with 10 brings back window_, the call
  // with 12 changes the number alone, and the empty call leaves both.
  EXPECT_EQ(engine().textWindowNumber, 12);
  EXPECT_EQ(engine().textWindowLayer, window_);
  // This is the area the window had before the script, so nothing of 1, 2, 3 may show up in it.
  EXPECT_EQ(window_->textArea, (WindowRect{10, 5, 586, 78}));
}

// The group holds at most 16 numbers and each call replaces the whole list, down to an empty one.
TEST_F(TextWindowCommandsTest, TextWindowGroupAndTextDefaults) {
  std::string seventeen = "DefaultTextWindowGroup(";
  // Builds the arguments 101 to 117, one more than the group can hold.
  for (int n = 1; n <= 17; ++n) seventeen += std::to_string(100 + n) + (n < 17 ? ", " : ")");
  Load(seventeen);
  Finish();
  ASSERT_EQ(gAppSettings->gTextWindowGroupCount, 16u);
  // Entry i holds 101 + i, so the last one kept is 116 and the seventeenth number, 117, is
  // dropped.
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(gAppSettings->gTextWindowGroup[i], 101 + i);
  Load("DefaultTextWindowGroup(10, 11)");
  Finish();
  // The count is what ends the list: two numbers after sixteen must leave a count of 2, whatever
  // stands behind them.
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 2u);
  EXPECT_EQ(gAppSettings->gTextWindowGroup[1], 11u);
  Load("DefaultTextWindowGroup()");
  Finish();
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 0u);

  struct Case {
    const char* call;
    uint32_t AppSettings::*field;
    uint32_t expected;
  };
  const Case cases[] = {
      {"DefaultFontEffect(1)", &AppSettings::gDefaultFontEffect, 2},
      {"DefaultFontEffect(-1)", &AppSettings::gDefaultFontEffect, 0},
      {"DefaultFontEffect()", &AppSettings::gDefaultFontEffect, 2},
      {"DefaultTextShadowColor(0x123456)", &AppSettings::gDefaultShadowColour, 0x123456},
      {"DefaultTextShadowColor(0x1000000)", &AppSettings::gDefaultShadowColour, 0xFFFFFFFF},
      {"DefaultTextBorderColor(-2)", &AppSettings::gDefaultBorderColour, 0xFFFFFFFF},
      {"DefaultTextBorderColor(0xFFFFFF)", &AppSettings::gDefaultBorderColour, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each case starts with effect 2. The call with -1 therefore has to change it to 0, and the
    // call without an argument has to end with 2 still there.
    gAppSettings->gDefaultFontEffect = 2;
    Load(c.call);
    Finish();
    EXPECT_EQ(gAppSettings->*c.field, c.expected);
  }
}

// The count of numbers after the face name chooses the form: two are height and weight, three put
// the width between them, and four or five add the cell's width and height at the end. In the
// four-number form the font width is 0.
TEST_F(TextWindowCommandsTest, DefaultFontSetFormsDefineASlot) {
  // The slot keeps the name in Shift-JIS, so the expected bytes are spelled out instead of being
  // taken from a literal in this source's encoding.
  const std::string face = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";  // ＭＳ 明朝
  struct Case {
    std::string arguments;
    int32_t height, width, weight, cellWidth, cellHeight;
  };
  // Without cell sizes the cell comes from the font: 24, 700 gives 24 by 24, while 24, 12, 400
  // gives a cell width of 24 and a cell height of 12. A width of 0 falls back to the height, so
  // 20, 0, 400 gives 20 by 20.
  const Case cases[] = {
      {"24, 700", 24, 0, 700, 24, 24},
      {"24, 12, 400", 24, 12, 400, 24, 12},
      {"20, 0, 400", 20, 0, 400, 20, 20},
      {"20, 400, 22, 26", 20, 0, 400, 22, 26},
      {"20, 10, 400, 22, 26", 20, 10, 400, 22, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // An emptied slot keeps a form that defines nothing from passing on the values of the case
    // before.
    gFontSlots[3] = FontSlot{};
    Load("DefaultFontSet(3, \"ＭＳ 明朝\", " + c.arguments + ")");
    Finish();
    const FontSlot& slot = gFontSlots[3];
    EXPECT_EQ(std::string(slot.font.faceName.data()), face);
    EXPECT_EQ(slot.font.height, c.height);
    EXPECT_EQ(slot.font.width, c.width);
    EXPECT_EQ(slot.font.weight, c.weight);
    EXPECT_EQ(slot.cellWidth, c.cellWidth);
    EXPECT_EQ(slot.cellHeight, c.cellHeight);
  }
  // The new cells lay text out at once.
  Load("TextWindowSet(10, 10, 5, 586, 200) PF() DefaultFontSet(0, \"ＭＳ 明朝\", 20, 400, 30, 40) "
       "StrOutNW(\"あい\") LF() StrOutNW(\"う\")");
  Finish();
  // From the corner 10, 5 the 30-wide cell puts the second character at x = 40, and the 40-high
  // cell puts the next line at y = 45.
  EXPECT_EQ(Glyphs(*window_), (std::vector<TextGlyph>{{"あ", 10, 5}, {"い", 40, 5}, {"う", 10, 45}}));

  // A slot outside 0..9, and too few or too many arguments, change nothing.
  const std::array<FontSlot, kFontSlotCount> before = gFontSlots;
  // The two calls for slot 2 carry one and six numbers after the face name, just outside the two
  // to five that are accepted.
  Load("DefaultFontSet(10, \"x\", 30, 400) DefaultFontSet(-1, \"x\", 30, 400) DefaultFontSet(2, \"x\", 30) "
       "DefaultFontSet(2, \"x\", 30, 1, 2, 3, 4, 5)");
  Finish();
  EXPECT_TRUE(gFontSlots == before);
}

// The erase on a game thread, ended by the player while the test serves the window.
class TextWindowEraseTest : public TextWindowCommandsTest {
 protected:
  struct Seen {
    bool erased = false;           // the group was hidden and the menu save off
    bool ended = false;            // the player's input was sent
    uint8_t saveMenuAfter = 0;
  };
  // The erase waits for the player: its areas are on the game window.
  static bool EraseWaiting() {
    // The game thread registers and removes its areas while this thread looks, so the list is read
    // under its lock. Entries can be null, which is why a listener is searched for instead of the
    // size being tested.
    std::lock_guard lock(gGameWindow->listenerLock);
    return std::any_of(gGameWindow->listeners.begin(), gGameWindow->listeners.end(),
                       [](const MessageListener* listener) { return listener != nullptr; });
  }
  // Runs the script; once the window is erased, sends the message.
  Seen EraseEndedBy(const std::string& script, uint32_t message, WPARAM wParam) {
    Seen seen;
    // The callback runs on the test's thread while the script is on the game thread, so what both
    // touch is read under a lock or as an atomic.
    RunOnGameThread(Sjis(script), [&] {
      // The callback is called repeatedly. It does nothing until the erase is listening, because
      // input sent earlier would not reach it, and nothing again once the input has gone out.
      if (seen.ended || !EraseWaiting()) return;
      {
        std::lock_guard lock(gScreenLock);
        // Layers 10 and 11 belong to the group and must be hidden; layer 12 does not and must stay
        // visible, which shows that the erase touches no more than its group.
        seen.erased = gAppSettings->gSaveMenuEnabled.load() == 0 && window_->visible == 0 &&
                      Layer(11)->visible == 0 && Layer(12)->visible == 1;
      }
      seen.ended = true;
      WindowPost(GameWindowHandle(), message, wParam, MakeLParam(30, 40));
    });
    // Read after the script has ended, when the command has had its chance to put the value back.
    seen.saveMenuAfter = gAppSettings->gSaveMenuEnabled.load();
    return seen;
  }
};

TEST_F(TextWindowEraseTest, WindowAndItsGroupAreHiddenUntilThePlayerAnswers) {
  Layer(11)->visible = 1;
  Layer(12)->visible = 1;
  gAppSettings->gKeySpace = 32;
  gAppSettings->gKeyEnter = 13;
  // Enter answers on the window's area, which has the focus while the cursor
  // is over the window.
  int32_t cursorX = 30, cursorY = 40;
  // The point is converted in place from client to screen coordinates, which is what the cursor
  // call takes.
  WindowClientToScreen(GameWindowHandle(), cursorX, cursorY);
  CursorPositionSet(cursorX, cursorY);
  struct Case {
    const char* name;
    uint32_t message;
    WPARAM wParam;
  };
  const Case cases[] = {
      {"left click", WM_LBUTTONDOWN, 0},
      {"Enter", WM_KEYDOWN, 13},
      {"Space", WM_KEYDOWN, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The save menu is on before each case, so both its switching off during the erase and its
    // return afterwards can be seen.
    gAppSettings->gSaveMenuEnabled = 1;
    // The flag is set by the command after the erase, so it proves that the script went on. The
    // group also lists 13, for which the test prepares no layer.
    const Seen seen = EraseEndedBy("DefaultTextWindowGroup(10, 11, 13) TextWindowInvisible() Flag[0] = 1",
                                   c.message, c.wParam);
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.erased);
    EXPECT_EQ(Flag(0), 1);
    EXPECT_EQ(seen.saveMenuAfter, 1);
    EXPECT_EQ(window_->visible, 1);
    EXPECT_EQ(Layer(11)->visible, 1);
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
    // Cleared so that the next case has to set the flag itself.
    engine().Flag[0] = 0;
  }
}

TEST_F(TextWindowEraseTest, RightButtonEndsItWhileThePopupMenuIsDetached) {
  // Without a menu at the start, finding none during the erase would prove nothing.
  ASSERT_NE(gGameWindow->popupMenu, 0u);
  const uintptr_t popup = gGameWindow->popupMenu;
  gAppSettings->PopmenuDisableViewMode = 1;
  bool detached = false;
  gAppSettings->gSaveMenuEnabled = 1;
  RunOnGameThread(Sjis("DefaultTextWindowGroup(10) TextWindowInvisible() Flag[0] = 1"), [&] {
    if (detached || !EraseWaiting()) return;
    // This is both the finding and the guard: once the menu has been seen detached, no further
    // click is sent.
    detached = gGameWindow->popupMenu == 0;
    WindowPost(GameWindowHandle(), WM_RBUTTONDOWN, 0, MakeLParam(30, 40));
  });
  EXPECT_TRUE(detached);
  EXPECT_EQ(Flag(0), 1);
  // The same handle has to come back, not merely some menu.
  EXPECT_EQ(gGameWindow->popupMenu, popup);
}

TEST_F(TextWindowEraseTest, ErasingAHiddenWindowReturnsAtOnceAndLeavesDrawingRunning) {
  window_->visible = 0;
  gAppSettings->gSaveMenuEnabled = 1;
  // Drawing starts out stopped, so the 0 expected below must come from the command even though it
  // has nothing to hide.
  gGameWindow->drawingStopped = 1;
  // No callback is passed and nobody answers, so the script reaches its flag only if the command
  // does not wait.
  RunOnGameThread(Sjis("DefaultTextWindowGroup(10, 11) TextWindowInvisible() Flag[0] = 1"));
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(window_->visible, 0);
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  EXPECT_EQ(gAppSettings->gSaveMenuEnabled.load(), 1);
}

TEST_F(TextWindowEraseTest, ClosingTheWindowEndsTheErase) {
  gAppSettings->gSaveMenuEnabled = 1;
  bool closed = false;
  RunOnGameThread(Sjis("DefaultTextWindowGroup(10) TextWindowInvisible() Flag[0] = 1"), [&] {
    if (closed || !EraseWaiting()) return;
    closed = true;
    // The message goes straight to the listeners and the window itself is not destroyed, so its
    // state can still be checked afterwards.
    gGameWindow->ListenersDispatch(GameWindowHandle(), WM_DESTROY, 0, 0);
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(Flag(0), 1);
  // The window is shown again on this way out too, not only after an answer from the player.
  EXPECT_EQ(window_->visible, 1);
}

}  // namespace
