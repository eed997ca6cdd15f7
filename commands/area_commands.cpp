/*
 * Takes script commands that describe clickable areas, stores them as definitions, and later turns
 * a definition into a live area of a list. The handlers gather their integer arguments, pick a
 * fixed slot or an id in the engine's linked list, and hand the numbers to AreaDefinitionSet,
 * which reads them according to how many there are. ClickAreaCreate looks up layers, pictures and
 * sounds when a list is built, so they need not exist when the command runs. Other handlers keep
 * the sub-menu script, the icon places and the history page size. AreaCommandsRegister binds them
 * all to their script names.
 */
#include "commands/area_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "commands/area_list.h"
#include "commands/command_layers.h"
#include "commands/command_values.h"
#include "commands/game_window_popup.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

// The placeholders take the command name first and the count second, the order in which
// AreaDefinitionSet passes them.
constexpr char kCountBoxText[] = "Command parameter counts no support\n\nCommand         :%s()\nparameter counts:%d";
constexpr char kCountBoxCaption[] = "error";
// The id plus at most 11 numbers; a longer call is ignored by IndicateSet.
constexpr int32_t kIndicateArgumentMax = 12;

// The game window's popup menu, taken away while a sub-menu script is set.
struct RememberedPopup {
  // The window the menu was read from. A different game window makes the remembered menu stale,
  // and SubMenuScriptCommand then starts over.
  const EngineWindow* window = nullptr;
  uintptr_t menu = 0;  // 0: none remembered
};
RememberedPopup gRememberedPopup;

// Collects the arguments from index from onward, so a handler can skip a leading id or name. The
// result is empty when there are no more than from arguments.
std::vector<int32_t> Numbers(const ScriptArguments& args, int32_t from) {
  std::vector<int32_t> numbers;
  for (int32_t i = from; i < args.Count(); ++i) numbers.push_back(args.Int(i));
  return numbers;
}

// A layer position on the screen as an integer, truncated toward zero.
int32_t ScreenPosition(double value) {
  // The bounds lie one beyond the integer range because truncation brings values such as
  // 2147483647.5 back inside it. The negated test also catches NaN, which fails both comparisons
  // and ends as INT32_MIN; casting such values directly would be undefined.
  if (!(value > -2147483648.0 - 1.0 && value < 2147483647.0 + 1.0)) return value > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(std::trunc(value));
}

// Shifts an edge by the layer's position and saturates instead of wrapping: INT32_MAX moved by 10
// stays INT32_MAX, so an area that spans the whole range keeps its far edge.
int32_t Moved(int32_t edge, int32_t by) {
  const int64_t sum = int64_t{edge} + by;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

AreaDefinition* ScriptAreaFind(ScriptEngine& engine, int32_t id) {
  for (AreaDefinition* area = engine.scriptAreas; area; area = area->next)
    if (area->id == id) return area;
  return nullptr;
}

// Returns the definition with this id or links a new one at the tail. Setting an id again
// therefore reuses its node, and the list keeps the order in which ids first appeared.
AreaDefinition& ScriptAreaFindOrAppend(ScriptEngine& engine, int32_t id) {
  if (AreaDefinition* found = ScriptAreaFind(engine, id)) return *found;
  auto* area = new AreaDefinition;
  area->id = id;
  if (!engine.scriptAreas) {
    engine.scriptAreas = area;
  } else {
    AreaDefinition* tail = engine.scriptAreas;
    while (tail->next) tail = tail->next;
    tail->next = area;
    area->previous = tail;
  }
  return *area;
}

// A script area: argumentCount counts the id, the name and the numbers.
void ScriptAreaSet(ScriptEngine& engine, int32_t id, const char* name, std::span<const int32_t> numbers,
                   int32_t argumentCount, const char* commandName) {
  AreaDefinition& area = ScriptAreaFindOrAppend(engine, id);
  // Disabled before the count is checked, so a short call switches an existing area off while its
  // other fields stay as they were.
  area.enabled = 0;
  // 7 is the id, the name and the five numbers of the smallest enabled form: layer, left, top,
  // right, bottom.
  if (argumentCount < 7) return;
  area.scriptName = std::string(name);
  AreaDefinitionSet(area, engine, numbers, commandName);
}

// The fixed definitions' commands, in the order of the definitions.
constexpr const char* kFixedAreaCommands[kFixedAreaCount] = {
    "AreaSetHistoryMode",     "AreaSetSkip",        "AreaSetAlreadySkip", "AreaSetAutoMode",
    "AreaSetWindowErase",     "AreaSetHistoryNext", "AreaSetHistoryPageNext", "AreaSetHistoryPrev",
    "AreaSetHistoryPagePrev", "AreaSetHistoryLast", "AreaSetHistoryHead", "AreaSetHistoryExit",
    "AreaSetHistoryMouseR",
};

// Index picks both the definition and its command name, so kFixedAreaCommands must keep the order
// of engine.fixedAreas. A call without arguments yields no numbers and disables the area.
template <int32_t Index>
std::unique_ptr<ScriptValue> FixedAreaCommand(ScriptEngine& engine, const ScriptArguments& args) {
  AreaDefinitionSet(engine.fixedAreas[Index], engine, Numbers(args, 0), kFixedAreaCommands[Index]);
  return nullptr;
}

// The pack expands into one registration per index, each with its own instance of
// FixedAreaCommand.
template <int32_t... Indices>
void FixedAreasRegister(std::integer_sequence<int32_t, Indices...>) {
  (ScriptCommandHandlerSet(kFixedAreaCommands[Indices], FixedAreaCommand<Indices>), ...);
}

std::unique_ptr<ScriptValue> AreaSetSkipCheckCommand(ScriptEngine& engine, const ScriptArguments&) {
  return CommandInteger(engine.fixedAreas[kAreaSkip].enabled ? 1 : 0);
}

std::unique_ptr<ScriptValue> AreaSetAlreadySkipCheckCommand(ScriptEngine& engine, const ScriptArguments&) {
  return CommandInteger(engine.fixedAreas[kAreaAlreadySkip].enabled ? 1 : 0);
}

std::unique_ptr<ScriptValue> AreaSetMouseLeftScriptCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 0) return nullptr;
  // The numbers start after the id and the name, while the count passed on includes both, as
  // ScriptAreaSet expects.
  const std::vector<int32_t> numbers = Numbers(args, 2);
  ScriptAreaSet(engine, args.Int(0), args.Text(1), numbers, args.Count(), "AreaSetMouseLeftScript");
  return nullptr;
}

// The numbers after the id become a definition form: up to 9 as they are,
// 10 with no disabled picture, 11 with the last as the focus sound alone.
bool IndicateSet(ScriptEngine& engine, const ScriptArguments& args, const char* commandName) {
  if (args.Count() == 0 || args.Count() > kIndicateArgumentMax) return false;
  std::vector<int32_t> numbers = Numbers(args, 1);
  if (numbers.size() == 10) {
    // Ten numbers lack the disabled picture; -1 for none brings them to the 11-number form.
    numbers.push_back(-1);
  } else if (numbers.size() == 11) {
    // Saved before the resize drops it. The result has 14 numbers: index 10 is the disabled
    // picture (-1), 11 the focus sound, 12 and 13 the hit and disabled sounds (-1 each).
    const int32_t focusSound = numbers[10];
    numbers.resize(10);
    numbers.insert(numbers.end(), {-1, focusSound, -1, -1});
  }
  // These commands take no name, yet ScriptAreaSet counts one, hence plus 2: five numbers give 7
  // and pass its minimum.
  ScriptAreaSet(engine, args.Int(0), "", numbers, static_cast<int32_t>(numbers.size()) + 2, commandName);
  return true;
}

std::unique_ptr<ScriptValue> AreaSetIndicateCommand(ScriptEngine& engine, const ScriptArguments& args) {
  IndicateSet(engine, args, "AreaSetIndicate");
  return nullptr;
}

std::unique_ptr<ScriptValue> AreaSetHistoryIndicateCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The flag goes on after the definition is set, because AreaDefinitionSet clears the flags.
  if (IndicateSet(engine, args, "AreaSetHistoryIndicate"))
    if (AreaDefinition* area = ScriptAreaFind(engine, args.Int(0))) area->flags |= kAreaFlagHistoryIndicate;
  return nullptr;
}

std::unique_ptr<ScriptValue> SubMenuScriptCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // The popup is read while none is remembered, before it is taken away below. Later calls keep
  // the first menu, so setting a second script does not replace it with the empty menu of the
  // first.
  if (gRememberedPopup.window != gGameWindow) gRememberedPopup = RememberedPopup{gGameWindow, 0};
  if (gRememberedPopup.menu == 0) gRememberedPopup.menu = GameWindowPopupMenuGet();
  // Without arguments the script is dropped and the remembered popup goes back to the window.
  if (args.Count() == 0) {
    engine.subMenuScript.reset();
    GameWindowPopupMenuSet(gRememberedPopup.menu);
    return nullptr;
  }
  engine.subMenuScript.reset();
  engine.subMenuScriptArgument = 0;
  const std::string name = args.Text(0);
  if (!name.empty()) engine.subMenuScript = name;
  // The low byte alone is kept: 257 is stored as 1, and -1 as 255.
  if (args.Count() >= 2) engine.subMenuScriptArgument = static_cast<uint8_t>(args.Int(1) & 0xFF);
  // The right button now reaches the waits instead of opening the menu.
  GameWindowPopupMenuSet(0);
  return nullptr;
}

// A shown icon is taken down first: its sprite stands in the old place.
template <int32_t Slot>
std::unique_ptr<ScriptValue> IconSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 5) return nullptr;
  // Has to come before the slot is overwritten, while the slot still describes the icon being
  // shown.
  ModeIconRemove(engine, Slot);
  gModeIconSlots[Slot] = ModeIconSlot{args.Int(0), args.Int(1), args.Int(2), args.Int(3), args.Int(4)};
  return nullptr;
}

std::unique_ptr<ScriptValue> AreaSetHistoryPageSizeCommand(ScriptEngine& engine, const ScriptArguments& args) {
  // Without an argument the command works as a query and returns the current size unchanged.
  if (args.Count() >= 1) engine.historyPageSize = static_cast<uint32_t>(args.Int(0));
  return CommandInteger(static_cast<int32_t>(engine.historyPageSize));
}

}  // namespace

void AreaDefinitionSet(AreaDefinition& d, ScriptEngine&, std::span<const int32_t> numbers, const char* commandName) {
  const auto n = static_cast<int32_t>(numbers.size());
  d.enabled = 0;
  // No numbers means switching the area off; the remaining fields keep their old values.
  if (n == 0) return;
  // Everything returns to -1 or 0 first, so that a shorter form leaves no picture or sound from an
  // earlier, longer one.
  d.layer = d.left = d.top = d.right = d.bottom = -1;
  d.spriteLayer = d.x = d.y = -1;
  d.normalCharacter = d.focusedCharacter = d.spareCharacter = d.disabledCharacter = -1;
  d.focusSound = d.hitSound = d.disabledSound = -1;
  d.flags = 0;
  // Layer and rectangle are common to the forms of five or more numbers and are stored before the
  // count is judged. A count of 13 therefore shows the box but leaves an enabled area without
  // pictures.
  if (n >= 5) {
    d.enabled = 1;
    d.layer = numbers[0];
    d.left = numbers[1];
    d.top = numbers[2];
    d.right = numbers[3];
    d.bottom = numbers[4];
  }
  switch (n) {
    case 5:
      return;
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
      d.spriteLayer = numbers[5];
      d.x = numbers[6];
      d.y = numbers[7];
      d.normalCharacter = numbers[8];
      d.focusedCharacter = numbers[9];
      d.disabledCharacter = numbers[10];
      // The 14-number form has no spare picture, so its sounds start at index 11. With 15 or 16
      // numbers the spare picture takes index 11 and the sounds move to 12, 13 and 14; with 12
      // there is a spare picture and no sound.
      if (n == 14) {
        d.focusSound = numbers[11];
        d.hitSound = numbers[12];
        d.disabledSound = numbers[13];
      } else if (n != 11) {
        d.spareCharacter = numbers[11];
        if (n >= 15) {
          d.focusSound = numbers[12];
          d.hitSound = numbers[13];
          d.disabledSound = numbers[14];
        }
      }
      return;
    default: {
      // Room for the text plus a name of moderate length; snprintf cuts off a longer one instead
      // of overrunning.
      char text[sizeof kCountBoxText + 256];
      std::snprintf(text, sizeof text, kCountBoxText, commandName ? commandName : "", n);
      MessageBox(0, text, kCountBoxCaption, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
  }
}

ClickArea* ClickAreaCreate(const AreaDefinition& definition, int32_t number, uint32_t keyboardSkipped,
                           uint32_t disabled, ScriptEngine& engine, AreaList& list, AreaSpriteList& sprites,
                           bool hover) {
  if (!definition.enabled) return nullptr;
  GraphicLayer* layer = CommandLayerFind(engine, definition.layer);
  // Checked before the insert, so a definition that gives no area leaves the list untouched.
  if (!layer || !layer->visible) return nullptr;
  ClickArea* area = AreaListInsert(list, number);
  // The definition's edges are relative to its layer. With the layer at x 100.7, a left edge of 20
  // becomes 120. The position is read once, so a layer that moves later does not take the area
  // along.
  const int32_t x = ScreenPosition(layer->x), y = ScreenPosition(layer->y);
  ClickAreaRectSet(*area, Moved(definition.left, x), Moved(definition.top, y), Moved(definition.right, x),
                   Moved(definition.bottom, y));
  area->keyboardSkipped = keyboardSkipped;
  area->disabled = disabled;
  area->selectCursor = 1;
  // Must follow ClickAreaRectSet, which sets the kind to a plain rectangle.
  if (hover) area->kind = kClickAreaHover;

  // This layer supplies the image alone; the sprites are added to the area's own layer.
  GraphicLayer* pictures = definition.spriteLayer >= 0 ? CommandLayerFind(engine, definition.spriteLayer) : nullptr;
  if (pictures) {
    // The order matches the state indices of area->sprites: normal, focused, disabled.
    const int32_t characters[3] = {definition.normalCharacter, definition.focusedCharacter,
                                   definition.disabledCharacter};
    // Held over all three pictures. AreaSpriteListAdd takes the same lock again inside the loop,
    // so gScreenLock has to allow nested locking by one thread.
    std::lock_guard lock(gScreenLock);
    for (int i = 0; i < 3; ++i) {
      if (characters[i] < 0) continue;
      auto sprite = std::make_unique<Sprite>();
      // A sequence the picture lacks gives no state picture.
      if (!SpriteSetImage(*sprite, &pictures->image, characters[i], definition.x, definition.y, 0, 0)) continue;
      // Ownership passes to the layer here; the area and the sprite list keep plain pointers.
      Sprite* stored = GraphicLayerSpriteAdd(*layer, std::move(sprite));
      if (!stored) continue;
      area->spriteLayer = layer;
      area->sprites[static_cast<size_t>(i)] = stored;
      AreaSpriteListAdd(sprites, *layer, stored);
    }
  }

  list.soundTable = &engine.soundChannels;
  // Sound numbers the table lacks at this moment are not copied to the area, even if they are
  // loaded later.
  const int32_t sounds[3] = {definition.focusSound, definition.hitSound, definition.disabledSound};
  std::lock_guard hold(gSoundLock);
  for (int i = 0; i < 3; ++i)
    if (sounds[i] >= 0 && SoundChannelTableFind(engine.soundChannels, sounds[i]))
      area->sounds[static_cast<size_t>(i)] = sounds[i];
  return area;
}

void AreaCommandsRegister() {
  FixedAreasRegister(std::make_integer_sequence<int32_t, kFixedAreaCount>{});
  ScriptCommandHandlerSet("AreaSetSkipCheck", AreaSetSkipCheckCommand);
  ScriptCommandHandlerSet("AreaSetAlreadySkipCheck", AreaSetAlreadySkipCheckCommand);
  ScriptCommandHandlerSet("AreaSetMouseLeftScript", AreaSetMouseLeftScriptCommand);
  ScriptCommandHandlerSet("AreaSetIndicate", AreaSetIndicateCommand);
  ScriptCommandHandlerSet("AreaSetHistoryIndicate", AreaSetHistoryIndicateCommand);
  ScriptCommandHandlerSet("SubMenuScript", SubMenuScriptCommand);
  ScriptCommandHandlerSet("IconSetAutoMode", IconSetCommand<kModeIconAuto>);
  ScriptCommandHandlerSet("IconSetAlreadySkip", IconSetCommand<kModeIconAlreadySkip>);
  ScriptCommandHandlerSet("IconSetSkip", IconSetCommand<kModeIconSkip>);
  ScriptCommandHandlerSet("IconSetAlready", IconSetCommand<kModeIconAlready>);
  ScriptCommandHandlerSet("AreaSetHistoryPageSize", AreaSetHistoryPageSizeCommand);
}
