// One numbered sound that a script loads: its name (one file, or several
// joined by TAB bytes), its decoded data and the playing resources of the
// sound backend in force. The interface is implemented once per backend; the
// channel table creates the objects, keeps them in a list sorted by number and
// runs their fades, under gSoundLock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SoundChannelTable;

// What GetStatus answers.
constexpr int32_t kSoundNotPlaying = 0;
constexpr int32_t kSoundPlayingOnce = 1;
constexpr int32_t kSoundPlayingLooped = 4;

constexpr int32_t kSoundVolumeFull = 1000;

class SoundObject {
 public:
  // Each backend's destructor runs its own Close; this one frees what the
  // base holds.
  virtual ~SoundObject();
  SoundObject(const SoundObject&) = delete;
  SoundObject& operator=(const SoundObject&) = delete;

  // Frees the name, the data and the playing resources; data size 0, loop 0.
  virtual void Close() = 0;
  virtual bool Load(std::string_view name) = 0;
  // Close, then keeps a copy of the name; true.
  virtual bool SetName(std::string_view name);
  virtual bool Play(bool loop) = 0;
  // Play(false).
  virtual bool PlayOnce();
  virtual bool Stop() = 0;
  virtual bool StopToFade(int32_t ms) = 0;
  virtual bool FadeOutHold() = 0;
  virtual bool Pause() = 0;
  // kSoundNotPlaying, kSoundPlayingOnce or kSoundPlayingLooped.
  virtual int32_t GetStatus() = 0;
  virtual bool SetVolume(int32_t volume) = 0;
  // Streams only: false.
  virtual bool StreamRefill();
  virtual bool OpenStream(std::string_view name, int32_t loopSegment);

  // The owning table's list.
  SoundObject* previous = nullptr;
  SoundObject* next = nullptr;
  int32_t id = 0;
  // CP932; several file names joined by TAB bytes.
  std::string name;
  // A play was asked for (kept by a sound that played to its end).
  bool playing = false;
  bool loop = false;
  // The decoded sound (or a stream's decode buffer).
  std::vector<uint8_t> data;
  // The undecoded file a stream keeps.
  std::vector<uint8_t> fileImage;
  int32_t volume = kSoundVolumeFull;
  SoundChannelTable* table = nullptr;
  bool stream = false;
  // Fade in volume units per ms; 0 = no fade.
  double fadeStep = 0;
  int32_t fadeTarget = 0;
  bool stopAtFadeEnd = false;
  bool deleteAtFadeEnd = false;
  bool deleteWhenFinished = false;
  bool playOnceNextTick = false;
  // The volume FadeOutHold put aside.
  int32_t savedVolume = 0;

 protected:
  SoundObject() = default;
  // What every backend's Close frees.
  void CloseBase();
};
