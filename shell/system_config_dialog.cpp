/*
 * Lets the player edit four start-up settings in a modal dialog built in memory. The settings are
 * copied into one file-level record, the init callback shows that record in the controls, and the
 * command callback reads the controls back into it on OK. Only a result of IDOK moves the record
 * into the settings. The callbacks receive no pointer to the values, so they share this single
 * record, and only one such dialog can run at a time.
 */
#include "shell/system_config_dialog.h"

#include "platform/window/dialog.h"

namespace {

// The copies the dialog works on while it runs.
SystemConfigValues gSystemConfigCopies;

DialogTemplate SystemConfigTemplate() {
  DialogTemplate t;
  t.caption = kSystemConfigCaption;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows it;
  // unsplit, "\x83b" would be read as one escape.
  t.fontFace = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";  // ＭＳ Ｐゴシック
  t.fontPoints = 9;
  t.width = 250;
  t.height = 126;
  // Controls are appended in call order. Only the first mode button passes groupStart, and the
  // second comes directly after it so that both fall into one group.
  auto add = [&t](int id, DialogControlKind kind, const char* text, int x, int y, int width, int height,
                  bool groupStart = false) {
    DialogControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.groupStart = groupStart;
    t.controls.push_back(c);
  };
  // 通常（Direct3Dは使用しません）
  add(kSystemConfigModeOrdinary, DialogControlKind::kRadioButton,
      "\x92\xCA\x8F\xED\x81iDirect3D\x82\xCD\x8Eg\x97p\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81j", 10, 8, 230, 12, true);
  // Direct3Dモード
  add(kSystemConfigModeGpu, DialogControlKind::kRadioButton, "Direct3D\x83\x82\x81[\x83h", 10, 22, 230, 12);
  // フルスクリーンモード時に解像度を変更しない(3Dモード時のみ使用)
  add(kSystemConfigKeepResolution, DialogControlKind::kCheckBox,
      "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h\x8E\x9E\x82\xC9\x89\xF0\x91\x9C\x93x\x82\xF0"
      "\x95\xCF\x8DX\x82\xB5\x82\xC8\x82\xA2(3D\x83\x82\x81[\x83h\x8E\x9E\x82\xCC\x82\xDD\x8Eg\x97p)",
      10, 42, 230, 12);
  // 垂直同期を待って描写する
  add(kSystemConfigVerticalSync, DialogControlKind::kCheckBox,
      "\x90\x82\x92\xBC\x93\xAF\x8A\xFA\x82\xF0\x91\xD2\x82\xC1\x82\xC4\x95`\x8E\xCA\x82\xB7\x82\xE9", 10, 56, 230, 12);
  // フルスクリーンにて起動する
  add(kSystemConfigFullScreen, DialogControlKind::kCheckBox,
      "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x82\xC9\x82\xC4\x8BN\x93\xAE\x82\xB7\x82\xE9", 10, 70, 230, 12);
  // 既定値に戻す
  add(kSystemConfigDefaults, DialogControlKind::kPushButton, "\x8A\xF9\x92\xE8\x92l\x82\xC9\x96\xDF\x82\xB7", 10, 100,
      70, 16);
  add(IDOK, DialogControlKind::kDefaultPushButton, "OK", 116, 100, 58, 16);
  // キャンセル
  add(IDCANCEL, DialogControlKind::kPushButton, "\x83L\x83\x83\x83\x93\x83Z\x83\x8B", 182, 100, 58, 16);
  return t;
}

void SystemConfigInit(DialogHandle dialog) {
  const SystemConfigValues& v = gSystemConfigCopies;
  // A drawing mode other than 0 or 1 leaves both buttons unchecked.
  DialogButtonCheck(dialog, kSystemConfigModeOrdinary, v.drawingMode == 0);
  DialogButtonCheck(dialog, kSystemConfigModeGpu, v.drawingMode == 1);
  DialogButtonCheck(dialog, kSystemConfigKeepResolution, v.keepResolution != 0);
  DialogButtonCheck(dialog, kSystemConfigVerticalSync, v.verticalSync != 0);
  DialogButtonCheck(dialog, kSystemConfigFullScreen, v.fullScreen != 0);
}

void SystemConfigCommand(DialogHandle dialog, int id) {
  SystemConfigValues& v = gSystemConfigCopies;
  switch (id) {
    // Only the controls change here, not the copies, so pressing this button and then Cancel
    // leaves the settings as they were.
    case kSystemConfigDefaults:
      // Full screen keeps its state.
      DialogButtonCheck(dialog, kSystemConfigModeOrdinary, true);
      DialogButtonCheck(dialog, kSystemConfigModeGpu, false);
      DialogButtonCheck(dialog, kSystemConfigKeepResolution, false);
      DialogButtonCheck(dialog, kSystemConfigVerticalSync, false);
      break;
    case IDOK:
      // With neither mode button checked the copied drawing mode stays as it is, so a stored value
      // of 2, say, survives OK unless the player picks a mode.
      if (DialogButtonIsChecked(dialog, kSystemConfigModeOrdinary))
        v.drawingMode = 0;
      else if (DialogButtonIsChecked(dialog, kSystemConfigModeGpu))
        v.drawingMode = 1;
      v.keepResolution = DialogButtonIsChecked(dialog, kSystemConfigKeepResolution) ? 1 : 0;
      v.verticalSync = DialogButtonIsChecked(dialog, kSystemConfigVerticalSync) ? 1 : 0;
      v.fullScreen = DialogButtonIsChecked(dialog, kSystemConfigFullScreen) ? 1 : 0;
      // The controls are read before the dialog is ended, so the copies are complete when
      // DialogRunModal returns.
      DialogEnd(dialog, IDOK);
      break;
    case IDCANCEL:
      DialogEnd(dialog, IDCANCEL);
      break;
    default:
      break;
  }
}

}  // namespace

SystemConfigValues SystemConfigValuesGet(const AppSettings& settings) {
  SystemConfigValues v;
  v.drawingMode = settings.gConfigDrawingMode;
  v.keepResolution = settings.gKeepResolution;
  v.verticalSync = settings.gVerticalSync;
  v.fullScreen = settings.gFullScreen.load();
  return v;
}

// This changes the settings in memory only; they reach the disk when SystemFileWrite next builds
// its image from them.
void SystemConfigValuesSet(AppSettings& settings, const SystemConfigValues& values) {
  settings.gConfigDrawingMode = values.drawingMode;
  settings.gKeepResolution = values.keepResolution;
  settings.gVerticalSync = values.verticalSync;
  settings.gFullScreen = values.fullScreen;
}

int SystemConfigDialogRun(AppSettings& settings) {
  // Refilling the copies on each run keeps choices from a cancelled dialog out of the next one.
  gSystemConfigCopies = SystemConfigValuesGet(settings);
  const int result = DialogRunModal(SystemConfigTemplate(), {SystemConfigInit, SystemConfigCommand});
  if (result == IDOK) SystemConfigValuesSet(settings, gSystemConfigCopies);
  return result;
}
