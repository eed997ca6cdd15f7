// A return to the title: every sound of the engine fades out over the time
// given and is marked for deletion; then every sound is deleted.
#include "script/sound_run_hooks.h"

#include "audio/sound_tick_thread.h"
#include "tests/script/engine_fixture.h"

namespace {

using SoundRunHooksTest = EngineTest;

TEST_F(SoundRunHooksTest, FadeOutMarksEverySoundThenDeleteEmptiesTheTable) {
  SoundChannelTable& table = engine().soundChannels;
  SoundObject* a = SoundChannelTableCreate(table, 1);
  SoundObject* b = SoundChannelTableCreate(table, 2);
  b->volume = 400;
  EXPECT_EQ(gScriptRunHooks.soundsFadeOut, SoundsFadeOutAndDelete);
  gScriptRunHooks.soundsFadeOut(engine(), 500);
  for (int i = 0; i < 25; ++i) SoundTickRegistryTick(10);
  EXPECT_EQ(a->volume, 500);
  EXPECT_EQ(b->volume, 200);
  for (int i = 0; i < 26; ++i) SoundTickRegistryTick(10);
  EXPECT_EQ(a->volume, 0);
  EXPECT_EQ(b->volume, 0);
  EXPECT_TRUE(a->deleteAtFadeEnd && b->deleteAtFadeEnd);
  EXPECT_EQ(a->fadeStep, 0);
  SoundChannelTableCreate(table, 3);  // reaps the faded ones
  EXPECT_EQ(table.head, table.tail);
  EXPECT_EQ(table.head->id, 3);
  SoundChannelTableCreate(table, 4);
  gScriptRunHooks.soundsDelete(engine());
  EXPECT_EQ(table.head, nullptr);
  EXPECT_EQ(table.tail, nullptr);
}

}  // namespace
