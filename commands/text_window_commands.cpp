/*
 * Turns script commands into changes of the engine's current message window, of a layer's text
 * colours and of the defaults in gAppSettings. Every handler returns nullptr, whether it changed
 * something or ignored arguments it could not use. The parts meet through shared state: the layer
 * number kept in the engine serves later colour commands that name no layer, and the group kept in
 * the settings is the list that the window erase walks. The erase hides those layers, waits for
 * input and puts back what it changed.
 */
#include "commands/text_window_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/area_list.h"
#include "commands/command_layers.h"
#include "commands/game_window_popup.h"
#include "graphics/font_record.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "platform/window/window.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/font_slot.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

constexpr uint32_t kColourMax = 0xFFFFFF;
constexpr uint32_t kColourNone = 0xFFFFFFFF;  // -1: the global default

// A colour of a layer: anything above 0xFFFFFF (every negative value too) is none.
uint32_t LayerColour(int32_t colour) {
  // The cast folds two tests into one: -1 becomes 0xFFFFFFFF and -16777216 becomes 0xFF000000,
  // both above kColourMax, so negatives need no check of their own.
  const uint32_t value = static_cast<uint32_t>(colour);
  return value > kColourMax ? kColourNone : value;
}

// A global default colour: 0 to 0xFFFFFF, else none.
uint32_t DefaultColour(int32_t colour) {
  return colour >= 0 && static_cast<uint32_t>(colour) <= kColourMax ? static_cast<uint32_t>(colour) : kColourNone;
}

// The erase waits on three areas of the game window: 0, the whole window (a
// left click anywhere, or Enter on it); 1, the Space key; 2, the right button.
void EraseWait() {
  // With no window there is no area to wait on, so the wait ends at once instead of blocking.
  if (gGameWindow == nullptr) return;
  AreaList list(gGameWindow);
  // The area takes the client size as it is now, so it is set up anew for each wait.
  ClickAreaRectSet(*AreaListInsert(list, 0), 0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight);
  ClickAreaKeySet(*AreaListInsert(list, 1), gAppSettings->gKeySpace);
  ClickAreaMouseSet(*AreaListInsert(list, 2), kAreaMouseRight);
  AreaListWaitForever(list);
  AreaListClear(list);
}

// One handler body serves the three layer colours; the member pointer picks the field. With one
// argument the colour goes to the current text window, with two the first names the layer. The
// colour is the last argument in both forms, hence args.Int(args.Count() - 1).
template <uint32_t GraphicLayer::*kColour>
std::unique_ptr<ScriptValue> LayerColourCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 1 && args.Count() != 2) return nullptr;
  const int32_t number = args.Count() == 1 ? engine.textWindowNumber : args.Int(0);
  if (GraphicLayer* layer = CommandLayerFind(engine, number)) layer->*kColour = LayerColour(args.Int(args.Count() - 1));
  return nullptr;
}

std::unique_ptr<ScriptValue> TextAlreadyColorCommand(ScriptEngine&, const ScriptArguments& args) {
  // The value is stored as given, without the range check of the other colours; a call with no
  // argument stores -1.
  gAppSettings->gAlreadyReadTextColour = args.Count() >= 1 ? args.Int(0) : -1;
  return nullptr;
}

std::unique_ptr<ScriptValue> TextWindowSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 1) return nullptr;
  const int32_t number = args.Int(0);
  // The number is kept before the lookup, so it changes even when no such layer is found;
  // textWindowLayer changes only for a layer that exists.
  engine.textWindowNumber = number;
  GraphicLayer* layer = CommandLayerFind(engine, number);
  if (layer == nullptr) return nullptr;
  engine.textWindowLayer = layer;
  // Only the form with exactly five arguments moves the text area. The cursor is reset with it,
  // since its old position belonged to the old area.
  if (args.Count() == 5) {
    layer->textArea = WindowRect{args.Int(1), args.Int(2), args.Int(3), args.Int(4)};
    GraphicLayerTextCursorReset(*layer);
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> DefaultTextWindowGroupCommand(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = *gAppSettings;
  // Numbers beyond kTextWindowGroupMax are dropped, which keeps the loop inside the array. A call
  // with no arguments leaves an empty group.
  const int32_t count = std::min(args.Count(), kTextWindowGroupMax);
  s.gTextWindowGroup.fill(0);
  for (int32_t i = 0; i < count; ++i) s.gTextWindowGroup[static_cast<size_t>(i)] = static_cast<uint32_t>(args.Int(i));
  s.gTextWindowGroupCount = static_cast<uint32_t>(count);
  return nullptr;
}

std::unique_ptr<ScriptValue> DefaultFontEffectCommand(ScriptEngine&, const ScriptArguments& args) {
  // Stored one higher than the argument: 0 is kept as 1, and -1 wraps round to 0. Readers of the
  // setting have to allow for this offset.
  if (args.Count() >= 1) gAppSettings->gDefaultFontEffect = static_cast<uint32_t>(args.Int(0)) + 1;
  return nullptr;
}

template <uint32_t AppSettings::*kColour>
std::unique_ptr<ScriptValue> DefaultColourCommand(ScriptEngine&, const ScriptArguments& args) {
  if (args.Count() >= 1) gAppSettings->*kColour = DefaultColour(args.Int(0));
  return nullptr;
}

// (slot, face, height, [width,] weight [, cell width, cell height]).
std::unique_ptr<ScriptValue> DefaultFontSetCommand(ScriptEngine&, const ScriptArguments& args) {
  const int32_t count = args.Count();
  if (count < 4 || count > 7) return nullptr;
  FontRecord* record = FontRecordForWrite(args.Int(0));
  if (record == nullptr || record->slot == nullptr) return nullptr;  // no slot outside 0..9
  // The argument count alone tells the forms apart. With 4 or 6 arguments the weight is at index
  // 3; with 5 or 7 the width is there and the weight moves to 4. The cell sizes of the 6 and 7
  // forms are the last two, so they are read from the end.
  const bool withWidth = count == 5 || count == 7;
  const int32_t height = args.Int(2);
  const int32_t width = withWidth ? args.Int(3) : 0;
  const int32_t weight = args.Int(withWidth ? 4 : 3);
  int32_t cellWidth = height, cellHeight = height;
  if (count == 5) cellHeight = width != 0 ? width : height;
  if (count >= 6) {
    cellWidth = args.Int(count - 2);
    cellHeight = args.Int(count - 1);
  }
  // The bound of one less than kFontFaceNameSize, with the zero fill below, leaves a zero after
  // the longest face name.
  const std::string face = SettingsTextBound(args.Text(1), kFontFaceNameSize - 1);
  {
    // The lock covers only the change of the font fields and is given up at the end of this block,
    // so it is not held across FontRecordRebuild.
    std::lock_guard lock(gFontSlotLock);
    FontLogical& font = record->slot->font;
    font.height = height;
    font.width = width;
    font.weight = weight;
    font.faceName.fill(0);
    std::copy(face.begin(), face.end(), font.faceName.begin());
  }
  FontRecordRebuild(*record);
  // The cell sizes are written after the rebuild, so the values worked out above are the last ones
  // to reach the slot.
  std::lock_guard lock(gFontSlotLock);
  record->slot->cellWidth = cellWidth;
  record->slot->cellHeight = cellHeight;
  return nullptr;
}

std::unique_ptr<ScriptValue> TextWindowInvisibleCommand(ScriptEngine& engine, const ScriptArguments&) {
  TextWindowErase(engine);
  return nullptr;
}

}  // namespace

void TextWindowErase(ScriptEngine& engine) {
  AppSettings& s = *gAppSettings;
  // The earlier value is remembered, not assumed to be on, so an erase begun with saving already
  // off leaves it off.
  const uint8_t saveMenu = s.gSaveMenuEnabled.load();
  s.gSaveMenuEnabled = 0;
  const uintptr_t popup = GameWindowPopupMenuGet();
  // The popup menu is taken off only when the setting asks for it and a menu is there; the same
  // handle goes back at the end.
  const bool detach = s.PopmenuDisableViewMode == 1 && popup != 0;
  if (detach) GameWindowPopupMenuSet(0);

  std::vector<int32_t> hidden;
  // Drawing is held while the group is hidden layer by layer, so no frame shows only part of it
  // gone. It must be released before FrameWait below.
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 1;
  {
    const uint32_t count = std::min<uint32_t>(s.gTextWindowGroupCount, kTextWindowGroupMax);
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t number = static_cast<int32_t>(s.gTextWindowGroup[i]);
      GraphicLayer* layer = CommandLayerFind(engine, number);
      // Layers that are already hidden are not noted, so the end of the erase does not show a
      // layer the script had hidden itself.
      if (layer == nullptr || layer->visible == 0) continue;
      GraphicLayerShow(*layer, 0);
      hidden.push_back(number);
    }
    if (engine.layerList != nullptr && gGameWindow != nullptr) {
      std::lock_guard lock(gScreenLock);
      DirtyRectAdd(*engine.layerList, 0, 0, gGameWindow->clientWidth, gGameWindow->clientHeight);
    }
  }
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = 0;
  FrameWait();

  if (!hidden.empty()) EraseWait();

  for (int32_t number : hidden) {
    // Each layer is looked up again by number, because a pointer kept across the wait could belong
    // to a layer that is gone by then.
    if (GraphicLayer* layer = CommandLayerFind(engine, number)) GraphicLayerShow(*layer, 1);  // and invalidated
  }
  if (gGameWindow != nullptr) EngineWindowScreenUpdateLocked(*gGameWindow);

  if (detach) GameWindowPopupMenuSet(popup);
  s.gSaveMenuEnabled = saveMenu;
}

void TextWindowCommandsRegister() {
  ScriptCommandHandlerSet("TextColor", LayerColourCommand<&GraphicLayer::textColour>);
  ScriptCommandHandlerSet("TextShadowColor", LayerColourCommand<&GraphicLayer::shadowColour>);
  ScriptCommandHandlerSet("TextBorderColor", LayerColourCommand<&GraphicLayer::borderColour>);
  ScriptCommandHandlerSet("TextAlreadyColor", TextAlreadyColorCommand);
  ScriptCommandHandlerSet("TextWindowSet", TextWindowSetCommand);
  ScriptCommandHandlerSet("DefaultTextWindowGroup", DefaultTextWindowGroupCommand);
  ScriptCommandHandlerSet("DefaultFontEffect", DefaultFontEffectCommand);
  ScriptCommandHandlerSet("DefaultTextShadowColor", DefaultColourCommand<&AppSettings::gDefaultShadowColour>);
  ScriptCommandHandlerSet("DefaultTextBorderColor", DefaultColourCommand<&AppSettings::gDefaultBorderColour>);
  ScriptCommandHandlerSet("DefaultFontSet", DefaultFontSetCommand);
  ScriptCommandHandlerSet("TextWindowInvisible", TextWindowInvisibleCommand);
}
