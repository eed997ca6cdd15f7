#include "commands/text_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_layers.h"
#include "commands/command_values.h"
#include "commands/text_history_capture.h"
#include "commands/key_wait.h"
#include "graphics/font_record.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/sprite_glyph.h"
#include "platform/system/clock.h"
#include "platform/system/codepage.h"
#include "platform/window/message_box.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

const std::array<uint16_t, kNoLineStartCharCount> gNoLineStartChars = {
    0x8141, 0x8142, 0x8176, 0x8178, 0x816E, 0x817A, 0x816A, 0x8149, 0x8148,
    0x8140, 0x82C1, 0x8362, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348,
};

namespace {

constexpr int32_t kTextPairMax = 16;  // one progress offset per text
constexpr size_t kMarkupInsideMax = 255;
constexpr size_t kKeptTogetherMax = 255;
constexpr char kNoLayerCaption[] = "No Graphic Layer";
constexpr char kNoLayerText[] = "String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:";

// A lead byte counts as a double-byte character only with a byte after it:
// a lone lead byte before the end is one character.
size_t CharLength(const char* text) { return CodePageIsLeadByte(text[0]) && text[1] != '\0' ? 2 : 1; }

bool IsHangSkipChar(const char* text) {
  return static_cast<uint8_t>(text[0]) == kHangSkipChar >> 8 && static_cast<uint8_t>(text[1]) == (kHangSkipChar & 0xFF);
}

bool StartsWith(const char* text, const char* markup) { return std::strncmp(text, markup, 3) == 0; }

bool DrawingStopped() { return gGameWindow != nullptr && gGameWindow->drawingStopped.load() != 0; }
void DrawingStoppedSet(uint8_t stopped) {
  if (gGameWindow != nullptr) gGameWindow->drawingStopped = stopped;
}
void ScreenUpdate() {
  if (gGameWindow != nullptr) EngineWindowScreenUpdateLocked(*gGameWindow);
}
int32_t WheelSteps() {
  const InputRecord* input = ScriptInputRecordGet();
  return input != nullptr ? input->wheelSteps.load() : 0;
}

// The font slot a number stands for when text is drawn: slot 0 outside 0..9.
int32_t FontSlotNumber(int64_t number) {
  return number >= 0 && number < kFontSlotCount ? static_cast<int32_t>(number) : 0;
}

// The length of a markup from its start: through the first ")", or up to a
// carriage return, a line feed or the end of the text.
size_t MarkupLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0' && text[n] != '\r' && text[n] != '\n') {
    if (text[n] == ')') return n + 1;
    n += CharLength(text + n);
  }
  return n;
}

// At most max bytes of text, never cut inside a double-byte character.
std::string BoundedCopy(std::string_view text, size_t max) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t length = CodePageCharLength(text, end);
    if (end + length > max) break;
    end += length;
  }
  return std::string(text.substr(0, end));
}

// An integer as strtol reads it with base 0: decimal, "0x" hexadecimal,
// leading-0 octal, leading spaces allowed, no digits giving 0.
int32_t MarkupCount(const std::string& field) {
  const long value = std::strtol(field.c_str(), nullptr, 0);
  return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

FontTextSize Extent(int32_t fontNumber, std::string_view text) {
  FontTextSize size;
  if (!FontRecordTextExtent(FontRecordAt(fontNumber), text, size)) size = {};
  return size;
}

// The wait of a full page and the flush after it (the next character comes
// onto a new page).
void PageFullHandle(GraphicLayer& layer, ScriptEngine& engine) {
  ScreenUpdate();
  const bool wasStopped = DrawingStopped();
  if (wasStopped) DrawingStoppedSet(0);
  FrameWait();
  const std::optional<std::string> voices =
      engine.currentVoiceNames.empty() ? std::nullopt : std::optional<std::string>(engine.currentVoiceNames);

  // The running instruction goes on by its unfinished text: the wait must
  // not set it to run again, which would write the whole message twice once
  // its last character is out.
  ScriptFrame* frame = engine.topFrame;
  const int32_t nextPc = frame != nullptr ? frame->nextPc : 0;
  KeyWaitRun(engine);
  if (frame != nullptr && ScriptFrameInStack(engine, frame)) frame->nextPc = nextPc;

  const int32_t window = engine.textWindowNumber;
  TextPageFlush(engine, 1, &window);
  layer.cursorX = layer.textArea.left;
  layer.cursorY = layer.textArea.top;
  layer.pageFull = 0;
  if (voices) engine.currentVoiceNames = *voices;
  ScreenUpdate();
  if (wasStopped) DrawingStoppedSet(1);
}

// One step of StrOut at the given text speed, into the targets of the arguments.
std::unique_ptr<ScriptValue> TextOutputStep(ScriptEngine& engine, const ScriptArguments& args, uint32_t speed,
                                            bool centre) {
  // The frame of this instruction: a page-full wait may push a frame above it.
  ScriptFrame* running = engine.topFrame;
  if (running == nullptr) return nullptr;
  ScriptFrame& f = *running;
  const AppSettings& s = *gAppSettings;
  const int32_t count = args.Count();
  const bool single = count == 1;
  const int32_t targets = single ? 1 : std::min(count / 2, kTextPairMax);
  auto textOf = [&](int32_t i) { return args.Text(single ? 0 : 2 * i + 1); };

  // The first step of the instruction: nothing of any of its texts is out yet.
  const bool first = std::all_of(std::begin(f.textProgress), std::end(f.textProgress),
                                 [](uint32_t progress) { return progress == 0; });
  if (first) {
    f.textDrawingHeld = 0;
    if (ScriptWaitSkipped(engine) || speed == 0 ||
        (engine.instructionAlreadyRead != 0 && engine.AlreadyNoWaitMode == 1)) {
      if (!DrawingStopped()) {
        DrawingStoppedSet(1);
        f.textDrawingHeld = 1;
      }
    }
    f.textWheelMark = WheelSteps();
    f.textAlreadyColourOn = engine.instructionAlreadyRead != 0 && s.gAlreadyReadTextColour != -1 ? 1 : 0;
    if (centre) {
      for (int32_t i = 0; i < targets; ++i) {
        const int32_t number = single ? engine.textWindowNumber : args.Int(2 * i);
        GraphicLayer* layer = CommandLayerFind(engine, number);
        if (layer == nullptr) {
          MessageBox(0, std::string(kNoLayerText) + textOf(i), kNoLayerCaption, MB_OK | MB_ICONEXCLAMATION);
          continue;
        }
        const int32_t width = Extent(layer->fontNumber, textOf(i)).cx;
        layer->cursorX = layer->cursorX + (layer->textArea.right - layer->cursorX - width) / 2;
        layer->previousCursorX = layer->cursorX;
      }
    }
  }

  bool finished = true;
  for (int32_t i = 0; i < targets; ++i) {
    auto target = [&] { return single ? engine.textWindowLayer : CommandLayerFind(engine, args.Int(2 * i)); };
    GraphicLayer* layer = target();
    const char* text = textOf(i);
    // A text that changed under a running message (a variable set by a
    // frame pushed meanwhile) is not read past its end.
    const size_t length = std::strlen(text);
    uint32_t& progress = f.textProgress[i];
    if (progress > length) progress = static_cast<uint32_t>(length);
    const int32_t alreadyColour = s.gAlreadyReadTextColour;
    if (layer != nullptr && f.textAlreadyColourOn == 1 && alreadyColour != -1) {
      const uint32_t colour = layer->textColour;
      layer->textColour = static_cast<uint32_t>(alreadyColour);
      progress += static_cast<uint32_t>(TextCharacterPut(layer, text + progress, engine));
      // The layer may have gone while a page-full wait ran scripts.
      if (target() == layer) layer->textColour = colour;
    } else {
      progress += static_cast<uint32_t>(TextCharacterPut(layer, text + progress, engine));
    }
    if (text[std::min<size_t>(progress, length)] != '\0') finished = false;
  }
  if (count == 0) finished = true;
  f.textUnfinished = finished ? 0 : 1;

  if (finished && f.textDrawingHeld == 1) {
    DrawingStoppedSet(0);
    FrameWait();
  }
  if (!ScriptWaitSkipped(engine) && speed != 0 && f.textDrawingHeld == 0) {
    ScreenUpdate();
    ClockSleep(speed);
    // A turn of the wheel during the message counts as one Enter press: the
    // rest of it comes without pauses.
    if (WheelSteps() != f.textWheelMark) {
      if (InputRecord* input = ScriptInputRecordGet()) input->enter.press.fetch_add(1);
    }
  }
  return nullptr;
}

std::unique_ptr<ScriptValue> StrOutCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return TextOutputStep(engine, args, gAppSettings->gTextSpeed.load(), false);
}

// The text speed counts as 0 for this instruction only; the setting itself
// is left alone (the player may change it from the menu meanwhile).
std::unique_ptr<ScriptValue> StrOutNWCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return TextOutputStep(engine, args, 0, false);
}

std::unique_ptr<ScriptValue> StrOutNWCCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return TextOutputStep(engine, args, 0, true);
}

std::unique_ptr<ScriptValue> LFCommand(ScriptEngine& engine, const ScriptArguments& args) {
  const int32_t number = args.Count() >= 1 ? args.Int(0) : engine.textWindowNumber;
  if (GraphicLayer* layer = CommandLayerFind(engine, number)) GraphicLayerTextNewLine(*layer);
  return nullptr;
}

std::unique_ptr<ScriptValue> PFCommand(ScriptEngine& engine, const ScriptArguments& args) {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < args.Count(); ++i) numbers.push_back(args.Int(i));
  TextPageFlush(engine, static_cast<int32_t>(numbers.size()), numbers.data());
  return nullptr;
}

std::unique_ptr<ScriptValue> StrInCommand(ScriptEngine& engine, const ScriptArguments& args) {
  auto value = std::make_unique<ScriptValue>();
  if (args.Count() < 1) return value;
  value->type = kValueString;
  std::lock_guard lock(gScreenLock);
  const GraphicLayer* layer = CommandLayerFind(engine, args.Int(0));
  if (layer == nullptr) return value;
  for (int32_t i = 0; i < layer->slotCount; ++i) {
    const Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
    if (sprite == nullptr) continue;
    switch (sprite->kind) {
      case kSpriteTextGlyph:
        if (sprite->text) {
          value->string += *sprite->text;
        } else {
          value->string += std::string(sprite->character, strnlen(sprite->character, 2));
        }
        break;
      case kSpriteOriginalGlyph:
        value->string += "@o(" + std::to_string(sprite->fontNumber) + ")";
        break;
      case kSpriteGraphicGlyph:
        value->string += "@g(" + std::to_string(sprite->fontNumber) + ")";
        break;
      default:
        break;
    }
  }
  return value;
}

std::unique_ptr<ScriptValue> RubyFontSetCommand(ScriptEngine&, const ScriptArguments& args) {
  AppSettings& s = *gAppSettings;
  if (args.Count() >= 1) s.gRubyFont = static_cast<uint32_t>(args.Int(0));
  return CommandInteger(static_cast<int32_t>(s.gRubyFont));
}

}  // namespace

bool TextIsNoLineStartChar(const char* text) {
  if (text[0] == '\0' || text[1] == '\0') return false;
  const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(text[0]) << 8 | static_cast<uint8_t>(text[1]));
  return std::find(gNoLineStartChars.begin(), gNoLineStartChars.end(), code) != gNoLineStartChars.end();
}

size_t TextCharacterPut(GraphicLayer* layer, const char* text, ScriptEngine& engine) {
  if (layer == nullptr) return std::strlen(text);
  if (text[0] == '\0') return 0;
  const size_t length = CharLength(text);
  const bool ruby = StartsWith(text, "@r(");

  // A closing mark or small kana just after a wrap goes to the end of the
  // line left, unless the next character is one too. Full-width spaces after
  // it are swallowed with it, so they do not count as that next character.
  bool hung = false;
  if (layer->cursorX != layer->previousCursorX && length == 2 && TextIsNoLineStartChar(text) &&
      (!TextIsNoLineStartChar(text + 2) || IsHangSkipChar(text + 2))) {
    layer->cursorX = layer->previousCursorX;
    layer->cursorY = layer->previousCursorY;
    layer->pageFull = 0;
    hung = true;
  }
  // Ruby belongs to the characters before it, on the page they filled.
  if (layer->pageFull != 0 && !ruby) PageFullHandle(*layer, engine);

  size_t consumed = 0;
  if (ruby) {
    consumed = TextRubyDraw(*layer, text, engine);
  } else if (StartsWith(text, "@m(")) {
    consumed = TextKeepTogether(*layer, text, engine);
  } else {
    GraphicLayerTextPut(*layer, text);
    consumed = length;
  }
  if (hung) {
    while (IsHangSkipChar(text + consumed)) consumed += 2;
  }
  return consumed;
}

size_t TextRubyDraw(GraphicLayer& layer, const char* text, ScriptEngine&) {
  if (!StartsWith(text, "@r(")) return 0;
  const size_t n = MarkupLength(text);
  std::string inside = BoundedCopy(std::string_view(text + 3, n - 3), kMarkupInsideMax);
  inside.erase(0, inside.find_first_not_of(' ') == std::string::npos ? inside.size() : inside.find_first_not_of(' '));
  // Without a comma there is no ruby text: the markup is consumed, nothing drawn.
  size_t comma = std::string::npos;
  for (size_t i = 0; i < inside.size(); i += CodePageCharLength(inside, i)) {
    if (inside[i] == ',') {
      comma = i;
      break;
    }
  }
  if (comma == std::string::npos) return n;
  const int32_t count = MarkupCount(inside.substr(0, comma));
  std::string ruby = inside.substr(comma + 1);
  if (!ruby.empty() && ruby.back() == ')') ruby.pop_back();

  const int32_t rubyFont = FontSlotNumber(gAppSettings->gRubyFont);
  const FontTextSize rubySize = Extent(rubyFont, ruby);
  const FontCell cell = SpriteGlyphFontCell(layer.fontNumber);
  const int64_t cw = cell.width == 0 ? cell.height : cell.width;

  const int32_t x = layer.cursorX, y = layer.cursorY;
  const int32_t previousX = layer.previousCursorX, previousY = layer.previousCursorY;
  const uint8_t pageFull = layer.pageFull;
  // After a wrap the characters annotated end where the line was left.
  const bool wrapped = x != previousX || y != previousY;
  const int64_t anchorX = wrapped ? previousX : x;
  const int64_t anchorY = wrapped ? previousY : y;
  layer.cursorX = static_cast<int32_t>(anchorX - cw * count / 2 - rubySize.cx / 2);
  layer.cursorY = static_cast<int32_t>(anchorY - rubySize.cy);
  for (size_t i = 0; i < ruby.size(); i += CodePageCharLength(ruby, i)) {
    GraphicLayerTextPutWithFont(layer, ruby.c_str() + i, rubyFont);
  }
  layer.cursorX = x;
  layer.cursorY = y;
  layer.previousCursorX = previousX;
  layer.previousCursorY = previousY;
  layer.pageFull = pageFull;
  return n;
}

size_t TextKeepTogether(GraphicLayer& layer, const char* text, ScriptEngine&) {
  if (!StartsWith(text, "@m(")) return 0;
  const size_t n = MarkupLength(text);
  int32_t count = 0;
  if (n > 3) {
    std::string inside = BoundedCopy(std::string_view(text + 3, n - 3), kMarkupInsideMax);
    if (n > 4 && !inside.empty() && inside.back() == ')' &&
        !(inside.size() >= 2 && CodePageIsLeadByte(inside[inside.size() - 2])))
      inside.pop_back();
    count = MarkupCount(inside);
  }
  // The next count characters, as far as the text goes.
  const char* run = text + n;
  size_t bytes = 0;
  for (int32_t i = 0; i < count && run[bytes] != '\0'; ++i) {
    const size_t length = CharLength(run + bytes);
    if (bytes + length > kKeptTogetherMax) break;
    bytes += length;
  }
  const int32_t width = bytes > 0 ? Extent(layer.fontNumber, std::string_view(run, bytes)).cx : 0;
  if (static_cast<int64_t>(layer.cursorX) + width >= layer.textArea.right) GraphicLayerTextNewLine(layer);
  return n;
}

void TextPageFlush(ScriptEngine& engine, int32_t count, const int32_t* layerNumbers) {
  const AppSettings& s = *gAppSettings;
  const uint32_t groupCount = std::min<uint32_t>(s.gTextWindowGroupCount, kTextWindowGroupMax);
  TextHistoryCapture(engine, static_cast<int32_t>(groupCount), s.gTextWindowGroup.data());
  if (engine.layerList != nullptr) {
    if (count == 0) {
      for (GraphicLayer* layer = engine.layerList->first; layer != nullptr; layer = layer->next)
        GraphicLayerTextClear(*layer);
    } else {
      for (int32_t i = 0; i < count; ++i) {
        if (GraphicLayer* layer = CommandLayerFind(engine, layerNumbers[i])) GraphicLayerTextClear(*layer);
      }
    }
  }
  if (!ScriptWaitSkipped(engine)) ScreenUpdate();
}

void TextOutputCommandsRegister() {
  ScriptCommandHandlerSet("StrOut", StrOutCommand);
  ScriptCommandHandlerSet("StrOutNW", StrOutNWCommand);
  ScriptCommandHandlerSet("StrOutNWC", StrOutNWCCommand);
  ScriptCommandHandlerSet("LF", LFCommand);
  ScriptCommandHandlerSet("PF", PFCommand);
  ScriptCommandHandlerSet("StrIn", StrInCommand);
  ScriptCommandHandlerSet("RubyFontSet", RubyFontSetCommand);
}
