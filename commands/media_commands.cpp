/*
 * Turns script calls into requests to the CD, MIDI and movie players; a handler reads its
 * arguments by position and answers null or an integer value. The CD track and play mode are kept
 * in the engine between calls, so a later request that names just a track reuses the last mode.
 * CDWait measures its pause against the player's play time, while MoviePlay holds the script until
 * the movie call returns and then has the picture redrawn. MediaCommandsRegister ties the handlers
 * to their script names.
 */
#include "commands/media_commands.h"

#include <algorithm>
#include <memory>
#include <string>

#include "audio/cd_player.h"
#include "audio/midi_player.h"
#include "audio/movie_player.h"
#include "commands/area_list.h"
#include "commands/command_values.h"
#include "graphics/graphic_layer.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

WindowHandle GameWindowHandle() { return gGameWindow ? gGameWindow->window.load() : 0; }

std::unique_ptr<ScriptValue> CDNameSetCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() >= 1) CDNameSet(args.Text(0));
  return nullptr;
}

// One argument keeps the stored play mode, two set it as well, and any other count leaves both the
// state and the player alone. Track 0 is the request to stop.
std::unique_ptr<ScriptValue> CDCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 1) {
    engine.cdTrack = static_cast<uint32_t>(args.Int(0));
  } else if (args.Count() == 2) {
    engine.cdTrack = static_cast<uint32_t>(args.Int(0));
    // Any mode other than 1 is stored as 0.
    engine.cdPlayMode = args.Int(1) == 1 ? 1 : 0;
  } else {
    return nullptr;
  }
  const bool skipped = ScriptWaitSkipped(engine);
  if (engine.cdTrack != 0) {
    // While waits are skipped, the player is stopped and reset before the new track is requested.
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
  // The mode goes to the player and also stays in the engine, where the next CD call picks it up.
  CDPlayModeSet(engine.cdPlayMode);
  return nullptr;
}

// Waits for the rest of ms beyond the CD's play time, or until a click in the
// game window: one area over the whole client area.
std::unique_ptr<ScriptValue> CDWaitCommand(ScriptEngine&, const ScriptArguments& args) {
  const int32_t ms = args.Int(0);
  // Zero or less ends the command at once, which also keeps the casts to unsigned below exact.
  if (ms <= 0) return nullptr;
  const uint32_t played = CDPlayTimeGet(2);
  // Without this test the unsigned subtraction below would wrap round to a huge wait. With ms 5000
  // and 3200 played the wait is 1800; with 5000 or more played there is none.
  if (played >= static_cast<uint32_t>(ms)) return nullptr;
  AreaList list(gGameWindow);
  ClickArea* area = AreaListInsert(list, 0);
  ClickAreaRectSet(*area, 0, 0, gGameWindow ? gGameWindow->clientWidth : 0, gGameWindow ? gGameWindow->clientHeight : 0);
  AreaListWait(list, static_cast<uint32_t>(ms) - played);
  AreaListClear(list);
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
  // Without a script frame, or with a skip kind of 0 in it, the movie is started as not skippable.
  const bool skippable = engine.topFrame != nullptr && engine.topFrame->skipKind != 0;
  gGameWindow->moviePlaying = 1;
  MoviePlay(gMoviePlayer, *gGameWindow, args.Text(0), skippable);
  gGameWindow->moviePlaying = 0;
  // The movie drew over the picture: all of it is drawn again.
  if (gGameWindow->layerList) {
    // The lock covers just the marking of the dirty area and is released before the screen update
    // below.
    std::lock_guard lock(gScreenLock);
    DirtyRectAdd(*gGameWindow->layerList, 0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight);
  }
  EngineWindowScreenUpdateLocked(*gGameWindow);
  return nullptr;
}

// MovieVolumeSet and MovieVolumeGet: one argument sets the volume.
std::unique_ptr<ScriptValue> MovieVolumeCommand(ScriptEngine&, const ScriptArguments& args) {
  // Both names share this handler, so the set call also answers the volume now in force.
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
