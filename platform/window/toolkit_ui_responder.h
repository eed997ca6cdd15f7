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
// matching rule answers; a box no rule matches gets its default button.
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

 private:
  std::mutex mutex_;
  ScriptedUiResponder rules_;
  std::string recordPath_;
};

// Environment names of the files of AnswerFileUiResponder.
constexpr const char* kUiAnswersVariable = "FERNMOOR_UI_ANSWERS";
constexpr const char* kUiRecordVariable = "FERNMOOR_UI_RECORD";  // default: the rules file + ".record"

// Installs the responder for this run: the answer-file one when its variable
// is set (false when the file is unusable), else the real boxes.
bool UiResponderInstallFromEnvironment(std::string* error = nullptr);
// Button names as the rules and records write them.
const char* MessageBoxButtonName(int id);
