/*
 * Takes the program from its global objects through start-up, the message loop and shut-down.
 * ProgramGlobalsCreate must run before ProgramRun, which uses the settings, the read-text store
 * and the game thread object without testing them, and ProgramGlobalsDestroy comes last. In
 * between, the main thread runs the message loop while the game thread runs the gameMain hook and
 * posts WM_DESTROY when it ends. Parts of the program are reached through gStartupHooks, and a
 * hook that is not set is skipped.
 */
#include "shell/startup.h"

#include <optional>
#include <string>

#include "platform/system/file_system.h"
#include "platform/system/path.h"
#include "platform/system/system_error.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "shell/already_store.h"
#include "shell/app_window.h"
#include "shell/app_settings.h"
#include "shell/dbcs_string.h"
#include "shell/default_ini.h"
#include "shell/engine_window_hooks.h"
#include "shell/instance_lock.h"
#include "shell/system_config_dialog.h"
#include "shell/system_file.h"

StartupHooks gStartupHooks;
// Owned here: made by ProgramGlobalsCreate, started by ProgramRun and deleted by
// ProgramGlobalsDestroy.
WorkerThread* gGameThread = nullptr;

namespace {

// 同一アプリケーションが既に起動されています
constexpr char kDoubleStartText[] =
    "\x93\xAF\x88\xEA\x83" "A\x83v\x83\x8A\x83P\x81[\x83V\x83\x87\x83\x93\x82\xAA\x8A\xF9\x82\xC9\x8B" "N\x93\xAE"
    "\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
// ２重起動 Error
constexpr char kDoubleStartCaption[] = "\x82Q\x8F" "d\x8B" "N\x93\xAE Error";
// フォルダが存在しないか権限が足りない為書き込み出来ませんでした。
// 書き込み権限を持ったユーザーにて実行してください。
constexpr char kSystemWriteRightsText[] =
    "\x83t\x83H\x83\x8B\x83_\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xA2\x82\xA9\x8C\xA0\x8C\xC0\x82\xAA\x91\xAB"
    "\x82\xE8\x82\xC8\x82\xA2\x88\xD7\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5"
    "\x82\xB5\x82\xBD\x81" "B\n"
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8C\xA0\x8C\xC0\x82\xF0\x8E\x9D\x82\xC1\x82\xBD\x83\x86\x81[\x83U\x81[\x82\xC9"
    "\x82\xC4\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B";
constexpr char kSystemWriteRightsCaption[] = "SystemFile Write Error";
// ファイル"System.dat"に書き込み出来ません (the exit box; no full stop)
constexpr char kSystemWriteExitText[] =
    "\x83t\x83@\x83" "C\x83\x8B\"System.dat\"\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x8Fo\x97\x88\x82\xDC\x82\xB9"
    "\x82\xF1";
// ファイルアクセス Error
constexpr char kFileAccessCaption[] = "\x83t\x83@\x83" "C\x83\x8B\x83" "A\x83N\x83Z\x83X Error";
// 16bit色以上に設定出来ませんでしたので起動を中止します
constexpr char kDisplayText[] =
    "16bit\x90" "F\x88\xC8\x8F\xE3\x82\xC9\x90\xDD\x92\xE8\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"
    "\x82\xCC\x82\xC5\x8B" "N\x93\xAE\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7";
constexpr char kDisplayCaption[] = "Display Error";
// DirectSoundが使用出来ませんでした。サウンドオフにて起動します
constexpr char kSoundText[] =
    "DirectSound\x82\xAA\x8Eg\x97p\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x83T\x83" "E"
    "\x83\x93\x83h\x83I\x83t\x82\xC9\x82\xC4\x8B" "N\x93\xAE\x82\xB5\x82\xDC\x82\xB7";
// 確認
constexpr char kSoundCaption[] = "\x8Am\x94" "F";
// DirectDraw Objectの作成に失敗しました。通常モードで起動します。
constexpr char kDisplayStartText[] =
    "DirectDraw Object\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x92\xCA"
    "\x8F\xED\x83\x82\x81[\x83h\x82\xC5\x8B" "N\x93\xAE\x82\xB5\x82\xDC\x82\xB7\x81" "B";
constexpr char kDisplayStartCaption[] = "DirectDrawCreate Error";

constexpr char kSystemConfigSwitch[] = "-systemconfig";
constexpr uint32_t kGameThreadWaitMs = 1000;

// ---- start-up steps ----

bool InstanceGuardTake() {
  // Only a lock held elsewhere stops the start; if the lock cannot be made for another reason, the
  // program runs without the guard.
  if (InstanceMutexAcquire() != InstanceLockResult::kHeldElsewhere) return true;
  MessageBox(0, kDoubleStartText, kDoubleStartCaption, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void StoresRead() {
  DefaultIniLoad();
  SystemFileRead(*gAppSettings);
  // The store takes its directory and its quiet flag from the settings, so both are copied after
  // the settings are read and before its own file is.
  gAlreadyStore->quiet = gAppSettings->FileWriteFalseContinue != 0;
  gAlreadyStore->directory = gAppSettings->gSaveDataDirectory;
  AlreadyFileRead(*gAlreadyStore);
}

// Writes "System.dat" once, which also proves that the save directory can be
// written.
bool TrialWrite() {
  // With FileWriteFalseContinue set, a failed write counts as success and the start goes on
  // without a message.
  if (SystemFileWrite(*gAppSettings) || gAppSettings->FileWriteFalseContinue) return true;
  // Fetched before anything else runs, since releasing the lock may overwrite the system's last
  // error.
  const uint32_t code = SystemLastErrorGet();
  // Released before the box opens, so the player can start the program again while the message is
  // still showing.
  InstanceMutexRelease();
  // The system's text names the real cause (a full disk, say), since the
  // box's own text only guesses at a missing folder or missing rights.
  MessageBox(0, std::string(kSystemWriteRightsText) + "\n\n" + SystemErrorText(code), kSystemWriteRightsCaption,
             MB_OK | MB_ICONSTOP);
  return false;
}

void DesktopRecord() {
  const ScreenInfo screen = ScreenInfoGet();
  gAppSettings->gDesktopBitsPerPixel = screen.bitsPerPixel;
  gAppSettings->gDesktopHeight = screen.height;
  gAppSettings->gDesktopWidth = screen.width;
}

// ---- shut-down steps ----

void SystemFileWriteAtExit() {
  // Each Retry writes the whole file again. Any other answer ends the loop with the file
  // unwritten, and the rest of the shut-down goes on.
  while (!SystemFileWrite(*gAppSettings) && !gAppSettings->FileWriteFalseContinue) {
    const int answer = MessageBox(0, kSystemWriteExitText, kFileAccessCaption,
                                  MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST | MB_SETFOREGROUND |
                                      MB_DEFAULT_DESKTOP_ONLY);
    if (answer != IDRETRY) break;
  }
}

void SaveFilesDeleteAtExit() {
  // Slot 0 is outside the menu's slots 1 to 10, so the player's own saves are not touched here.
  if (gStartupHooks.saveSlotDelete) gStartupHooks.saveSlotDelete(0);
  if (gStartupHooks.saveNamedDelete) gStartupHooks.saveNamedDelete(kSnapshotSaveName);
}

void MediaStop() {
  for (void (*stop)() : {gStartupHooks.cdStop, gStartupHooks.soundStop, gStartupHooks.midiStop,
                         gStartupHooks.displayStop, gStartupHooks.movieStop})
    if (stop) stop();
}

}  // namespace

// Body of the game thread. Without a gameMain hook it ends at once with 0, which also asks the
// window to go.
uint32_t GameThreadProc(WorkerThread* record) {
  const uint32_t result = gStartupHooks.gameMain ? gStartupHooks.gameMain(*record) : 0;
  // Posted and not sent: a send would wait for the main thread, which may itself be waiting for
  // this thread in WorkerThreadStop.
  WindowPost(gAppSettings->gAppWindow, WM_DESTROY, 0, 0);
  return result;
}

// The settings come first and the thread object last. The thread is only made here; it starts in
// ProgramRun once the window exists.
void ProgramGlobalsCreate() {
  AppSettingsCreate();
  if (gStartupHooks.enginesCreate) gStartupHooks.enginesCreate();
  AlreadyStoreInit();
  if (gStartupHooks.mediaCreate) gStartupHooks.mediaCreate();
  gGameThread = new WorkerThread(GameThreadProc);
  gEngineWindowHooks.gameThread = gGameThread;
}

// Takes things down in the reverse order of ProgramGlobalsCreate. The window hooks lose their
// pointer first, so that they do not keep one to a deleted thread.
bool ProgramGlobalsDestroy() {
  gEngineWindowHooks.gameThread = nullptr;
  WorkerThreadClose(*gGameThread);
  // A thread still running may use the settings, the store or the engines, so all of them are left
  // in place and the caller is told with false.
  if (WorkerThreadsLeftRunning() > 0) return false;
  delete gGameThread;
  gGameThread = nullptr;
  if (gStartupHooks.mediaDestroy) gStartupHooks.mediaDestroy();
  AlreadyStoreRelease();
  if (gStartupHooks.enginesDestroy) gStartupHooks.enginesDestroy();
  AppSettingsDestroy();
  return true;
}

bool SystemConfigRequested(std::string_view commandLine) {
  int count = 0;
  // This first call only fetches the number of words; the words are then read one by one, counted
  // from 1.
  CommandLineArgGet(commandLine, 1, nullptr, &count);
  for (int n = 1; n <= count; ++n) {
    std::string word;
    CommandLineArgGet(commandLine, n, &word, nullptr);
    // The whole word has to match, in any case: "-SystemConfig" is accepted, "-systemconfig2" is
    // not.
    if (CodePageCompareNoCase(word, kSystemConfigSwitch) == 0) return true;
  }
  return false;
}

bool DisplayModeCheck(int32_t width, int32_t height) {
  // The screen's current mode is the one mode there is.
  const ScreenInfo screen = ScreenInfoGet();
  // Depths such as 8 or 15 bits are refused. A 32-bit screen of 1280 by 720 passes for a window of
  // 800 by 600 but not for one of 1024 by 768, because its height is too small.
  const bool depthUsable = screen.bitsPerPixel == 16 || screen.bitsPerPixel == 24 || screen.bitsPerPixel == 32;
  return depthUsable && screen.width >= width && screen.height >= height;
}

// Runs on the main thread and returns 0 when start-up is given up, else the exit code of the
// message loop. The checks that can refuse the start come before the window is made.
int ProgramRun(std::string_view commandLine) {
  AppSettings& settings = *gAppSettings;
  AppSettingsInit(settings, 0);
  // Taken before the stores are read, so a second copy leaves without touching the files of the
  // first.
  if (!InstanceGuardTake()) return 0;
  StoresRead();
  if (SystemConfigRequested(commandLine)) SystemConfigDialogRun(settings);
  // Copied after the configuration dialog, so a drawing mode changed there already counts for this
  // run.
  settings.gDrawingMode = settings.gConfigDrawingMode;
  if (!TrialWrite()) return 0;
  if (!DisplayModeCheck(settings.gWindowWidth, settings.gWindowHeight)) {
    // The lock is left to the end of the process.
    MessageBox(0, kDisplayText, kDisplayCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  settings.gAppWindow = AppWindowCreate();
  if (!settings.gAppWindow) return 0;
  SessionNotifyRegister(settings.gAppWindow);
  // A failed sound or display start is only reported. The program goes on, with drawing mode 0 in
  // the case of the display.
  if (gStartupHooks.soundStart && !gStartupHooks.soundStart())
    MessageBox(settings.gAppWindow, kSoundText, kSoundCaption, MB_OK | MB_ICONEXCLAMATION);
  if (gStartupHooks.displayStart && !gStartupHooks.displayStart(settings.gDrawingMode)) {
    MessageBox(settings.gAppWindow, kDisplayStartText, kDisplayStartCaption, MB_OK | MB_ICONEXCLAMATION);
    settings.gDrawingMode = 0;
  }
  DesktopRecord();
  // Started last, since the game thread posts to the window and may use the sound and display set
  // up above.
  WorkerThreadStart(*gGameThread);

  const int exitCode = WindowMessageLoopRun();

  // The game thread is waited for before the stores are written, so that no
  // instruction changes them under the writes; a request it sends from here on
  // returns at once, and its interpreter stops on the exit or shutdown flag.
  WorkerThreadStop(*gGameThread, kGameThreadWaitMs);
  SystemFileWriteAtExit();
  AlreadyFileWrite(*gAlreadyStore);
  SaveFilesDeleteAtExit();
  // Let go only after the files are written and deleted, so a copy started now cannot read them
  // half done.
  InstanceMutexRelease();
  SessionNotifyUnregister(settings.gAppWindow);
  MediaStop();
  return exitCode;
}
