// What the interpreter's run loop asks of the libraries above the script
// library: the play-mode icons, loading a save slot, the screen transition
// after a load, the CD, the sounds of a return to the title and the game
// window's drawing-stopped flag. Those libraries fill gScriptRunHooks at
// start-up; tests fill it with recorders.
#pragma once

#include <cstdint>

struct ScriptEngine;

struct ScriptRunHooks {
  // Brings the three play-mode icons in line with the three mode flags.
  void (*modeIconsUpdate)(ScriptEngine& engine);
  // Sets the game window's drawing-stopped flag.
  void (*drawingStop)(ScriptEngine& engine);
  // Loads save slot n: the whole file is read and checked first; only a good
  // one holds the drawing (drawingStop), replaces the frames and restores the
  // engine. False, with the engine untouched, for a missing or damaged slot.
  // Unset: nothing loads.
  bool (*saveDataSlotLoad)(ScriptEngine& engine, uint32_t slot);
  void (*screenTransition)(ScriptEngine& engine, int32_t type, int32_t time, int32_t value);
  void (*cdPlay)(uint32_t track, uint32_t playMode);
  void (*cdStop)();
  // Under the sound lock: every sound fades to volume 0 over ms and is
  // deleted when its fade ends.
  void (*soundsFadeOut)(ScriptEngine& engine, uint32_t ms);
  // Under the sound lock: every sound is deleted.
  void (*soundsDelete)(ScriptEngine& engine);
};

extern ScriptRunHooks gScriptRunHooks;

// The play-mode icons of mode_icons.h, the sound hooks of sound_run_hooks.h,
// the CD state's play and stop, the game window's drawing stop and screen
// transition; no slot load (the save files set theirs). Puts them back into
// gScriptRunHooks.
void ScriptRunHooksSetDefaults();
