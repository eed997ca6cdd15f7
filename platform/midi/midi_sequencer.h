// Stands in for the system's MIDI sequencer device: a standard MIDI file read
// from the disk and played by a software synthesiser with a General MIDI
// soundfont, its sound mixed into the program's sound output.
//
// What the engine may rely on:
// - Open fails (null, error set) for a missing file, a file that is not a
//   standard MIDI file, or a soundfont that cannot be loaded; nothing plays.
// - Play starts the piece (once per sequencer); the synthesiser advances with
//   the mixed sound, so under a manual sink it advances exactly with what is
//   rendered. When the piece has played to its end, ended is called once, on
//   the mixing thread; it must not wait and must not touch the sequencer.
// - Stop (and destruction) takes the sound out of the mix and returns once
//   the mixing thread no longer uses the sequencer.
#pragma once

#include <functional>
#include <memory>
#include <string>

class AudioMixer;

// The soundfont used when no other is set.
constexpr char kMidiDefaultSoundFont[] = "/usr/share/sounds/sf2/default-GM.sf2";

class MidiSequencer {
 public:
  virtual ~MidiSequencer() = default;
  virtual bool Play(std::function<void()> ended) = 0;
  virtual void Stop() = 0;
};

// file and soundFont are UTF-8 paths.
std::unique_ptr<MidiSequencer> MidiSequencerOpen(AudioMixer& mixer, const std::string& file,
                                                 const std::string& soundFont, std::string* error);
