// What the sound object interface supplies itself: the starting fields, the
// name keeping of SetName, PlayOnce, and no stream operations.
#include "audio/sound_object.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks what a sound object takes from its base class, through a subclass whose overrides merely
// report success. Its closing and playing overrides also append a word to a string, which the
// tests read to see which overrides the base operations reached and in what order. The subclass
// closes itself in its own destructor, because a virtual call from the base destructor would no
// longer reach its override.
class RecordingSound : public SoundObject {
 public:
  ~RecordingSound() override { Close(); }
  void Close() override {
    calls += "close ";
    CloseBase();
  }
  bool Load(std::string_view) override { return true; }
  bool Play(bool looping) override {
    calls += looping ? "play-loop " : "play-once ";
    return true;
  }
  bool Stop() override { return true; }
  bool StopToFade(int32_t) override { return true; }
  bool FadeOutHold() override { return true; }
  bool Pause() override { return true; }
  int32_t GetStatus() override { return kSoundNotPlaying; }
  bool SetVolume(int32_t) override { return true; }

  std::string calls;
};

TEST(SoundObject, StartsEmptyAtFullVolume) {
  RecordingSound sound;
  EXPECT_EQ(sound.volume, 1000);
  EXPECT_EQ(sound.id, 0);
  EXPECT_FALSE(sound.playing || sound.loop || sound.stream || sound.stopAtFadeEnd || sound.deleteAtFadeEnd ||
               sound.deleteWhenFinished || sound.playOnceNextTick);
  EXPECT_EQ(sound.fadeStep, 0);
  EXPECT_EQ(sound.savedVolume, 0);
  EXPECT_FALSE(sound.previous || sound.next || sound.table);
}

TEST(SoundObject, BaseOperations) {
  RecordingSound sound;
  sound.data = {1, 2, 3};
  sound.loop = true;
  // The tab-separated pair is stored whole, as one name.
  EXPECT_TRUE(sound.SetName("a.ogg\tb.ogg"));
  EXPECT_EQ(sound.calls, "close ");
  EXPECT_EQ(sound.name, "a.ogg\tb.ogg");
  EXPECT_TRUE(sound.data.empty());
  EXPECT_FALSE(sound.loop);
  EXPECT_TRUE(sound.PlayOnce());
  // The log accumulates, so the earlier close still stands in front.
  EXPECT_EQ(sound.calls, "close play-once ");
  EXPECT_FALSE(sound.StreamRefill());
  EXPECT_FALSE(sound.OpenStream("a.ogg", 0));
}

}  // namespace
