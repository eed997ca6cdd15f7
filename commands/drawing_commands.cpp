#include "commands/drawing_commands.h"

#include <memory>
#include <mutex>
#include <string>

#include "commands/screen_capture.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "graphics/image_load.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "graphics/rule_transition.h"
#include "graphics/screen_quake.h"
#include "graphics/screen_transition.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"
#include "shell/window_graphics.h"

namespace {

using Result = std::unique_ptr<ScriptValue>;

constexpr int32_t kRuleDefaultMs = 1000;
constexpr int32_t kQuakeDefaultAmplitude = 5;
constexpr uint32_t kWeightWhite = 0xFFFFFF;

PixelRect WholeOf(const Image& image) { return PixelRect{0, 0, image.width, image.height}; }

// While particles fall: each particle layer's work image becomes the weight
// of its particles, white where nothing lies above it and darkened under the
// layers above; the held picture gets every layer but the particle layers.
// The transitions draw the particles from these onto the outgoing frame.
void ParticleWeightsCompose(EngineWindow& window, GraphicLayerList& list) {
  std::lock_guard lock(gScreenLock);
  for (const int32_t number : gParticleLayers) {
    if (number == -1) continue;
    GraphicLayer* layer = GraphicLayerFind(list, number);
    if (layer == nullptr) continue;
    Image& weight = layer->workImage;
    ImageFill(weight, kWeightWhite);
    if (layer->visible && weight.colourPixels() != nullptr && number < kLayerNumberHighest) {
      GraphicLayerListCompose(list, weight, WholeOf(weight), kLayerNumberHighest, number + 1,
                              kComposeDarken | kComposeSkipParticles);
    }
  }
  Image& held = window.held;
  if (held.colourPixels() != nullptr) {
    GraphicLayerListCompose(list, held, WholeOf(held), kLayerNumberHighest, kLayerNumberLowest, kComposeSkipParticles);
    ImageChanged(held);
  }
}

void DrawingStop(EngineWindow& window) {
  GraphicLayerList* list = window.layerList;
  if (list != nullptr) {
    const int32_t mode = gAppSettings->gTransitionMode.load();
    if (WindowGraphicsCurrent().Direct3DReady()) {
      // The transition that follows starts from the frame the device captures.
      ScreenCaptureWait(window, *list);
    } else if (gParticleKind.load() != kParticleNone && (mode == 1 || mode == 2)) {
      ParticleWeightsCompose(window, *list);
    } else {
      GraphicLayerListWorkImagesClear(*list);
    }
  }
  // The screen shows the layers as they stand, and then keeps that picture.
  std::lock_guard lock(gScreenLock);
  EngineWindowScreenUpdate(window);
  window.drawingStopped = 1;
}

void DrawingRelease(EngineWindow& window) {
  std::lock_guard lock(gScreenLock);
  window.drawingStopped = 0;
}

// After a load of a save written while drawing was held, the next release
// shows the loaded screen through the plain dissolve. Whether it did.
bool RestoredScreenShown(ScriptEngine& engine, EngineWindow& window) {
  if (engine.restoredWhileDrawingStopped != 1) return false;
  engine.restoredWhileDrawingStopped = 0;
  ScreenTransition(window, 1, -1, nullptr);
  return true;
}

// A click or key may cut the effect short only where the script lets its
// waits be skipped. The flag stays for the transitions that follow (after a
// load, for a choice) until the next transition command.
void EffectSkipAllow(ScriptEngine& engine, EngineWindow& window) {
  const bool skippable = engine.topFrame != nullptr && engine.topFrame->skipKind != 0;
  window.effectSkipAllowed = skippable ? 1 : 0;
}

WindowRect RectAt(const ScriptArguments& args, int32_t first) {
  return WindowRect{args.Int(first), args.Int(first + 1), args.Int(first + 2), args.Int(first + 3)};
}

Result DrawStopCommand(ScriptEngine&, const ScriptArguments&) {
  if (gGameWindow != nullptr) DrawingStop(*gGameWindow);
  return nullptr;
}

Result DrawStartCommand(ScriptEngine& engine, const ScriptArguments&) {
  if (gGameWindow == nullptr) return nullptr;
  GameWindow& window = *gGameWindow;
  if (RestoredScreenShown(engine, window)) return nullptr;
  DrawingRelease(window);
  FrameWait();
  return nullptr;
}

// type; type, ms; type, ms, left, top, right, bottom.
Result TransitionCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (gGameWindow == nullptr) return nullptr;
  GameWindow& window = *gGameWindow;
  if (RestoredScreenShown(engine, window)) return nullptr;
  if (ScriptWaitSkipped(engine)) {
    DrawingRelease(window);
    if (gAppSettings->SkipDrawSmooth != 1) FrameWait();
    return nullptr;
  }
  EffectSkipAllow(engine, window);
  const int32_t count = args.Count();
  if (count == 1 || count == 2) {
    ScreenTransition(window, args.Int(0), count == 2 ? args.Int(1) : -1, nullptr);
  } else if (count == 6) {
    const WindowRect rect = RectAt(args, 2);
    ScreenTransition(window, args.Int(0), args.Int(1), &rect);
  }
  return nullptr;
}

// type, rule file; type, rule file, ms; type, rule file, ms, left, top, right, bottom.
Result UserTransitionCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (gGameWindow == nullptr) return nullptr;
  GameWindow& window = *gGameWindow;
  if (ScriptWaitSkipped(engine)) {
    DrawingRelease(window);
    FrameWait();
    return nullptr;
  }
  const int32_t count = args.Count();
  if (count != 2 && count != 3 && count != 7) return nullptr;
  // A rule file that cannot be read leaves an empty rule: every pixel comes last.
  Image rule;
  ImageLoadFile(rule, args.Text(1));
  EffectSkipAllow(engine, window);
  const int32_t ms = count >= 3 ? args.Int(2) : kRuleDefaultMs;
  if (count == 7) {
    const WindowRect rect = RectAt(args, 3);
    ScreenUserTransition(window, args.Int(0), rule, ms, &rect);
  } else {
    ScreenUserTransition(window, args.Int(0), rule, ms, nullptr);
  }
  return nullptr;
}

// type; type, step ms (-1: the type's own); type, step ms, amplitude.
Result EffectCommand(ScriptEngine&, const ScriptArguments& args) {
  if (gGameWindow == nullptr) return nullptr;
  const int32_t count = args.Count();
  if (count < 1 || count > 3) return nullptr;
  ScreenQuake(*gGameWindow, args.Int(0), count >= 2 ? args.Int(1) : -1,
              count == 3 ? args.Int(2) : kQuakeDefaultAmplitude);
  return nullptr;
}

}  // namespace

void DrawingCommandsRegister() {
  ScriptCommandHandlerSet("DrawStop", DrawStopCommand);
  ScriptCommandHandlerSet("DrawStart", DrawStartCommand);
  ScriptCommandHandlerSet("Transition", TransitionCommand);
  ScriptCommandHandlerSet("UserTransition", UserTransitionCommand);
  ScriptCommandHandlerSet("Effect", EffectCommand);
}
