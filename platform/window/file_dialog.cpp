/*
 * Gets a save path in two layers: one function takes the request to the main thread for the UI
 * responder to answer, the other runs the Qt dialog until the choice meets the flags.
 */
#include "platform/window/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/system/codepage.h"
#include "platform/window/window.h"

bool SaveFileDialogRun(const SaveFileDialogRequest& request, std::string& pathUtf8) {
  // A call from another thread needs the main loop to serve it, so after that loop has ended the
  // request counts as cancelled.
  if (!WindowSystemIsMainThread() && WindowMessageLoopEnded()) return false;
  std::string chosen;
  const intptr_t ok = WindowMainThreadCall(
      [&] { return static_cast<intptr_t>(UiResponderCurrent().AnswerSaveFileDialog(request, chosen)); });
  if (!ok) return false;
  // Written only on success; a cancel leaves the caller's path as it was.
  pathUtf8 = chosen;
  return true;
}

bool SaveFileDialogShow(const SaveFileDialogRequest& request, std::string& pathUtf8) {
  QWidget* owner = static_cast<QWidget*>(WindowToolkitObject(request.owner));
  QFileDialog dialog(owner, QString::fromStdString(Cp932ToUtf8Lossy(request.title)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt's option is the reverse of the flag, hence the test for 0.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
  // Backslashes of the proposed name separate folders.
  std::string proposed = Cp932ToUtf8Lossy(request.proposedName);
  for (char& c : proposed)
    if (c == '\\') c = '/';
  if (!proposed.empty()) dialog.selectFile(QString::fromStdString(proposed));
  while (dialog.exec() == QDialog::Accepted) {
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    const QFileInfo info(files.front());
    // A missing folder brings the dialog up again.
    if ((request.flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) continue;
    pathUtf8 = info.absoluteFilePath().toStdString();
    return true;
  }
  return false;
}
