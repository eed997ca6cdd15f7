// The game window's menus: menu 106, the state refresh before it shows, the
// font submenu and the slot item texts.
#include <cstdio>

#include "platform/fonts/font_faces.h"
#include "platform/system/codepage.h"
#include "shell/app_settings.h"
#include "shell/date_time.h"
#include "shell/file_utils.h"
#include "shell/game_window.h"

namespace {

// One row of the flat table from which the popup is built in a single pass. The order of the rows
// carries the tree: a group row opens a submenu, and the rows of depth 1 after it belong to it
// until the next group row, so a row moved behind another group changes its submenu.
struct MenuLine {
  uint32_t id;
  const char* text;  // CP932
  int depth;         // 1: inside the group opened above it
  bool group;        // opens a submenu (the lines of depth 1 after it)
  bool separatorBefore;
};

// Menu 106, in the order of its ids; the groups are submenus.
const MenuLine kMenu106[] = {
    {kMenuLoad, "\x83\x8D\x81\x5B\x83\x68", 0, false, false},  // ロード
    {kMenuSave, "\x83\x5A\x81\x5B\x83\x75", 0, false, false},  // セーブ
    {0, "\x89\xE6\x96\xCA", 0, true, true},                    // 画面
    {kMenuFullScreen, "\x83\x74\x83\x8B\x83\x58\x83\x4E\x83\x8A\x81\x5B\x83\x93\x83\x82\x81\x5B\x83\x68", 1, false,
     false},                                                                                // フルスクリーンモード
    {kMenuWindowMode, "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x82\x81\x5B\x83\x68", 1, false, false},  // ウィンドウモード
    {0, "\x95\xB6\x8E\x9A\x91\xAC\x93\x78", 0, true, false},                                // 文字速度
    {kMenuTextSpeedSlow, "\x92\xE1\x91\xAC", 1, false, false},                              // 低速
    {kMenuTextSpeedNormal, "\x92\xCA\x8F\xED", 1, false, false},                            // 通常
    {kMenuTextSpeedFast, "\x8D\x82\x91\xAC", 1, false, false},                              // 高速
    {kMenuTextSpeedNoWait, "\x83\x6D\x81\x5B\x83\x45\x83\x46\x83\x43\x83\x67", 1, false, false},  // ノーウェイト
    {0, "\x89\xE6\x96\xCA\x8C\xF8\x89\xCA", 0, true, false},                                // 画面効果
    {kMenuEffectSpeed, "\x91\xAC\x93\x78\x97\x44\x90\xE6", 1, false, false},                // 速度優先
    {kMenuEffectNormal, "\x92\xCA\x8F\xED", 1, false, false},                               // 通常
    {kMenuEffectQuality, "\x89\xE6\x8E\xBF\x97\x44\x90\xE6", 1, false, false},              // 画質優先
    {kMenuTextWindowHide,
     "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x82\xF0\x8F\xC1\x82\xB7", 0, false,
     true},  // テキストウィンドウを消す
    {kMenuSkip, "\x91\x49\x91\xF0\x8E\x88\x82\xDC\x82\xC5\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7", 0, false,
     false},  // 選択肢まで読み飛ばす
    {kMenuAlreadySkip, "\x8A\xF9\x93\xC7\x95\x94\x95\xAA\x82\xF0\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7", 0, false,
     false},                                                                                // 既読部分を読み飛ばす
    {kMenuAuto, "\x83\x49\x81\x5B\x83\x67\x83\x76\x83\x8C\x83\x43", 0, false, false},       // オートプレイ
    {kMenuTitle, "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xD6\x96\xDF\x82\xE9", 0, false, true},  // タイトルへ戻る
    {kMenuQuit, "\x8F\x49\x97\xB9", 0, false, false},                                       // 終了
};

}  // namespace

// Remembers the group opened last while it walks the table, which is enough because the tree is
// only two levels deep. The popup hangs as the single item of an outer menu, so callers reach it
// as submenu 0, as MenuCreateAll and MenuStateRefresh do.
MenuHandle GameWindowMenuLoad() {
  const MenuHandle resource = MenuCreate();
  const MenuHandle popup = MenuCreate();
  MenuHandle group = 0;
  for (const MenuLine& line : kMenu106) {
    // kMenuTextSpeedSlow has depth 1 and goes into the submenu made just before it;
    // kMenuTextWindowHide has depth 0 and so returns to the popup itself.
    const MenuHandle target = line.depth == 1 ? group : popup;
    // The separator goes into the popup whatever the depth of the row, so only rows of depth 0 can
    // ask for one sensibly.
    if (line.separatorBefore) MenuItemAppend(popup, {0, "", MF_SEPARATOR, 0});
    if (line.group) {
      group = MenuCreate();
      MenuItemAppend(popup, {0, line.text, MF_POPUP, group});
      continue;
    }
    MenuItemAppend(target, {line.id, line.text, MF_STRING, 0});
  }
  MenuItemAppend(resource, {0, "", MF_POPUP, popup});
  return resource;
}

// Called by MenuCreateAll once per face until it returns false. fontCount counts the faces seen,
// not the items appended, so the menu can hold fewer items than fontCount says.
bool FontMenuEnumProc(GameWindow& window, const std::string& faceUtf8) {
  if (window.fontCount >= kFontMenuMax) return false;
  // The number is taken before the filters below, so an item's id gives its face's place in the
  // enumeration: if face 0 starts with '@' and is left out, the next face still gets 47001.
  // Whoever turns an id back into a face must count the skipped ones too. The highest number is
  // 999, which keeps the ids below kMenuSaveSlotBase.
  const int32_t number = window.fontCount++;
  // Vertical-writing faces, and names CP932 cannot hold, are left out but counted.
  if (!faceUtf8.empty() && faceUtf8[0] == '@') return true;
  const std::optional<std::string> face = Utf8ToCp932(faceUtf8);
  if (!face || face->empty()) return true;
  MenuItemAppend(window.fontMenu, {kMenuFontBase + static_cast<uint32_t>(number), *face, MF_STRING, 0});
  // False right after the last allowed face. A skipped face returns true even when it was the last
  // one, and the test at the top then stops the next call.
  return window.fontCount < kFontMenuMax;
}

std::string SaveSlotFileName(uint32_t slot) {
  char name[32];
  // At least three digits, so slot 7 becomes "savedata.007".
  std::snprintf(name, sizeof name, "savedata.%03u", slot);
  const std::optional<std::string>& folder = gAppSettings->gSaveDataDirectory;
  // The folder and the name are joined as they are, so the stored folder has to end with its own
  // separator. Without a folder the bare name refers to the working directory.
  return folder ? *folder + name : std::string(name);
}

// Looks at the file system on each call and keeps nothing. exists tells only whether the file's
// times could be read, so it stays true for a file whose time cannot be split into a date.
std::string SaveSlotMenuText(uint32_t slot, bool& exists) {
  char text[64];
  uint64_t lastWrite = 0;
  exists = FileTimesGet(SaveSlotFileName(slot), nullptr, nullptr, &lastWrite);
  if (!exists) {
    std::snprintf(text, sizeof text, "%2.2u: ---------------------------------------- ", slot);
    return text;
  }
  LocalDateTime time;
  if (!LocalFileTimeSplit(lastWrite, time)) {
    std::snprintf(text, sizeof text, "%2.2u: ", slot);
    return text;
  }
  // Slot 3 written on 5 January 2024 at 9:07 gives "03:[ 2024/01/05 09:07 ]" and four spaces, 27
  // bytes. That lies within the 32 bytes the watcher compares, so a change in any part of the date
  // is noticed.
  std::snprintf(text, sizeof text, "%2.2u:[ %4.4d/%2.2d/%2.2d %2.2d:%2.2d ]    ", slot, time.year, time.month,
                time.day, time.hour, time.minute);
  return text;
}

// Builds the popup first, because the save and load submenus are then attached to its items by id.
// The font submenu is only filled here and is not attached to the popup.
void GameWindow::MenuCreateAll() {
  menuResource = GameWindowMenuLoad();
  popupMenu = MenuSubmenuGet(menuResource, 0);
  saveMenu = MenuCreate();
  loadMenu = MenuCreate();
  fontMenu = MenuCreate();
  // Slot numbers start at 1, so the save items have the ids 48001 to 48010 and the load items
  // 49001 to 49010. Each starts with the text of a missing file until the watcher's first pass
  // sets the real one.
  for (int32_t n = 1; n <= kSlotMenuItems; ++n) {
    char empty[64];
    std::snprintf(empty, sizeof empty, "%2.2d: ---------------------------------------- ", n);
    MenuItemAppend(saveMenu, {kMenuSaveSlotBase + static_cast<uint32_t>(n), empty, MF_STRING, 0});
    MenuItemAppend(loadMenu, {kMenuLoadSlotBase + static_cast<uint32_t>(n), empty, MF_STRING, 0});
  }
  MenuItemSubmenuSet(popupMenu, kMenuSave, saveMenu);
  MenuItemSubmenuSet(popupMenu, kMenuLoad, loadMenu);
  // Reset before the enumeration, since the font ids are derived from this count.
  fontCount = 0;
  for (const std::string& face : FontFamiliesJapanese())
    if (!FontMenuEnumProc(*this, face)) break;
}

// Copies the current settings into the check marks and enabled states of the popup. It changes
// menu items only, so it has to run again whenever the menu is about to show, or the marks go
// stale.
void GameWindow::MenuStateRefresh() {
  const AppSettings& settings = *gAppSettings;
  const MenuHandle menu = popupMenu ? popupMenu : MenuSubmenuGet(menuResource, 0);
  const bool full = settings.gFullScreen != 0;
  const bool movie = moviePlaying != 0;
  const ScreenInfo screen = ScreenInfoGet();
  // A depth of 0 does not count as low colour; 1 to 8 bits disable the window mode item.
  const bool lowColour = screen.bitsPerPixel > 0 && screen.bitsPerPixel <= 8;
  MenuItemCheck(menu, kMenuFullScreen, full);
  MenuItemEnable(menu, kMenuFullScreen, !movie);
  MenuItemCheck(menu, kMenuWindowMode, !full);
  MenuItemEnable(menu, kMenuWindowMode, !movie && !lowColour);
  // Taken as a signed 32-bit number, so negative values fall under no wait. The four bands below
  // leave no gap and do not overlap, so exactly one item is checked: a speed of 30 checks normal,
  // 9 checks fast and 60 checks slow.
  const int64_t speed = static_cast<int32_t>(settings.gTextSpeed.load());
  MenuItemCheck(menu, kMenuTextSpeedSlow, speed >= 60);
  MenuItemCheck(menu, kMenuTextSpeedNormal, speed >= 10 && speed <= 59);
  MenuItemCheck(menu, kMenuTextSpeedFast, speed >= 1 && speed <= 9);
  MenuItemCheck(menu, kMenuTextSpeedNoWait, speed <= 0);
  // A mode outside 0 to 2 leaves all three effect items unchecked.
  const int32_t mode = settings.gTransitionMode;
  MenuItemCheck(menu, kMenuEffectSpeed, mode == 0);
  MenuItemCheck(menu, kMenuEffectNormal, mode == 1);
  MenuItemCheck(menu, kMenuEffectQuality, mode == 2);
  MenuItemEnable(menu, kMenuSave, settings.gSaveMenuEnabled != 0);
  MenuItemEnable(menu, kMenuLoad, settings.gLoadMenuEnabled != 0);
  // Kind 0 disables both skip items. Their check marks come from the settings instead, so an item
  // can be checked and disabled at once.
  const int32_t skipKind = gGameWindowHooks.currentSkipKind ? gGameWindowHooks.currentSkipKind() : 1;
  MenuItemCheck(menu, kMenuSkip, settings.gSkipMode != 0);
  MenuItemEnable(menu, kMenuSkip, skipKind != 0);
  MenuItemCheck(menu, kMenuAlreadySkip, settings.gAlreadySkipMode != 0);
  MenuItemEnable(menu, kMenuAlreadySkip, skipKind != 0);
  MenuItemCheck(menu, kMenuAuto, settings.gAutoMode != 0);
}
