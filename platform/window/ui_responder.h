// The UI responder: the one place that answers what the program asks of the
// player in boxes. The window system installs a responder that shows real
// boxes; tests install a scripted one that answers by rule and records every
// request; with none installed the standard-error responder is used.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/message_box.h"

// ---- popup menus and the save-file dialog: requests ----------------------

// One item of a popup menu as it is shown (texts CP932).
struct PopupMenuItem {
  uint32_t id = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool separator = false;
  bool popup = false;                   // opens a submenu
  std::vector<PopupMenuItem> children;  // the items of its submenu
};

struct PopupMenuRequest {
  WindowHandle owner = 0;
  int32_t x = 0;  // screen point
  int32_t y = 0;
  uint32_t flags = 0;  // TPM_* (menu.h)
  std::vector<PopupMenuItem> items;
};
// The item with the id anywhere in the tree, or null.
const PopupMenuItem* PopupMenuItemFind(const std::vector<PopupMenuItem>& items, uint32_t id);

struct SaveFileDialogRequest {
  WindowHandle owner = 0;
  std::string title;         // CP932
  std::string proposedName;  // CP932, as the program gives it
  uint32_t flags = 0;        // OFN_* (file_dialog.h)
};

// ---- end of popup menus and the save-file dialog --------------------------

struct MessageBoxRequest {
  WindowHandle owner = 0;
  std::string text;     // CP932
  std::string caption;  // CP932
  uint32_t flags = 0;
};

// ---- dialogs: folder browser and scripted clicks --------------------------

struct FolderBrowserRequest {
  WindowHandle owner = 0;
  std::string title;        // CP932
  std::string startFolder;  // CP932
};

// A click on a control of a dialog, played into it for runs without a player.
struct DialogClick {
  int controlId = 0;
  // Counted from the dialog's showing, or from the previous click.
  int delayMs = 0;
  // At 0 or above the click also waits until the dialog's progress bar is at
  // this position or beyond; it is then made while the progress is set.
  int progressAtLeast = -1;
};

struct DialogShownRequest {
  WindowHandle dialog = 0;
  std::string caption;  // CP932
};

// ---- end of the dialog block ----------------------------------------------

class UiResponder {
 public:
  virtual ~UiResponder() = default;
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;

  // ---- popup menus and the save-file dialog ----
  // The id of the item chosen, 0 when the menu is dismissed.
  virtual uint32_t AnswerPopupMenu(const PopupMenuRequest&) { return 0; }
  // True with the chosen path (UTF-8) when the player confirms the dialog.
  virtual bool AnswerSaveFileDialog(const SaveFileDialogRequest&, std::string& /*pathUtf8*/) { return false; }
  // ---- end of popup menus and the save-file dialog ----
  // ---- dialogs: folder browser and scripted clicks ----
  // The folder chosen (CP932), nullopt when the browser was cancelled.
  virtual std::optional<std::string> AnswerFolderBrowser(const FolderBrowserRequest&) { return std::nullopt; }
  // Clicks to play into a dialog that has just been shown, in order.
  virtual std::vector<DialogClick> DialogClicks(const DialogShownRequest&) { return {}; }
  // ---- end of the dialog block ----
};

// Installs a responder (none = the standard-error responder) and returns the
// previous one. The caller keeps ownership.
UiResponder* UiResponderSet(UiResponder* responder);
UiResponder& UiResponderCurrent();

// Until the window system provides real boxes this is the default: it writes
// the box to standard error (as UTF-8) and answers with its default button.
class StderrUiResponder : public UiResponder {
 public:
  int AnswerMessageBox(const MessageBoxRequest& request) override;
};

// For tools and runs without a player: answers every box with the button that
// gives up (Cancel, Ignore or No where the box has one, else OK), after
// printing it to standard error when asked to.
class GiveUpUiResponder : public UiResponder {
 public:
  explicit GiveUpUiResponder(bool print) : print_(print) {}
  int AnswerMessageBox(const MessageBoxRequest& request) override;

 private:
  bool print_;
};

// Answers boxes by rules and records every request; safe to call from any thread.
// A rule matches when its caption (and text, when given) occurs in the box;
// the first matching rule gives its next answer. A box no
// rule answers gets its default button.
class ScriptedUiResponder : public UiResponder {
 public:
  struct Rule {
    std::string captionContains;  // CP932; empty matches every caption
    std::string textContains;     // CP932; empty matches every text
    std::vector<int> answers;     // consumed in order; the last one repeats
  };

  void AddRule(Rule rule);
  // Shorthand: every box whose caption contains caption is answered with answer.
  void Answer(const std::string& captionContains, int answer);

  int AnswerMessageBox(const MessageBoxRequest& request) override;

  std::vector<MessageBoxRequest> Boxes() const;
  size_t BoxCount() const;
  void Clear();

  // ---- popup menus and the save-file dialog ----
  // Menu answers are used once each, in the order given: an id, or the first
  // enabled command item (submenus searched) whose text contains the part.
  // With none left a menu is dismissed. Every menu shown is recorded.
  void MenuAnswer(uint32_t id);
  void MenuAnswerByText(const std::string& textContainsCp932);
  uint32_t AnswerPopupMenu(const PopupMenuRequest& request) override;
  std::vector<PopupMenuRequest> Menus() const;
  // Dialog answers, used once each in order: a path (UTF-8), or a cancel
  // when the path is empty. With none left the dialog is cancelled.
  void SaveFileDialogAnswer(const std::string& pathUtf8);
  bool AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) override;
  std::vector<SaveFileDialogRequest> SaveFileDialogs() const;
  // ---- end of popup menus and the save-file dialog ----
  // ---- dialogs: folder browser and scripted clicks ----
  // The first folder rule whose title part occurs in the browser's title
  // answers it (nullopt: cancelled); with no rule the browser is cancelled.
  struct FolderRule {
    std::string titleContains;  // CP932
    std::optional<std::string> folder;
  };
  struct ClickRule {
    std::string captionContains;  // CP932; empty matches every dialog
    DialogClick click;
  };
  void AddFolderRule(FolderRule rule);
  // Clicks for every dialog whose caption contains the part, in the order added.
  void AddClick(ClickRule rule);
  std::optional<std::string> AnswerFolderBrowser(const FolderBrowserRequest& request) override;
  std::vector<DialogClick> DialogClicks(const DialogShownRequest& request) override;
  std::vector<FolderBrowserRequest> FolderBrowsers() const;
  // ---- end of the dialog block ----

 private:
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<size_t> used_;
  std::vector<MessageBoxRequest> boxes_;
  // ---- popup menus and the save-file dialog ----
  struct MenuRule {
    uint32_t id = 0;
    std::string textContains;
  };
  std::vector<MenuRule> menuRules_;
  size_t menuRulesUsed_ = 0;
  std::vector<PopupMenuRequest> menus_;
  std::vector<std::string> dialogAnswers_;
  size_t dialogAnswersUsed_ = 0;
  std::vector<SaveFileDialogRequest> dialogs_;
  // ---- end of popup menus and the save-file dialog ----
  // ---- dialogs ----
  std::vector<FolderRule> folderRules_;
  std::vector<ClickRule> clickRules_;
  std::vector<FolderBrowserRequest> folderBrowsers_;
};

// Installs a responder for the life of a scope.
class ScopedUiResponder {
 public:
  explicit ScopedUiResponder(UiResponder* responder) : previous_(UiResponderSet(responder)) {}
  ~ScopedUiResponder() { UiResponderSet(previous_); }
  ScopedUiResponder(const ScopedUiResponder&) = delete;
  ScopedUiResponder& operator=(const ScopedUiResponder&) = delete;

 private:
  UiResponder* previous_;
};
