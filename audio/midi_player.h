// MIDI music: a standard MIDI file from the disk (not from the archives),
// played through the sound output and looped for ever: when the piece ends
// the game window is told (MM_MCINOTIFY, successful, with the device's id)
// and plays it again. Calls come from the game thread and the main thread;
// they are serialised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window/messages.h"

// The open device's id, -1 for none.
int32_t MidiDeviceGet();
// The soundfont the synthesiser plays with (UTF-8 path); the setting
// FERNMOOR_SOUNDFONT, else the system's General MIDI soundfont.
std::string MidiSoundFontGet();
void MidiSoundFontSet(std::string path);

// Stops what plays, then plays file (CP932 name, resolved on the disk),
// telling window at its end; false, and no device, when it cannot play.
bool MidiPlay(WindowHandle window, std::string_view file);
bool MidiStop();
void MidiShutdown();
// Plays the remembered file again; nothing when none is remembered.
bool MidiReplay(WindowHandle window);
// The game window's notice that a piece played to its end: replays when
// device is the one open now (a stale notice of a piece already replaced is
// ignored).
void MidiReplayNotified(WindowHandle window, LPARAM device);
