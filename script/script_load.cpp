/*
 * Loads a named script into a frame by one of two routes, chosen from its first bytes: an image is
 * read and moved in, while anything else is taken as text, offered to the converter and compiled.
 * Both routes meet where the frame gets its name and its already-read bytes. The converter is a
 * process-wide module that has to be loaded before a text script for it to take part.
 */
#include "script/script_load.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/system/path.h"
#include "platform/system/plugin.h"
#include "platform/system/system_error.h"
#include "platform/window/message_box.h"
#include "script/compiler.h"
#include "script/script_image.h"
#include "shell/already_store.h"
#include "shell/archive.h"
#include "shell/file_load.h"
#include "shell/file_utils.h"

PluginModule* gConverterModule = nullptr;

namespace {

constexpr int kAbortExitCode = 3;

// Reads the script from the archives, else from the disk; a file that cannot
// be read is reported with Abort (end the process), Retry and Ignore (false).
bool ScriptBytesRead(const std::string& name, std::unique_ptr<uint8_t[]>& buffer, uint32_t& size) {
  for (;;) {
    if (ArchiveOrFileLoad(name, buffer, size)) return true;
    // Taken right after the failed load, before another call can replace the last error.
    const uint32_t code = SystemLastErrorGet();
    const int answer = MessageBox(0, FileAccessErrorText(name, code), kScriptFileAccessErrorCaption,
                                  MB_ABORTRETRYIGNORE | MB_ICONSTOP);
    if (answer == IDABORT) std::_Exit(kAbortExitCode);
    if (answer != IDRETRY) return false;
  }
}

void ConvertErrorShow(const std::string& name) {
  std::string text(kScriptConvertErrorText);
  // The message must contain %s: without it find gives npos and replace throws.
  text.replace(text.find("%s"), 2, name);
  MessageBox(0, text, kScriptConvertErrorCaption, MB_OK | MB_ICONSTOP);
}

// Hands the text to the converter plugin; on its answer 1 the text becomes the
// converted one.
void ScriptTextConvert(const std::string& name, std::string& text) {
  if (gConverterModule == nullptr) return;
  auto convert = reinterpret_cast<ScriptPreConvertFunction>(PluginSymbolFind(gConverterModule, kConverterFunctionName));
  if (convert == nullptr) return;
  // The plugin takes a writable name, so it gets a copy and the caller's name stays intact.
  std::string nameCopy = name;
  ScriptConvertOut out{0, 0, nullptr};
  const uint8_t result = convert(nameCopy.data(), text.data(), static_cast<uint32_t>(text.size()), 0, 0, &out);
  if (result != 1 || out.text == nullptr) return;
  // Copied by the returned length, so the text may contain NULs, and before its buffer is freed.
  text.assign(out.text, out.length);
  std::free(out.text);
}

}  // namespace

bool ScriptConverterLoad() {
  if (gConverterModule != nullptr) return true;
  std::optional<std::string> path = PathResolve(kConverterModuleName);
  if (!path) return false;
  gConverterModule = PluginLoad(*path);
  return gConverterModule != nullptr;
}

void ScriptConverterUnload() {
  PluginUnload(gConverterModule);
  gConverterModule = nullptr;
}

bool ScriptLoad(ScriptEngine& engine, std::string_view name) {
  ScriptFrame* frame = ScriptFramePush(engine);
  ScriptFileLoad(*frame, name);
  return true;
}

bool ScriptFileLoad(ScriptFrame& frame, std::string_view name) {
  const std::string scriptName(name);
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!ScriptBytesRead(scriptName, buffer, size)) return false;

  if (ScriptImageIs(buffer.get(), size)) {
    ScriptImage image;
    const bool read = ScriptImageRead(buffer.get(), size, image);
    buffer.reset();
    if (!read) {
      ConvertErrorShow(scriptName);
      return false;
    }
    ScriptImageToFrame(std::move(image), frame);
  } else {
    std::string text(reinterpret_cast<const char*>(buffer.get()), size);
    buffer.reset();
    ScriptTextConvert(scriptName, text);
    if (!ScriptCompile(text, frame)) {
      ConvertErrorShow(scriptName);
      // Drops whatever the compiler left in the frame. The image route needs no such step, as it
      // touches the frame only after a successful read.
      ScriptFrameRelease(frame);
      return false;
    }
  }

  frame.name = scriptName;
  frame.alreadyRead = nullptr;
  if (gAlreadyStore != nullptr) {
    // Needs the program in place, because the code count is half of the key: a script whose count
    // changes gets other bytes.
    AlreadyRecordGet(*gAlreadyStore, scriptName, static_cast<uint32_t>(frame.code.size()), frame.alreadyRead);
  }
  return true;
}
