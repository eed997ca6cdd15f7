/*
 * Plays a standard MIDI file through FluidSynth and adds its sound to the program's mix.
 * MidiSequencerOpen builds settings, synthesiser and player in that order, each needing the one
 * before, and Play then registers the sequencer with the mixer. From there the mixer drives
 * everything: each Mix renders a block, which also moves the player forward, and then checks
 * whether the piece is over. Stop leaves the mix before it touches the player.
 */
#include "platform/midi/midi_sequencer.h"

#include <fluidsynth.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/audio/audio_mixer.h"

namespace {

// The synthesiser's warnings go nowhere; failures are reported through Open.
void LogQuiet(int, const char*, void*) {}

// FluidSynth's log functions are global to the process, so they are set once, whichever thread
// opens a sequencer first.
void LogSilence() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, LogQuiet, nullptr);
  });
}

class FluidSequencer final : public MidiSequencer, public AudioSource {
 public:
  FluidSequencer(AudioMixer& mixer) : mixer_(mixer) {}

  ~FluidSequencer() override {
    Stop();
    // Released in reverse order of creation, since the player uses the synthesiser and that uses
    // the settings. Open may have failed halfway, so each pointer can still be null.
    if (player_) delete_fluid_player(player_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  bool Open(const std::string& file, const std::string& soundFont, std::string* error) {
    auto fail = [&](const char* text) {
      if (error) *error = text;
      return false;
    };
    // The player only queues a name, so a missing or foreign file is caught here.
    if (!fluid_is_midifile(file.c_str())) return fail("not a standard MIDI file");
    settings_ = new_fluid_settings();
    if (!settings_) return fail("the synthesiser cannot be set up");
    fluid_settings_setnum(settings_, "synth.sample-rate", AudioMixer::kRate);
    fluid_settings_setstr(settings_, "synth.midi-bank-select", "gs");
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return fail("the synthesiser cannot be set up");
    if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) return fail("the soundfont cannot be loaded");
    player_ = new_fluid_player(synth_);
    if (!player_ || fluid_player_add(player_, file.c_str()) != FLUID_OK) return fail("the file cannot be read");
    return true;
  }

  bool Play(std::function<void()> ended) override {
    // Takes a running piece out of the mix first, because Mix reads ended_ and endReported_
    // without a lock.
    Stop();
    ended_ = std::move(ended);
    endReported_ = false;
    if (fluid_player_play(player_) != FLUID_OK) return false;
    mixer_.SourceAdd(this);
    inMix_ = true;
    return true;
  }

  void Stop() override {
    if (!inMix_) return;
    // Removed before the player stops, or a later Mix could see the player done and report an end
    // that was never reached.
    mixer_.SourceRemove(this);
    inMix_ = false;
    fluid_player_stop(player_);
  }

  void Mix(float* stereo, uint32_t frames) override {
    scratch_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    // Both channels go interleaved into one buffer: for 3 frames, left fills 0, 2, 4 and right 1,
    // 3, 5. FluidSynth overwrites its output, so scratch_ keeps it from wiping other sources'
    // sound in stereo.
    fluid_synth_write_float(synth_, static_cast<int>(frames), scratch_.data(), 0, 2, scratch_.data(), 1, 2);
    for (size_t i = 0; i < scratch_.size(); ++i) stereo[i] += scratch_[i];
    // The end of the last track is the end of the piece (the player itself
    // reports done only seconds later).
    const int total = fluid_player_get_total_ticks(player_);
    // A total of 0 is no end, or a piece whose length is not yet known would finish on its first
    // block.
    const bool atEnd = total > 0 && fluid_player_get_current_tick(player_) >= total;
    if (!endReported_ && (atEnd || fluid_player_get_status(player_) == FLUID_PLAYER_DONE)) {
      endReported_ = true;
      if (ended_) ended_();
    }
  }

 private:
  AudioMixer& mixer_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  std::function<void()> ended_;
  bool endReported_ = false;
  bool inMix_ = false;
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<MidiSequencer> MidiSequencerOpen(AudioMixer& mixer, const std::string& file,
                                                 const std::string& soundFont, std::string* error) {
  LogSilence();
  auto sequencer = std::make_unique<FluidSequencer>(mixer);
  if (!sequencer->Open(file, soundFont, error)) return nullptr;
  return sequencer;
}
