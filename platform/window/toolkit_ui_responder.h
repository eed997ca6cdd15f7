// Responders that show real boxes of the window system.
//
// ToolkitUiResponder shows each box on the main thread (from another thread
// the request is taken there and the caller waits, while the main thread
// keeps serving sends inside the box's loop). Given an answerer, the box is
// still shown and then answered by it after a delay, for runs without a player.
//
// AnswerFileUiResponder is for automated runs. Its rules file (UTF-8 text)
// holds one rule per line; empty lines and lines starting with '#' are skipped:
//
//     caption-part <TAB> text-part <TAB> answers
//
// A rule matches a box whose caption contains caption-part and whose text
// contains text-part (an empty part matches everything). answers is a comma
// list of OK, Cancel, Abort, Retry, Ignore, Yes, No or numbers; the rule gives
// them in order on its successive matches and repeats the last one. The first
// matching rule answers; a box no rule matches gets its default button. An
// answer that is not one of the box's buttons is refused: the box is recorded
// with "refused" before the answer and the program ends with exit code 1.
// Every box is appended to the record file as one UTF-8 line:
//
//     caption <TAB> text <TAB> buttons (space-separated) <TAB> answer
//
// with backslash, TAB, CR and LF in the caption and text written as \\, \t, \r
// and \n.
//
// Popup menus and the save-file dialog (rules of their own, each used once,
// in file order, among the box rules):
//
//     @menu <TAB> text-part          the first enabled item whose text contains it
//     @menu <TAB> #id                the item with that command id
//     @menu <TAB>                    dismiss the menu
//     @savefile <TAB> path           the dialog answers with the path (UTF-8)
//     @savefile <TAB>                the dialog is cancelled
//
// A menu or dialog with no rule left is dismissed or cancelled. Each is
// recorded as "@menu <TAB> id <TAB> text" or "@savefile <TAB> title <TAB> path".
//
// Dialog rules start with '!' (so a caption part cannot start with one):
//
//     !folder <TAB> title-part <TAB> folder
//
// answers the folder browser whose title contains title-part with folder (a
// path, UTF-8; empty: the browser is cancelled); a browser no rule matches is
// cancelled. Each browser is recorded as
//
//     !folder <TAB> title <TAB> start folder <TAB> folder chosen, or Cancel
//
// and
//
//     !click <TAB> caption-part <TAB> id, delay-ms [, progress]
//
// clicks control id (a negative id is allowed) of every dialog whose caption
// contains caption-part, delay-ms after the dialog was shown or after its
// previous click; the click rules of one dialog are played in file order.
// With progress, the click also waits until the dialog's progress bar has
// reached that position, and is then made at once while the progress is set,
// so that it falls at an exact point of the work that drives the bar.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/window/ui_responder.h"

class ToolkitUiResponder : public UiResponder {
 public:
  using Answerer = std::function<int(const MessageBoxRequest&)>;
  ToolkitUiResponder() = default;
  ToolkitUiResponder(Answerer answerer, int delayMs) : answerer_(std::move(answerer)), delayMs_(delayMs) {}
  int AnswerMessageBox(const MessageBoxRequest& request) override;
  // ---- popup menus and the save-file dialog ----
  uint32_t AnswerPopupMenu(const PopupMenuRequest& request) override;
  bool AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) override;
  // ---- end of popup menus and the save-file dialog ----
  // ---- dialogs: the real folder browser (folders only) ----
  std::optional<std::string> AnswerFolderBrowser(const FolderBrowserRequest& request) override;

 private:
  Answerer answerer_;
  int delayMs_ = 0;
};

class AnswerFileUiResponder : public UiResponder {
 public:
  // False when the rules file cannot be read or holds a line it cannot parse.
  bool Load(const std::string& rulesPath, const std::string& recordPath, std::string* error = nullptr);
  int AnswerMessageBox(const MessageBoxRequest& request) override;
  // ---- popup menus and the save-file dialog ----
  uint32_t AnswerPopupMenu(const PopupMenuRequest& request) override;
  bool AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) override;
  // ---- end of popup menus and the save-file dialog ----
  // ---- dialogs: folder browser and scripted clicks ----
  std::optional<std::string> AnswerFolderBrowser(const FolderBrowserRequest& request) override;
  std::vector<DialogClick> DialogClicks(const DialogShownRequest& request) override;

 private:
  // A '!' line; false when it is not a dialog rule.
  bool DialogRuleParse(const std::vector<std::string>& fields);
  void RecordLine(const std::string& line);

  std::mutex mutex_;
  ScriptedUiResponder rules_;
  std::string recordPath_;
};

// Environment names of the files of AnswerFileUiResponder.
constexpr const char* kUiAnswersVariable = "FERNMOOR_UI_ANSWERS";
constexpr const char* kUiRecordVariable = "FERNMOOR_UI_RECORD";  // default: the rules file + ".record"
// The exit code of a run whose rules file answered a box with a button it does not have.
constexpr int kAnswerRefusedExitCode = 1;

// Installs the responder for this run: the answer-file one when its variable
// is set (false when the file is unusable), else the real boxes.
bool UiResponderInstallFromEnvironment(std::string* error = nullptr);
