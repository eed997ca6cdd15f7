/*
 * Keeps the engine's script frames as a doubly linked stack, with below leading towards the first
 * frame and above towards the newest. Pushing and removing both end by storing the top frame's
 * skipKind in an atomic, so a reader of that value need not touch the frames. Removal works at
 * every depth, and emptying the stack is repeated removal of the top.
 */
#include "script/script_engine.h"

ScriptFrame* ScriptFramePush(ScriptEngine& engine) {
  auto* frame = new ScriptFrame();
  ScriptFrame* below = engine.topFrame;
  if (below == nullptr) {
    engine.bottomFrame = frame;
  } else {
    below->above = frame;
    frame->below = below;
    frame->skipKind = below->skipKind;
    frame->subMenuEnabled = below->subMenuEnabled;
    frame->subMenuFrame = below->subMenuFrame;
  }
  engine.topFrame = frame;
  ScriptTopFramePublish(engine);
  return frame;
}

void ScriptTopFramePublish(ScriptEngine& engine) {
  engine.topSkipKind.store(engine.topFrame != nullptr ? engine.topFrame->skipKind : 0, std::memory_order_release);
}

void ScriptFrameRelease(ScriptFrame& frame) {
  frame.name.clear();
  frame.code.clear();
  frame.code.shrink_to_fit();
  frame.tokens.clear();
  frame.tokens.shrink_to_fit();
  frame.pool.clear();
  frame.pool.shrink_to_fit();
  for (ScriptValue& slot : frame.slots) ScriptValueRelease(slot);
  frame.slots.clear();
  frame.slots.shrink_to_fit();
  frame.pc = 0;
  frame.nextPc = 0;
  // -1 makes runEnd() fall back to the code count, which is now 0.
  frame.blockEnd = -1;
  for (uint32_t& progress : frame.textProgress) progress = 0;
  frame.selectId = 0;
  frame.selectIdSet = 0;
}

bool ScriptFrameInStack(const ScriptEngine& engine, const ScriptFrame* frame) {
  for (const ScriptFrame* f = engine.topFrame; f != nullptr; f = f->below) {
    if (f == frame) return true;
  }
  return false;
}

bool ScriptFrameRemove(ScriptEngine& engine, ScriptFrame* frame) {
  // Only addresses are compared here, before a member of the frame is read.
  if (frame == nullptr || !ScriptFrameInStack(engine, frame)) return false;
  if (frame->below != nullptr) frame->below->above = frame->above;
  if (frame->above != nullptr) frame->above->below = frame->below;
  if (engine.bottomFrame == frame) engine.bottomFrame = frame->above;
  if (engine.topFrame == frame) engine.topFrame = frame->below;
  // The links must be settled first, because publishing reads topFrame; an empty stack publishes
  // 0.
  ScriptTopFramePublish(engine);
  ScriptFrameRelease(*frame);
  delete frame;
  return true;
}

void ScriptFramesRemoveAll(ScriptEngine& engine) {
  while (engine.topFrame != nullptr) ScriptFrameRemove(engine, engine.topFrame);
}
