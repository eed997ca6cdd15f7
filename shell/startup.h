// Start-up, message loop and shut-down of the game program. main builds the
// global objects (ProgramGlobalsCreate), runs ProgramRun, and takes the
// globals down again (ProgramGlobalsDestroy), unless a thread was let go while
// still running: then it ends the process without destroying anything.
//
// ProgramRun brings the process up in a fixed order (settings, the
// single-instance guard, "default.ini", "System.dat", "Already.dat", the
// "SYSTEM CONFIG" dialog, the trial write, the display check, the application
// window, sessions, sound, display, the game thread), runs the message loop
// until the program ends, and takes everything down in a fixed order. Every
// early end returns 0 and shows one box at most.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/worker_thread.h"

// What the parts above the shell contribute. Unset hooks do nothing (a start
// hook then counts as succeeded).
struct StartupHooks {
  // Global objects built after the settings object and before the
  // already-read store (script engine, frame-thread record), and those built
  // after it (CD-player record, game window object, the sound fade-tick
  // thread); destroyed in the reverse order.
  void (*enginesCreate)() = nullptr;
  void (*enginesDestroy)() = nullptr;
  void (*mediaCreate)() = nullptr;
  void (*mediaDestroy)() = nullptr;
  // The game main, run on the game thread; its result is the thread's exit code.
  uint32_t (*gameMain)(WorkerThread& thread) = nullptr;
  // Sound system with its first backend; false: the program runs without sound.
  bool (*soundStart)() = nullptr;
  // Display with the drawing mode in force; false: the ordinary mode is used.
  bool (*displayStart)(uint32_t drawingMode) = nullptr;
  // Stops at the end, called in this order.
  void (*cdStop)() = nullptr;
  void (*soundStop)() = nullptr;
  void (*midiStop)() = nullptr;
  void (*displayStop)() = nullptr;
  void (*movieStop)() = nullptr;
  // Deletes a save slot's file and a named file in the save directory.
  bool (*saveSlotDelete)(uint32_t slot) = nullptr;
  bool (*saveNamedDelete)(std::string_view name) = nullptr;
};

extern StartupHooks gStartupHooks;

// The game thread's record; none outside ProgramGlobalsCreate/Destroy.
extern WorkerThread* gGameThread;
// Runs the game main, then posts WM_DESTROY to the application window.
uint32_t GameThreadProc(WorkerThread* record);

// The snapshot save deleted at the end.
constexpr char kSnapshotSaveName[] = "savedata.---";

void ProgramGlobalsCreate();
// Lets the game thread go (waiting up to 1000 ms for it) first; true when no
// thread of the process is still running, so the rest could be destroyed.
bool ProgramGlobalsDestroy();

// The start-up, the message loop and the shut-down; the exit code.
// commandLine: the words after the program name (CP932), as the system
// would hand them over.
int ProgramRun(std::string_view commandLine);

// Whether word 1, 2, ... of the command line is "-systemconfig" in any case,
// looking no further than the first such word.
bool SystemConfigRequested(std::string_view commandLine);

// The start-up checks as their own steps.
// The screen offers a mode at least width x height with 16, 24 or 32 bits.
bool DisplayModeCheck(int32_t width, int32_t height);
