#include "commands/save_data_display.h"

#include <algorithm>
#include <memory>

#include "commands/command_values.h"
#include "commands/save_card.h"
#include "commands/save_file_header.h"
#include "script/command_table.h"
#include "script/script_engine.h"

SaveDataDisplaySettings gSaveDataDisplay;

SaveThumbnailSize SaveDataThumbnailSize() {
  return {std::clamp(gSaveDataDisplay.thumbnailWidth, 1, kSaveThumbnailSideMax),
          std::clamp(gSaveDataDisplay.thumbnailHeight, 1, kSaveThumbnailSideMax)};
}

namespace {

using Result = std::unique_ptr<ScriptValue>;

// The comments are read with buffers of this size: at most 255 bytes each.
constexpr size_t kSaveCardTextBuffer = 256;

// () and (n): the part off; (x, y, ...): on at (x, y). Whether it is on.
bool PartPlace(uint32_t part, const ScriptArguments& args, int32_t& x, int32_t& y) {
  const bool on = args.Count() >= 2;
  if (on) {
    gSaveDataDisplay.parts |= part;
    x = args.Int(0);
    y = args.Int(1);
  } else {
    gSaveDataDisplay.parts &= ~part;
  }
  return on;
}

// (font [, effect [, colour]]): those given.
template <int32_t SaveDataDisplaySettings::*kFont, int32_t SaveDataDisplaySettings::*kEffect,
          int32_t SaveDataDisplaySettings::*kColour>
Result FontCommand(ScriptEngine&, const ScriptArguments& args) {
  const int32_t count = args.Count();
  if (count >= 1) gSaveDataDisplay.*kFont = args.Int(0);
  if (count >= 2) gSaveDataDisplay.*kEffect = args.Int(1);
  if (count >= 3) gSaveDataDisplay.*kColour = args.Int(2);
  return nullptr;
}

// () off; (x, y) on there; (x, y, width, height) with the thumbnail size.
Result GraphicCommand(ScriptEngine&, const ScriptArguments& args) {
  SaveDataDisplaySettings& s = gSaveDataDisplay;
  if (PartPlace(kSaveCardThumbnail, args, s.thumbnailX, s.thumbnailY) && args.Count() >= 4) {
    s.thumbnailWidth = args.Int(2);
    s.thumbnailHeight = args.Int(3);
  }
  return nullptr;
}

// () off; (x, y) on there; (x, y, format) with the format; (x, y, format, code...) with the codes.
Result DateCommand(ScriptEngine&, const ScriptArguments& args) {
  SaveDataDisplaySettings& s = gSaveDataDisplay;
  const int32_t count = args.Count();
  if (!PartPlace(kSaveCardDate, args, s.dateX, s.dateY)) return nullptr;
  if (count >= 3) s.dateFormat = args.Text(2);
  if (count >= 4) {
    s.dateTokens.fill(0);
    const int32_t codes = std::min<int32_t>(count - 3, static_cast<int32_t>(kSaveCardDateTokenMax));
    for (int32_t i = 0; i < codes; ++i) s.dateTokens[static_cast<size_t>(i)] = args.Int(3 + i);
  }
  return nullptr;
}

// () off; (x, y) on there.
Result Comment1Command(ScriptEngine&, const ScriptArguments& args) {
  PartPlace(kSaveCardComment1, args, gSaveDataDisplay.comment1X, gSaveDataDisplay.comment1Y);
  return nullptr;
}

// () off; (x, y) on there on one line; (x, y, right, bottom) wrapped in that rectangle.
Result Comment2Command(ScriptEngine&, const ScriptArguments& args) {
  SaveDataDisplaySettings& s = gSaveDataDisplay;
  if (!PartPlace(kSaveCardComment2, args, s.comment2X, s.comment2Y)) return nullptr;
  s.comment2Wrap = args.Count() >= 4 ? WindowRect{s.comment2X, s.comment2Y, args.Int(2), args.Int(3)} : WindowRect{};
  return nullptr;
}

// (layer, slot, x, y): 1 when the card of the slot was made; a slot whose file
// cannot be opened or read leaves an existing layer as it is.
Result GraphicCreateSaveDataCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() != 4 || engine.layerList == nullptr) return CommandInteger(0);
  const int32_t slot = args.Int(1);
  SaveCardContent content;
  if (!SaveDataTimeGet(slot, content.lastWrite)) return CommandInteger(0);
  if (!SaveDataCommentsGet(slot, content.comment, kSaveCardTextBuffer, content.secondLine, kSaveCardTextBuffer))
    return CommandInteger(0);
  if ((gSaveDataDisplay.parts & kSaveCardThumbnail) != 0) SaveDataThumbnailGet(slot, content.thumbnail);
  return CommandInteger(SaveCardBuild(*engine.layerList, args.Int(0), args.Int(2), args.Int(3), content) ? 1 : 0);
}

}  // namespace

void SaveDataDisplayCommandsRegister() {
  using S = SaveDataDisplaySettings;
  ScriptCommandHandlerSet("SaveDataDisplaySetToFont", FontCommand<&S::font, &S::effect, &S::colour>);
  ScriptCommandHandlerSet("SaveDataDisplaySetToComment1Font",
                          FontCommand<&S::comment1Font, &S::comment1Effect, &S::comment1Colour>);
  ScriptCommandHandlerSet("SaveDataDisplaySetToComment2Font",
                          FontCommand<&S::comment2Font, &S::comment2Effect, &S::comment2Colour>);
  ScriptCommandHandlerSet("SaveDataDisplaySetToGraphic", GraphicCommand);
  ScriptCommandHandlerSet("SaveDataDisplaySetToDate", DateCommand);
  ScriptCommandHandlerSet("SaveDataDisplaySetToComment1", Comment1Command);
  ScriptCommandHandlerSet("SaveDataDisplaySetToComment2", Comment2Command);
  ScriptCommandHandlerSet("GraphicCreateSaveData", GraphicCreateSaveDataCommand);
}
