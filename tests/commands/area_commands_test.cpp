// The area definition commands from scripts: each definition form and the
// box of the counts it does not know, the checks, script and indicate areas,
// the sub-menu script taking the popup menu away, the icon places and the
// history page size; and click areas built from definitions.
#include "commands/area_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_channel_table.h"
#include "graphics/sprite.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "tests/commands/area_test_support.h"

namespace {

using AreaCommandsTest = AreaTest;

// The first seventeen words of a definition.
std::vector<int32_t> Words(const AreaDefinition& d) {
  // The expected lists below depend on this order: the rectangle is at 2 to 5, the characters at 9
  // to 12 with the spare at 11 before the disabled one at 12, the sounds at 13 to 15 and the flags
  // last.
  return {static_cast<int32_t>(d.enabled), d.layer, d.left, d.top, d.right, d.bottom, d.spriteLayer, d.x, d.y,
          d.normalCharacter, d.focusedCharacter, d.spareCharacter, d.disabledCharacter, d.focusSound, d.hitSound,
          d.disabledSound, static_cast<int32_t>(d.flags)};
}

// Writes a script call: the numbers 100 and 101 give "Name(100, 101)", and an empty list gives
// "Name()".
std::string Call(const std::string& name, const std::vector<int32_t>& numbers) {
  std::string call = name + "(";
  for (size_t i = 0; i < numbers.size(); ++i) call += (i ? ", " : "") + std::to_string(numbers[i]);
  return call + ")";
}

// Each value tells its argument's position, so a field holding 103 was filled from the fourth
// number.
std::vector<int32_t> Count(int32_t n) {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < n; ++i) numbers.push_back(100 + i);
  return numbers;
}

TEST_F(AreaCommandsTest, EveryCommandHasItsHandler) {
  for (const char* name :
       {"AreaSetHistoryMode", "AreaSetSkip", "AreaSetAlreadySkip", "AreaSetAutoMode", "AreaSetWindowErase",
        "AreaSetHistoryNext", "AreaSetHistoryPrev", "AreaSetHistoryPageNext", "AreaSetHistoryPagePrev",
        "AreaSetHistoryLast", "AreaSetHistoryHead", "AreaSetHistoryExit", "AreaSetHistoryMouseR",
        "AreaSetSkipCheck", "AreaSetAlreadySkipCheck", "AreaSetMouseLeftScript", "AreaSetIndicate",
        "AreaSetHistoryIndicate", "SubMenuScript", "IconSetAutoMode", "IconSetAlreadySkip", "IconSetSkip",
        "IconSetAlready", "AreaSetHistoryPageSize"}) {
    const int32_t row = ScriptCommandFind(name);
    // The row indexes the table on the next line, so a name that is not found must end the test
    // here.
    ASSERT_GE(row, 0) << name;
    EXPECT_NE(gScriptCommandTable[row].handler, nullptr) << name;
  }
}

TEST_F(AreaCommandsTest, DefinitionFormsFillTheirFieldsAndOtherCountsShowTheBox) {
  const int32_t u = -1;  // a field the form leaves unset
  struct Case {
    int32_t n;
    std::vector<int32_t> words;
    bool box;
  };
  // The spare character comes after the disabled one in the arguments but before it in the fields.
  // With 12 numbers, 110 is therefore the disabled character and 111 the spare. With 14 there is
  // no spare and 111 to 113 are the sounds; with 15 the spare takes 111 and the sounds move to 112
  // to 114. The sixteenth number, 115, reaches none of the compared fields.
  const std::vector<Case> cases = {
      {5, {1, 100, 101, 102, 103, 104, u, u, u, u, u, u, u, u, u, u, 0}, false},
      {11, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, u, 110, u, u, u, 0}, false},
      {12, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 111, 110, u, u, u, 0}, false},
      {14, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, u, 110, 111, 112, 113, 0}, false},
      {15, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 111, 110, 112, 113, 114, 0}, false},
      {16, {1, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 111, 110, 112, 113, 114, 0}, false},
      // Unknown counts: the box, and what was made before it.
      {7, {1, 100, 101, 102, 103, 104, u, u, u, u, u, u, u, u, u, u, 0}, true},
      {13, {1, 100, 101, 102, 103, 104, u, u, u, u, u, u, u, u, u, u, 0}, true},
      {3, {0, u, u, u, u, u, u, u, u, u, u, u, u, u, u, u, 0}, true},
      {17, {1, 100, 101, 102, 103, 104, u, u, u, u, u, u, u, u, u, u, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    boxes_.Clear();
    // All cases write the same definition, so the -1 fields of the 7-number case, run right after
    // the full 16-number one, also show that a call with numbers clears what the previous one
    // left.
    RunOnGameThread(Call("AreaSetHistoryMode", Count(c.n)));
    EXPECT_EQ(Words(engine().fixedAreas[kAreaHistoryMode]), c.words);
    const std::vector<MessageBoxRequest> shown = BoxesCaptioned("error");
    ASSERT_EQ(shown.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(shown[0].text, "Command parameter counts no support\n\nCommand         :AreaSetHistoryMode()\n"
                               "parameter counts:" + std::to_string(c.n));
      EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  // No numbers: not enabled, and nothing else changes.
  RunOnGameThread(Call("AreaSetHistoryMode", Count(16)) + " AreaSetHistoryMode()");
  // Index 5 is the 16-number row and must stay so if rows are added. Only the enabled word
  // differs, since a call without numbers keeps the rest.
  std::vector<int32_t> expected = cases[5].words;
  expected[0] = 0;
  EXPECT_EQ(Words(engine().fixedAreas[kAreaHistoryMode]), expected);
}

TEST_F(AreaCommandsTest, EachCommandFillsItsOwnDefinitionAndTheChecksTellSkipAndAlreadySkip) {
  const std::vector<std::pair<const char*, int32_t>> commands = {
      {"AreaSetHistoryMode", kAreaHistoryMode},     {"AreaSetSkip", kAreaSkip},
      {"AreaSetAlreadySkip", kAreaAlreadySkip},     {"AreaSetAutoMode", kAreaAutoMode},
      {"AreaSetWindowErase", kAreaWindowErase},     {"AreaSetHistoryNext", kAreaHistoryNext},
      {"AreaSetHistoryPageNext", kAreaHistoryPageNext}, {"AreaSetHistoryPrev", kAreaHistoryPrev},
      {"AreaSetHistoryPagePrev", kAreaHistoryPagePrev}, {"AreaSetHistoryLast", kAreaHistoryLast},
      {"AreaSetHistoryHead", kAreaHistoryHead},     {"AreaSetHistoryExit", kAreaHistoryExit},
      {"AreaSetHistoryMouseR", kAreaHistoryMouseR},
  };
  std::string script;
  // The loop index serves as the layer, so two commands writing to the same definition would leave
  // a wrong layer in one of them.
  for (size_t i = 0; i < commands.size(); ++i)
    script += Call(commands[i].first, {static_cast<int32_t>(i), 0, 0, 1, 1}) + "\n";
  RunOnGameThread(script + "Flag[0] = AreaSetSkipCheck() Flag[1] = AreaSetAlreadySkipCheck()");
  for (size_t i = 0; i < commands.size(); ++i) {
    const AreaDefinition& d = engine().fixedAreas[static_cast<size_t>(commands[i].second)];
    EXPECT_EQ(d.enabled, 1u) << commands[i].first;
    EXPECT_EQ(d.layer, static_cast<int32_t>(i)) << commands[i].first;
  }
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(Flag(1), 1);
  // Only the skip area is switched off, so the second check must still give 1; each check follows
  // its own definition.
  RunOnGameThread("AreaSetSkip() Flag[0] = AreaSetSkipCheck() Flag[1] = AreaSetAlreadySkipCheck()");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 1);
}

// Collects the engine's script areas in list order and checks each back link on the way. The
// pointers still belong to the engine, so callers fetch the list anew after running another
// script.
std::vector<const AreaDefinition*> ScriptAreas(const ScriptEngine& engine) {
  std::vector<const AreaDefinition*> areas;
  for (const AreaDefinition* d = engine.scriptAreas; d; d = d->next) {
    if (d->next) {
      EXPECT_EQ(d->next->previous, d);
    }
    areas.push_back(d);
  }
  return areas;
}

TEST_F(AreaCommandsTest, ScriptAreasKeepTheirPlaceWhenSwitchedOff) {
  RunOnGameThread(
      "AreaSetMouseLeftScript(5, \"five.qzs\", 10, 1, 2, 3, 4)\n"
      "AreaSetMouseLeftScript(7, \"seven.qzs\", 10, 5, 6, 7, 8, 11, 0, 0, 0, 1, 2)\n"
      "AreaSetMouseLeftScript(5)\n"
      "AreaSetMouseLeftScript(9, \"nine.qzs\", 10)");
  const auto areas = ScriptAreas(engine());
  // Four commands make three areas, because the second one for id 5 finds the existing entry and
  // does not append another.
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0]->id, 5);
  EXPECT_EQ(areas[0]->enabled, 0u);
  EXPECT_EQ(areas[0]->scriptName, "five.qzs");
  // Switching off clears the enabled word alone; the script name and rectangle of the first call
  // remain.
  EXPECT_EQ(areas[0]->right, 3);
  EXPECT_EQ(areas[1]->id, 7);
  EXPECT_EQ(areas[1]->enabled, 1u);
  EXPECT_EQ(areas[1]->scriptName, "seven.qzs");
  // After the id and name come eleven numbers, so the 11-number form applies: 1 is the focused
  // character, 2 the disabled one, and the spare stays -1.
  EXPECT_EQ(Words(*areas[1]), (std::vector<int32_t>{1, 10, 5, 6, 7, 8, 11, 0, 0, 0, 1, -1, 2, -1, -1, -1, 0}));
  // Fewer than seven arguments switch an area off before its name is taken.
  EXPECT_EQ(areas[2]->id, 9);
  EXPECT_EQ(areas[2]->enabled, 0u);
  EXPECT_FALSE(areas[2]->scriptName.has_value());
  EXPECT_TRUE(BoxesCaptioned("error").empty());
  // Switched on again in its old place.
  RunOnGameThread("AreaSetMouseLeftScript(5, \"again.qzs\", 10, 0, 0, 9, 9)");
  // Being first again shows that the entry was reused; a removed and re-added area would have come
  // after id 9.
  EXPECT_EQ(ScriptAreas(engine())[0]->scriptName, "again.qzs");
  EXPECT_EQ(ScriptAreas(engine())[0]->enabled, 1u);
}

TEST_F(AreaCommandsTest, IndicateFormsBecomePictureOnlyScriptAreas) {
  RunOnGameThread(
      "AreaSetIndicate(1, 10, 0, 0, 5, 5, 11, 2, 3, 0, 1)\n"
      "AreaSetIndicate(2, 10, 0, 0, 5, 5, 11, 2, 3, 0, 1, 44)\n"
      "AreaSetHistoryIndicate(3, 10, 0, 0, 5, 5)\n"
      "AreaSetIndicate(4, 10, 0, 0, 5, 5)\n"
      "AreaSetIndicate(4, 10, 0, 0)\n"
      "AreaSetIndicate(5, 10, 0, 0, 5, 5)\n"
      "AreaSetIndicate(5, 10, 0, 0, 5, 5, 11, 2, 3, 0, 1, 44, 45)");
  const auto areas = ScriptAreas(engine());
  ASSERT_EQ(areas.size(), 5u);
  for (const AreaDefinition* d : areas) EXPECT_EQ(d->scriptName, std::optional<std::string>(""));
  EXPECT_EQ(Words(*areas[0]), (std::vector<int32_t>{1, 10, 0, 0, 5, 5, 11, 2, 3, 0, 1, -1, -1, -1, -1, -1, 0}));
  // The eleventh number after the id, 44, becomes the focus sound here, whereas in the click area
  // form that place holds the disabled character.
  EXPECT_EQ(Words(*areas[1]), (std::vector<int32_t>{1, 10, 0, 0, 5, 5, 11, 2, 3, 0, 1, -1, -1, 44, -1, -1, 0}));
  EXPECT_EQ(areas[2]->flags, kAreaFlagHistoryIndicate);
  EXPECT_EQ(areas[2]->enabled, 1u);
  EXPECT_EQ(areas[3]->enabled, 0u);  // fewer than five numbers switch it off
  // More than twelve arguments are refused: the area stays as it was.
  EXPECT_EQ(areas[4]->enabled, 1u);
  // The refused call named sprite layer 11. The -1 left by the earlier five-number call shows that
  // none of it was applied.
  EXPECT_EQ(areas[4]->spriteLayer, -1);
  EXPECT_TRUE(BoxesCaptioned("error").empty());
}

TEST_F(AreaCommandsTest, SubMenuScriptTakesThePopupMenuAwayAndGivesItBack) {
  const uintptr_t popup = gGameWindow->popupMenu;
  // A popup that was already zero would make the later checks for its removal pass without proving
  // anything.
  ASSERT_NE(popup, 0u);
  RunOnGameThread("SubMenuScript(\"\")");
  EXPECT_FALSE(engine().subMenuScript.has_value());
  EXPECT_EQ(gGameWindow->popupMenu, 0u);
  RunOnGameThread("SubMenuScript(\"menu.qzs\", 513)");
  EXPECT_EQ(engine().subMenuScript, "menu.qzs");
  // The argument is not kept as given: 513 is 2 * 256 + 1, and 1 is what its low byte holds.
  EXPECT_EQ(engine().subMenuScriptArgument, 1);
  EXPECT_EQ(gGameWindow->popupMenu, 0u);
  RunOnGameThread("SubMenuScript(\"other.qzs\")");
  EXPECT_EQ(engine().subMenuScript, "other.qzs");
  // Leaving the argument out resets it to 0; the 1 from the previous call does not carry over.
  EXPECT_EQ(engine().subMenuScriptArgument, 0);
  RunOnGameThread("SubMenuScript()");
  EXPECT_FALSE(engine().subMenuScript.has_value());
  // Several calls ran while the window's popup was already zero, so the saved value must not be
  // overwritten by that zero on a repeated call.
  EXPECT_EQ(gGameWindow->popupMenu, popup);
}

TEST_F(AreaCommandsTest, IconPlacesAndTheHistoryPageSize) {
  // The slots are global, so they are cleared before the test and again at its end to keep its
  // values from other tests.
  gModeIconSlots = {};
  RunOnGameThread(
      "IconSetAutoMode(1, 2, 3, 4, 5) IconSetAlreadySkip(6, 7, 8, 9, 10) IconSetSkip(11, 12, 13, 14, 15)\n"
      "IconSetAlready(16, 17, 18, 19, 20) IconSetSkip(0, 0, 0, 0)\n"
      "Flag[0] = AreaSetHistoryPageSize() Flag[1] = AreaSetHistoryPageSize(5) Flag[2] = AreaSetHistoryPageSize()");
  const auto words = [](const ModeIconSlot& s) { return std::vector<int32_t>{s.layer, s.x, s.y, s.sourceLayer, s.character}; };
  EXPECT_EQ(words(gModeIconSlots[kModeIconAuto]), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(words(gModeIconSlots[kModeIconAlreadySkip]), (std::vector<int32_t>{6, 7, 8, 9, 10}));
  // The later call with four numbers, all zero, changed nothing: an icon place needs all five.
  EXPECT_EQ(words(gModeIconSlots[kModeIconSkip]), (std::vector<int32_t>{11, 12, 13, 14, 15}));
  EXPECT_EQ(words(gModeIconSlots[kModeIconAlready]), (std::vector<int32_t>{16, 17, 18, 19, 20}));
  // The first call only reads the size, 2 before this script sets one. Setting it returns the new
  // size, and the last call shows that it was kept.
  EXPECT_EQ(Flag(0), 2);
  EXPECT_EQ(Flag(1), 5);
  EXPECT_EQ(Flag(2), 5);
  gModeIconSlots = {};
}

// A definition of the given numbers.
AreaDefinition Definition(ScriptEngine& engine, const std::vector<int32_t>& numbers) {
  // Uses the same number forms as the script commands, so a list of 5, 11 or 14 numbers fills the
  // fields shown in the table of forms above.
  AreaDefinition d;
  AreaDefinitionSet(d, engine, numbers, "test");
  return d;
}

TEST_F(AreaCommandsTest, ClickAreaCreateNeedsAnEnabledDefinitionOnAShownLayer) {
  // The fractions and the negative coordinate are there to show how the layer's position is
  // rounded in the rectangle below.
  GraphicLayer& layer = Layer(20, 10.7, -3.2);
  Layer(21).visible = 0;
  AreaList list(gGameWindow);
  AreaSpriteList sprites;
  AreaDefinition off;
  // Three refusals follow: a definition that was never enabled, layer 22, which this test does not
  // set up, and layer 21, which is hidden. Each must return null and leave the list empty.
  EXPECT_EQ(ClickAreaCreate(off, 1, 0, 0, engine(), list, sprites, false), nullptr);
  EXPECT_EQ(ClickAreaCreate(Definition(engine(), {22, 0, 0, 5, 5}), 1, 0, 0, engine(), list, sprites, false), nullptr);
  EXPECT_EQ(ClickAreaCreate(Definition(engine(), {21, 0, 0, 5, 5}), 1, 0, 0, engine(), list, sprites, false), nullptr);
  EXPECT_EQ(list.first, nullptr);

  // The rectangle follows the layer's position, truncated toward zero; a
  // sprite layer of -1 gives no pictures whatever the characters.
  ClickArea* area = ClickAreaCreate(Definition(engine(), {20, 1, 2, 30, 40, -1, 0, 0, 0, 1, 2}), 7, 1, 1, engine(),
                                    list, sprites, true);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->number, 7);
  // The last argument chooses the kind: true gives a hover area here, and false gives a plain
  // rectangle in the next test.
  EXPECT_EQ(area->kind, kClickAreaHover);
  // The position 10.7, -3.2 becomes 10, -3 before it is added: 1 + 10 = 11, 2 - 3 = -1, 30 + 10 =
  // 40 and 40 - 3 = 37. Truncating the sum instead would turn the bottom, 36.8, into 36, and
  // rounding down would give 36 as well.
  EXPECT_EQ((std::vector<int32_t>{area->left, area->top, area->right, area->bottom}),
            (std::vector<int32_t>{11, -1, 40, 37}));
  EXPECT_EQ(area->keyboardSkipped, 1u);
  EXPECT_EQ(area->disabled, 1u);
  EXPECT_EQ(area->selectCursor, 1);
  EXPECT_EQ(area->sprites, (std::array<Sprite*, 3>{}));
  EXPECT_TRUE(sprites.sprites.empty());
  EXPECT_EQ(layer.slotCount, 0);
}

TEST_F(AreaCommandsTest, ClickAreaCreateAddsHiddenStatePicturesAndTheSoundsThatExist) {
  GraphicLayer& layer = Layer(20, 5, 5);
  Layer(30, 0, 0, 2);  // no third sequence
  // Only channels 8 and 9 exist, so sound 7 in the definition below refers to nothing.
  SoundChannelTableCreate(engine().soundChannels, 8);
  SoundChannelTableCreate(engine().soundChannels, 9);
  AreaList list(gGameWindow);
  AreaSpriteList sprites;
  // This is the 14-number form: picture layer 30, offset 3, 4, characters 1, 0 and 2 for normal,
  // focused and disabled, then sounds 8, 7 and 9.
  ClickArea* area = ClickAreaCreate(Definition(engine(), {20, 0, 0, 9, 9, 30, 3, 4, 1, 0, 2, 8, 7, 9}), 2, 0, 0,
                                    engine(), list, sprites, false);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->kind, kClickAreaRect);
  ASSERT_NE(area->sprites[kAreaNormal], nullptr);
  ASSERT_NE(area->sprites[kAreaFocused], nullptr);
  EXPECT_EQ(area->sprites[kAreaDisabled], nullptr);  // the picture lacks sequence 2
  EXPECT_EQ(area->spriteLayer, &layer);
  for (int i : {kAreaNormal, kAreaFocused}) {
    const Sprite& sprite = *area->sprites[static_cast<size_t>(i)];
    // The sprite sits on the area's layer 20, although its picture comes from layer 30. It starts
    // hidden, and its place is the plain offset 3, 4 without the layer's own 5, 5 added.
    EXPECT_EQ(sprite.layer, &layer);
    EXPECT_EQ(sprite.visible, 0);
    EXPECT_EQ(sprite.x, 3);
    EXPECT_EQ(sprite.y, 4);
  }
  // The normal and focused characters are given in reverse order, so mixing up state and sequence
  // numbers would swap these two source positions.
  EXPECT_EQ(area->sprites[kAreaNormal]->sourceRect.left, 10);  // sequence 1
  EXPECT_EQ(area->sprites[kAreaFocused]->sourceRect.left, 0);  // sequence 0
  EXPECT_EQ(sprites.sprites.size(), 2u);
  EXPECT_EQ(layer.slotCount, 2);
  // The missing channel becomes -1 in its own place, so the sound after it does not move up.
  EXPECT_EQ(area->sounds, (std::array<int32_t, 3>{8, -1, 9}));

  // Removal has to give the layer its two slots back as well as empty the list. The area's sprite
  // pointers are not read after this.
  AreaSpriteListRemoveAll(sprites);
  EXPECT_TRUE(sprites.sprites.empty());
  EXPECT_EQ(layer.slotCount, 0);
}

}  // namespace
