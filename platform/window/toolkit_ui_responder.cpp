/*
 * Shows message boxes, popup menus, folder browsers and save dialogs through Qt, or answers them
 * from a rules file and records each answer. UiResponderInstallFromEnvironment chooses between the
 * two responders once and hands the chosen one to UiResponderSet. The answer-file responder must
 * be loaded first; for each request it asks rules_, appends a line to the record file and returns
 * the answer. Message boxes and folder browsers are then still shown and closed by a timer, while
 * menus and save dialogs are only recorded. Request texts are in code page 932, and Qt and the
 * record file get UTF-8, so conversions happen at these borders.
 */
#include "platform/window/toolkit_ui_responder.h"

#include <QCoreApplication>
#include <QMenu>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/system/codepage.h"
#include "platform/window/file_dialog.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "platform/window/window_private.h"

namespace {

QMessageBox::ButtonRole RoleOf(int id) {
  switch (id) {
    case IDOK: case IDYES: case IDRETRY: return QMessageBox::AcceptRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL: case IDABORT: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
  }
}

// The widget of a window or of a dialog.
QWidget* OwnerWidget(WindowHandle owner) {
  if (QWidget* widget = static_cast<QWidget*>(WindowToolkitObject(owner))) return widget;
  return DialogWidgetFind(owner);
}

// Runs the box in its own event loop and returns the id of the button used. With an answerer, a
// timer started before exec presses the button from inside that loop.
int ShowBox(const MessageBoxRequest& request, const ToolkitUiResponder::Answerer& answerer, int delayMs) {
  QWidget* owner = OwnerWidget(request.owner);
  QMessageBox box(owner);
  box.setWindowTitle(QString::fromStdString(Cp932ToUtf8Lossy(request.caption)));
  box.setText(QString::fromStdString(Cp932ToUtf8Lossy(request.text)));
  switch (request.flags & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  if (request.flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // ids and buttons run in parallel: buttons[i] is the widget for ids[i], and slots from count on
  // stay 0 and null.
  int ids[3] = {};
  const int count = MessageBoxButtons(request.flags, ids);
  QPushButton* buttons[3] = {};
  const int defaultId = MessageBoxDefaultButton(request.flags);
  const int closeId = MessageBoxCloseResult(request.flags);
  for (int i = 0; i < count; ++i) {
    buttons[i] = box.addButton(QString::fromLatin1(MessageBoxButtonName(ids[i])), RoleOf(ids[i]));
    if (ids[i] == defaultId) box.setDefaultButton(buttons[i]);
    if (ids[i] == closeId) box.setEscapeButton(buttons[i]);
  }
  if (answerer) {
    // The box is the timer's context, so a box closed earlier by hand cancels the call. The lambda
    // may capture locals by reference because exec keeps this frame alive.
    QTimer::singleShot(std::max(delayMs, 0), &box, [&] {
      const int answer = answerer(request);
      for (int i = 0; i < count; ++i) {
        if (ids[i] == answer) {
          buttons[i]->click();
          return;
        }
      }
      // The answer is none of the box's buttons, so the box is closed without one and the fallback
      // at the end supplies the result.
      box.reject();
    });
  }
  if (request.flags & MB_SETFOREGROUND) {
    box.raise();
    box.activateWindow();
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // Stops at count because clicked is null when no button was used and would equal an unused slot.
  for (int i = 0; i < count; ++i)
    if (clicked == buttons[i]) return ids[i];
  // Closed without a button.
  return closeId != 0 ? closeId : defaultId;
}

// Converts first and escapes afterwards: in code page 932 the second byte of a character can equal
// a backslash, while in UTF-8 the bytes of a multi-byte character never equal an ASCII one. A
// caption of a, TAB, b becomes the four characters a\tb, so a record stays on one line with its
// columns intact.
std::string RecordEscape(const std::string& cp932) {
  std::string utf8 = Cp932ToUtf8Lossy(cp932), out;
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

// Tries the exact, case-sensitive button names first, then a decimal number that must fill the
// whole word: "12" gives 12, "12x" fails. On failure answer is left unchanged.
bool AnswerParse(const std::string& word, int& answer) {
  static const int kIds[] = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};
  for (int id : kIds) {
    if (word == MessageBoxButtonName(id)) {
      answer = id;
      return true;
    }
  }
  char* end = nullptr;
  long value = std::strtol(word.c_str(), &end, 10);
  // For an empty word strtol stops at the terminator, which looks like success, so emptiness is
  // tested separately.
  if (word.empty() || *end != '\0') return false;
  answer = static_cast<int>(value);
  return true;
}

// ---- popup menus and the save-file dialog ----

// "@menu" and "@savefile" lines; false for any other line.
bool SpecialRuleParse(const std::string& line, ScriptedUiResponder& rules) {
  // Splits at the first TAB only, so later TABs stay in the value. A line without a TAB is all
  // kind with an empty value: a bare "@menu" dismisses the menu.
  const size_t tab = line.find('\t');
  const std::string kind = line.substr(0, tab);
  const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
  if (kind == "@menu") {
    if (value.empty()) {
      rules.MenuAnswer(0);
    } else if (value[0] == '#') {
      // "@menu", TAB, "#40" selects command id 40.
      rules.MenuAnswer(static_cast<uint32_t>(std::strtoul(value.c_str() + 1, nullptr, 10)));
    } else {
      rules.MenuAnswerByText(Utf8ToCp932Lossy(value));
    }
    return true;
  }
  if (kind == "@savefile") {
    // The path stays UTF-8, unlike the menu text above, which is compared with code page 932
    // items.
    rules.SaveFileDialogAnswer(value);
    return true;
  }
  return false;
}

void MenuFill(QMenu& menu, const std::vector<PopupMenuItem>& items) {
  for (const PopupMenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(Cp932ToUtf8Lossy(item.text));
    if (item.popup) {
      QMenu* submenu = menu.addMenu(text);
      submenu->setEnabled(item.enabled);
      MenuFill(*submenu, item.children);
      continue;
    }
    QAction* action = menu.addAction(text);
    // The command id travels in the action's data, where AnswerPopupMenu reads it back after the
    // menu closes.
    action->setData(QVariant::fromValue(item.id));
    // Must come before setChecked, which has no effect on an action that is not checkable.
    // Unchecked items are left plain.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
  }
}

// ---- end of popup menus and the save-file dialog ----
// ---- dialogs: folder browser ----

// Shows the folder browser (folders only). With an answer given, the browser
// is shown and closed with it after a delay; returns the folder chosen (UTF-8).
std::optional<std::string> ShowFolderBrowser(const FolderBrowserRequest& request,
                                             const std::optional<std::optional<std::string>>& answer) {
  QFileDialog dialog(OwnerWidget(request.owner), QString::fromStdString(Cp932ToUtf8Lossy(request.title)),
                     QString::fromStdString(Cp932ToUtf8Lossy(request.startFolder)));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // The two optional layers differ: an empty outer one leaves the browser to the player, and a set
  // outer one with an empty inner one means the given answer is to cancel.
  if (answer) {
    QTimer::singleShot(20, &dialog, [&] {
      // Closed without the browser's own checks: the answer is given already.
      QDialog& base = dialog;
      if (*answer) dialog.setDirectory(QString::fromStdString(Cp932ToUtf8Lossy(**answer)));
      // Called through QDialog because QFileDialog declares done as protected.
      base.done(*answer ? QDialog::Accepted : QDialog::Rejected);
    });
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

// ---- end of the dialog block ----

}  // namespace


int ToolkitUiResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  // Once the message loop has ended, the main thread no longer takes calls from other threads, so
  // the request gives 0, which stands for no button.
  if (!WindowSystemIsMainThread() && WindowMessageLoopEnded()) return 0;
  return static_cast<int>(WindowMainThreadCall([&] { return static_cast<intptr_t>(ShowBox(request, answerer_, delayMs_)); }));
}

// ---- dialogs: folder browser and scripted clicks ----

std::optional<std::string> ToolkitUiResponder::AnswerFolderBrowser(const FolderBrowserRequest& request) {
  if (!WindowSystemIsMainThread() && WindowMessageLoopEnded()) return std::nullopt;
  std::optional<std::string> chosen;
  WindowMainThreadCall([&] {
    chosen = ShowFolderBrowser(request, std::nullopt);
    return 0;
  });
  if (!chosen) return std::nullopt;
  // A folder that cannot be converted gives an empty result, the same as a cancelled browser.
  return Utf8ToCp932(*chosen);
}

// Takes the TAB-separated fields of one '!' line from Load and adds the rule to rules_. The title
// or caption part is converted to code page 932, the encoding of the requests it is matched
// against.
bool AnswerFileUiResponder::DialogRuleParse(const std::vector<std::string>& fields) {
  if (fields.size() != 3) return false;
  std::optional<std::string> part = Utf8ToCp932(fields[1]);
  if (!part) return false;
  if (fields[0] == "!folder") {
    // The folder starts empty, which means cancel, and is filled only when the third field has
    // text.
    ScriptedUiResponder::FolderRule rule{*part, std::nullopt};
    if (!fields[2].empty()) {
      rule.folder = Utf8ToCp932(fields[2]);
      if (!rule.folder) return false;
    }
    rules_.AddFolderRule(std::move(rule));
    return true;
  }
  if (fields[0] == "!click") {
    std::vector<int> numbers;
    std::stringstream words(fields[2]);
    for (std::string word; std::getline(words, word, ',');) {
      char* end = nullptr;
      const long value = std::strtol(word.c_str(), &end, 10);
      while (end && *end == ' ') ++end;
      // A blank word, as in "5,,30", would otherwise pass as 0, because strtol reads nothing and
      // the scan ends at the terminator.
      if (word.find_first_not_of(' ') == std::string::npos || *end != '\0') return false;
      numbers.push_back(static_cast<int>(value));
    }
    // The id and the delay are required and the progress is optional. Only the delay is checked
    // for being negative.
    if (numbers.size() < 2 || numbers.size() > 3 || numbers[1] < 0) return false;
    // Without a progress the value is -1: "-5, 200" gives id -5, delay 200, progress -1.
    DialogClick click{numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : -1};
    rules_.AddClick({*part, click});
    return true;
  }
  return false;
}

void AnswerFileUiResponder::RecordLine(const std::string& line) {
  std::lock_guard lock(mutex_);
  // Opened for appending and closed again for each line, so lines already written do not depend on
  // how the program ends. The lock keeps lines from different threads apart.
  std::ofstream out(recordPath_, std::ios::binary | std::ios::app);
  out << line << '\n';
}

std::optional<std::string> AnswerFileUiResponder::AnswerFolderBrowser(const FolderBrowserRequest& request) {
  const std::optional<std::string> answer = rules_.AnswerFolderBrowser(request);
  RecordLine("!folder\t" + RecordEscape(request.title) + '\t' + RecordEscape(request.startFolder) + '\t' +
             (answer ? RecordEscape(*answer) : std::string("Cancel")));
  // Shown all the same, as the boxes are.
  if (QCoreApplication::instance()) {
    // given is set even when answer is empty. That makes a cancelled answer close the browser by
    // itself instead of waiting for a player.
    const std::optional<std::optional<std::string>> given(answer);
    WindowMainThreadCall([&] {
      // The result is ignored; the caller gets the answer of the rules, which is already recorded.
      ShowFolderBrowser(request, given);
      return 0;
    });
  }
  return answer;
}

std::vector<DialogClick> AnswerFileUiResponder::DialogClicks(const DialogShownRequest& request) {
  return rules_.DialogClicks(request);
}

// ---- end of the dialog block ----

bool AnswerFileUiResponder::Load(const std::string& rulesPath, const std::string& recordPath, std::string* error) {
  // Rules go into rules_ as they are read, without the lock, so loading must be finished before
  // the responder is installed.
  std::ifstream in(rulesPath, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + rulesPath;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The file is read in binary mode, so a CR LF line end leaves its CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Tested before the split into fields, so that '@' lines are not taken for box rules.
    if (SpecialRuleParse(line, rules_)) continue;
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    if (line[0] == '!') {
      // An empty last field (a cancelled folder) is dropped by the split.
      if (line.back() == '\t') fields.emplace_back();
      if (!DialogRuleParse(fields)) {
        if (error) *error = rulesPath + ":" + std::to_string(number) + ": not a dialog rule";
        return false;
      }
      continue;
    }
    ScriptedUiResponder::Rule rule;
    // Leading empty fields survive the split: TAB, TAB, "OK" gives two empty parts and matches
    // every box. An empty last field does not, so a rule ending right after its second TAB has two
    // fields and is rejected.
    bool ok = fields.size() == 3;
    if (ok) {
      std::optional<std::string> caption = Utf8ToCp932(fields[0]), text = Utf8ToCp932(fields[1]);
      ok = caption && text;
      if (ok) rule.captionContains = *caption, rule.textContains = *text;
      std::stringstream answers(fields[2]);
      for (std::string word; ok && std::getline(answers, word, ',');) {
        while (!word.empty() && word.front() == ' ') word.erase(word.begin());
        while (!word.empty() && word.back() == ' ') word.pop_back();
        int answer = 0;
        ok = AnswerParse(word, answer);
        rule.answers.push_back(answer);
      }
      // Catches a line with an extra TAB in place of the answers: it has three fields, but the
      // last one holds no word.
      ok = ok && !rule.answers.empty();
    }
    if (!ok) {
      if (error) *error = rulesPath + ":" + std::to_string(number) + ": not a rule";
      return false;
    }
    rules_.AddRule(std::move(rule));
  }
  recordPath_ = recordPath;
  return true;
}

int AnswerFileUiResponder::AnswerMessageBox(const MessageBoxRequest& request) {
  const int answer = rules_.AnswerMessageBox(request);
  {
    // Held only for the record. Showing the box below runs an event loop in which another box may
    // be answered, and that call needs this same mutex.
    std::lock_guard lock(mutex_);
    int ids[3] = {};
    const int count = MessageBoxButtons(request.flags, ids);
    std::string buttons;
    bool isButton = false;
    for (int i = 0; i < count; ++i) {
      buttons += (i ? " " : "") + std::string(MessageBoxButtonName(ids[i]));
      isButton |= ids[i] == answer;
    }
    std::ofstream out(recordPath_, std::ios::binary | std::ios::app);
    out << RecordEscape(request.caption) << '\t' << RecordEscape(request.text) << '\t' << buttons << '\t'
        << (isButton ? "" : "refused ") << MessageBoxButtonName(answer) << '\n';
    // A rule that answers with a button the box does not have is a mistake of
    // the rules file: the run ends instead of going on with a made-up answer.
    if (!isButton) {
      // _Exit runs no destructors, so the stream must be closed here or the refused line could be
      // lost in its buffer.
      out.close();
      std::fprintf(stderr, "answer file: %s is not a button of the box \"%s\" (%s)\n", MessageBoxButtonName(answer),
                   Cp932ToUtf8Lossy(request.caption).c_str(), buttons.c_str());
      std::_Exit(kAnswerRefusedExitCode);
    }
  }
  // The box is shown all the same, so that the program runs as with a player.
  if (QCoreApplication::instance()) {
    // A temporary responder that presses the recorded answer after 20 ms. Its result is not used.
    ToolkitUiResponder shown([answer](const MessageBoxRequest&) { return answer; }, 20);
    shown.AnswerMessageBox(request);
  }
  return answer;
}

bool UiResponderInstallFromEnvironment(std::string* error) {
  // Static because UiResponderSet gets their addresses and they must outlive this call.
  static ToolkitUiResponder toolkit;
  static AnswerFileUiResponder answerFile;
  const char* rules = std::getenv(kUiAnswersVariable);
  // An empty variable counts as unset.
  if (rules && *rules) {
    const char* record = std::getenv(kUiRecordVariable);
    // Rules in "run.txt" are recorded in "run.txt.record" unless the record variable names another
    // file.
    std::string recordPath = record && *record ? record : std::string(rules) + ".record";
    // On failure UiResponderSet is not called, so the real boxes do not step in for an unusable
    // rules file.
    if (!answerFile.Load(rules, recordPath, error)) return false;
    UiResponderSet(&answerFile);
    return true;
  }
  UiResponderSet(&toolkit);
  return true;
}

// ---- popup menus and the save-file dialog ----------------------------------

uint32_t ToolkitUiResponder::AnswerPopupMenu(const PopupMenuRequest& request) {
  // Unlike message boxes, a menu asked for from another thread is not passed to the main thread;
  // it counts as dismissed.
  if (!WindowSystemIsMainThread()) return 0;
  QMenu menu(static_cast<QWidget*>(WindowToolkitObject(request.owner)));
  // The click that closes the menu stays with the menu.
  menu.setAttribute(Qt::WA_NoMouseReplay);
  MenuFill(menu, request.items);
  QPoint at(request.x, request.y);
  // x is then the right edge: with x 500 and a width of 120 the menu starts at 380. The width
  // depends on the items, so this follows MenuFill.
  if (request.flags & TPM_RIGHTALIGN) at.rx() -= menu.sizeHint().width();
  QAction* chosen = menu.exec(at);
  return chosen ? chosen->data().toUInt() : 0;
}

bool ToolkitUiResponder::AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) {
  if (!WindowSystemIsMainThread()) return false;
  return SaveFileDialogShow(request, pathUtf8);
}

uint32_t AnswerFileUiResponder::AnswerPopupMenu(const PopupMenuRequest& request) {
  const uint32_t chosen = rules_.AnswerPopupMenu(request);
  // The item is looked up only for its text in the record. A dismissed menu is recorded with id 0
  // and an empty text.
  const PopupMenuItem* item = chosen ? PopupMenuItemFind(request.items, chosen) : nullptr;
  std::lock_guard lock(mutex_);
  std::ofstream out(recordPath_, std::ios::binary | std::ios::app);
  out << "@menu\t" << chosen << '\t' << RecordEscape(item ? item->text : std::string()) << '\n';
  return chosen;
}

bool AnswerFileUiResponder::AnswerSaveFileDialog(const SaveFileDialogRequest& request, std::string& pathUtf8) {
  std::string chosen;
  const bool ok = rules_.AnswerSaveFileDialog(request, chosen);
  // pathUtf8 is written only on success, so a cancelled dialog leaves the caller's value alone.
  if (ok) pathUtf8 = chosen;
  std::lock_guard lock(mutex_);
  std::ofstream out(recordPath_, std::ios::binary | std::ios::app);
  // The path is UTF-8 already and is written as it is, while RecordEscape expects code page 932,
  // as in the title.
  out << "@savefile\t" << RecordEscape(request.title) << '\t' << (ok ? chosen : std::string()) << '\n';
  return ok;
}
