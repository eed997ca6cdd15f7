/*
 * Turns script calls about the text history into direct actions or into stored settings.
 * Capturing, clearing and viewing are passed straight to the text history functions, while the
 * other handlers write fields of the engine or of gAppSettings, which outlive the call. Too few
 * arguments are never reported as an error: depending on the handler they switch a setting off,
 * leave it as it was, apply it again or just read it.
 */
#include "commands/history_commands.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/sound_channel_table.h"
#include "commands/command_layers.h"
#include "commands/command_values.h"
#include "commands/text_history_capture.h"
#include "commands/text_history_view.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"

namespace {

constexpr int32_t kRecordLayerMax = 16;
constexpr int32_t kSoundGroupListMax = 32;

// Layer numbers after the sixteenth are dropped. Without arguments the count is 0 and the pointer
// from the empty vector must not be read.
std::unique_ptr<ScriptValue> HistoryRecordCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t count = std::min(args.Count(), kRecordLayerMax);
  std::vector<uint32_t> layers;
  for (int32_t i = 0; i < count; ++i) layers.push_back(static_cast<uint32_t>(args.Int(i)));
  TextHistoryCapture(engine, count, layers.data());
  return nullptr;
}

std::unique_ptr<ScriptValue> HistoryResetCommand(ScriptEngine& engine, const ScriptArguments&) {
  TextHistoryClear(engine);
  return nullptr;
}

std::unique_ptr<ScriptValue> HistoryModeCommand(ScriptEngine& engine, const ScriptArguments&) {
  TextHistoryView(engine);
  return nullptr;
}

// One to four arguments only choose the layer; its text area changes when all four edges follow
// the number. The number is stored even if no such layer exists yet. Calling without arguments
// clears the flag alone and leaves the old number in place.
std::unique_ptr<ScriptValue> HistoryWindowSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 0) {
    engine.historyWindowSet = 0;
    return nullptr;
  }
  engine.historyWindowSet = 1;
  engine.historyWindow = static_cast<uint32_t>(args.Int(0));
  if (args.Count() >= 5) {
    if (GraphicLayer* layer = CommandLayerFind(engine, args.Int(0)))
      layer->textArea = {args.Int(1), args.Int(2), args.Int(3), args.Int(4)};
  }
  return nullptr;
}

// With a single argument the second colour keeps its earlier value.
std::unique_ptr<ScriptValue> HistoryTextColorCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() == 0) return nullptr;
  engine.historyTextColorSet = 1;
  engine.historyTextColor[0] = static_cast<uint32_t>(args.Int(0));
  if (args.Count() >= 2) engine.historyTextColor[1] = static_cast<uint32_t>(args.Int(1));
  return nullptr;
}

// Arguments replace the stored list, and the stored list is then handed to the sound channels;
// without arguments it is simply applied again. Forty arguments store the first 32, and each is
// cut to a byte, so 256 becomes 0.
std::unique_ptr<ScriptValue> HistorySoundGroupSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() > 0) {
    const int32_t count = std::min(args.Count(), kSoundGroupListMax);
    for (int32_t i = 0; i < count; ++i) engine.historySoundGroups[i] = static_cast<uint8_t>(args.Int(i));
    engine.historySoundGroupCount = static_cast<uint32_t>(count);
  }
  // The limit is applied while the count is still unsigned, so a huge stored value gives 32 and
  // cannot turn negative in the cast.
  const int32_t count = static_cast<int32_t>(std::min<uint32_t>(engine.historySoundGroupCount, kSoundGroupListMax));
  std::vector<int32_t> groups;
  for (int32_t i = 0; i < count; ++i) groups.push_back(engine.historySoundGroups[i]);
  HistorySoundGroupSet(engine.soundChannels, groups.data(), count);
  return nullptr;
}

// All three values are needed; with fewer, nothing changes.
std::unique_ptr<ScriptValue> HistorySoundIconSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 3) return nullptr;
  engine.historyVoiceIconSet = 1;
  engine.historyVoiceIcon0 = static_cast<uint32_t>(args.Int(0));
  engine.historyVoiceIcon1 = static_cast<uint32_t>(args.Int(1));
  engine.historyVoiceIcon2 = static_cast<uint32_t>(args.Int(2));
  return nullptr;
}

// Element 0 is the on/off flag and element 1 the number, which stays stored when the flag is
// cleared.
std::unique_ptr<ScriptValue> HistorySoundNumberSetCommand(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = *gAppSettings;
  if (args.Count() == 0) {
    s.gHistorySoundNumbers[0] = 0;
    return nullptr;
  }
  s.gHistorySoundNumbers[0] = 1;
  s.gHistorySoundNumbers[1] = static_cast<uint32_t>(args.Int(0));
  return nullptr;
}

// Returns the value after any change, so a script can read the setting by passing nothing.
std::unique_ptr<ScriptValue> HistoryExitToNextCommand(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = *gAppSettings;
  if (args.Count() > 0) s.gHistoryExitToNext = args.Int(0) != 0 ? 1 : 0;
  return CommandInteger(s.gHistoryExitToNext);
}

}  // namespace

void HistoryCommandsRegister() {
  ScriptCommandHandlerSet("HistoryRecord", HistoryRecordCommand);
  ScriptCommandHandlerSet("HistoryReset", HistoryResetCommand);
  ScriptCommandHandlerSet("HistoryMode", HistoryModeCommand);
  ScriptCommandHandlerSet("HistoryWindowSet", HistoryWindowSetCommand);
  ScriptCommandHandlerSet("HistoryTextColor", HistoryTextColorCommand);
  ScriptCommandHandlerSet("HistorySoundGroupSet", HistorySoundGroupSetCommand);
  ScriptCommandHandlerSet("HistorySoundIconSet", HistorySoundIconSetCommand);
  ScriptCommandHandlerSet("HistorySoundNumberSet", HistorySoundNumberSetCommand);
  ScriptCommandHandlerSet("HistoryExitToNext", HistoryExitToNextCommand);
}
