// Any bytes as the text of a message, put character by character into a
// text window: every step takes at least one byte and never more than is
// left, and no step reads outside the text (markup, line rules, page flushes).
#include <cstring>
#include <memory>

#include "commands/text_output.h"
#include "graphics/font_record.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptEngine* const engine = [] {
    FuzzSetUp();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    FontRecordsCreate();
    gFrameThread.interval = 0;  // no frame thread to wait for at a page flush
    gAppSettings->gDefaultFontEffect = 1;  // plain glyphs, drawn at their own size
    auto* created = new ScriptEngine();
    ScriptEngineInit(*created);
    return created;
  }();
  // The text ends at its first NUL, exactly where the copy ends.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  const size_t length = std::strlen(text.get());

  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 10);
  if (layer == nullptr) return 0;
  layer->textArea = {10, 5, 586, 78};
  GraphicLayerTextCursorReset(*layer);
  engine->layerList = &list;
  TextWindowSelect(*engine, 10);
  for (size_t at = 0; at < length;) {
    const size_t used = TextCharacterPut(layer, text.get() + at, *engine);
    if (used == 0 || used > length - at) __builtin_trap();
    at += used;
  }
  engine->textWindowLayer = nullptr;
  engine->layerList = nullptr;
  return 0;
}
