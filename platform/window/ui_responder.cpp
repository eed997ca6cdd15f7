/*
 * Hands what the program asks of the player to whichever responder is installed, and implements
 * responders that answer without a real box. The installed pointer is an atomic that
 * UiResponderSet swaps and UiResponderCurrent reads, falling back to a static standard-error
 * responder when it is null. The scripted responder works under one mutex and records a box, menu,
 * folder browser or save dialog before it looks for an answer, so unanswered requests are on
 * record too. Box, folder and click rules stay in force after a match, while menu and save-dialog
 * answers are used up through a running index.
 */
#include "platform/window/ui_responder.h"

#include <atomic>
#include <cstdio>

#include "platform/system/codepage.h"

namespace {

StderrUiResponder gStderrResponder;
std::atomic<UiResponder*> gResponder{nullptr};

}  // namespace

// The swap is a single atomic step, so the returned pointer is exactly the one replaced;
// ScopedUiResponder relies on this to put it back, which means nested scopes must end in reverse
// order.
UiResponder* UiResponderSet(UiResponder* responder) { return gResponder.exchange(responder); }

// The reference is used after the load, so a replaced responder must stay alive until calls
// already under way on other threads have returned.
UiResponder& UiResponderCurrent() {
  UiResponder* responder = gResponder.load();
  return responder ? *responder : gStderrResponder;
}

int StderrUiResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  int answer = MessageBoxDefaultButton(request.flags);
  std::fprintf(stderr, "[box] %s\n%s\n[answered %s]\n", Cp932ToUtf8Lossy(request.caption).c_str(),
               Cp932ToUtf8Lossy(request.text).c_str(), MessageBoxButtonName(answer));
  return answer;
}

int GiveUpUiResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  if (print_) {
    std::fprintf(stderr, "[%s]\n%s\n\n", Cp932ToUtf8Lossy(request.caption).c_str(),
                 Cp932ToUtf8Lossy(request.text).c_str());
  }
  int buttons[3] = {};
  const int count = MessageBoxButtons(request.flags, buttons);
  // The order of this list decides: a box with Yes, No and Cancel gives Cancel, and No is chosen
  // only where neither Cancel nor Ignore exists.
  for (int giveUp : {IDCANCEL, IDIGNORE, IDNO}) {
    for (int i = 0; i < count; ++i) {
      if (buttons[i] == giveUp) return giveUp;
    }
  }
  return IDOK;
}

void ScriptedUiResponder::AddRule(Rule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
  // Runs parallel to rules_: used_[i] counts the answers given by rules_[i], so both must grow
  // together under the lock.
  used_.push_back(0);
}

void ScriptedUiResponder::Answer(const std::string& captionContains, int answer) {
  AddRule({captionContains, "", {answer}});
}

int ScriptedUiResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  boxes_.push_back(request);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const Rule& rule = rules_[i];
    // Skipping a rule without answers also keeps size() - 1 below from wrapping around.
    if (rule.answers.empty()) continue;
    if (request.caption.find(rule.captionContains) == std::string::npos) continue;
    if (request.text.find(rule.textContains) == std::string::npos) continue;
    // With answers {6, 7} the counts 0, 1 and 2 give 6, 7 and 7: past the end the last one
    // repeats.
    size_t index = used_[i] < rule.answers.size() ? used_[i] : rule.answers.size() - 1;
    ++used_[i];
    return rule.answers[index];
  }
  return MessageBoxDefaultButton(request.flags);
}

std::vector<MessageBoxRequest> ScriptedUiResponder::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

size_t ScriptedUiResponder::BoxCount() const {
  std::lock_guard lock(mutex_);
  return boxes_.size();
}

// The rules stay, and box rules start over at their first answer.
void ScriptedUiResponder::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  for (size_t& u : used_) u = 0;
  folderBrowsers_.clear();
}

// ---- dialogs: folder browser and scripted clicks ---------------------------

void ScriptedUiResponder::AddFolderRule(FolderRule rule) {
  std::lock_guard lock(mutex_);
  folderRules_.push_back(std::move(rule));
}

void ScriptedUiResponder::AddClick(ClickRule rule) {
  std::lock_guard lock(mutex_);
  clickRules_.push_back(std::move(rule));
}

std::optional<std::string> ScriptedUiResponder::AnswerFolderBrowser(const FolderBrowserRequest& request) {
  std::lock_guard lock(mutex_);
  folderBrowsers_.push_back(request);
  // A matching rule that holds nullopt ends the search as a cancel, so the order of adding
  // matters.
  for (const FolderRule& rule : folderRules_)
    if (request.title.find(rule.titleContains) != std::string::npos) return rule.folder;
  return std::nullopt;
}

std::vector<DialogClick> ScriptedUiResponder::DialogClicks(const DialogShownRequest& request) {
  std::lock_guard lock(mutex_);
  std::vector<DialogClick> clicks;
  for (const ClickRule& rule : clickRules_)
    if (request.caption.find(rule.captionContains) != std::string::npos) clicks.push_back(rule.click);
  return clicks;
}

std::vector<FolderBrowserRequest> ScriptedUiResponder::FolderBrowsers() const {
  std::lock_guard lock(mutex_);
  return folderBrowsers_;
}

// ---- popup menus and the save-file dialog ----------------------------------

const PopupMenuItem* PopupMenuItemFind(const std::vector<PopupMenuItem>& items, uint32_t id) {
  for (const PopupMenuItem& item : items) {
    if (!item.separator && !item.popup && item.id == id) return &item;
    // Depth first, so a submenu is searched before the items that follow it. The result points
    // into the caller's vector and lasts no longer than it.
    if (const PopupMenuItem* found = PopupMenuItemFind(item.children, id)) return found;
  }
  return nullptr;
}

namespace {

const PopupMenuItem* FindByText(const std::vector<PopupMenuItem>& items, const std::string& part) {
  for (const PopupMenuItem& item : items) {
    // A disabled submenu is skipped together with its children, since they could not be reached.
    if (!item.enabled || item.separator) continue;
    if (!item.popup && item.text.find(part) != std::string::npos) return &item;
    if (const PopupMenuItem* found = FindByText(item.children, part)) return found;
  }
  return nullptr;
}

}  // namespace

void ScriptedUiResponder::MenuAnswer(uint32_t id) {
  std::lock_guard lock(mutex_);
  menuRules_.push_back({id, ""});
}

void ScriptedUiResponder::MenuAnswerByText(const std::string& textContainsCp932) {
  std::lock_guard lock(mutex_);
  menuRules_.push_back({0, textContainsCp932});
}

uint32_t ScriptedUiResponder::AnswerPopupMenu(const PopupMenuRequest& request) {
  std::lock_guard lock(mutex_);
  menus_.push_back(request);
  if (menuRulesUsed_ >= menuRules_.size()) return 0;
  // The rule is used up even when its text matches nothing and the menu is dismissed.
  const MenuRule& rule = menuRules_[menuRulesUsed_++];
  if (rule.textContains.empty()) return rule.id;
  const PopupMenuItem* item = FindByText(request.items, rule.textContains);
  return item ? item->id : 0;
}

std::vector<PopupMenuRequest> ScriptedUiResponder::Menus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

void ScriptedUiResponder::SaveFileDialogAnswer(const std::string& pathUtf8) {
  std::lock_guard lock(mutex_);
  dialogAnswers_.push_back(pathUtf8);
}

bool ScriptedUiResponder::AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) {
  std::lock_guard lock(mutex_);
  dialogs_.push_back(request);
  if (dialogAnswersUsed_ >= dialogAnswers_.size()) return false;
  pathUtf8 = dialogAnswers_[dialogAnswersUsed_++];
  // An empty path is consumed like the others and reports a cancel.
  return !pathUtf8.empty();
}

std::vector<SaveFileDialogRequest> ScriptedUiResponder::SaveFileDialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}
