// Choices: scripts with Select blocks run on a game thread on the virtual
// clock while this thread plays the player (clicks and keys posted to the
// game window once the choice waits): the chosen block runs and the others
// do not, the numbering of every case kind, the order of the timed blocks,
// the restricted mode of a timed block, the time limit, the marks of the
// choices taken in Already.dat, the reaction time and the choice settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <tuple>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commands/choice_engine.h"
#include "graphics/sprite.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "shell/already_store.h"
#include "shell/engine_lock.h"
#include "shell/screen_lock.h"
#include "tests/commands/area_test_support.h"

namespace {

struct ShownText {
  std::string text;
  int32_t x = 0, y = 0;
  uint32_t colour = 0;
  bool visible = false;
};

class ChoiceTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    gReactionMeasuring = 0;
    // The choice layer: text choices stand 30 pixels apart, each clickable
    // from 5 above its line to the next line.
    GraphicLayer& layer = Layer(0, 0, 0);
    layer.textArea = WindowRect{0, 0, 150, 110};
    CursorAt(155, 115);  // over no choice: the first focus is none
  }

  bool Waiting() {
    std::lock_guard lock(gGameWindow->listenerLock);
    return std::any_of(gGameWindow->listeners.begin(), gGameWindow->listeners.end(),
                       [](MessageListener* l) { return l != nullptr; });
  }

  // Runs the script; each time the choice waits anew, the next action is
  // played (it sees the choice layer's texts as they are shown).
  void Play(const std::string& script, std::vector<std::function<void()>> actions) {
    size_t next = 0;
    bool waiting = false;
    RunOnGameThread(script, [&] {
      const bool now = Waiting();
      if (now && !waiting && next < actions.size()) actions[next++]();
      waiting = now;
    });
    EXPECT_EQ(next, actions.size()) << "the choice waited fewer times than expected";
  }

  // Runs "start.qzs" on a game thread (prepare runs after its load); each
  // time the choice waits, parked is called with the engine lock taken from
  // the parked game thread, to read the engine and play the next input.
  void PlayParked(const std::function<void()>& prepare, const std::function<void()>& parked) {
    std::atomic<bool> done{false};
    std::thread game([&] {
      EngineLockHold hold;
      ScriptLoad(engine(), "start.qzs");
      prepare();
      ScriptRun(engine());
      done = true;
    });
    while (!done) {
      WindowMessagesProcess();
      if (Waiting() && EngineLockTake(1000, [] { WindowMessagesProcess(); })) {
        parked();
        EngineLockGive();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    game.join();
  }

  void Click(int32_t x, int32_t y) {
    CursorAt(x, y);
    WindowPost(GameWindowHandle(), WM_MOUSEMOVE, 0, MakeLParam(x, y));
    WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(x, y));
  }
  void Key(uint32_t key) { WindowPost(GameWindowHandle(), WM_KEYDOWN, key, 0); }

  std::vector<ShownText> Texts(int32_t layerNumber = 0) {
    std::vector<ShownText> texts;
    std::lock_guard lock(gScreenLock);
    GraphicLayer* layer = GraphicLayerFind(*engine().layerList, layerNumber);
    if (!layer) return texts;
    for (const auto& sprite : layer->slots) {
      if (sprite && sprite->text) {
        texts.push_back({*sprite->text, sprite->x, sprite->y, sprite->textColour, sprite->visible != 0});
      }
    }
    return texts;
  }
  size_t SpriteCount(int32_t layerNumber = 0) {
    std::lock_guard lock(gScreenLock);
    GraphicLayer* layer = GraphicLayerFind(*engine().layerList, layerNumber);
    return layer ? static_cast<size_t>(std::count_if(layer->slots.begin(), layer->slots.end(),
                                                     [](const auto& s) { return s != nullptr; }))
                 : 0;
  }
};

constexpr const char kThreeChoices[] =
    "SelectID(4)\n"
    "Select() {\n"
    "  Case(\"one\") { Flag[1] = 1 }\n"
    "  Case(\"two\") { Flag[2] = 1 }\n"
    "  Case(\"three\") { Flag[3] = 1 }\n"
    "}\n"
    "Flag[9] = 1 Flag[10] = SelectID()\n";

TEST_F(ChoiceTest, EveryChoiceCommandHasItsHandler) {
  for (const char* name : {"Select", "SelectTTE", "SelectTTELoop", "MouseSelect", "MouseSelectTTE",
                           "MouseSelectTTELoop", "SelectMode", "SelectPosition", "SelectTransitionSet",
                           "SelectFunctionSet", "SelectFunctionGet", "SelectID", "MouseSelectFunctionSet",
                           "MouseSelectFunctionGet"}) {
    const int32_t row = ScriptCommandFind(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

TEST_F(ChoiceTest, TheChosenBlockRunsAndTheScriptGoesOnAfterTheChoice) {
  std::vector<ShownText> shown;
  Play(kThreeChoices, {[&] {
         shown = Texts();
         Click(20, 45);  // the second line
       }});
  EXPECT_EQ(Flag(1), 0);
  EXPECT_EQ(Flag(2), 1);
  EXPECT_EQ(Flag(3), 0);
  EXPECT_EQ(Flag(9), 1);
  EXPECT_EQ(Flag(10), -1);  // the select id served this choice
  EXPECT_TRUE(SelectChoiceAlreadyCheck(4, 1));
  EXPECT_FALSE(SelectChoiceAlreadyCheck(4, 0));
  // Each choice: its normal text shown, its focused text hidden, 30 apart.
  ASSERT_EQ(shown.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[2 * i].y, 30 * i);
    EXPECT_TRUE(shown[2 * i].visible);
    EXPECT_EQ(shown[2 * i].colour, 0x030303u);
    EXPECT_EQ(shown[2 * i + 1].colour, 0xFFFFFFu);
  }
  EXPECT_EQ(SpriteCount(), 0u);  // the choice took its pictures away
}

TEST_F(ChoiceTest, AClickOutsideEveryChoiceIsIgnored) {
  int step = 0;
  auto since = std::chrono::steady_clock::now();
  RunOnGameThread(kThreeChoices, [&] {
    if (!Waiting()) return;
    if (step == 0) {
      Click(155, 115);
      since = std::chrono::steady_clock::now();
      step = 1;
    } else if (step == 1 && std::chrono::steady_clock::now() - since > std::chrono::milliseconds(50)) {
      Click(20, 75);  // the choice still waits: the third line
      step = 2;
    }
  });
  EXPECT_EQ(step, 2);
  EXPECT_EQ(Flag(1) + Flag(2), 0);
  EXPECT_EQ(Flag(3), 1);
}

TEST_F(ChoiceTest, EveryCaseKindTakesItsNumberAsTheBlockSays) {
  // Numbers: a Case2 of condition 0, a bad button, a key table without keys
  // and a KeyCase take none; IndicateCase, TimeInterrupt and
  // AlreadyIndicatePreceding take one each; the system choices follow
  // (history, erase, skip, auto, already-read skip, one left free, the
  // script areas).
  const std::string script =
      "SelectID(8)\n"
      "Select() {\n"
      "  Case2(0, \"hidden\") { Flag[1] = 1 }\n"   // -
      "  Case(\"first\") { Flag[2] = 1 }\n"        // 0
      "  IndicateCase(0, 0, 1, 1) { }\n"           // 1
      "  TimeInterrupt(100000) { }\n"              // 2
      "  Case2(1, \"fourth\") { Flag[3] = 1 }\n"   // 3
      "  MouseKeyCase(9) { }\n"                    // -
      "  KeyTableCase() { }\n"                     // -
      "  KeyCase(65) { }\n"                        // -
      "  MouseCase(0, 0, 1, 1) { Flag[4] = 1 }\n"  // 4
      "  AlreadyIndicatePreceding(1, 2, 3) { }\n"  // 5
      "  KeyTableCase(66, 67) { Flag[5] = 1 }\n"   // 6
      "}\n";
  std::vector<ShownText> shown;
  Play(script, {[&] {
         shown = Texts();
         Key(66);
         Key(67);
       }});
  EXPECT_EQ(Flag(1) + Flag(2) + Flag(3) + Flag(4), 0);
  EXPECT_EQ(Flag(5), 1);
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(SelectChoiceAlreadyCheck(8, i), i == 6) << i;
  // The texts stand by their numbers: the hidden case leaves no gap, the
  // numbers between leave theirs.
  std::vector<std::pair<std::string, int32_t>> lines;
  for (const ShownText& t : shown)
    if (t.visible) lines.emplace_back(t.text, t.y);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{{"first", 0}, {"fourth", 90}}));
}

TEST_F(ChoiceTest, TimedBlocksRunInTheirOrderRestrictedAndTheLimitEndsTheChoice) {
  // Equal times swap as the sort swaps them: 500(a) 500(b) 200 runs 200, b, a.
  const std::string script =
      "Select(1000) {\n"
      "  TimeInterrupt(500) { Flag[1] = Flag[1] * 10 + 1 }\n"
      "  TimeInterrupt(500) { Flag[1] = Flag[1] * 10 + 3 }\n"
      "  TimeInterrupt(200) { Flag[1] = Flag[1] * 10 + 2 SelectFunctionSet(3) SelectTransitionSet(7) }\n"
      "  Case(\"never\") { Flag[2] = 1 }\n"
      "}\n"
      "Flag[3] = 1\n";
  const uint32_t start = ClockMs();
  RunOnGameThread(script);
  EXPECT_EQ(Flag(1), 231);
  EXPECT_EQ(Flag(2), 0);
  EXPECT_EQ(Flag(3), 1);
  EXPECT_EQ(engine().selectFunctionBits, 127u);  // refused inside a timed block
  EXPECT_EQ(engine().selectTransition[0], 7);    // allowed there
  EXPECT_GE(ClockMs() - start, 1000u);
}

TEST_F(ChoiceTest, AnEmptyBlockEndsAtOnceAndATimeLimitConsumesNoSelectId) {
  RunOnGameThread(
      "Select() { }\nFlag[1] = 1\n"
      "SelectID(2) Select(3000) { Case(\"x\") { Flag[2] = 1 } }\nFlag[3] = SelectID()\n");
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 0);
  EXPECT_EQ(Flag(3), 2);
  EXPECT_FALSE(SelectChoiceAlreadyCheck(2, 0));
  // Without any area, only the timed blocks and the limit end the choice.
  const uint32_t start = ClockMs();
  RunOnGameThread("MouseSelect(700) { TimeInterrupt(200) { Flag[4] = 1 } }\nFlag[5] = 1\n");
  EXPECT_EQ(Flag(4), 1);
  EXPECT_EQ(Flag(5), 1);
  EXPECT_GE(ClockMs() - start, 700u);
}

TEST_F(ChoiceTest, ChoicesTakenBeforeShowInTheTakenColoursAfterARestart) {
  const std::string script =
      "SelectMode(0, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF)\n"
      "SelectID(5)\n"
      "Select() { Case(\"a\") { Flag[1] = 1 } Case(\"b\") { Flag[2] = 1 } }\n";
  Play(script, {[&] { Click(20, 45); }});
  EXPECT_EQ(Flag(2), 1);
  ASSERT_TRUE(AlreadyFileWrite(*gAlreadyStore));
  AlreadyStoreRelease();
  AlreadyStoreInit();
  ASSERT_TRUE(AlreadyFileRead(*gAlreadyStore));

  std::vector<ShownText> shown;
  Play(script, {[&] {
         shown = Texts();
         Click(20, 10);
       }});
  EXPECT_EQ(Flag(1), 1);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].colour, 0x00FF00u);  // a: normal
  EXPECT_EQ(shown[1].colour, 0xFF0000u);  // a: focused
  EXPECT_EQ(shown[2].colour, 0x00FFFFu);  // b: taken normal
  EXPECT_EQ(shown[3].colour, 0x0000FFu);  // b: taken focused
}

TEST_F(ChoiceTest, TheReactionTimeRunsFromTheAppearanceToTheEndOfTheChoice) {
  RunOnGameThread("Wait(500) SelectTTE(1234) { Case(\"a\") { Flag[1] = 1 } }\n");
  EXPECT_EQ(gReactionTime, 1234u);
  RunOnGameThread("SelectTTELoop(20000) { Case(\"a\") { Flag[1] = 1 } }\n");
  EXPECT_EQ(gReactionTime, 1u);
  RunOnGameThread("SelectTTELoop(12345) { Case(\"a\") { Flag[1] = 1 } }\n");
  EXPECT_EQ(gReactionTime, 2345u);
  EXPECT_EQ(gReactionMeasuring, 0);
}

TEST_F(ChoiceTest, TheSettingsCommands) {
  auto& L = gAppSettings->gSelectLayout;
  RunOnGameThread(
      "SelectMode(2, 4, 5) SelectMode(2, 9)\n"
      "Flag[0] = SelectFunctionGet() Flag[1] = SelectFunctionGet(3) Flag[2] = MouseSelectFunctionGet()\n"
      "MouseSelectFunctionSet(64) Flag[3] = MouseSelectFunctionGet()\n"
      "Flag[4] = SelectID() SelectID(12) Flag[5] = SelectID()\n"
      "SelectTransitionSet(5, 300) SelectTransitionSet(1, 2, 3)\n"
      "SelectPosition(3, 7)\n");
  EXPECT_EQ(L[kSelectMode], 2);
  EXPECT_EQ(L[kSelectCursorLayer], 4);  // two arguments keep the picture
  EXPECT_EQ(L[kSelectCursorCharacter], 5);
  EXPECT_EQ(Flag(0), 127);
  EXPECT_EQ(Flag(1), 3);
  EXPECT_EQ(Flag(2), 0);
  EXPECT_EQ(Flag(3), 64);
  EXPECT_EQ(Flag(4), -1);
  EXPECT_EQ(Flag(5), 12);
  EXPECT_EQ(engine().selectTransition[0], 5);
  EXPECT_EQ(engine().selectTransition[1], 300);
  EXPECT_EQ(L[kSelectLayer], 3);
  EXPECT_EQ(L[kSelectX], 0);
  EXPECT_EQ(L[kSelectY], 0);
  EXPECT_EQ(L[kSelectDx], 0);
  EXPECT_GT(L[kSelectDy], 0);  // the message font's line height

  RunOnGameThread("SelectMode(0) SelectTransitionSet(4) SelectPosition(1, 2, 3, 4, 5)");
  EXPECT_EQ(L[kSelectMode], 0);
  EXPECT_EQ(L[kSelectFocusedColour], 0xF2D51F);
  EXPECT_EQ(L[kSelectNormalColour], -1);
  EXPECT_EQ(L[kSelectTakenFocusedColour], -1);
  EXPECT_EQ(L[kSelectTakenNormalColour], -1);
  EXPECT_EQ(engine().selectTransition[1], -1);
  EXPECT_EQ((std::vector<int32_t>{L[kSelectLayer], L[kSelectX], L[kSelectY], L[kSelectDx], L[kSelectDy]}),
            (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ChoiceTest, ATimedBlockDeletingTheChoiceLayerLeavesNothingDangling) {
  // Pictures of the choices and of a picture case in layer 0, which a timed
  // block deletes while the player moves over them; the choice then ends on
  // its limit and takes away what is left.
  Layer(1, 0, 0);
  for (int round = 0; round < 10; ++round) {
    if (!GraphicLayerFind(*engine().layerList, 0)) Layer(0, 0, 0).textArea = WindowRect{0, 0, 150, 110};
    int moves = 0;
    RunOnGameThread(
        "Select(3000) {\n"
        "  Case(\"a\") { Flag[1] = 1 }\n"
        "  MouseCase(100, 100, 140, 110, 0, 1, 0, 0, 0, 1) { Flag[2] = 1 }\n"
        "  IndicateCase(0, 0, 160, 120, 0, 1, 10, 10, 0, 1) { }\n"
        "  TimeInterrupt(1500) { GraphicDelete(0) }\n"
        "}\n",
        [&] {
          const int32_t y = (++moves % 2) ? 10 : 105;
          CursorAt(y == 10 ? 20 : 120, y);
          WindowPost(GameWindowHandle(), WM_MOUSEMOVE, 0, MakeLParam(y == 10 ? 20 : 120, y));
        });
    EXPECT_EQ(GraphicLayerFind(*engine().layerList, 0), nullptr);
    EXPECT_EQ(Flag(1) + Flag(2), 0);
    EXPECT_EQ(SpriteCount(1), 0u);
  }
}

TEST_F(ChoiceTest, TheRightButtonOpensTheSubMenuAndTheSameChoiceComesBack) {
  Write("menu.qzs", "Flag[3] = Flag[3] + 1 Flag[4] = NowScriptStateGet() Return()\n");
  Write("start.qzs", "SubMenuScript(\"menu.qzs\")\n" + std::string(kThreeChoices));
  int step = 0;
  PlayParked([&] { engine().topFrame->subMenuEnabled = 1; },
             [&] {
               if (step == 0 && Flag(3) == 0) {
                 WindowPost(GameWindowHandle(), WM_RBUTTONDOWN, 0, MakeLParam(20, 10));
                 step = 1;
               } else if (step == 1 && Flag(3) == 1) {
                 Click(20, 10);
                 step = 2;
               }
             });
  EXPECT_EQ(step, 2);
  EXPECT_EQ(Flag(3), 1);
  EXPECT_EQ(Flag(4), 1);  // the choice started it
  EXPECT_EQ(Flag(1), 1);  // the same choice again, then the pick
  EXPECT_EQ(Flag(9), 1);
  EXPECT_EQ(Flag(10), -1);  // the select id served the pick, not the sub menu
}

TEST_F(ChoiceTest, SystemChoicesToggleModesAndScriptAreasTakeTheNumbersAfterTheGap) {
  // The case is 0; history 1, erase 2, skip 3, auto 4, already-read skip 5,
  // 6 is left free, and the script areas are 7, 8 and 9.
  Layer(1, 0, 0);
  Write("c.qzs", "Flag[5] = NowScriptStateGet() Return()\n");
  Write("start.qzs",
        "TextWindowSet(1)\n"
        "AreaSetAutoMode(1, 100, 0, 109, 9)\n"
        "AreaSetMouseLeftScript(1, \"a.qzs\", 1, 100, 20, 109, 29)\n"
        "AreaSetMouseLeftScript(2, \"b.qzs\", 1, 100, 40, 109, 49)\n"
        "AreaSetMouseLeftScript(3, \"c.qzs\", 1, 100, 60, 109, 69)\n"
        "SelectID(6)\n"
        "Select() { Case(\"x\") { Flag[1] = 1 } }\n");
  int step = 0;
  PlayParked([] {},
             [&] {
               if (step == 0) {
                 Click(105, 5);
                 step = 1;
               } else if (step == 1 && gAppSettings->gAutoMode.load() == 1) {
                 Click(105, 65);
                 step = 2;
               } else if (step == 2 && Flag(5) == 1) {
                 Click(20, 10);
                 step = 3;
               }
             });
  EXPECT_EQ(step, 3);
  EXPECT_EQ(gAppSettings->gAutoMode.load(), 1);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_TRUE(SelectChoiceAlreadyCheck(6, 9));  // the record grew to hold it
  EXPECT_TRUE(SelectChoiceAlreadyCheck(6, 0));
  EXPECT_FALSE(SelectChoiceAlreadyCheck(6, 4));
  gAppSettings->gAutoMode = 0;
}

TEST_F(ChoiceTest, AssignmentsInTheBlockRunWhileItIsRead) {
  std::vector<ShownText> shown;
  Play("String[1] = \"hi\"\n"
       "Select() {\n"
       "  Flag[7] = 5\n"
       "  Case(String[1] + \"!\") { Flag[1] = 1 }\n"
       "  Flag[8] = \"text\"\n"
       "}\n",
       {[&] {
         shown = Texts();
         Click(20, 10);
       }});
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(7), 5);
  EXPECT_EQ(Flag(8), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].text, "hi!");
  EXPECT_EQ(BoxesCaptioned("Select Error").size(), 1u);
}

TEST_F(ChoiceTest, MissingPictureLayersAreToldAndTheChoiceStillWorks) {
  RunOnGameThread(
      "Select(10) {\n"
      "  Case(\"a\") { }\n"
      "  MouseCase(0, 0, 1, 1, 7, 0, 0, 0, 0, 1) { }\n"
      "  AlreadyIndicatePreceding(0, 8, 0, 1) { }\n"
      "}\n");
  const std::vector<MessageBoxRequest> boxes = BoxesCaptioned("Graphic Layer Error");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Display Graphic Layer Not Found\n\nCommand[MouseCase]\nScripte[start.qzs]\n\nGraphicLayerNumber[7]\n"
            "SelectLine[2]");
  EXPECT_EQ(boxes[1].text,
            "Sprite Base Graphic Layer Not Found\n\nCommand[AlreadyIndicatePreceding]\nScripte[start.qzs]\n\n"
            "GraphicLayerNumber[8]\nSelectLine[3]");
  EXPECT_EQ(boxes[0].flags & MB_ICONERROR, static_cast<uint32_t>(MB_ICONERROR));
}

int gSlotWrites = 0;
int gNamedWrites = 0;

TEST_F(ChoiceTest, MouseSelectWritesItsSavesOnlyWhereSavingFromTheMenuIsAllowed) {
  gChoiceHooks.saveSlotWrite = [](ScriptEngine&, uint32_t slot) { gSlotWrites += slot == 0 ? 1 : 100; };
  gChoiceHooks.saveNamedWrite = [](ScriptEngine&, const char* name) {
    gNamedWrites += std::string(name) == "savedata.---" ? 1 : 100;
  };
  for (const auto& [allowed, slots, named] : std::vector<std::tuple<uint8_t, int, int>>{{0, 1, 0}, {1, 2, 1}}) {
    gSlotWrites = gNamedWrites = 0;
    gAppSettings->gSaveMenuEnabled = allowed;
    RunOnGameThread("MouseSelect(100) { MouseCase(0, 0, 10, 10) { Flag[1] = 1 } }\nFlag[2] = 1\n");
    EXPECT_EQ(gSlotWrites, slots);
    EXPECT_EQ(gNamedWrites, named);
    EXPECT_EQ(Flag(1), 0);
    EXPECT_EQ(Flag(2), 1);
    EXPECT_EQ(engine().selectKind, 0u);
  }
  gAppSettings->gSaveMenuEnabled = 0;
}

}  // namespace
