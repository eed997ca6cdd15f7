/*
 * Reads default.ini and applies its keys to the application settings. DefaultIniLoad fetches the
 * text, DefaultIniParse cuts it into lines of one key and its values, and DefaultIniApply looks
 * each key up in kKeys and calls the function stored there. Most of these functions write to the
 * AppSettings they are given, but the volume name and the volume scale go to globals. Some reach
 * further: cursor keys load cursor files, and the save folder key can ask the user and create a
 * folder.
 */
#include "shell/default_ini.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "platform/system/codepage.h"
#include "platform/window/message_box.h"
#include "shell/archive.h"
#include "shell/cursor_file.h"
#include "shell/file_load.h"
#include "shell/file_utils.h"
#include "shell/number_text.h"

namespace {

using Values = std::vector<std::string>;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Length of the character at text[i]: a lead byte takes the byte after it,
// unless that byte ends the line or the text.
size_t CharLength(std::string_view text, size_t i) {
  // A lead byte directly before a line end counts as one byte. Otherwise the line end would be
  // swallowed and the next line joined to this one.
  if (CodePageIsLeadByte(text[i]) && i + 1 < text.size() && !IsLineEnd(text[i + 1])) return 2;
  return 1;
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Splits one line (without its end) into words; nothing when the line is ignored.
std::optional<IniLine> LineParse(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  size_t wordsBeforeEquals = 0;
  bool equalsSeen = false;
  // Empty words are not stored, so a run of separators acts as one. The clear gives word a known
  // state after the move.
  auto endWord = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (size_t i = 0; i < line.size();) {
    size_t length = CharLength(line, i);
    // Double-byte characters skip these tests, so their second byte is not taken for a separator
    // or an equals sign.
    if (length == 1) {
      char c = line[i];
      if (IsSeparator(c)) {
        endWord();
        ++i;
        continue;
      }
      // The comment mark also works inside a word: a//b gives the word a and drops the rest of the
      // line.
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
      // The first equals sign ends the key part, and later ones are ordinary text: Key=a=b has the
      // single value a=b.
      if (c == '=' && !equalsSeen) {
        endWord();
        equalsSeen = true;
        wordsBeforeEquals = words.size();
        ++i;
        continue;
      }
    }
    word.append(line.substr(i, length));
    i += length;
  }
  endWord();
  // Exactly one word must stand before the equals sign, or on the whole line if there is none.
  // "WindowSize 800 600" is therefore ignored, while a lone key is kept with no values.
  size_t keyWords = equalsSeen ? wordsBeforeEquals : words.size();
  if (keyWords != 1) return std::nullopt;
  IniLine result;
  result.key = std::move(words[0]);
  for (size_t w = 1; w < words.size() && result.values.size() < kIniValueMax; ++w) {
    result.values.push_back(std::move(words[w]));
  }
  return result;
}

// Cuts the line to at most kIniLineMax bytes without splitting a character: a double-byte one that
// would cross the limit is dropped whole.
std::string_view LineBound(std::string_view line) {
  size_t end = 0;
  while (end < line.size()) {
    size_t next = end + CharLength(line, end);
    if (next > kIniLineMax) break;
    end = next;
  }
  return line.substr(0, end);
}


// --- Effects of the five kinds ---------------------------------------------

template <auto Field>
void ApplyNumber(AppSettings& s, const Values& v) {
  // A key without a value keeps the earlier number, whereas ApplyBoolean sets its field to 0 in
  // that case.
  if (!v.empty()) s.*Field = IniNumber(v[0]);
}

template <auto Field>
void ApplyBoolean(AppSettings& s, const Values& v) {
  s.*Field = (!v.empty() && IniNumber(v[0]) != 0) ? 1 : 0;
}

// Values are appended, so a repeated key adds to the list, and applying the same text again to the
// same settings adds the values a second time.
template <auto Field>
void ApplyList(AppSettings& s, const Values& v) {
  for (const std::string& value : v) (s.*Field).push_back(IniNumber(value));
}

// With fewer than two values neither field changes, so width and height are replaced together.
void ApplyWindowSize(AppSettings& s, const Values& v) {
  if (v.size() < 2) return;
  s.gWindowWidth = IniNumber(v[0]);
  s.gWindowHeight = IniNumber(v[1]);
}

void ApplyHistorySoundIconPositionSet(AppSettings& s, const Values& v) {
  if (v.size() < 2) return;
  s.HistorySoundIconPositionSet = {IniNumber(v[0]), IniNumber(v[1])};
}

// A cursor key: the value becomes the configured name; a cursor that loads
// from it becomes the cursor in use, and the value its current name. A key
// without a value changes nothing.
void ApplyCursor(const Values& v, std::string& configuredName, std::string& currentName,
                 std::atomic<CursorHandle>& cursor) {
  if (v.empty()) return;
  std::string name = SettingsTextBound(v[0]);
  // Stored before the load is tried, so that CursorsReload can still try this name later while no
  // current name is set.
  configuredName = name;
  if (CursorHandle loaded = CursorLoadFromFile(name)) {
    cursor = loaded;
    currentName = name;
  }
}

void ApplyNomalCursor(AppSettings& s, const Values& v) {
  ApplyCursor(v, s.gConfigNormalCursorName, s.gNormalCursorName, s.gNormalCursor);
}

void ApplySelectCursor(AppSettings& s, const Values& v) {
  ApplyCursor(v, s.gConfigSelectCursorName, s.gSelectCursorName, s.gSelectCursor);
}

// Unlike the cursor and folder keys, this one assigns even without a value, so the optional holds
// a string afterwards in either case.
void ApplyFileSearchVolumeName(AppSettings&, const Values& v) {
  gFileSearchVolumeName = v.empty() ? std::string() : v[0];
}

// The text is walked from its start because the second byte of a CP932 character can equal the
// backslash: the bytes 83 5C end in that value but are one character. Empty text returns false.
bool EndsInBackslash(std::string_view text) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i += CodePageCharLength(text, i)) last = i;
  return last != std::string_view::npos && last + 1 == text.size() && text[last] == '\\';
}

// The save folder: the value with a final '\'; a folder that does not exist
// is offered for creation. A key without a value changes nothing.
void ApplySaveDataDirectory(AppSettings& s, const Values& v) {
  if (v.empty()) return;
  std::string directory = SettingsTextBound(v[0]);
  if (!EndsInBackslash(directory)) directory += '\\';
  // The folder is set before the check that it exists, so it stays in the settings even if the
  // user declines or the creation fails.
  s.gSaveDataDirectory = directory;
  if (DirectoryExists(directory)) return;
  std::string question = directory +
                         "\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\x83\x74\x83\x48\x83\x8b"
                         "\x83\x5f\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48";
  if (MessageBox(0, question, "\x8a\x6d\x94\x46", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;
  if (!DirectoryCreatePath(directory)) {
    MessageBox(0, "Directory Create Error [" + directory + "]", "Error", MB_OK | MB_ICONSTOP);
  }
}

void ApplySoundVolumeType(AppSettings&, const Values& v) {
  // One value sets both the sound and the movie flag, so the two agree after this key. A missing
  // value gives 0.
  uint8_t logarithmic = (!v.empty() && IniNumber(v[0]) != 0) ? 1 : 0;
  gSoundVolumeLog = logarithmic;
  gMovieVolumeLog = logarithmic;
}

// Lets a key stand in the table without an effect.
void ApplyNothing(AppSettings&, const Values&) {}

// The shared signature lets plain functions and template instances stand in one table. Keys must
// match exactly, including case. Two of them set SelectPointSaveDataEnable, so whichever comes
// later in the text decides.
struct KeyEntry {
  const char* key;
  void (*apply)(AppSettings&, const Values&);
};

// In the order in which keys are compared.
constexpr KeyEntry kKeys[] = {
    {"WindowSize", ApplyWindowSize},
    {"NomalCursor", ApplyNomalCursor},
    {"SelectCursor", ApplySelectCursor},
    {"SaveDataIndexCommentStartLength", ApplyNumber<&AppSettings::SaveDataIndexCommentStartLength>},
    {"TransitionWaitType", ApplyNumber<&AppSettings::TransitionWaitType>},
    {"FileSearchVolumeName", ApplyFileSearchVolumeName},
    {"SelectPointSaveDataEnable", ApplyBoolean<&AppSettings::SelectPointSaveDataEnable>},
    {"SaveDataIntoSelectPointData", ApplyBoolean<&AppSettings::SelectPointSaveDataEnable>},
    {"SaveDataIntoHistoryData", ApplyBoolean<&AppSettings::SaveDataIntoHistoryData>},
    {"SaveDataDirectory", ApplySaveDataDirectory},
    {"FileWriteFalseContinue", ApplyBoolean<&AppSettings::FileWriteFalseContinue>},
    {"HistoryStringVisibleCompleteOnly", ApplyBoolean<&AppSettings::HistoryStringVisibleCompleteOnly>},
    {"HistoryRowsMargin", ApplyNumber<&AppSettings::HistoryRowsMargin>},
    {"HistorySoundIconPositionType", ApplyNumber<&AppSettings::HistorySoundIconPositionType>},
    {"HistorySoundIconPositionSet", ApplyHistorySoundIconPositionSet},
    {"PopmenuDisableHistoryMode", ApplyBoolean<&AppSettings::PopmenuDisableHistoryMode>},
    {"PopmenuDisableViewMode", ApplyBoolean<&AppSettings::PopmenuDisableViewMode>},
    {"SkipDrawSmooth", ApplyBoolean<&AppSettings::SkipDrawSmooth>},
    {"SelectIDAutoSet", ApplyBoolean<&AppSettings::SelectIDAutoSet>},
    {"SoundVolumeType", ApplySoundVolumeType},
    {"FontShadowThickSize", ApplyNumber<&AppSettings::FontShadowThickSize>},
    {"FontBorderThickSize", ApplyNumber<&AppSettings::FontBorderThickSize>},
    {"SaveDataIntoKeyWaitIconNumber", ApplyBoolean<&AppSettings::SaveDataIntoKeyWaitIconNumber>},
    {"SaveDataIntoMouseCursor", ApplyBoolean<&AppSettings::SaveDataIntoMouseCursor>},
    {"SaveDataWithoutScriptData", ApplyBoolean<&AppSettings::SaveDataWithoutScriptData>},
    {"DebugMode_SaveDataWithoutScriptData", ApplyNothing},
    {"SaveDataWithoutGraphicTransmittance", ApplyList<&AppSettings::SaveDataWithoutGraphicTransmittance>},
    {"SaveDataWithoutGraphicLayer", ApplyList<&AppSettings::SaveDataWithoutGraphicLayer>},
    {"SpriteWithoutGraphicAttribute", ApplyList<&AppSettings::SpriteWithoutGraphicAttribute>},
};

}  // namespace

std::vector<IniLine> DefaultIniParse(std::string_view text) {
  // Text after the first NUL is ignored.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<IniLine> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && !IsLineEnd(text[i])) i += CharLength(text, i);
    std::string_view line = LineBound(text.substr(start, i - start));
    // One byte is skipped even for a CR LF pair. The LF then yields an empty line, which the next
    // test drops.
    if (i < text.size()) ++i;  // the CR or LF
    if (line.empty()) continue;
    if (auto parsed = LineParse(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

// Leading whitespace is skipped here, and NumberRead then starts at the first other character, or
// at the end of the text if there is none.
int32_t IniNumber(std::string_view text) {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  return NumberRead(text, i, nullptr);
}

// Lines take effect in text order, so a later line overrides an earlier one for single values.
// Keys not in the table are ignored.
void DefaultIniApply(AppSettings& settings, std::string_view text) {
  for (const IniLine& line : DefaultIniParse(text)) {
    for (const KeyEntry& entry : kKeys) {
      if (line.key == entry.key) {
        entry.apply(settings, line.values);
        break;
      }
    }
  }
}

bool DefaultIniLoad() {
  if (!gAppSettings) return false;
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  if (!ArchiveOrFileLoad("default.ini", buffer, size)) return false;
  // An empty file counts as loaded and leaves the settings unchanged; false means that there are
  // no settings or that the file could not be loaded.
  if (size == 0) return true;
  DefaultIniApply(*gAppSettings, std::string_view(reinterpret_cast<const char*>(buffer.get()), size));
  return true;
}
