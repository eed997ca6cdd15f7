/*
 * Loads a member of the archives into memory and writes it to a path given by the script or picked
 * by the player. A script's path must first pass ExtractTargetAllowed, while a picked path is held
 * to a length limit instead. Either one is then resolved and handed to AtomicFileReplace, so the
 * result is 1 only when that replacement succeeded.
 */
#include "commands/file_extract.h"

#include <memory>
#include <optional>
#include <span>

#include "platform/system/atomic_file.h"
#include "platform/system/codepage.h"
#include "platform/system/path.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"
#include "shell/app_settings.h"
#include "shell/archive.h"
#include "shell/game_window.h"

namespace {

constexpr char kMissingMemberCaption[] = "ComponentFile Access Error";
constexpr char kDialogTitle[] =  // ファイル出力先の選択
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x8F\x6F\x97\xCD\x90\xE6\x82\xCC\x91\x49\x91\xF0";
// The chosen path must stay shorter than this, counted in UTF-16 units.
constexpr size_t kDialogPathUnitsMax = 256;

// Counts without decoding: "é" (C3 A9) gives 1, and a four-byte character gives 2, since its lead
// byte passes both tests.
size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if (c >= 0xF0) ++units;           // beyond the basic plane: a surrogate pair
  }
  return units;
}

bool SameComponent(const std::string& a, const std::string& b) { return CodePageCompareNoCase(a, b) == 0; }

}  // namespace

bool ExtractTargetAllowed(std::string_view target) {
  const std::optional<PathName> name = PathSplit(target);
  if (!name || name->components.empty()) return false;
  for (const std::string& component : name->components) {
    if (component == "..") return false;
  }
  if (!name->absolute) return true;
  // An absolute name only inside an absolute save folder.
  if (!gAppSettings || !gAppSettings->gSaveDataDirectory) return false;
  const std::optional<PathName> folder = PathSplit(*gAppSettings->gSaveDataDirectory);
  // The name needs more components than the folder, so the folder itself is refused. With folder
  // a/b, the target a/b/c passes; a/bc/d does not, because whole components are compared.
  if (!folder || !folder->absolute || folder->components.size() >= name->components.size()) return false;
  for (size_t i = 0; i < folder->components.size(); ++i) {
    if (!SameComponent(folder->components[i], name->components[i])) return false;
  }
  return true;
}

int32_t ComponentFileExtract(const std::string& name, const std::string& target, bool withDialog) {
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  // Loaded before the dialog opens, so the player is not asked for a place when the member is
  // missing.
  if (!ArchiveFileLoad(name.c_str(), data, size)) {
    MessageBox(0, "filename:" + name + "\n", kMissingMemberCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  std::string chosen = target;
  if (withDialog) {
    SaveFileDialogRecord record;
    record.owner = gGameWindow ? gGameWindow->window.load() : 0;
    record.file = SettingsTextBound(target, kSaveFileDialogPathMax);
    record.title = kDialogTitle;
    record.flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (SaveFileDialogSend(record) == 0) return 0;
    // The dialog's path is CP932 and is converted first, because the limit counts UTF-16 units:
    // 255 pass, 256 do not.
    if (Utf16Units(Cp932ToUtf8Lossy(record.file)) >= kDialogPathUnitsMax) return 0;
    chosen = record.file;
  } else if (!ExtractTargetAllowed(target)) {
    return 0;
  }
  const std::optional<std::string> path = PathResolveForCreate(chosen);
  if (!path) return 0;
  return AtomicFileReplace(*path, std::span<const uint8_t>(data.get(), size)) ? 1 : 0;
}
