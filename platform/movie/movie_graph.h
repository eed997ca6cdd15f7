// Stands in for the system's movie filter graph: a movie file from the disk
// decoded by the media framework, its pictures handed to the caller scaled
// to the size asked for, its sound mixed into the program's sound output.
//
// What the engine may rely on:
// - MovieGraphCreate gives null when the framework cannot start (no graph:
//   the engine plays nothing).
// - Render opens the file and prepares it (paused, first picture decoded);
//   false with a reason for a file that cannot be played.
// - Frames are handed to the frame function on a decoding thread, as 32-bit
//   pixels (blue, green, red, unused) in top-down rows, at the pace of
//   playback.
// - WaitForCompletion waits up to ms for the end of the movie or an error;
//   after Stop it answers kStopped at once.
// - Positions are in units of 100 ns. Volume is an attenuation in
//   hundredths of a decibel, -10000 to 0; other values are refused.
// - Every call may come from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioMixer;

using MovieFrameFunction = std::function<void(const uint32_t* pixels, int32_t width, int32_t height)>;

enum class MovieCompletion { kTimeout, kComplete, kError, kStopped };

class MovieGraph {
 public:
  virtual ~MovieGraph() = default;
  // path is UTF-8; pictures come scaled to width x height.
  virtual bool Render(const std::string& path, int32_t width, int32_t height, MovieFrameFunction frames,
                      std::string* error) = 0;
  virtual bool Run() = 0;
  virtual bool Pause() = 0;
  virtual void Stop() = 0;
  virtual bool SeekStart() = 0;
  virtual bool PositionGet(int64_t& current) = 0;
  virtual MovieCompletion WaitForCompletion(uint32_t ms, std::string* error) = 0;
  virtual bool VolumeSet(int32_t hundredthsDb) = 0;
  virtual int32_t Volume() const = 0;
};

// mixer: where the movie's sound goes (null: the sound is dropped).
std::unique_ptr<MovieGraph> MovieGraphCreate(AudioMixer* mixer);
