#include "commands/media_commands.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "audio/cd_player.h"
#include "audio/midi_player.h"
#include "audio/movie_player.h"
#include "commands/command_requests.h"
#include "commands/command_values.h"
#include "graphics/graphic_layer.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/engine_lock.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

constexpr uint32_t kCDWaitSliceMs = 10;

WindowHandle GameWindowHandle() { return gGameWindow ? gGameWindow->window.load() : 0; }

// One area over the whole client area of the game window: a left click
// inside it, or the window closing, ends the wait.
class ClientAreaClick : public MessageListener {
 public:
  void HandleMessage(WindowHandle, uint32_t message, WPARAM, LPARAM) override {
    if (message == WM_LBUTTONDOWN || message == WM_DESTROY) clicked = true;
  }
  std::atomic<bool> clicked{false};
};

std::unique_ptr<ScriptValue> CDNameSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() >= 1) CDNameSet(args.Text(0));
  return nullptr;
}

std::unique_ptr<ScriptValue> CDCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 1) {
    engine.cdTrack = static_cast<uint32_t>(args.Int(0));
  } else if (args.Count() == 2) {
    engine.cdTrack = static_cast<uint32_t>(args.Int(0));
    engine.cdPlayMode = args.Int(1) == 1 ? 1 : 0;
  } else {
    return nullptr;
  }
  const bool skipped = ScriptWaitSkipped(engine);
  if (engine.cdTrack != 0) {
    if (skipped) CDPlayerStopReset();
    CDPlayerPlay(engine.cdTrack, engine.cdPlayMode);
  } else if (skipped) {
    CDPlayerStopReset();
  } else {
    CDPlayerStop();
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> CDPlayModeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  engine.cdPlayMode = args.Int(0) == 1 ? 1 : 0;
  CDPlayModeSet(engine.cdPlayMode);
  return nullptr;
}

std::unique_ptr<ScriptValue> CDWaitCommand(ScriptEngine&, const ScriptArguments& args) {
  const int32_t ms = args.Int(0);
  if (ms <= 0) return nullptr;
  const uint32_t played = CDPlayTimeGet(2);
  if (played >= static_cast<uint32_t>(ms)) return nullptr;
  const uint32_t remaining = static_cast<uint32_t>(ms) - played;
  ClientAreaClick area;
  if (gGameWindow) EngineWindowListenerAdd(*gGameWindow, &area);
  const uint32_t start = ClockMs();
  for (;;) {
    const uint32_t elapsed = ClockMs() - start;
    if (elapsed >= remaining || area.clicked || CommandRequestSet()) break;
    ClockSleep(std::min(remaining - elapsed, kCDWaitSliceMs));
  }
  if (gGameWindow) EngineWindowListenerRemove(*gGameWindow, &area);
  return nullptr;
}

std::unique_ptr<ScriptValue> CDPlayTimeCommand(ScriptEngine&, const ScriptArguments&) { return nullptr; }

std::unique_ptr<ScriptValue> CDSilentSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() >= 1) CDPlayerSilentSet(args.Int(0) != 0 ? 1 : 0);
  return nullptr;
}

std::unique_ptr<ScriptValue> CDSilentGetCommand(ScriptEngine&, const ScriptArguments&) {
  return CommandInteger(gCDPlayer.silent.load() == 1 ? 1 : 0);
}

std::unique_ptr<ScriptValue> MIDIPlayCommand(ScriptEngine&, const ScriptArguments& args) {
  MidiPlay(GameWindowHandle(), args.Text(0));
  return nullptr;
}

std::unique_ptr<ScriptValue> MIDIStopCommand(ScriptEngine&, const ScriptArguments&) {
  MidiStop();
  return nullptr;
}

std::unique_ptr<ScriptValue> MoviePlayCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (!gGameWindow) return nullptr;
  const bool skippable = engine.topFrame != nullptr && engine.topFrame->skipKind != 0;
  gGameWindow->moviePlaying = 1;
  MoviePlay(gMoviePlayer, *gGameWindow, args.Text(0), skippable);
  gGameWindow->moviePlaying = 0;
  // The movie drew over the picture: all of it is drawn again.
  if (gGameWindow->layerList) {
    std::lock_guard lock(gScreenLock);
    DirtyRectAdd(*gGameWindow->layerList, 0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight);
  }
  EngineWindowScreenUpdateLocked(*gGameWindow);
  return nullptr;
}

// MovieVolumeSet and MovieVolumeGet: one argument sets the volume.
std::unique_ptr<ScriptValue> MovieVolumeCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() == 1) gMoviePlayer.volume = args.Int(0);
  return CommandInteger(gMoviePlayer.volume.load());
}

}  // namespace

void MediaCommandsRegister() {
  ScriptCommandHandlerSet("CDNameSet", CDNameSetCommand);
  ScriptCommandHandlerSet("CD", CDCommand);
  ScriptCommandHandlerSet("CDPlayMode", CDPlayModeCommand);
  ScriptCommandHandlerSet("CDWait", CDWaitCommand);
  ScriptCommandHandlerSet("CDPlayTime", CDPlayTimeCommand);
  ScriptCommandHandlerSet("CDSilentSet", CDSilentSetCommand);
  ScriptCommandHandlerSet("CDSilentGet", CDSilentGetCommand);
  ScriptCommandHandlerSet("MIDIPlay", MIDIPlayCommand);
  ScriptCommandHandlerSet("MIDIStop", MIDIStopCommand);
  ScriptCommandHandlerSet("MoviePlay", MoviePlayCommand);
  ScriptCommandHandlerSet("MovieVolumeSet", MovieVolumeCommand);
  ScriptCommandHandlerSet("MovieVolumeGet", MovieVolumeCommand);
}
