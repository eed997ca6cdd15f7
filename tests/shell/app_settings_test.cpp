/*
 * Checks that initialising the settings object overwrites everything a running game may have put
 * in it, that the global instance exists just between its create and destroy calls, and that
 * cutting text to a byte limit keeps double-byte characters whole. The first test works on its own
 * object on the heap, so the global pointer stays null for the second one. The virtual clock is
 * shared by the process, so the test that sets it also puts the real one back.
 */
#include "shell/app_settings.h"

#include <gtest/gtest.h>

#include "platform/system/clock.h"

TEST(AppSettings, InitSetsEveryDefaultAndDropsWhatWasHeld) {
  // The clock has to be fixed before AppSettingsInit, which takes gPlayTimeStart from it;
  // otherwise the exact 123456 below could not be expected.
  ClockUseVirtual(123456);
  auto s = std::make_unique<AppSettings>();
  // Dirty the object the way a running game would.
  s->gGlobalFlags[9999] = 5;
  s->gGlobalStrings[17] = "x";
  s->gProtagonistName = "\x8E\xE5";
  s->gSaveDataDirectory = "save\\";
  s->gSilencedSoundIds = {1, -1};
  s->SaveDataWithoutGraphicLayer = {4};
  s->SaveDataWithoutGraphicTransmittance = {5};
  s->SpriteWithoutGraphicAttribute = {6};
  s->gNormalCursorName = "a.cur";
  s->gLoadRequest = 1;
  s->gWindowWidth = 1;

  AppSettingsInit(*s, 0x400000);
  ClockUseReal();

  EXPECT_EQ(s->gInstance, 0x400000u);
  EXPECT_EQ(s->gGlobalFlags[9999], 0);
  EXPECT_FALSE(s->gGlobalStrings[17].has_value());
  EXPECT_EQ(s->gProtagonistName, "");
  EXPECT_FALSE(s->gSaveDataDirectory.has_value());
  EXPECT_TRUE(s->gSilencedSoundIds.empty());
  EXPECT_TRUE(s->SaveDataWithoutGraphicLayer.empty());
  EXPECT_TRUE(s->SaveDataWithoutGraphicTransmittance.empty());
  EXPECT_TRUE(s->SpriteWithoutGraphicAttribute.empty());
  EXPECT_EQ(s->gNormalCursorName, "");
  EXPECT_EQ(s->gLoadRequest, 0);

  const uint32_t keys[] = {s->gKeyCtrl, s->gKeyEnter, s->gKeySpace, s->gKeyLeft,
                           s->gKeyRight, s->gKeyPageUp, s->gKeyPageDown};
  EXPECT_EQ(std::vector<uint32_t>(std::begin(keys), std::end(keys)),
            (std::vector<uint32_t>{17, 13, 32, 37, 39, 33, 34}));
  EXPECT_EQ(s->gTextSpeed, 30u);
  EXPECT_EQ(s->gAutoSpeed, 1000u);
  EXPECT_EQ(s->gTransitionMode, 2);
  EXPECT_EQ(s->gDefaultFontEffect, 2u);
  EXPECT_EQ(s->gSelectLayout,
            (std::array<int32_t, 12>{0x030303, 0xFFFFFF, -1, -1, 0, 0, 0, 0, 0, 0, 0, 30}));
  EXPECT_EQ(s->gWindowWidth, 640);
  EXPECT_EQ(s->gWindowHeight, 480);
  EXPECT_EQ(s->gNormalCursor, CursorSystemArrow());
  // The comparison above would also pass if both handles were 0, so this rules that out.
  EXPECT_NE(s->gNormalCursor, 0u);
  EXPECT_EQ(s->gSelectCursor, 0u);
  EXPECT_EQ(s->SaveDataIntoHistoryData, 1);
  EXPECT_EQ(s->HistoryRowsMargin, 30);
  EXPECT_EQ(s->HistorySoundIconPositionType, 9);
  EXPECT_EQ(s->FontShadowThickSize, 2);
  EXPECT_EQ(s->FontBorderThickSize, 2);
  EXPECT_EQ(s->gLeftClickCancel, (std::array<uint8_t, 3>{1, 1, 1}));
  EXPECT_EQ(s->gAlreadyReadTextColour, -1);
  EXPECT_EQ(s->gPlayTimeStart, 123456u);
}

TEST(AppSettings, CreatedAndDestroyedExplicitly) {
  EXPECT_EQ(gAppSettings, nullptr);
  AppSettingsCreate();
  ASSERT_NE(gAppSettings, nullptr);
  AppSettingsInit(*gAppSettings, 0);
  gAppSettings->gProtagonistName = "name";
  AppSettingsDestroy();
  EXPECT_EQ(gAppSettings, nullptr);
}

// The byte 0x95 leads a pair in Shift_JIS. With a limit of 3, "ab" plus 0x95 0x5C would be cut
// inside the pair, so just the 2 bytes "ab" stay; with a limit of 4 the pair fits.
TEST(SettingsTextBound, NeverSplitsADoubleByteCharacter) {
  struct Case {
    std::string text;
    size_t max;
    std::string kept;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"ab\x95\x5C", 3, "ab"},
      {"ab\x95\x5C", 4, "ab\x95\x5C"},
      {"ab\x95", 3, "ab\x95"},  // a lone lead byte at the end is one byte
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsTextBound(c.text, c.max), c.kept) << c.text;
}
