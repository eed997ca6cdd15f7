/*
 * Drives the script engine through its free functions and checks the state they leave behind:
 * start values, the linked stack of script frames, text window selection, release and the run
 * gate. The ScriptEngineTest cases work on the engine from the fixture, which is already started
 * when a test body begins and is released again afterwards. Frames form a chain from bottomFrame
 * to topFrame through above and below, so the stack tests check both ends and both directions. The
 * global engine and gate tests use no fixture and set up what they need themselves.
 */
#include "script/script_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "script/run_gate.h"

using ScriptEngineTest = EngineTest;

// No start is called here, so these are the values the fixture's setup leaves. The first and last
// flag are sampled to cover both ends of the array.
TEST_F(ScriptEngineTest, StartValues) {
  ScriptEngine& e = engine();
  EXPECT_EQ(e.topFrame, nullptr);
  EXPECT_EQ(e.bottomFrame, nullptr);
  EXPECT_EQ(e.layerList, nullptr);
  EXPECT_EQ(e.selectFunctionBits, 127u);
  EXPECT_EQ(e.mouseSelectFunctionBits, 0u);
  EXPECT_EQ(e.historyPageSize, 2u);
  EXPECT_EQ(e.selectTransition[0], 2);
  EXPECT_EQ(e.selectTransition[1], -1);
  // An assertion, because the next line dereferences the gate and a null one would crash the test
  // run.
  ASSERT_NE(e.runGate, nullptr);
  EXPECT_TRUE(RunGateIsSet(*e.runGate));
  EXPECT_EQ(e.Flag[0], 0);
  EXPECT_EQ(e.Flag[kFlagCount - 1], 0);
  EXPECT_FALSE(e.String[0].has_value());
  EXPECT_FALSE(e.tempglobalstring.has_value());
}

// Starts an already started engine a second time, after giving it leftovers that the start has to
// clear. The gate is closed first because a newly made or reopened gate would then show up as set.
TEST_F(ScriptEngineTest, StartKeepsAnExistingGateAndClearsHistory) {
  ScriptEngine& e = engine();
  RunGate* gate = e.runGate.get();
  RunGateReset(*gate);
  e.textHistory[3].items.resize(2);
  e.textHistory[3].voiceNames = "v01";
  e.historyReadIndex = 4;
  e.historyWriteIndex = 5;
  e.currentVoiceNames = "v02";
  e.voiceCut = 1;
  e.keyWaitIconShown = 1;
  EXPECT_TRUE(ScriptEngineStart(e));
  EXPECT_EQ(e.runGate.get(), gate);
  EXPECT_FALSE(RunGateIsSet(*gate));  // the gate is not reopened by a new start
  EXPECT_TRUE(e.textHistory[3].items.empty());
  EXPECT_TRUE(e.textHistory[3].voiceNames.empty());
  EXPECT_EQ(e.historyReadIndex, 0u);
  EXPECT_EQ(e.historyWriteIndex, 0u);
  EXPECT_TRUE(e.currentVoiceNames.empty());
  EXPECT_EQ(e.voiceCut, 0);
  EXPECT_EQ(e.keyWaitIconShown, 0);
}

// A push puts the new frame on top and copies three bytes from the frame that was on top before.
// The first frame has nothing below it and gets zeros.
TEST_F(ScriptEngineTest, PushInheritsSkipKindAndSubMenuBytes) {
  ScriptEngine& e = engine();
  ScriptFrame* first = ScriptFramePush(e);
  EXPECT_EQ(e.bottomFrame, first);
  EXPECT_EQ(e.topFrame, first);
  EXPECT_EQ(first->below, nullptr);
  EXPECT_EQ(first->skipKind, 0);
  EXPECT_EQ(first->subMenuEnabled, 0);
  EXPECT_EQ(first->subMenuFrame, 0);

  // Set to nonzero only after the first push, so the second frame can get 2, 1 and 1 only from the
  // frame beneath it.
  first->skipKind = 2;
  first->subMenuFrame = 1;
  first->subMenuEnabled = 1;
  ScriptFrame* second = ScriptFramePush(e);
  EXPECT_EQ(e.bottomFrame, first);
  EXPECT_EQ(e.topFrame, second);
  EXPECT_EQ(first->above, second);
  EXPECT_EQ(second->below, first);
  EXPECT_EQ(second->skipKind, 2);
  EXPECT_EQ(second->subMenuEnabled, 1);
  EXPECT_EQ(second->subMenuFrame, 1);
  EXPECT_EQ(second->pc, 0);
  EXPECT_TRUE(second->code.empty());
}

// The numbers in the table are indices into frames. Removing 1, for example, leaves 0 as bottom
// and 2 as top, and these two must then point at each other.
TEST_F(ScriptEngineTest, RemoveUnlinksFromAnyPlace) {
  struct Case {
    const char* what;
    int remove;  // 0 bottom, 1 middle, 2 top
    int bottomAfter, topAfter;
  } cases[] = {
      {"bottom", 0, 1, 2},
      {"middle", 1, 0, 2},
      {"top", 2, 0, 1},
  };
  for (const Case& c : cases) {
    ScriptEngine& e = engine();
    // A braced list is evaluated left to right, so frames[0] is the bottom and frames[2] the top.
    ScriptFrame* frames[3] = {ScriptFramePush(e), ScriptFramePush(e), ScriptFramePush(e)};
    EXPECT_TRUE(ScriptFrameRemove(e, frames[c.remove])) << c.what;
    EXPECT_EQ(e.bottomFrame, frames[c.bottomAfter]) << c.what;
    EXPECT_EQ(e.topFrame, frames[c.topAfter]) << c.what;
    EXPECT_EQ(e.bottomFrame->above, e.topFrame) << c.what;
    EXPECT_EQ(e.topFrame->below, e.bottomFrame) << c.what;
    EXPECT_EQ(e.bottomFrame->below, nullptr) << c.what;
    EXPECT_EQ(e.topFrame->above, nullptr) << c.what;
    // The next case uses the same engine and needs an empty stack for its three pushes.
    ScriptFramesRemoveAll(e);
    EXPECT_EQ(e.topFrame, nullptr);
    EXPECT_EQ(e.bottomFrame, nullptr);
  }
}

// With one frame left, both ends must name it, and its below link must not keep pointing at the
// removed frame.
TEST_F(ScriptEngineTest, RemovingTheBottomOfTwoMakesTheTopTheBottom) {
  ScriptEngine& e = engine();
  ScriptFrame* bottom = ScriptFramePush(e);
  ScriptFrame* top = ScriptFramePush(e);
  ASSERT_TRUE(ScriptFrameRemove(e, bottom));
  EXPECT_EQ(e.bottomFrame, top);
  EXPECT_EQ(e.topFrame, top);
  EXPECT_EQ(top->below, nullptr);
}

TEST_F(ScriptEngineTest, RemovingAFrameNotInTheStackFails) {
  ScriptEngine& e = engine();
  ScriptFrame* inStack = ScriptFramePush(e);
  // A local object that was never pushed. Removal has to find a frame in the chain before it
  // releases anything, or this one would lose its name.
  ScriptFrame stranger;
  stranger.name = "other.qzs";
  EXPECT_FALSE(ScriptFrameRemove(e, &stranger));
  EXPECT_FALSE(ScriptFrameRemove(e, nullptr));
  EXPECT_EQ(stranger.name, "other.qzs");  // nothing of it was released
  EXPECT_EQ(e.topFrame, inStack);
  EXPECT_TRUE(ScriptFrameRemove(e, inStack));
  EXPECT_FALSE(ScriptFrameRemove(e, inStack));  // already gone
}

TEST_F(ScriptEngineTest, ReleaseFreesTheProgramButNotTheAlreadyReadBytes) {
  uint8_t alreadyRead[3] = {1, 0, 1};
  ScriptFrame frame;
  frame.name = "a.qzs";
  frame.code = {0, 1, 2};
  frame.tokens.resize(3);
  frame.pool = {1, 2, 3};
  frame.slots.resize(2);
  frame.slots[1].type = kValueString;
  frame.slots[1].string = "text";
  frame.pc = 2;
  frame.nextPc = 3;
  frame.textProgress[5] = 7;
  frame.selectId = 9;
  frame.selectIdSet = 1;
  frame.skipKind = 1;
  // The frame only borrows these bytes. They are a local array here, so release must neither free
  // nor clear them, and it keeps the pointer.
  frame.alreadyRead = alreadyRead;
  ScriptFrameRelease(frame);
  EXPECT_TRUE(frame.name.empty());
  EXPECT_EQ(frame.codeCount(), 0);
  EXPECT_EQ(frame.tokenCount(), 0);
  EXPECT_TRUE(frame.pool.empty());
  EXPECT_TRUE(frame.slots.empty());
  EXPECT_EQ(frame.pc, 0);
  EXPECT_EQ(frame.nextPc, 0);
  EXPECT_EQ(frame.textProgress[5], 0u);
  EXPECT_EQ(frame.selectId, 0);
  EXPECT_EQ(frame.selectIdSet, 0u);
  EXPECT_EQ(frame.alreadyRead, alreadyRead);
  EXPECT_EQ(alreadyRead[0], 1);
  EXPECT_EQ(frame.skipKind, 1);  // not a counter: kept
}

TEST_F(ScriptEngineTest, TextWindowSelect) {
  ScriptEngine& e = engine();
  EXPECT_FALSE(TextWindowSelect(e, 10));  // no layer list yet
  EXPECT_EQ(e.textWindowNumber, 0);

  GraphicLayerList layers;
  GraphicLayerCreate(layers, 10);
  GraphicLayer* eleven = GraphicLayerCreate(layers, 11);
  e.layerList = &layers;
  EXPECT_TRUE(TextWindowSelect(e, 11));
  EXPECT_EQ(e.textWindowNumber, 11);
  EXPECT_EQ(e.textWindowLayer, eleven);

  // A missing layer: false, the number already changed, the layer kept.
  EXPECT_FALSE(TextWindowSelect(e, 12));
  EXPECT_EQ(e.textWindowNumber, 12);
  EXPECT_EQ(e.textWindowLayer, eleven);
  // The list is a local that dies before the fixture releases the engine, so the engine must not
  // keep its address.
  e.layerList = nullptr;
}

// Text written to the text window after its layer was deleted goes nowhere;
// a fresh layer of that number is not written through the old pointer.
TEST_F(ScriptEngineTest, DeletingTheTextWindowLayerForgetsIt) {
  ScriptEngine& e = engine();
  auto layers = std::make_unique<GraphicLayerList>();
  e.layerList = layers.get();
  GraphicLayerCreate(*layers, 10);
  ASSERT_TRUE(TextWindowSelect(e, 10));
  // Writes through the stored layer pointer, as long as there is one, without looking the layer up
  // by number.
  auto strOut = [&e](const char* text) {
    if (e.textWindowLayer != nullptr) GraphicLayerTextPut(*e.textWindowLayer, text);
  };
  strOut("A");
  // Shows that text does reach a selected layer, which gives the count of 0 for "B" below its
  // meaning.
  ASSERT_EQ(e.textWindowLayer->slotCount, 1);

  GraphicLayerDelete(*layers, 10);
  EXPECT_EQ(e.textWindowLayer, nullptr);
  EXPECT_EQ(e.textWindowNumber, 10);
  // Creating a layer with the selected number does not select it. The new layer could even get the
  // old address, so only the null pointer reliably keeps "B" out.
  GraphicLayer* again = GraphicLayerCreate(*layers, 10);
  strOut("B");
  EXPECT_EQ(again->slotCount, 0);

  // Clearing the whole list forgets it too.
  ASSERT_TRUE(TextWindowSelect(e, 10));
  GraphicLayerListClear(*layers);
  EXPECT_EQ(e.textWindowLayer, nullptr);
  e.layerList = nullptr;
}

TEST_F(ScriptEngineTest, ReleaseFreesFramesStringsAndScriptAreas) {
  ScriptEngine& e = engine();
  ScriptFramePush(e)->name = "a.qzs";
  ScriptFramePush(e)->name = "b.qzs";
  e.String[65535] = std::string("last");
  e.tempglobalstring = "t";
  e.generalString = "g";
  e.indexText = "chapter";
  e.subMenuScript = "menu.qzs";
  e.subMenuScriptArgument = 1;
  e.keyWaitShowCount = 3;
  e.restoredWhileDrawingStopped = 1;
  // The engine takes over this doubly linked chain: the test never deletes the areas, and the
  // release has to walk from the first to the second.
  auto* first = new AreaDefinition();
  auto* second = new AreaDefinition();
  first->scriptName = "area1.qzs";
  first->next = second;
  second->previous = first;
  second->scriptName = "area2.qzs";
  e.scriptAreas = first;

  ScriptEngineRelease(e);
  EXPECT_EQ(e.topFrame, nullptr);
  EXPECT_EQ(e.bottomFrame, nullptr);
  // Unlike a repeated start, which keeps the gate, a release gives it up.
  EXPECT_EQ(e.runGate, nullptr);
  EXPECT_FALSE(e.String[65535].has_value());
  EXPECT_FALSE(e.tempglobalstring.has_value());
  EXPECT_FALSE(e.generalString.has_value());
  EXPECT_FALSE(e.indexText.has_value());
  EXPECT_FALSE(e.subMenuScript.has_value());
  EXPECT_EQ(e.subMenuScriptArgument, 0);
  EXPECT_EQ(e.scriptAreas, nullptr);
  EXPECT_EQ(e.keyWaitShowCount, 0);
  EXPECT_EQ(e.restoredWhileDrawingStopped, 0);
  // A second release (the fixture's) finds nothing left to free.
}

// Needs a process in which no earlier test has left a global engine. A frame is still on the stack
// at the destroy, so no separate clean-up is needed first.
TEST(ScriptEngineGlobal, CreateAndDestroyAreExplicit) {
  EXPECT_EQ(gScriptEngine, nullptr);
  ScriptEngineCreate();
  ASSERT_NE(gScriptEngine, nullptr);
  EXPECT_EQ(gScriptEngine->selectFunctionBits, 127u);
  ScriptFramePush(*gScriptEngine);
  ScriptEngineDestroy();
  EXPECT_EQ(gScriptEngine, nullptr);
}

TEST(RunGate, WaitBlocksUntilSet) {
  RunGate gate;
  // Closed before the thread starts, otherwise the waiter could run straight through.
  RunGateReset(gate);
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    RunGateWait(gate);
    passed = true;
  });
  // Without this wait, passed could be false merely because the thread had not run yet, and the
  // next check would prove nothing.
  ASSERT_TRUE(RunGateWaitForWaiter(gate, 5000));  // parked at the gate
  EXPECT_FALSE(passed.load());
  RunGateSet(gate);
  // The join guarantees that the store to passed has happened before it is read.
  waiter.join();
  EXPECT_TRUE(passed.load());
  EXPECT_FALSE(RunGateWaitForWaiter(gate, 10));  // nobody waits on an open gate
  RunGateWait(gate);                             // and an open gate does not block
}
