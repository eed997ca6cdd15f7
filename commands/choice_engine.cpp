/*
 * Runs one choice from its script block to the pick. SelectRun scans the block once and turns each
 * case into a numbered area with sprites and sounds, adds the system choices under the numbers
 * that follow, shows everything and waits in a loop. The outcome is left in the frame's nextPc:
 * the picked case's block, the closing brace when nothing was picked, or the command itself when
 * another script was opened. Numbers are handed out in scan order and are the key under which
 * picks are remembered, so whether a case takes a number matters even when it makes no area.
 */
#include "commands/choice_engine.h"

#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "commands/area_commands.h"
#include "commands/area_list.h"
#include "commands/command_layers.h"
#include "commands/save_files.h"
#include "commands/command_requests.h"
#include "commands/script_state.h"
#include "commands/text_history_view.h"
#include "commands/text_window_commands.h"
#include "graphics/font_record.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/screen_transition.h"
#include "graphics/sprite.h"
#include "graphics/sprite_glyph.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "script/assign.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/interpreter_hooks.h"
#include "script/script_engine.h"
#include "script/script_load.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

ChoiceHooks gChoiceHooks;
uint32_t gReactionStart = 0;
uint8_t gReactionMeasuring = 0;

// SelectRun calls these hooks without testing them, so this has to run before the first choice.
void ChoiceHooksSetDefaults() {
  gChoiceHooks.saveSlotWrite = [](ScriptEngine& engine, uint32_t slot) { SaveDataSlotWrite(slot, engine); };
  gChoiceHooks.saveNamedWrite = [](ScriptEngine& engine, const char* name) { SaveDataNamedWrite(name, engine); };
  gChoiceHooks.historyView = TextHistoryView;
}

namespace {

constexpr const char kLayerErrorCaption[] = "Graphic Layer Error";
constexpr const char kDisplayLayerMissing[] =
    "Display Graphic Layer Not Found\n\nCommand[%s]\nScripte[%s]\n\nGraphicLayerNumber[%d]\nSelectLine[%d]";
constexpr const char kBaseLayerMissing[] =
    "Sprite Base Graphic Layer Not Found\n\nCommand[%s]\nScripte[%s]\n\nGraphicLayerNumber[%d]\nSelectLine[%d]";
constexpr const char kCalculateToString[] = "Select Calculate To String";
constexpr const char kSelectErrorCaption[] = "Select Error";
constexpr int32_t kAssignArgumentMax = 16;

struct TimedChoiceEvent {
  uint32_t kind = 0;  // 1 ends the choice with no pick, 2 runs a timed block
  int32_t time = 0;   // ms after the choices appeared
  // The code position right after the TimeInterrupt command, where its "{" is expected; 0 for kind
  // 1.
  uint32_t blockStart = 0;
  // Filled in when the block is run.
  uint32_t blockEnd = 0;
};

bool IsWord(const ScriptFrame& f, int32_t pc, std::string_view word) {
  // A position outside the code is simply no match, so callers may pass one that has run past the
  // end.
  if (pc < 0 || pc >= f.codeCount() || f.code[pc] >= f.tokens.size()) return false;
  const ScriptToken& token = f.tokens[f.code[pc]];
  return token.kind == kTokenWord && ScriptTokenName(f, token) == word;
}

// The position of the brace matching the "{" at pc, or -1.
int32_t BraceTarget(const ScriptFrame& f, int32_t pc) {
  // The brace token's b leads to a pool entry holding the position. Nothing checks pc here, so
  // callers must first have found a "{" there with IsWord.
  int32_t target = 0;
  if (!ScriptPoolInt32Get(f, f.tokens[f.code[pc]].b, target)) return -1;
  return target >= 0 && target < f.codeCount() ? target : -1;
}

// The arguments of one case command as the scan reads them.
struct CaseArguments {
  ScriptArguments values;
  // False where the code holds entry 0, which lets TextCase tell an argument left out from one
  // whose value is 0.
  std::array<bool, kScriptArgumentMax> present{};
  int32_t count = 0;
  int32_t Int(int32_t i) const { return values.Int(i); }
  bool Given(int32_t i) const { return i < count && present[static_cast<size_t>(i)]; }
};

// The state of one choice while it is built. It refers to SelectRun's list and sprites and must
// not outlive that call.
struct Selection {
  Selection(ScriptEngine& e, ScriptFrame& f, AreaList& l, AreaSpriteList& p) : engine(e), frame(f), list(l), sprites(p) {}
  ScriptEngine& engine;
  ScriptFrame& frame;
  AreaList& list;
  AreaSpriteList& sprites;
  GraphicLayer* choiceLayer = nullptr;
  int32_t font = 0;
  uint32_t defaultColour = 0xFFFFFF;
  // The next number to hand out, shared by the cases and the system choices.
  int32_t index = 0;
  // Whether the latest case that can be picked was taken before; AlreadyIndicatePreceding chooses
  // its picture by it. Hover cases and timed blocks leave it alone.
  bool lastTaken = false;
  // Where the latest text case put its text; picture cases do not change it.
  int32_t lastX = 0, lastY = 0;
  // Set by anything that took a number, even without an area. A plain Select without arguments
  // ends at once when this stays false.
  bool caseTookIndex = false;
  std::vector<TimedChoiceEvent> events;
};

void LayerBox(const char* format, const char* command, const Selection& s, int32_t layer, int32_t line) {
  char text[512];
  std::snprintf(text, sizeof text, format, command, s.frame.name.c_str(), layer, line);
  MessageBox(0, text, kLayerErrorCaption, MB_OK | MB_ICONERROR);
}

// Both layers of a picture case, with the boxes for missing ones; false when
// a layer is missing.
bool PictureLayers(Selection& s, const char* command, int32_t index, int32_t display, int32_t base,
                   GraphicLayer*& displayLayer, GraphicLayer*& baseLayer) {
  displayLayer = CommandLayerFind(s.engine, display);
  baseLayer = CommandLayerFind(s.engine, base);
  // The display layer is tested first, so one box appears even when both layers are missing.
  if (!displayLayer) {
    LayerBox(kDisplayLayerMissing, command, s, display, index + 1);
    return false;
  }
  if (!baseLayer) {
    LayerBox(kBaseLayerMissing, command, s, base, index + 1);
    return false;
  }
  return true;
}

// A picture sprite of the base layer's character in the display layer; null
// when the character does not exist.
Sprite* PictureSprite(Selection& s, GraphicLayer& display, GraphicLayer& base, int32_t character, int32_t x,
                      int32_t y, bool shown) {
  // A negative character is how a case says "no picture here".
  if (character < 0) return nullptr;
  // The lock is held from building the sprite until it is recorded, so another holder of the lock
  // finds either no sprite or one already in the list.
  std::lock_guard lock(gScreenLock);
  auto sprite = std::make_unique<Sprite>();
  if (!SpriteSetImage(*sprite, &base.image, character, x, y, 0, shown ? 1 : 0)) return nullptr;
  Sprite* stored = GraphicLayerSpriteAdd(display, std::move(sprite));
  if (!stored) return nullptr;
  AreaSpriteListAdd(s.sprites, display, stored);
  if (shown) SpriteInvalidate(*stored);
  return stored;
}

void Attach(ClickArea& area, GraphicLayer& layer, int slot, Sprite* sprite) {
  // An area has one spriteLayer for all its pictures, so every sprite attached to it must lie in
  // the same layer. A null sprite leaves the slot empty and the layer as it was.
  if (!sprite) return;
  area.spriteLayer = &layer;
  area.sprites[static_cast<size_t>(slot)] = sprite;
}

void SoundSet(Selection& s, ClickArea& area, int slot, int32_t number) {
  std::lock_guard hold(gSoundLock);
  // A sound with no channel at this moment leaves the slot at -1. The list gets its sound table
  // with the first sound accepted.
  if (number >= 0 && SoundChannelTableFind(s.engine.soundChannels, number)) {
    area.sounds[static_cast<size_t>(slot)] = number;
    s.list.soundTable = &s.engine.soundChannels;
  }
}

// There are two memories. With SelectIDAutoSet on, the read mark of the block's code position
// decides and a select id is not consulted; otherwise the pick is looked up by select id and case
// number, and without an id nothing counts as taken.
bool TakenBefore(const Selection& s, int32_t index, uint32_t blockPc) {
  if (gAppSettings->SelectIDAutoSet != 0) {
    return s.frame.alreadyRead != nullptr && blockPc < s.frame.code.size() && s.frame.alreadyRead[blockPc] != 0;
  }
  if (s.frame.selectIdSet != 0) return SelectChoiceAlreadyCheck(s.frame.selectId, index);
  return false;
}

void MouseFlags(ClickArea& area, int32_t flags) {
  // A negative value means no flags; without this test -1, which has every bit set, would switch
  // all of them on. As an example, 5 is 1 + 4: no select cursor, and no hit ends the wait on the
  // area.
  if (flags < 0) return;
  if (flags & 1) area.selectCursor = 0;
  if (flags & 2) area.notAHoverPoint = 1;
  if (flags & 4) area.neverHit = 1;
  if (flags & 8) area.keyboardSkipped = 1;
}

// Case and Case2 (from is where the text stands).
void TextCase(Selection& s, const CaseArguments& a, int32_t from, uint32_t blockPc) {
  // The number is taken before the layer is looked at, so a missing choice layer does not shift
  // the numbers of later cases.
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  s.lastTaken = TakenBefore(s, i, blockPc);
  GraphicLayer* layer = s.choiceLayer;
  if (!layer) return;  // no choice layer: no text choices
  const auto& L = gAppSettings->gSelectLayout;
  const int32_t dy = L[kSelectDy];
  // The step is multiplied by the case number, which counts cases of every kind, not just text
  // ones. With a step of 30, the cursor at 100 and an offset of 10, case 2 stands at 60 + 100 + 10
  // = 170.
  int32_t x = L[kSelectDx] * i + layer->cursorX + L[kSelectX];
  int32_t y = dy * i + layer->cursorY + L[kSelectY];
  // The case's own point replaces the computed one only when both coordinates are given and
  // neither is negative.
  if (a.count >= from + 3 && a.Given(from + 1) && a.Given(from + 2) && a.Int(from + 1) >= 0 && a.Int(from + 2) >= 0) {
    x = a.Int(from + 1);
    y = a.Int(from + 2);
  }
  // Text is placed relative to the layer, but areas are in screen coordinates, so the layer's
  // position is added for the rectangle.
  const int32_t X = static_cast<int32_t>(layer->x), Y = static_cast<int32_t>(layer->y);
  int32_t left, top, right, bottom;
  const WindowRect& area = layer->textArea;
  // An all-zero text area counts as none. With Y 400, y 20 and a step of 30, the rectangle runs
  // from 415 to 450 with a text area and from 405 to 465 without. The next line's rectangle starts
  // at 445 or 435, so neighbours overlap, and there the later choice wins because the hit test
  // takes the last area.
  if (area.left != 0 || area.top != 0 || area.right != 0 || area.bottom != 0) {
    left = X, top = Y + y - 5, right = X + area.right, bottom = Y + y + dy;
  } else {
    // A layer without an image of its own width gets an area as wide as the window.
    const int32_t w = layer->image.width > 0 ? layer->image.width : gGameWindow->clientWidth;
    left = X, top = Y + y - dy / 2, right = X + w, bottom = Y + y + dy / 2 + dy;
  }
  // A rectangle given by the case needs all four edges and is taken as screen coordinates, without
  // the layer's position.
  if (a.count >= from + 7 && a.Given(from + 3) && a.Given(from + 4) && a.Given(from + 5) && a.Given(from + 6)) {
    left = a.Int(from + 3), top = a.Int(from + 4), right = a.Int(from + 5), bottom = a.Int(from + 6);
  }
  ClickArea& choice = *AreaListInsert(s.list, i);
  ClickAreaRectSet(choice, left, top, right, bottom);
  // The list's user word carries the code position of the case's block from here to the end of
  // SelectRun, where it becomes nextPc.
  choice.userWord = blockPc;
  choice.selectCursor = 1;
  s.lastX = x;
  s.lastY = y;

  const char* text = a.values.Text(from);
  const int32_t mode = L[kSelectMode];
  auto put = [&](uint32_t colour, bool shown) -> Sprite* {
    Sprite* sprite = GraphicLayerTextPutString(*layer, text, s.font, colour, x, y, -1, kTextColourDefault,
                                               kTextColourDefault);
    if (!sprite) return nullptr;
    AreaSpriteListAdd(s.sprites, *layer, sprite);
    std::lock_guard lock(gScreenLock);
    sprite->visible = shown ? 1 : 0;
    if (shown) SpriteInvalidate(*sprite);
    return sprite;
  };
  // Mode 0 lays two copies of the text on the same spot and shows one by focus. Mode 2 shows one
  // copy throughout and adds a cursor picture for the focus. Mode 1 draws nothing and leaves just
  // the area.
  if (mode == 0) {
    auto colour = [&](int32_t value, int32_t taken) {
      // The taken colour goes first, unless it is -1; then the ordinary one applies, and if that
      // is -1 too, the message window's colour.
      if (s.lastTaken && taken != -1) return static_cast<uint32_t>(taken);
      return value == -1 ? s.defaultColour : static_cast<uint32_t>(value);
    };
    Attach(choice, *layer, kAreaNormal, put(colour(L[kSelectNormalColour], L[kSelectTakenNormalColour]), true));
    Attach(choice, *layer, kAreaFocused, put(colour(L[kSelectFocusedColour], L[kSelectTakenFocusedColour]), false));
  } else if (mode == 2) {
    // This sprite is deliberately not attached to the area: the state display would otherwise hide
    // it when the focus arrives.
    put(static_cast<uint32_t>(L[kSelectNormalColour]), true);
    if (GraphicLayer* cursor = CommandLayerFind(s.engine, L[kSelectCursorLayer])) {
      Attach(choice, *layer, kAreaFocused, PictureSprite(s, *layer, *cursor, L[kSelectCursorCharacter], x, y, false));
    }
  }
  if (a.count >= from + 8) SoundSet(s, choice, kAreaFocusSound, a.Int(from + 7));
  if (a.count >= from + 9) SoundSet(s, choice, kAreaHitSound, a.Int(from + 8));
}

// MouseCase (from 0) and MouseCase2 (from 1, with a disabled picture).
void MouseCase(Selection& s, const CaseArguments& a, bool second, uint32_t blockPc, const char* command) {
  const int32_t from = second ? 1 : 0;
  if (a.count < from + 4) return;  // no rectangle: passed over
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  s.lastTaken = TakenBefore(s, i, blockPc);
  // MouseCase2 starts with an enabling argument. At 0 the area is still made and keeps its number,
  // but no search finds it and its disabled picture shows.
  const bool disabled = second && a.Int(0) == 0;
  ClickArea& area = *AreaListInsert(s.list, i);
  ClickAreaRectSet(area, a.Int(from), a.Int(from + 1), a.Int(from + 2), a.Int(from + 3));
  area.userWord = blockPc;
  area.selectCursor = disabled ? 0 : 1;
  area.disabled = disabled ? 1 : 0;
  // MouseCase has four edges, two layers, a point and two characters, 10 in all; MouseCase2 adds
  // the enabling argument in front and the disabled character at index 11, making 12. The sounds
  // start right after, so the same count is their first index.
  const int32_t pictures = second ? 12 : 10;
  if (a.count >= pictures) {
    const int32_t normal = a.Int(from + 8), focused = a.Int(from + 9);
    const int32_t disabledCharacter = second ? a.Int(11) : -1;
    GraphicLayer *display = nullptr, *base = nullptr;
    // The layers are looked up only when some picture is wanted, so a case with -1 for each
    // character brings up no box about a missing layer.
    if ((normal >= 0 || focused >= 0 || disabledCharacter >= 0) &&
        PictureLayers(s, command, i, a.Int(from + 4), a.Int(from + 5), display, base)) {
      const int32_t x = a.Int(from + 6), y = a.Int(from + 7);
      Attach(area, *display, kAreaNormal, PictureSprite(s, *display, *base, normal, x, y, !disabled));
      Attach(area, *display, kAreaFocused, PictureSprite(s, *display, *base, focused, x, y, false));
      if (second) Attach(area, *display, kAreaDisabled, PictureSprite(s, *display, *base, disabledCharacter, x, y, disabled));
    }
  }
  const int32_t sounds = second ? 12 : 10;
  if (a.count >= sounds + 1) SoundSet(s, area, kAreaFocusSound, a.Int(sounds));
  if (a.count >= sounds + 2) SoundSet(s, area, kAreaHitSound, a.Int(sounds + 1));
  if (a.count >= sounds + 3) MouseFlags(area, a.Int(sounds + 2));
}

void MouseKeyCase(Selection& s, const CaseArguments& a, uint32_t blockPc) {
  if (a.count < 1) return;
  const int32_t button = a.Int(0);
  // The range is the mouse codes from kAreaMouseLeft to kAreaWheelToward. Anything else is passed
  // over without taking a number, so the next case gets it.
  if (button < 1 || button > 5) return;
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  s.lastTaken = TakenBefore(s, i, blockPc);
  ClickArea& area = *AreaListInsert(s.list, i);
  ClickAreaMouseSet(area, static_cast<uint32_t>(button));
  // Without these four arguments the button counts anywhere on the screen.
  if (a.count >= 5) {
    area.left = a.Int(1), area.top = a.Int(2), area.right = a.Int(3), area.bottom = a.Int(4);
    area.keyboardSkipped = 1;
  }
  area.userWord = blockPc;
  if (a.count >= 11) {
    const int32_t normal = a.Int(9), focused = a.Int(10);
    GraphicLayer *display = nullptr, *base = nullptr;
    // Unlike the picture cases, a missing layer is passed over without a box; the button still
    // works, just without pictures.
    display = CommandLayerFind(s.engine, a.Int(5));
    base = CommandLayerFind(s.engine, a.Int(6));
    if (display && base) {
      Attach(area, *display, kAreaNormal, PictureSprite(s, *display, *base, normal, a.Int(7), a.Int(8), true));
      Attach(area, *display, kAreaFocused, PictureSprite(s, *display, *base, focused, a.Int(7), a.Int(8), false));
    }
  }
  if (a.count >= 12) SoundSet(s, area, kAreaFocusSound, a.Int(11));
  if (a.count >= 13) SoundSet(s, area, kAreaHitSound, a.Int(12));
  // Bit 0x20 lets the area fire while the button is held. The sign is tested first because -1
  // would have this bit set.
  if (a.count >= 14 && a.Int(13) >= 0 && (a.Int(13) & 0x20)) area.repeat = 1;
}

void KeyTableCase(Selection& s, const CaseArguments& a, uint32_t blockPc) {
  if (a.count < 1) return;
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  s.lastTaken = TakenBefore(s, i, blockPc);
  // Codes stay in typing order with zeros behind them; those after the sixteenth are dropped.
  std::array<uint32_t, kAreaKeySequenceLength> codes{};
  for (int32_t k = 0; k < a.count && k < kAreaKeySequenceLength; ++k) codes[static_cast<size_t>(k)] = a.Int(k);
  ClickArea& area = *AreaListInsert(s.list, i);
  ClickAreaKeySequenceSet(area, codes);
  area.userWord = blockPc;
}

// The hover kinds: IndicateCase (a rectangle), IndicateUsualCase and
// IndicateUsualTimeCase (the whole plane; the time form shows its picture
// after a delay).
void HoverCase(Selection& s, const CaseArguments& a, std::string_view name, uint32_t blockPc) {
  const bool rect = name == "IndicateCase";
  const bool timed = name == "IndicateUsualTimeCase";
  if (rect && a.count < 4) return;
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  ClickArea& area = *AreaListInsert(s.list, i);
  if (rect) {
    ClickAreaRectSet(area, a.Int(0), a.Int(1), a.Int(2), a.Int(3));
  } else {
    // The largest possible rectangle, so the picture counts as hovered wherever the pointer is.
    ClickAreaRectSet(area, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  }
  // The kind is set after the rectangle so that it stands whatever ClickAreaRectSet put there.
  // Being disabled keeps the area out of every search: it lights up under the pointer but cannot
  // be picked.
  area.kind = kClickAreaHover;
  area.disabled = 1;
  area.keyboardSkipped = 1;
  area.userWord = blockPc;
  // From this index the order is display layer, base layer, x, y, then the characters. The timed
  // form has its delay at index 0, so its layers start at 1; the rectangle form has four edges
  // first, so they start at 4.
  const int32_t command = rect ? 4 : timed ? 1 : 0;  // where the display layer stands
  const int32_t pictures = rect ? 10 : timed ? 6 : 5;
  if (a.count >= pictures) {
    GraphicLayer* display = CommandLayerFind(s.engine, a.Int(command));
    GraphicLayer* base = CommandLayerFind(s.engine, a.Int(command + 1));
    const int32_t x = a.Int(command + 2), y = a.Int(command + 3);
    if (display && base) {
      if (rect) {
        Attach(area, *display, kAreaNormal, PictureSprite(s, *display, *base, a.Int(8), x, y, true));
        Attach(area, *display, kAreaFocused, PictureSprite(s, *display, *base, a.Int(9), x, y, false));
      } else if (!timed) {
        Attach(area, *display, kAreaFocused, PictureSprite(s, *display, *base, a.Int(4), x, y, false));
      } else {
        const int32_t character = a.Int(5);
        const FrameTable& table = base->image.frameTable;
        // The delay is built into the animation: one empty frame lasting the given time goes
        // before a copy of the character's own frames. A sequence of three frames with a delay of
        // 800 becomes four frames, the first lasting 800.
        if (character >= 0 && character < table.sequenceCount) {
          const int32_t start = table.sequenceStarts[static_cast<size_t>(character)];
          const int32_t length = table.sequenceLengths[static_cast<size_t>(character)];
          std::vector<FrameItem> items;
          FrameItem empty{};
          empty.duration = a.Int(0);
          // The empty frame takes over the motion mode of the sequence's first frame, as that mode
          // is also passed for the whole sprite.
          if (length > 0 && start >= 0 && start < static_cast<int32_t>(table.items.size())) {
            empty.motionMode = table.items[static_cast<size_t>(start)].motionMode;
          }
          items.push_back(empty);
          // A sequence reaching beyond the end of the table is cut there.
          for (int32_t k = 0; k < length && start + k < static_cast<int32_t>(table.items.size()); ++k) {
            items.push_back(table.items[static_cast<size_t>(start + k)]);
          }
          std::lock_guard lock(gScreenLock);
          auto sprite = std::make_unique<Sprite>();
          if (SpriteSetFrames(*sprite, &base->image, x, y, empty.motionMode, 0, items)) {
            if (Sprite* stored = GraphicLayerSpriteAdd(*display, std::move(sprite))) {
              AreaSpriteListAdd(s.sprites, *display, stored);
              Attach(area, *display, kAreaFocused, stored);
            }
          }
        }
      }
    }
  }
  const int32_t sound = rect ? 10 : timed ? 6 : 5;
  if (a.count >= sound + 1) SoundSet(s, area, kAreaFocusSound, a.Int(sound));
}

void AlreadyIndicatePreceding(Selection& s, const CaseArguments& a) {
  // It takes a number though it makes no area, and does so even with a wrong argument count, so a
  // later case is numbered one higher.
  const int32_t i = s.index++;
  s.caseTookIndex = true;
  if (a.count != 4 && a.count != 6) return;
  const int32_t display = a.Int(0), base = a.Int(1);
  // Six arguments are two layers, a point, and the pictures for not taken and taken. Four leave
  // out the point, and the picture goes where the preceding text stands.
  const int32_t x = a.count == 6 ? a.Int(2) : s.lastX;
  const int32_t y = a.count == 6 ? a.Int(3) : s.lastY;
  const int32_t character = s.lastTaken ? a.Int(a.count - 1) : a.Int(a.count - 2);
  GraphicLayer *displayLayer = nullptr, *baseLayer = nullptr;
  // Two negative layers switch the picture off quietly; a single bad one still brings up the box.
  if (display < 0 && base < 0) return;
  if (!PictureLayers(s, "AlreadyIndicatePreceding", i, display, base, displayLayer, baseLayer)) return;
  PictureSprite(s, *displayLayer, *baseLayer, character, x, y, true);
}

// "=" inside the block: evaluated now, so that the temporaries of the
// following case arguments hold their values.
void Assign(Selection& s, int32_t pc, const CaseArguments& a) {
  ScriptFrame& f = s.frame;
  ScriptArguments args = a.values;
  args.count = std::min(args.count, kAssignArgumentMax);
  // The frame's position is moved to the "=" for the call and then put back, because SelectRun
  // later uses f.pc as the position of the select command itself.
  const int32_t savedPc = f.pc;
  f.pc = pc;
  std::unique_ptr<ScriptValue> result = CmdAssign(s.engine, args);
  f.pc = savedPc;
  if (!result || pc < 1 || f.code[pc - 1] >= f.tokens.size()) return;
  // The variable to assign stands in the code right before the "=" command.
  const uint32_t target = f.code[pc - 1];
  const uint32_t kind = f.tokens[target].kind;
  const bool temporary = kind == kTokenTemporary || kind == kTokenTemporaryInteger || kind == kTokenTemporaryString;
  // A string result can go to temporaries only. For the variable kinds listed the box is shown,
  // and for these as for any other kind nothing is stored.
  if (result->type == kValueString && !temporary) {
    if (kind == kTokenNamedInteger || kind == kTokenIntegerLiteral || kind == kTokenIndexedFlag ||
        kind == kTokenNamedString || kind == kTokenIndexedString) {
      MessageBox(0, kCalculateToString, kSelectErrorCaption, MB_OK | MB_ICONERROR);
    }
    return;
  }
  if (temporary || kind == kTokenNamedInteger || kind == kTokenIntegerLiteral || kind == kTokenIndexedFlag ||
      kind == kTokenNamedString || kind == kTokenIndexedString) {
    ScriptResultStore(s.engine, f, target, *result);  // an integer never replaces a string
  }
}

void ScanCommand(Selection& s, int32_t pc, int32_t n) {
  ScriptFrame& f = s.frame;
  const std::string_view name = ScriptTokenName(f, f.tokens[f.code[pc]]);
  CaseArguments a;
  // The values are capped at what ScriptArguments can hold, but the block's position below is
  // still reckoned from the full count n.
  a.count = std::min(n, kScriptArgumentMax);
  a.values.count = a.count;
  for (int32_t k = 0; k < a.count; ++k) {
    const uint32_t entry = f.code[static_cast<size_t>(pc + 2 + k)];
    a.present[static_cast<size_t>(k)] = entry != 0;
    // Arguments are resolved during the scan, in code order, so a case sees the temporaries that
    // an earlier "=" in the block has just stored.
    a.values.items[static_cast<size_t>(k)] = ScriptArgumentResolve(s.engine, f, entry);
  }
  // A command is stored as its token, the argument count and the arguments. With 3 arguments at pc
  // 100, they stand at 102 to 104 and the case's block starts at 105.
  const uint32_t blockPc = static_cast<uint32_t>(pc + n + 2);
  if (name == "Case") {
    if (a.count >= 1) TextCase(s, a, 0, blockPc);
  } else if (name == "Case2") {
    // A Case2 switched off by 0 takes no number, so later cases move up, whereas a disabled
    // MouseCase2 keeps its place.
    if (a.count >= 2 && a.Int(0) != 0) TextCase(s, a, 1, blockPc);
  } else if (name == "MouseCase") {
    MouseCase(s, a, false, blockPc, "MouseCase");
  } else if (name == "MouseCase2") {
    MouseCase(s, a, true, blockPc, "MouseCase");
  } else if (name == "MouseKeyCase") {
    MouseKeyCase(s, a, blockPc);
  } else if (name == "KeyTableCase") {
    KeyTableCase(s, a, blockPc);
  } else if (name == "IndicateCase" || name == "IndicateUsualCase" || name == "IndicateUsualTimeCase") {
    HoverCase(s, a, name, blockPc);
  } else if (name == "TimeInterrupt") {
    // A timed block takes a number like a case, though no area is made for it.
    s.index++;
    s.caseTookIndex = true;
    if (a.count >= 1) s.events.push_back(TimedChoiceEvent{2, a.Int(0), blockPc, 0});
  } else if (name == "AlreadyIndicatePreceding") {
    AlreadyIndicatePreceding(s, a);
  } else if (name == "=") {
    Assign(s, pc, a);
  }
}

// Walks the choice block once; when the word after the command is no "{",
// there is no block and nothing is read.
void Scan(Selection& s) {
  ScriptFrame& f = s.frame;
  int32_t pc = f.nextPc;
  if (!IsWord(f, pc, "{")) return;
  int32_t depth = 0;
  while (pc >= 0 && pc < f.codeCount()) {
    const uint32_t entry = f.code[static_cast<size_t>(pc)];
    if (entry >= f.tokens.size()) break;
    const ScriptToken& token = f.tokens[entry];
    if (token.kind == kTokenCommand) {
      if (pc + 1 >= f.codeCount()) break;
      const uint32_t n = f.code[static_cast<size_t>(pc + 1)];
      // Summed in 64 bits so that a huge count cannot wrap round and pass the test.
      if (static_cast<uint64_t>(pc) + 2 + n > static_cast<uint64_t>(f.codeCount())) break;
      // Only commands directly in the choice block are cases. Those at depth 2 and beyond belong
      // to a case's own block and are stepped over, not run.
      if (depth == 1) ScanCommand(s, pc, static_cast<int32_t>(n));
      // Jumping over the arguments also keeps a brace word among them from being counted.
      pc += static_cast<int32_t>(n) + 2;
      continue;
    }
    if (token.kind == kTokenWord) {
      const std::string_view word = ScriptTokenName(f, token);
      if (word == "{") ++depth;
      if (word == "}") --depth;
    }
    ++pc;
    if (depth <= 0) break;
  }
}

void SystemArea(Selection& s, const AreaDefinition& definition, int32_t number) {
  ClickAreaCreate(definition, number, 1, 0, s.engine, s.list, s.sprites, false);
}

void ExtraArea(Selection& s, int32_t number, uint32_t kind, uint32_t code) {
  // The list allows several areas with one number, so this extra button or key ends the wait with
  // the same result as the system choice it belongs to.
  ClickArea& area = *AreaListInsert(s.list, number);
  if (kind == kClickAreaMouse) {
    ClickAreaMouseSet(area, code);
  } else {
    ClickAreaKeySet(area, code);
  }
  area.keyboardSkipped = 1;
}

// A number of -1 means the choice is not offered. SelectRun sorts out negative results before
// comparing, so -1 never matches one of these.
struct SystemNumbers {
  int32_t history = -1, erase = -1, skip = -1, autoMode = -1, alreadySkip = -1, subMenu = -1, scriptAreas = -1;
};

SystemNumbers SystemChoices(Selection& s, uint32_t bits, bool measured) {
  SystemNumbers n;
  ScriptEngine& e = s.engine;
  const AppSettings& settings = *gAppSettings;
  // The numbers are handed out before any area is made, in this fixed order, and follow those of
  // the cases. After three cases with history and skip on, history is 3 and skip is 4.
  if (bits & kSelectHistory) n.history = s.index++;
  if (bits & kSelectErase) n.erase = s.index++;
  if (bits & kSelectSkip) n.skip = s.index++;
  if (bits & kSelectAuto) n.autoMode = s.index++;
  if (bits & kSelectAlreadySkip) n.alreadySkip = s.index++;
  if (bits & kSelectScriptAreas) s.index++;  // left free
  if (n.history >= 0) {
    SystemArea(s, e.fixedAreas[kAreaHistoryMode], n.history);
    if (bits & kSelectHistoryWheel) ExtraArea(s, n.history, kClickAreaMouse, kAreaWheelAway);
    if (bits & kSelectHistoryLeft) ExtraArea(s, n.history, kClickAreaKey, settings.gKeyLeft);
    if (bits & kSelectHistoryPageUp) ExtraArea(s, n.history, kClickAreaKey, settings.gKeyPageUp);
  }
  if (n.erase >= 0) {
    SystemArea(s, e.fixedAreas[kAreaWindowErase], n.erase);
    if (bits & kSelectEraseSpace) ExtraArea(s, n.erase, kClickAreaKey, settings.gKeySpace);
  }
  if (n.skip >= 0) SystemArea(s, e.fixedAreas[kAreaSkip], n.skip);
  if (n.autoMode >= 0) SystemArea(s, e.fixedAreas[kAreaAutoMode], n.autoMode);
  if (n.alreadySkip >= 0) SystemArea(s, e.fixedAreas[kAreaAlreadySkip], n.alreadySkip);
  // A measured choice offers no sub menu, and the frame must have it enabled as well as the engine
  // having a script for it.
  if ((bits & kSelectSubMenu) && !measured && e.subMenuScript.has_value() && s.frame.subMenuEnabled == 1) {
    n.subMenu = s.index++;
    ExtraArea(s, n.subMenu, kClickAreaMouse, kAreaMouseRight);
  }
  if (bits & kSelectScriptAreas) {
    // These come last because they have no upper bound: every result from this number on is a
    // script area. With 7 here, the third definition is 9.
    n.scriptAreas = s.index++;
    int32_t k = 0;
    // k also advances past definitions that are left out, so that a number still gives the
    // position in the list, which ScriptAreaAt walks to.
    for (AreaDefinition* d = e.scriptAreas; d; d = d->next, ++k) {
      if (d->flags & kAreaFlagHistoryIndicate) continue;
      const bool hover = d->scriptName.has_value() && d->scriptName->empty();
      ClickAreaCreate(*d, n.scriptAreas + k, 1, 0, e, s.list, s.sprites, hover);
    }
  }
  return n;
}

const AreaDefinition* ScriptAreaAt(const ScriptEngine& engine, int32_t k) {
  const AreaDefinition* d = engine.scriptAreas;
  for (; d && k > 0; --k) d = d->next;
  // Past the end of the list, or for a negative k, this gives null.
  return k == 0 ? d : nullptr;
}

// The events by time, exchanging the event at p with the last later one of a
// smaller time while there is one.
void EventsSort(std::vector<TimedChoiceEvent>& events) {
  // Times 500, 200, 300 become 300, 200, 500 and then 200, 300, 500. Events of equal time can
  // change places: 5, 5, 1 puts the second 5 before the first. Negative times come to the front
  // and are due at once.
  for (size_t p = 0; p < events.size(); ++p) {
    for (;;) {
      size_t found = p;
      for (size_t q = p + 1; q < events.size(); ++q)
        if (events[q].time < events[p].time) found = q;
      if (found == p) break;
      std::swap(events[p], events[found]);
    }
  }
}

// Called with 1 before the choices are revealed and with 0 afterwards. Each call starts the motion
// afresh, so animations begin when the choices are on screen and not during the transition.
void SpritesMotion(AreaSpriteList& sprites, uint8_t paused) {
  std::lock_guard lock(gScreenLock);
  for (const auto& [layer, sprite] : sprites.sprites) {
    // A sprite may have left its layer in the meantime, so it is touched only after its layer
    // confirms it.
    if (!GraphicLayerSpriteContains(*layer, sprite)) continue;
    SpriteMotionStart(*sprite);
    sprite->paused = paused;
  }
}

bool MessageWindowShown(const ScriptEngine& engine) {
  return engine.textWindowLayer != nullptr && engine.textWindowLayer->visible != 0;
}

// Runs a timed block of the select frame in the restricted mode.
void TimedBlockRun(ScriptEngine& engine, ScriptFrame& f, TimedChoiceEvent& event) {
  if (!IsWord(f, static_cast<int32_t>(event.blockStart), "{")) return;
  const int32_t end = BraceTarget(f, static_cast<int32_t>(event.blockStart));
  if (end < 0) return;
  // The event sits in SelectRun's list, so the end found here is kept with it.
  event.blockEnd = static_cast<uint32_t>(end);
  // The frame is still in the middle of its select command, so its position and block end are set
  // aside while it is borrowed for the timed block.
  const int32_t pc = f.pc, nextPc = f.nextPc, blockEnd = f.blockEnd;
  f.pc = f.nextPc = static_cast<int32_t>(event.blockStart);
  f.blockEnd = end;
  engine.interruptBlockMode = 1;
  ScriptStep(engine);
  // A frame the block called runs to its end here, still restricted, so that
  // the choice goes on in its own frame.
  while (engine.topFrame && engine.topFrame != &f && ScriptFrameInStack(engine, &f) && !CommandRequestSet()) {
    ScriptFrame* top = engine.topFrame;
    ScriptStep(engine);
    // A frame is removed here only if it is still on top after the step and has reached its end;
    // one that has just called another frame waits for that one.
    if (engine.topFrame == top && top->pc >= top->runEnd()) ScriptFrameRemove(engine, top);
  }
  engine.interruptBlockMode = 0;
  f.pc = pc;
  f.nextPc = nextPc;
  f.blockEnd = blockEnd;
}

void SpriteListRemove(AreaSpriteList& sprites) {
  std::lock_guard lock(gScreenLock);
  for (const auto& [layer, sprite] : sprites.sprites) {
    if (!GraphicLayerSpriteContains(*layer, sprite)) continue;
    sprite->visible = 0;
  }
  AreaSpriteListRemoveAll(sprites);
}

}  // namespace

// Blocks the calling script until a pick, a time-out or a request, so it must not run on the
// window's thread. With a load or restart pending, or without a frame or window, it returns at
// once and leaves nextPc untouched.
void SelectRun(ScriptEngine& engine, const ScriptArguments& args) {
  AppSettings& settings = *gAppSettings;
  if (settings.gLoadRequest.load() == 1 || settings.gRestartRequest.load() == 1) return;
  if (!engine.topFrame || !gGameWindow) return;
  ScriptFrame& frame = *engine.topFrame;
  const bool subMenuFrame = frame.subMenuFrame != 0;
  GameWindow& window = *gGameWindow;

  // 1. Start.
  if (!subMenuFrame) gChoiceHooks.saveSlotWrite(engine, 0);
  // Whether the script had already stopped drawing decides two things: whether a transition
  // reveals the choices, and whether drawing stays stopped at the end.
  bool stoppedBefore = window.drawingStopped.load() != 0;
  window.drawingStopped = 1;
  if (engine.layerList) {
    std::lock_guard lock(gScreenLock);
    // The same numbers, 2 for a sub-menu frame and 1 otherwise, are put on this choice's own
    // sprites as their tag further down.
    SpriteDeleteFromNumber(*engine.layerList, subMenuFrame ? 2 : 1);
  }
  AreaList list(&window);
  AreaSpriteList sprites;
  // A text choice gets an area over the whole plane, numbered -1. It sorts first while the hit
  // test takes the last match, so real choices win over it, and a click beside them yields -1,
  // after which the wait goes on. It also means that the list of a plain Select is never empty.
  if (engine.selectKind == 1) {
    ClickArea& catchAll = *AreaListInsert(list, -1);
    ClickAreaRectSet(catchAll, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    catchAll.keyboardSkipped = 1;
  }
  GraphicLayer* message = engine.textWindowLayer;
  // Text standing in the middle of a line is ended first. This has to come before the scan,
  // because text cases are placed from the cursor.
  if (message && message->cursorX != message->textArea.left) {
    message->cursorX = message->textArea.left;
    message->cursorY += SpriteGlyphFontCell(message->fontNumber).height;
  }
  Selection s{engine, frame, list, sprites};
  s.choiceLayer = CommandLayerFind(engine, settings.gSelectLayout[kSelectLayer]);
  s.font = message ? message->fontNumber : 0;
  s.defaultColour = message ? message->textColour : 0xFFFFFF;

  // 2. Scan.
  Scan(s);
  const bool anyCase = s.caseTookIndex;

  // 3. System choices.
  SystemNumbers system;
  // An argument is a time limit, and a choice with one offers no system choices.
  const bool noArgument = args.Count() == 0;
  if (noArgument) {
    system = SystemChoices(s, engine.selectKind == 2 ? engine.mouseSelectFunctionBits : engine.selectFunctionBits,
                           gReactionMeasuring != 0);
  }
  const int32_t handedOut = s.index;

  // 4. Appearance.
  if (engine.selectKind == 1 && noArgument && !anyCase) s.events.push_back(TimedChoiceEvent{1, 0, 0, 0});
  // A limit of 5000 becomes an event that ends the choice 5000 ms after it appeared, with no pick.
  if (args.Count() == 1) s.events.push_back(TimedChoiceEvent{1, args.Int(0), 0, 0});
  gScriptRunHooks.modeIconsUpdate(engine);
  {
    std::lock_guard lock(gScreenLock);
    for (const auto& [layer, sprite] : sprites.sprites)
      if (GraphicLayerSpriteContains(*layer, sprite)) sprite->choiceTag = subMenuFrame ? 2 : 1;
  }
  EventsSort(s.events);
  SpritesMotion(sprites, 1);
  // A transition runs only if the script stopped drawing beforehand. The first such choice after a
  // restore uses transition 1 once in place of the one set by the script.
  if (stoppedBefore) {
    if (engine.restoredWhileDrawingStopped == 1) {
      engine.restoredWhileDrawingStopped = 0;
      ScreenTransition(window, 1, -1, nullptr);
    } else if (engine.selectTransition[0] > 0) {
      ScreenTransition(window, engine.selectTransition[0], engine.selectTransition[1], nullptr);
    }
  }
  window.drawingStopped = 0;
  // The wait for a frame comes before the clocks below are read, so neither the reaction time nor
  // the timed events include it.
  FrameWait();
  // With the flag for this kind set, the first area starts as the focus; otherwise there is none
  // yet.
  if (settings.gChoiceFlags[engine.selectKind == 2 ? 1 : 0] != 0) list.focus = list.first;
  if (gReactionMeasuring) gReactionStart = ClockMs();
  SpritesMotion(sprites, 0);
  // The time base of the events, kept apart from the reaction clock so that unmeasured choices
  // have one too.
  const uint32_t start = ClockMs();
  size_t nextEvent = 0;

  // 5. Wait.
  int32_t result = -1;
  const bool nothingToWait = list.first == nullptr;
  for (;;) {
    result = -1;
    if (CommandRequestSet()) break;
    if (nextEvent >= s.events.size()) {
      if (nothingToWait) {
        // Nothing can be picked: wait for a request or the window's end only.
        list.closed = 0;
        while (!CommandRequestSet() && window.window.load() != 0) ClockSleep(10);
        break;
      }
      result = AreaListWaitForever(list);
    } else {
      TimedChoiceEvent& event = s.events[nextEvent];
      // An event at 3000 with 1200 elapsed waits another 1800. If 3500 have gone by, perhaps in
      // the history view, it is due at once.
      const uint32_t elapsed = ClockMs() - start;
      bool due = true;
      if (event.time >= 0 && static_cast<uint32_t>(event.time) >= elapsed && nothingToWait) {
        ClockSleep(static_cast<uint32_t>(event.time) - elapsed);  // no area could end this wait
      } else if (event.time >= 0 && static_cast<uint32_t>(event.time) >= elapsed) {
        result = AreaListWait(list, static_cast<uint32_t>(event.time) - elapsed);
        // The outcome has to be asked for, because on a time-out the wait returns the focused
        // area's number, which would look like a pick. After a real hit the event stays next in
        // line and is tried again if the choice goes on.
        due = list.waitOutcome == kAreaWaitTimeout || list.closed != 0;
        if (list.closed != 0) break;
      }
      if (due) {
        if (event.kind == 1) {
          result = -1;
          break;
        }
        TimedBlockRun(engine, frame, event);
        ++nextEvent;
        // The block may have ended or left the frame that holds this choice, and then there is
        // nothing to go on with.
        if (!ScriptFrameInStack(engine, &frame)) {
          result = -1;
          break;
        }
        continue;
      }
    }
    // After a hit.
    if (CommandRequestSet()) {
      result = -1;
      break;
    }
    bool again = false;
    // Where the message window is hidden, or in a sub-menu frame, these system choices do nothing
    // and the choice simply goes on.
    const bool modesAllowed = MessageWindowShown(engine) && !subMenuFrame;
    // This includes a click on the area numbered -1 beside the text choices.
    if (result < 0) {
      again = true;
    } else if (result == system.erase) {
      if (modesAllowed) TextWindowErase(engine);
      again = true;
    } else if (result == system.history) {
      if (modesAllowed) gChoiceHooks.historyView(engine);
      again = true;
    } else if (result == system.autoMode || result == system.skip || result == system.alreadySkip) {
      if (modesAllowed) {
        std::atomic<uint8_t>& mode = result == system.autoMode ? settings.gAutoMode
                                     : result == system.skip   ? settings.gSkipMode
                                                               : settings.gAlreadySkipMode;
        // The mode is switched over and the wait goes on with the choices still shown.
        mode = mode.load() != 0 ? 0 : 1;
      }
      again = true;
    } else if (result == system.subMenu || (system.scriptAreas >= 0 && result >= system.scriptAreas)) {
      const bool subMenu = result == system.subMenu;
      const AreaDefinition* area = subMenu ? nullptr : ScriptAreaAt(engine, result - system.scriptAreas);
      const std::optional<std::string>* script = subMenu ? &engine.subMenuScript : area ? &area->scriptName : nullptr;
      if (noArgument && script && script->has_value() && (!subMenu || frame.subMenuEnabled == 1)) {
        list.focus = nullptr;
        AreaListFocusUpdate(list);
        // nextPc goes back to the select command before the snapshot is written, so that returning
        // from the opened script builds the whole choice again.
        frame.nextPc = frame.pc;
        window.drawingStopped = 1;
        gChoiceHooks.saveNamedWrite(engine, kSnapshotSaveName);
        const std::string name = **script;
        // The mark goes on the top frame only if loading really put a different one there.
        if (ScriptLoad(engine, name) && engine.topFrame != &frame) engine.topFrame->subMenuFrame = 1;
        gNowScriptState = 1;
        // Drawing is now to resume at the end, even if the script had stopped it before the
        // choice.
        stoppedBefore = false;
      } else {
        again = true;
      }
    }
    gScriptRunHooks.modeIconsUpdate(engine);
    if (!again) break;
  }

  // 6. End.
  window.drawingStopped = 1;
  gScriptRunHooks.modeIconsUpdate(engine);
  SpriteListRemove(sprites);
  if (engine.layerList) {
    std::lock_guard lock(gScreenLock);
    DirtyRectAll(*engine.layerList);
  }
  // If the script had stopped drawing itself, it stays stopped, and the change is left for the
  // script to show.
  if (!stoppedBefore) {
    window.drawingStopped = 0;
    FrameWait();
  }
  // Tells an opened script from a picked case: for the former nextPc is already set and must not
  // be overwritten.
  const bool opened = result >= 0 && (result == system.subMenu || (system.scriptAreas >= 0 && result >= system.scriptAreas));
  if (result >= 0 && !opened) {
    if (const ClickArea* picked = AreaListFind(list, result)) {
      const uint32_t blockPc = picked->userWord;
      if (ScriptFrameInStack(engine, &frame)) {
        frame.nextPc = static_cast<int32_t>(blockPc);
        // This mark is what TakenBefore reads when SelectIDAutoSet is on.
        if (frame.alreadyRead && blockPc < frame.code.size()) frame.alreadyRead[blockPc] = 1;
        if (frame.selectIdSet != 0) {
          // The count must cover the picked number as well. A script area's number can lie beyond
          // those handed out: with 8 handed out and a result of 9, the count is 10.
          SelectChoiceAlreadySet(frame.selectId, std::max(handedOut, result + 1), result, 1);
        }
        // The id serves one finished choice; the next needs its own SelectID. When a script was
        // opened the id is kept, since the choice will run again.
        frame.selectIdSet = 0;
      }
    }
  } else if (opened) {
    if (frame.selectIdSet != 0) SelectChoiceAlreadySet(frame.selectId, std::max(handedOut, result + 1), result, 1);
  } else if (ScriptFrameInStack(engine, &frame) && frame.nextPc >= 0 && frame.nextPc < frame.codeCount() &&
             IsWord(frame, frame.nextPc, "{")) {
    // With no pick the whole block is skipped by going to its closing brace; otherwise the case
    // commands would be next to run.
    const int32_t end = BraceTarget(frame, frame.nextPc);
    if (end >= 0) frame.nextPc = end;
  }
  InputRecord& input = window.input;
  // Presses made during the choice are marked as dealt with, so that they are not left over for
  // what the script does next.
  input.enter.Acknowledge();
  input.mouseLeft.Acknowledge();
  input.space.Acknowledge();
  input.mouseRight.Acknowledge();
  // Skipping ends with the choice; the auto and already-read modes stay as they are.
  settings.gSkipMode = 0;
  AreaListClear(list);
}
