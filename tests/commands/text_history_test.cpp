// The text history: pages captured from the message window into the ring,
// the ring's wrap, the stored items, the history commands, the row layout and
// icon placement of the history window, and the history view driven by the
// player's input on a game thread of its own.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_direct.h"
#include "audio/sound_output.h"
#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"
#include "commands/area_list.h"
#include "commands/text_history_capture.h"
#include "commands/text_history_view.h"
#include "script/script_engine.h"
#include "shell/engine_lock.h"
#include "shell/screen_lock.h"
#include "tests/audio/wave_build.h"
#include "text_fixture.h"

namespace {

class TextHistoryTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    gAppSettings->gTextSpeed = 0;
    gAppSettings->gTextWindowGroupCount = 1;
    gAppSettings->gTextWindowGroup[0] = 10;
    TextHistoryClear(engine());
  }

  // Runs the script to its end on this thread.
  void Run(const std::string& utf8) {
    Load(utf8);
    Finish();
  }

  // The text of view row k (ring order from the oldest shown).
  std::string RowText(int32_t k) {
    std::string text;
    for (const TextHistoryItem& item : engine().textHistory[TextHistoryRowIndex(engine(), k)].items)
      if (item.kind == kSpriteTextGlyph) text += Cp932ToUtf8Lossy(std::string(item.character, strnlen(item.character, 2)));
    return text;
  }

  // The view's list listens and no input has ended its wait yet.
  bool ViewWaiting() const {
    std::lock_guard lock(gGameWindow->listenerLock);
    for (MessageListener* listener : gGameWindow->listeners) {
      auto* list = dynamic_cast<AreaList*>(listener);
      if (list == nullptr) continue;
      std::lock_guard event(list->eventLock);
      if (!list->eventSignalled) return true;
    }
    return false;
  }
  bool ViewListening() const {
    std::lock_guard lock(gGameWindow->listenerLock);
    for (const MessageListener* listener : gGameWindow->listeners)
      if (listener != nullptr) return true;
    return false;
  }

  // Runs the history view on a game thread. `step` is called while the view
  // waits, with the text window's glyphs; it posts the player's next input
  // and returns false when it has nothing more to send.
  template <typename Step>
  bool ViewRun(Step step) {
    std::atomic<bool> done{false};
    std::thread game([&] {
      EngineLockHold hold;
      TextHistoryView(engine());
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      WindowMessagesProcess();
      if (ViewWaiting()) {
        std::string text;
        {
          std::lock_guard lock(gScreenLock);
          text = GlyphText(*window_);
        }
        step(text);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool ended = done;
    if (!ended) gAppSettings->gExitRequest = 1;
    game.join();
    gAppSettings->gExitRequest = 0;
    WindowMessagesProcess();
    return ended;
  }

  void Post(uint32_t message, WPARAM wParam = 0) { WindowPost(GameWindowHandle(), message, wParam, MakeLParam(30, 40)); }
};

TEST_F(TextHistoryTest, PagesAreCapturedInOrderWithTheirPlacesFontsColoursAndVoices) {
  window_->textColour = 0x123456;
  engine().currentVoiceNames = "v01.ogg\tv02.ogg";
  Run("StrOut(\"あい\") PF() StrOut(\"う\") LF() StrOut(\"え\") PF()");
  ASSERT_EQ(TextHistoryRowCount(engine()), 2);
  EXPECT_EQ(RowText(0), "あい");
  EXPECT_EQ(RowText(1), "うえ");
  const TextHistoryRow& first = engine().textHistory[0];
  EXPECT_EQ(first.voiceNames, "v01.ogg\tv02.ogg");
  EXPECT_EQ(first.VoiceNamesLength(), 16u);
  EXPECT_EQ(engine().textHistory[1].VoiceNamesLength(), 0u);
  EXPECT_TRUE(engine().currentVoiceNames.empty());
  // x and y from the text area's corner; the second glyph one cell on.
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[1].layer, 10);
  EXPECT_EQ(first.items[1].kind, static_cast<int32_t>(kSpriteTextGlyph));
  EXPECT_EQ(first.items[1].x, 24);
  EXPECT_EQ(first.items[1].y, 0);
  EXPECT_EQ(first.items[1].textColour, 0x123456u);
  EXPECT_EQ(first.items[1].character[0], Sjis("い")[0]);
  // The line break is kept as a marker item between the lines.
  const TextHistoryRow& second = engine().textHistory[1];
  bool marker = false;
  for (const TextHistoryItem& item : second.items) marker = marker || item.kind == kSpriteLineMarker;
  EXPECT_TRUE(marker);
}

TEST_F(TextHistoryTest, ALayerIsCapturedOnceUntilClearedAndAnEmptyPageKeepsTheVoices) {
  Run("StrOut(\"あ\")");
  const uint32_t layers[] = {10, 10, 99};
  TextHistoryCapture(engine(), 3, layers);
  TextHistoryCapture(engine(), 1, layers);
  EXPECT_EQ(TextHistoryRowCount(engine()), 1);
  EXPECT_EQ(engine().textHistory[0].items.size(), 1u);
  engine().currentVoiceNames = "v.ogg";
  Run("PF()");  // already captured: no row
  Run("PF()");  // nothing shown: no row
  EXPECT_EQ(TextHistoryRowCount(engine()), 1);
  EXPECT_EQ(engine().currentVoiceNames, "v.ogg");
}

TEST_F(TextHistoryTest, TheRingWrapsAfterItsSizeAndKeepsTheNewest999Pages) {
  Run("StrOut(\"あ\")");
  Sprite* glyph = window_->slots[0].get();
  ASSERT_NE(glyph, nullptr);
  const uint32_t layer = 10;
  auto capture = [&](int32_t i) {
    glyph->x = window_->textArea.left + i;  // each page told by its x
    window_->historyCaptured = 0;
    TextHistoryCapture(engine(), 1, &layer);
  };
  for (int32_t i = 0; i < 999; ++i) capture(i);
  EXPECT_EQ(TextHistoryRowCount(engine()), 999);
  EXPECT_EQ(engine().historyReadIndex, 0u);
  capture(999);
  EXPECT_EQ(TextHistoryRowCount(engine()), 999);
  EXPECT_EQ(engine().textHistory[TextHistoryRowIndex(engine(), 0)].items[0].x, 1);
  for (int32_t i = 1000; i < 2501; ++i) capture(i);
  ASSERT_EQ(TextHistoryRowCount(engine()), 999);
  for (int32_t k = 0; k < 999; ++k)
    ASSERT_EQ(engine().textHistory[TextHistoryRowIndex(engine(), k)].items[0].x, 2501 - 999 + k) << k;
  Run("HistoryReset()");
  EXPECT_EQ(TextHistoryRowCount(engine()), 0);
  EXPECT_EQ(engine().historyWrapped, 0);
}

TEST(TextHistoryItemTest, ItemsAreTwentyEightLittleEndianBytesWithZeroedPads) {
  TextHistoryItem item;
  item.layer = 11;
  item.kind = 3;
  item.x = -2;
  item.y = 48;
  item.character[0] = '\x82';
  item.character[1] = '\xA0';
  item.fontNumber = 4;
  item.textColour = 0xC0C090;
  std::array<uint8_t, kTextHistoryItemSize> bytes;
  bytes.fill(0xEE);
  TextHistoryItemWrite(item, bytes.data());
  const std::array<uint8_t, kTextHistoryItemSize> expected = {11, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 48, 0,
                                                              0,  0, 0x82, 0xA0, 0, 0, 4, 0, 0, 0, 0x90, 0xC0, 0xC0, 0};
  EXPECT_EQ(bytes, expected);
  const TextHistoryItem back = TextHistoryItemRead(bytes.data());
  EXPECT_EQ(back.x, -2);
  EXPECT_EQ(back.character[1], '\xA0');
  EXPECT_EQ(back.textColour, 0xC0C090u);
}

TEST_F(TextHistoryTest, CommandsSetTheViewsSettings) {
  Run("Flag[0] = HistoryExitToNext() Flag[1] = HistoryExitToNext(5) Flag[2] = HistoryExitToNext() "
      "HistoryExitToNext(0) Flag[3] = HistoryExitToNext()");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 1);
  EXPECT_EQ(Flag(3), 0);

  Layer(20);
  Run("HistoryWindowSet(20, 1, 2, 300, 400) HistoryTextColor(255) HistorySoundNumberSet(77) "
      "HistorySoundIconSet(30, 1) HistorySoundIconSet(30, 1, 2)");
  EXPECT_EQ(engine().historyWindowSet, 1);
  EXPECT_EQ(engine().historyWindow, 20u);
  EXPECT_EQ(Layer(20)->textArea, (WindowRect{1, 2, 300, 400}));
  EXPECT_EQ(engine().historyTextColorSet, 1);
  EXPECT_EQ(engine().historyTextColor[0], 255u);
  EXPECT_EQ(gAppSettings->gHistorySoundNumbers[0], 1u);
  EXPECT_EQ(gAppSettings->gHistorySoundNumbers[1], 77u);
  EXPECT_EQ(engine().historyVoiceIconSet, 1);
  EXPECT_EQ(engine().historyVoiceIcon0, 30u);
  EXPECT_EQ(engine().historyVoiceIcon2, 2u);

  Run("HistoryWindowSet() HistorySoundNumberSet() HistoryTextColor(1, 2)");
  EXPECT_EQ(engine().historyWindowSet, 0);
  EXPECT_EQ(gAppSettings->gHistorySoundNumbers[0], 0u);
  EXPECT_EQ(engine().historyTextColor[1], 2u);

  // At most 32 groups; the sound table is told the list.
  std::string groups = "HistorySoundGroupSet(";
  for (int i = 0; i < 40; ++i) groups += (i ? ", " : "") + std::to_string(i % 34);
  Run(groups + ")");
  EXPECT_EQ(engine().historySoundGroupCount, 32u);
  EXPECT_EQ(engine().soundChannels.historyGroupCount, 32);
  EXPECT_EQ(engine().soundChannels.historyGroups[31], 31);
}

TEST_F(TextHistoryTest, VoiceIconPlacesTruncateTowardZero) {
  gAppSettings->HistoryRowsMargin = 30;
  gAppSettings->HistorySoundIconPositionSet = {3, -1};
  const WindowRect row{0, 0, 200, 85};  // text 55 high plus the margin
  struct Case {
    int32_t type;
    int32_t x;
    int32_t y;
  };
  // Icon 20 x 15: centre (85 - 30 - 0) / 2 - 15 / 2 = 27 - 7 = 20; bottom 85 - 15 - 30 = 40.
  const Case cases[] = {{0, 0, 0},    {1, 0, 20},    {2, 0, 40},   {3, 200, 0},  {4, 200, 20},
                        {5, 200, 40}, {6, 150, 0},   {7, 90, 40},  {8, -20, 0},  {9, -20, 20},
                        {10, -20, 40}, {11, 0, 0},   {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    gAppSettings->HistorySoundIconPositionType = c.type;
    Sprite icon;
    icon.width = 20;
    icon.height = 15;
    HistorySoundIconPlace(icon, row, 150, 90);
    EXPECT_EQ(icon.x, 3 + c.x);
    EXPECT_EQ(icon.y, -1 + c.y);
  }
  // A row shorter than its icon centres it above the row's middle.
  gAppSettings->HistorySoundIconPositionType = 9;
  Sprite icon;
  icon.height = 15;
  HistorySoundIconPlace(icon, WindowRect{0, 0, 10, 35}, 0, 0);
  EXPECT_EQ(icon.y, -1 + (5 / 2 - 7));  // 2 - 7: toward zero, not floor
}

TEST_F(TextHistoryTest, HistoryWindowRowsStackAndTheRowBelowTheAreaIsClipped) {
  // Rows 80 high (a 24-pixel line plus a margin of 56) in an area 250 high.
  gAppSettings->HistoryRowsMargin = 56;
  for (int i = 0; i < 4; ++i) Run("StrOut(\"あい\") PF()");
  GraphicLayer* history = Layer(20);
  history->textArea = {0, 0, 400, 250};
  history->visible = 1;
  AreaList areas(gGameWindow);
  HistoryBuildTarget target;
  target.layer = history;
  target.historyWindow = true;
  target.areas = &areas;
  std::array<HistoryViewRow, 4> rows;
  for (int32_t k = 0; k < 4; ++k) {
    rows[k].row = &engine().textHistory[TextHistoryRowIndex(engine(), k)];
    TextHistoryPageBuild(rows[k], 80 * k, engine(), target, kHistoryVoiceAreaBase + k, false);
    EXPECT_EQ(rows[k].rect.bottom - rows[k].rect.top, 80);
    HistoryRowClip(rows[k], history->textArea, history->y);
  }
  auto shown = [&](int32_t k) {
    int count = 0;
    for (const Sprite* s : rows[k].sprites) count += s != nullptr && s->visible ? 1 : 0;
    return count;
  };
  EXPECT_EQ(rows[2].sprites[0]->y, 160);
  EXPECT_EQ(rows[3].sprites[0]->y, 240);
  EXPECT_EQ(shown(0), 2);
  EXPECT_EQ(shown(2), 2);
  EXPECT_EQ(shown(3), 0);  // 240 + 24 reaches below 250
  // Moved up one row, the fourth fits.
  TextHistoryPageBuild(rows[3], 160, engine(), target, kHistoryVoiceAreaBase + 3, false);
  HistoryRowClip(rows[3], history->textArea, history->y);
  EXPECT_EQ(shown(3), 2);
  for (HistoryViewRow& row : rows) HistoryViewRowRelease(row, areas);
  EXPECT_EQ(history->slotCount == 0 || history->slots[0] == nullptr, true);
}

TEST_F(TextHistoryTest, ViewShowsEarlierPagesStopsAtTheFirstAndGivesTheWindowBack) {
  // Layer 11, the name box, belongs to the message window.
  GraphicLayer* name = Layer(11);
  name->textArea = {0, 0, 100, 30};
  GraphicLayerTextCursorReset(*name);
  name->visible = 1;
  gAppSettings->gTextWindowGroupCount = 2;
  gAppSettings->gTextWindowGroup[1] = 11;
  Run("StrOut(11, \"名\", 10, \"あいう\") PF() StrOut(\"かきく\") PF() StrOut(\"さしす\") PF() "
      "StrOut(11, \"今\", 10, \"たち\")");
  ASSERT_EQ(TextHistoryRowCount(engine()), 3);
  std::vector<Sprite*> nameBefore;
  for (int32_t i = 0; i < name->slotCount; ++i) nameBefore.push_back(name->slots[i].get());
  window_->pageFull = 1;
  std::vector<Sprite*> before;
  for (int32_t i = 0; i < window_->slotCount; ++i) before.push_back(window_->slots[i].get());
  const int32_t cursorX = window_->cursorX, previousX = window_->previousCursorX;
  const uint8_t captured = window_->historyCaptured;

  // Wheel away twice goes back a page each time, a third time stays on the
  // first page, and a click leaves.
  const std::vector<std::string> pages = {"さしす", "かきく", "あいう", "あいう"};
  size_t seen = 0;
  bool clicked = false;
  const bool ended = ViewRun([&](const std::string& text) {
    {
      // The name box shows only with the page that had a name, with that name.
      std::lock_guard lock(gScreenLock);
      EXPECT_EQ(name->visible, text == "あいう" ? 1 : 0) << text;
      if (text == "あいう") {
        EXPECT_EQ(GlyphText(*name), "名");
      }
    }
    if (seen < pages.size()) {
      EXPECT_EQ(text, pages[seen]);
      ++seen;
      Post(WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16);
    } else if (!clicked) {
      EXPECT_EQ(text, pages.back());
      clicked = true;
      Post(WM_LBUTTONDOWN);
    }
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(seen, pages.size());
  std::vector<Sprite*> after;
  for (int32_t i = 0; i < window_->slotCount; ++i) after.push_back(window_->slots[i].get());
  EXPECT_EQ(after, before);
  EXPECT_EQ(GlyphText(*window_), "たち");
  EXPECT_EQ(window_->cursorX, cursorX);
  EXPECT_EQ(window_->previousCursorX, previousX);
  EXPECT_EQ(window_->historyCaptured, captured);
  EXPECT_EQ(window_->pageFull, 1);
  EXPECT_EQ(window_->visible, 1);
  std::vector<Sprite*> nameAfter;
  for (int32_t i = 0; i < name->slotCount; ++i) nameAfter.push_back(name->slots[i].get());
  EXPECT_EQ(nameAfter, nameBefore);
  EXPECT_EQ(GlyphText(*name), "今");
  EXPECT_EQ(name->visible, 1);
  EXPECT_FALSE(ViewListening());
}

TEST_F(TextHistoryTest, DownAtTheLastPageLeavesOnlyWithExitToNext) {
  Run("StrOut(\"あ\") PF() StrOut(\"か\") PF()");
  for (uint8_t exitToNext : {0, 1}) {
    SCOPED_TRACE(exitToNext);
    gAppSettings->gHistoryExitToNext = exitToNext;
    int downs = 0;
    bool clicked = false;
    const bool ended = ViewRun([&](const std::string& text) {
      EXPECT_EQ(text, "か");
      if (downs < 3) {
        ++downs;
        Post(WM_KEYDOWN, 40);
      } else if (!clicked) {
        clicked = true;
        Post(WM_LBUTTONDOWN);
      }
    });
    EXPECT_TRUE(ended);
    // Without the setting Down stays on the last page until the click.
    EXPECT_EQ(clicked, exitToNext == 0);
    EXPECT_EQ(downs, exitToNext == 0 ? 3 : 1);
  }
}

// A sleep of the virtual clock that runs the fade ticks of the time slept.
void TickingSleep(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += kSoundTickPeriodMs) {
    ClockAdvance(kSoundTickPeriodMs);
    SoundTickRegistryTick(kSoundTickPeriodMs);
  }
}

std::string LevelWave(int16_t level, uint32_t ms) {
  std::string data;
  for (uint32_t i = 0; i < 44100 * ms / 1000; ++i) data += Le16(static_cast<uint16_t>(level));
  return Riff(Fmt(1, 1, 44100, 16) + Chunk("data", data));
}

class TextHistoryVoiceTest : public TextHistoryTest {
 protected:
  void SetUp() override {
    TextHistoryTest::SetUp();
    SoundOutputSet(AudioOutputOpenManual());
    gDirectSound = &gSoundOutput->mixer;
    gSoundMode = kSoundModeDirectSound;
    gSoundWaitSleep = TickingSleep;
    Write("voice.wav", LevelWave(8000, 3000));
    Write("other.wav", LevelWave(8000, 3000));
  }
  void TearDown() override {
    SoundChannelTableRelease(engine().soundChannels);
    SoundOneShotRingClear();
    gSoundWaitSleep = ClockSleep;
    gDirectSound = nullptr;
    gSoundMode = kSoundModePlaySound;
    SoundOutputSet(nullptr);
    TextHistoryTest::TearDown();
  }
  static bool Audible(const std::vector<int16_t>& samples) {
    for (int16_t sample : samples)
      if (sample != 0) return true;
    return false;
  }
};

TEST_F(TextHistoryVoiceTest, AVoiceOfACapturedPageReplaysAndASecondClickReplacesItAfterItsFade) {
  SoundChannelTable& table = engine().soundChannels;
  SoundGroupSet(table, 0, 0, 9);
  SoundGroupAutomodeSkipSet(table, 0, kSoundGroupFlagVoice);
  engine().currentVoiceNames = "voice.wav";
  Run("StrOut(\"あい\") PF() SoundLoad(5, \"other.wav\") SoundPlay(5)");
  ASSERT_EQ(engine().textHistory[0].voiceNames, "voice.wav");
  ASSERT_EQ(SoundChannelTableFind(table, 5)->GetStatus(), kSoundPlayingOnce);
  // The right button reaches the view only with the popup menu taken away.
  gAppSettings->PopmenuDisableHistoryMode = 1;
  const uintptr_t popup = gGameWindow->popupMenu;
  ASSERT_NE(popup, 0u);
  std::vector<std::string> texts;
  int clicks = 0;
  uint32_t secondClickAt = 0;
  uint32_t replacedAfter = 0;
  const bool ended = ViewRun([&](const std::string& text) {
    texts.push_back(text);
    std::lock_guard hold(gSoundLock);
    SoundObject* replay = SoundChannelTableFind(table, 6);  // one above the greatest number
    EXPECT_EQ(gGameWindow->popupMenu, 0u);
    EXPECT_EQ(gAppSettings->gSaveMenuEnabled.load(), 0);
    if (clicks == 1) {
      // The page's voice plays on the sink; the story's voice fades away.
      EXPECT_NE(replay, nullptr);
      if (replay != nullptr) {
        EXPECT_EQ(replay->GetStatus(), kSoundPlayingOnce);
      }
      EXPECT_TRUE(Audible(gSoundOutput->Manual()->Render(441)));
      TickingSleep(200);
      EXPECT_EQ(SoundChannelTableFind(table, 5)->GetStatus(), kSoundNotPlaying);
      secondClickAt = ClockMs();
    }
    if (clicks == 2) {
      replacedAfter = ClockMs() - secondClickAt;
      EXPECT_NE(replay, nullptr);
      EXPECT_EQ(table.tail, replay);
    }
    if (clicks < 2) {
      ++clicks;
      Post(WM_LBUTTONDOWN);  // (30, 40): inside the text area, the voice area
    } else if (clicks == 2) {
      ++clicks;
      Post(WM_RBUTTONDOWN);
    }
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(gGameWindow->popupMenu, popup);
  EXPECT_GE(replacedAfter, 100u);  // the first replay faded for 100 ms
  // Leaving stops and deletes the replay.
  EXPECT_EQ(SoundChannelTableFind(table, 6), nullptr);
  for (const std::string& text : texts) EXPECT_EQ(text, "あい");
}

}  // namespace
