/*
 * Builds each template dialog as a Qt dialog that lives on the stack of DialogRunModal and is
 * entered in a map by handle while it runs. The free functions find the dialog there, then the
 * control by id, and give false, 0 or an empty text when either is missing. Clicks and close
 * requests go out through the command procedure, which answers by calling DialogEnd to leave the
 * modal loop. Scripted clicks take the same path as real ones, paced by a one-shot timer and,
 * where asked, by a progress bar.
 */
#include "platform/window/dialog.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <deque>
#include <map>

#include "platform/system/codepage.h"
#include "platform/window/ui_responder.h"
#include "platform/window/window_private.h"

namespace {

QString ToUtf16(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8Lossy(cp932)); }

// Faces of the system's Japanese user interface and the installed faces that
// stand in for them.
struct FaceSubstitute {
  // Compared byte for byte with the template's face name, so both have to be in the same code
  // page.
  const char* face;  // CP932
  const char* substitute;
};
constexpr FaceSubstitute kFaceSubstitutes[] = {
    {"\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAPGothic"},  // ＭＳ Ｐゴシック
    {"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", "IPAGothic"},            // ＭＳ ゴシック
};

// Qt tries the families in order: MS Gothic gives IPAGothic, then MS Gothic itself, then
// IPAPGothic as the last resort.
QFont DialogFont(const DialogTemplate& t) {
  QStringList families;
  for (const FaceSubstitute& s : kFaceSubstitutes)
    if (t.fontFace == s.face) families << QString::fromLatin1(s.substitute);
  families << ToUtf16(t.fontFace) << QStringLiteral("IPAPGothic");
  QFont font;
  font.setFamilies(families);
  // Qt accepts only point sizes above 0, so a template without one gets 9.
  font.setPointSize(t.fontPoints > 0 ? t.fontPoints : 9);
  return font;
}

class ModalDialog;

// Dialog handles share the number space of window handles without meeting
// them: windows take multiples of four, dialogs the numbers two above.
WindowHandle gNextDialogHandle = 0x10002;
// Holds plain pointers to dialogs on the stack, so an entry has to go before its dialog does.
// Nested dialogs have an entry each.
std::map<WindowHandle, ModalDialog*> gDialogs;  // main thread

class ModalDialog : public QDialog {
 public:
  // The order matters: the font is set before it is measured, and the units are known before X and
  // Y turn template sizes into pixels.
  ModalDialog(WindowHandle handle, const DialogTemplate& t, const DialogProcedures& procedures)
      : handle_(handle), caption_(t.caption), procedures_(procedures) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(ToUtf16(t.caption));
    setFont(DialogFont(t));
    // Dialog units: a quarter of the font's average letter width across,
    // an eighth of its height down.
    const QFontMetrics metrics(font());
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width of the 52 letters, so adding 1 and halving rounds to
    // the nearest pixel: 338 gives 13, then 7 for an average of 6.5. The minimum of 1 keeps
    // controls from shrinking to nothing.
    unitX_ = std::max((letters / 26 + 1) / 2, 1);
    unitY_ = std::max(metrics.height(), 1);
    setFixedSize(X(t.width), Y(t.height));
    for (const DialogControlTemplate& c : t.controls) Add(c);
  }

  WindowHandle handle() const { return handle_; }
  const std::string& caption() const { return caption_; }

  // Searches in template order, so the first control with a shared id is the one found.
  QWidget* Control(int id) const {
    for (const auto& [controlId, widget] : controls_)
      if (controlId == id) return widget;
    return nullptr;
  }
  // Null both for an unknown id and for a control of another kind.
  QProgressBar* Progress(int id) const { return dynamic_cast<QProgressBar*>(Control(id)); }

  // The procedure may call DialogEnd from in here, so End can run in the middle of a button's
  // click signal.
  void Command(int id) {
    if (procedures_.command) procedures_.command(handle_, id);
  }
  // The first result wins. Before exec has started, done() still stores the result, and
  // DialogRunModal then reads it without showing the dialog.
  void End(int result) {
    if (ended_) return;
    ended_ = true;
    clickTimer_.stop();
    done(result);
  }
  bool ended() const { return ended_; }

  // A progress bar moved: a click waiting for it is made now.
  void ProgressChanged() { ClickWhenDue(); }

  // The base version would end the dialog at once; here the procedure decides.
  void reject() override { Command(IDCANCEL); }  // Escape

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps the window open until the procedure ends the dialog.
    event->ignore();
    Command(IDCANCEL);
  }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    // A window can be shown more than once; the responder is asked only the first time, so no
    // click is queued twice.
    if (clicksAsked_) return;
    clicksAsked_ = true;
    for (const DialogClick& click : UiResponderCurrent().DialogClicks({handle_, caption_})) clicks_.push_back(click);
    ArmNextClick();
  }

 private:
  // Multiplies before dividing to lose less to truncation: 50 units at unitX_ 7 are 350 / 4 = 87
  // pixels.
  int X(int units) const { return units * unitX_ / 4; }
  int Y(int units) const { return units * unitY_ / 8; }

  // Each widget is a child of the dialog, which deletes it. Placing, enabling and showing are
  // common to all kinds and follow the switch.
  void Add(const DialogControlTemplate& c) {
    QWidget* widget = nullptr;
    switch (c.kind) {
      case DialogControlKind::kStatic: {
        auto* label = new QLabel(ToUtf16(c.text), this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case DialogControlKind::kEdit: {
        auto* edit = new QLineEdit(ToUtf16(c.text), this);
        edit->setFrame(true);
        widget = edit;
        break;
      }
      case DialogControlKind::kPushButton:
      case DialogControlKind::kDefaultPushButton: {
        auto* button = new QPushButton(ToUtf16(c.text), this);
        // Lets Enter click this button while it has the focus, ahead of the default one.
        button->setAutoDefault(true);
        if (c.kind == DialogControlKind::kDefaultPushButton) button->setDefault(true);
        const int id = c.id;
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
        widget = button;
        break;
      }
      case DialogControlKind::kCheckBox: {
        auto* box = new QCheckBox(ToUtf16(c.text), this);
        const int id = c.id;
        // clicked comes after the check has toggled, and setChecked does not raise it, so
        // DialogButtonCheck sends no command.
        QObject::connect(box, &QCheckBox::clicked, this, [this, id] { Command(id); });
        widget = box;
        break;
      }
      case DialogControlKind::kRadioButton: {
        auto* radio = new QRadioButton(ToUtf16(c.text), this);
        // The group is kept here, so that a check can also be cleared.
        radio->setAutoExclusive(false);
        // The first radio button opens a group even without groupStart, so back() has one to work
        // on. With starts at the first and third of five buttons, the groups hold two and three.
        if (c.groupStart || radioGroups_.empty()) radioGroups_.emplace_back();
        radioGroups_.back().push_back(radio);
        // An index stays valid when radioGroups_ grows and moves its inner vectors; a reference
        // would not.
        const size_t group = radioGroups_.size() - 1;
        const int id = c.id;
        QObject::connect(radio, &QRadioButton::clicked, this, [this, radio, group, id] {
          // Without auto-exclusion, a click on a checked radio button unchecks it. This loop
          // checks it again and clears the rest before the command goes out.
          for (QRadioButton* other : radioGroups_[group]) other->setChecked(other == radio);
          Command(id);
        });
        widget = radio;
        break;
      }
      case DialogControlKind::kProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
    }
    widget->setGeometry(X(c.x), Y(c.y), X(c.width), Y(c.height));
    widget->setEnabled(c.enabled);
    widget->setVisible(c.visible);
    controls_.emplace_back(c.id, widget);
  }

  // ---- scripted clicks ----
  void ArmNextClick() {
    clickDue_ = false;
    if (clicks_.empty() || ended_) return;
    clickTimer_.setSingleShot(true);
    // Each arming connects anew, so the old connection has to go or one timeout would run the
    // handler several times.
    QObject::disconnect(&clickTimer_, nullptr, this, nullptr);
    QObject::connect(&clickTimer_, &QTimer::timeout, this, [this] {
      clickDue_ = true;
      ClickWhenDue();
    });
    // Even a delay of 0 fires from the event loop, not from inside this call.
    clickTimer_.start(std::max(clicks_.front().delayMs, 0));
  }

  // Runs on the timeout and on each progress change. If the bar is still short, clickDue_ stays
  // set for the next try: with progressAtLeast 50, a timeout at 30 waits, and a later position of
  // 50 makes the click.
  void ClickWhenDue() {
    if (!clickDue_ || clicks_.empty() || ended_) return;
    // A copy, because the queue entry is gone before the control id is read.
    const DialogClick click = clicks_.front();
    // A negative value means the click waits for its delay alone.
    if (click.progressAtLeast >= 0) {
      QProgressBar* bar = nullptr;
      // The first progress bar in template order is the one watched.
      for (const auto& entry : controls_)
        if ((bar = dynamic_cast<QProgressBar*>(entry.second))) break;
      if (!bar || bar->value() < click.progressAtLeast) return;
    }
    clicks_.pop_front();
    clickDue_ = false;
    // The click may end the dialog or run a nested loop; the next one is
    // armed first so that it counts from this click.
    ArmNextClick();
    if (auto* button = dynamic_cast<QAbstractButton*>(Control(click.controlId))) {
      button->click();  // does nothing while the button is disabled
    }
  }

  WindowHandle handle_;
  std::string caption_;
  DialogProcedures procedures_;
  int unitX_ = 1, unitY_ = 1;
  // The widgets belong to the dialog through Qt's parent links; these pointers only serve lookup.
  std::vector<std::pair<int, QWidget*>> controls_;
  std::vector<std::vector<QRadioButton*>> radioGroups_;
  bool ended_ = false;
  bool clicksAsked_ = false;
  std::deque<DialogClick> clicks_;
  QTimer clickTimer_;
  // True from the timeout until the click is made, that is, while only the progress bar holds it
  // back.
  bool clickDue_ = false;
};

// Refusing other threads here lets gDialogs do without a lock and covers every function that
// starts with this lookup.
ModalDialog* Find(DialogHandle dialog) {
  if (!WindowSystemIsMainThread()) return nullptr;
  auto it = gDialogs.find(dialog);
  return it == gDialogs.end() ? nullptr : it->second;
}

}  // namespace

QWidget* DialogWidgetFind(WindowHandle dialog) { return Find(dialog); }

// The dialog is registered before init so that init can reach its controls by handle. If init
// already ended it, exec is skipped, since that would show it and wait for another end.
int DialogRunModal(const DialogTemplate& dialogTemplate, const DialogProcedures& procedures) {
  if (!WindowSystemIsMainThread()) return 0;
  const WindowHandle handle = gNextDialogHandle;
  // Steps of 4 from 0x10002 keep the remainder at 2, so no value is a multiple of four.
  gNextDialogHandle += 4;
  ModalDialog dialog(handle, dialogTemplate, procedures);
  gDialogs[handle] = &dialog;
  if (procedures.init) procedures.init(handle);
  const int result = dialog.ended() ? dialog.result() : dialog.exec();
  gDialogs.erase(handle);
  return result;
}

void DialogEnd(DialogHandle dialog, int result) {
  if (ModalDialog* d = Find(dialog)) d->End(result);
}

bool DialogControlEnable(DialogHandle dialog, int id, bool enabled) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  if (!control) return false;
  control->setEnabled(enabled);
  return true;
}

bool DialogControlIsEnabled(DialogHandle dialog, int id) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  // Qt counts the parents too: a control in a disabled dialog reads as disabled.
  return control && control->isEnabled();
}

bool DialogControlShow(DialogHandle dialog, int id, bool visible) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  if (!control) return false;
  control->setVisible(visible);
  return true;
}

bool DialogControlIsVisible(DialogHandle dialog, int id) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  // Visible as far as the control goes, whether or not the dialog shows yet.
  return control && !control->isHidden();
}

bool DialogControlTextSet(DialogHandle dialog, int id, const std::string& cp932) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  if (!control) return false;
  const QString text = ToUtf16(cp932);
  // The button cast takes in push buttons, check boxes and radio buttons. A progress bar matches
  // no branch and gives false.
  if (auto* label = dynamic_cast<QLabel*>(control)) label->setText(text);
  else if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->setText(text);
  else if (auto* button = dynamic_cast<QAbstractButton*>(control)) button->setText(text);
  else return false;
  return true;
}

std::string DialogControlTextGet(DialogHandle dialog, int id) {
  ModalDialog* d = Find(dialog);
  QWidget* control = d ? d->Control(id) : nullptr;
  QString text;
  // With no control every cast gives null and the text stays empty.
  if (auto* label = dynamic_cast<QLabel*>(control)) text = label->text();
  else if (auto* edit = dynamic_cast<QLineEdit*>(control)) text = edit->text();
  else if (auto* button = dynamic_cast<QAbstractButton*>(control)) text = button->text();
  return Utf8ToCp932Lossy(text.toStdString());
}

bool DialogButtonCheck(DialogHandle dialog, int id, bool checked) {
  ModalDialog* d = Find(dialog);
  auto* button = d ? dynamic_cast<QAbstractButton*>(d->Control(id)) : nullptr;
  // Push buttons are not checkable and are refused here.
  if (!button || !button->isCheckable()) return false;
  button->setChecked(checked);
  return true;
}

bool DialogButtonIsChecked(DialogHandle dialog, int id) {
  ModalDialog* d = Find(dialog);
  auto* button = d ? dynamic_cast<QAbstractButton*>(d->Control(id)) : nullptr;
  return button && button->isChecked();
}

bool DialogProgressRangeSet(DialogHandle dialog, int id, int low, int high) {
  ModalDialog* d = Find(dialog);
  QProgressBar* bar = d ? d->Progress(id) : nullptr;
  if (!bar) return false;
  bar->setRange(low, high);
  // Qt resets the bar when its value falls outside the new range, so a waiting click is tested
  // again.
  d->ProgressChanged();
  return true;
}

bool DialogProgressPositionSet(DialogHandle dialog, int id, int position) {
  ModalDialog* d = Find(dialog);
  QProgressBar* bar = d ? d->Progress(id) : nullptr;
  if (!bar) return false;
  // Qt keeps the old value when the position is out of range, as 120 is for 0 to 100.
  bar->setValue(position);
  d->ProgressChanged();
  return true;
}

int DialogProgressPositionGet(DialogHandle dialog, int id) {
  ModalDialog* d = Find(dialog);
  QProgressBar* bar = d ? d->Progress(id) : nullptr;
  return bar ? bar->value() : 0;
}

std::optional<std::string> DialogFolderBrowse(WindowHandle owner, const std::string& titleCp932,
                                              const std::string& startFolderCp932) {
  return UiResponderCurrent().AnswerFolderBrowser({owner, titleCp932, startFolderCp932});
}
