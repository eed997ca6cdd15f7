// The line edit of windows of the class "EDIT".
#include "platform/window/line_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>

#include <cmath>
#include <optional>

#include "platform/fonts/font_faces.h"
#include "platform/system/codepage.h"
#include "platform/window/window_private.h"

namespace {

// Red sits in the low byte and blue in the third, so 0xFF0000 is pure blue.
QColor FromColorRef(uint32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

uint32_t ToColorRef(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
         (static_cast<uint32_t>(colour.blue()) << 16);
}

// Relies on the down, up and double-click messages of a button being consecutive: WM_LBUTTONDOWN +
// 1 is WM_LBUTTONUP. Other buttons give 0, for which the filter sends nothing.
uint32_t ButtonMessage(Qt::MouseButton button, QEvent::Type type) {
  const int kind = type == QEvent::MouseButtonPress ? 0 : type == QEvent::MouseButtonRelease ? 1 : 2;
  switch (button) {
    case Qt::LeftButton: return WM_LBUTTONDOWN + kind;
    case Qt::RightButton: return WM_RBUTTONDOWN + kind;
    case Qt::MiddleButton: return WM_MBUTTONDOWN + kind;
    default: return 0;
  }
}

// Hands the edit's input to the window's procedure before the edit sees it.
class LineEditFilter : public QObject {
 public:
  // The edit passed as parent owns the filter, which keeps a handle and not a record pointer.
  LineEditFilter(QObject* parent, WindowHandle window) : QObject(parent), window_(window) {}

  // Returning false passes the event on to the edit. Only a mouse move can be held back; keys,
  // buttons and focus changes reach both the procedure and the edit.
  bool eventFilter(QObject*, QEvent* event) override {
    // Looked up each time: while the window goes away the edit still sends events.
    std::shared_ptr<WindowRecord> record = WindowRecordFind(window_);
    if (!record || record->destroyed || !record->widget) return false;
    const WindowHandle handle = window_;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        record->widget->KeyEvent(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
        return false;
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The cursor message goes before the move, in the order the system sends them.
        WindowDispatch(handle, WM_SETCURSOR, handle, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
        // A result of exactly 1 withholds the move from the edit, so a procedure can stop a drag
        // from extending the selection.
        return WindowDispatch(handle, WM_MOUSEMOVE, MouseKeys(mouse->buttons(), mouse->modifiers()),
                              MakeLParam(at.x(), at.y())) == 1;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const uint32_t message = ButtonMessage(mouse->button(), event->type());
        const QPoint at = mouse->position().toPoint();
        if (message)
          WindowDispatch(handle, message, MouseKeys(mouse->buttons(), mouse->modifiers()), MakeLParam(at.x(), at.y()));
        return false;
      }
      // The edit takes the focus in place of the window's widget, so activation is reported from
      // here.
      case QEvent::FocusIn:
        WindowDispatch(handle, WM_ACTIVATE, WA_ACTIVE, 0);
        return false;
      case QEvent::FocusOut:
        WindowDispatch(handle, WM_ACTIVATE, WA_INACTIVE, 0);
        return false;
      default:
        return false;
    }
  }

 private:
  WindowHandle window_;
};

// Null for other threads, for destroyed windows and for windows without an edit; the functions
// below turn that into their failure result.
QLineEdit* EditOf(WindowHandle window) {
  if (!WindowSystemIsMainThread()) return nullptr;
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record && !record->destroyed ? static_cast<QLineEdit*>(record->lineEdit) : nullptr;
}

}  // namespace

// Needs record.widget to exist already. The edit becomes its child and covers the client area,
// with background, frame and margins removed so that what the window draws shows through behind
// the text.
void LineEditInstall(WindowRecord& record) {
  WindowWidget* widget = record.widget;
  widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
  widget->setAttribute(Qt::WA_NoSystemBackground, true);
  widget->setAutoFillBackground(false);
  auto* edit = new QLineEdit(widget);
  edit->setFrame(false);
  edit->setAutoFillBackground(false);
  edit->setAttribute(Qt::WA_InputMethodEnabled, true);
  // A client area of zero size still gives the edit one pixel each way.
  edit->setGeometry(0, 0, std::max(record.clientWidth, 1), std::max(record.clientHeight, 1));
  edit->setTextMargins(0, 0, 0, 0);
  edit->setContentsMargins(0, 0, 0, 0);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  edit->setPalette(palette);
  // Without tracking, Qt reports moves only while a button is held, and hovering would send no
  // WM_MOUSEMOVE or WM_SETCURSOR.
  edit->setMouseTracking(true);
  edit->installEventFilter(new LineEditFilter(edit, record.handle));
  const WindowHandle handle = record.handle;
  // Holds the handle by value, not the record. Both signals below lead here, so one user action
  // may send the message twice; it carries no positions, which LineEditSelectionGet supplies.
  auto moved = [handle] { WindowDispatch(handle, kLineEditSelectionChanged, 0, 0); };
  QObject::connect(edit, &QLineEdit::selectionChanged, edit, moved);
  QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, moved);
  // Focus given to the window's widget passes on to the edit.
  widget->setFocusProxy(edit);
  record.lineEdit = edit;
}

bool LineEditIs(WindowHandle window) { return EditOf(window) != nullptr; }

bool LineEditTextSet(WindowHandle window, const std::string& textCp932) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  // setText also moves the cursor to the end, so the selection message may go out before this
  // returns.
  edit->setText(QString::fromStdString(Cp932ToUtf8Lossy(textCp932)));
  return true;
}

std::string LineEditTextGet(WindowHandle window) {
  QLineEdit* edit = EditOf(window);
  // An empty edit and a missing one look alike here; LineEditIs tells them apart.
  return edit ? Utf8ToCp932Lossy(edit->text().toStdString()) : std::string();
}

bool LineEditColoursSet(WindowHandle window, uint32_t textColour, uint32_t selectionBackground,
                        uint32_t selectionText) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  QPalette palette = edit->palette();
  // Setting the inactive group too keeps the selection's colours when the window is no longer the
  // active one.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Text, FromColorRef(textColour));
    palette.setColor(group, QPalette::Highlight, FromColorRef(selectionBackground));
    palette.setColor(group, QPalette::HighlightedText, FromColorRef(selectionText));
    palette.setColor(group, QPalette::Base, Qt::transparent);
  }
  edit->setPalette(palette);
  return true;
}

uint32_t LineEditSystemHighlight() {
  // With no application there is no palette to ask; the fallback is blue in this byte order.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0xFF0000;
  return ToColorRef(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

bool LineEditFontSet(WindowHandle window, const std::string& faceCp932, int32_t cellHeight) {
  QLineEdit* edit = EditOf(window);
  if (!edit || cellHeight <= 0) return false;
  // The face the font service draws with for that name (Windows faces are
  // mapped to the IPA faces).
  const std::optional<FontFaceFile> face = FontFaceResolve(faceCp932, 0);
  // An unresolved face is passed to Qt under its own name.
  QFont font(QString::fromStdString(face ? face->family : Cp932ToUtf8Lossy(faceCp932)));
  // The height asked for is the character cell (ascent + descent), not the em.
  font.setPixelSize(cellHeight);
  const QFontMetrics metrics(font);
  const int cell = metrics.ascent() + metrics.descent();
  // Scales the size by wanted over measured cell: for 20 with a measured cell of 24, 20 * 20 / 24
  // = 16.67, so 17 pixels.
  if (cell > 0 && cell != cellHeight)
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cellHeight * static_cast<double>(cellHeight) / cell))));
  edit->setFont(font);
  return true;
}

bool LineEditSelectionGet(WindowHandle window, int32_t& start, int32_t& end) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  if (edit->hasSelectedText()) {
    start = edit->selectionStart();
    end = edit->selectionEnd();
  } else {
    // Without a selection both ends are the cursor position.
    start = end = edit->cursorPosition();
  }
  return true;
}

// Qt takes a start and a length, and a negative length selects backwards: 5 and 2 give -3, which
// selects positions 2 to 5 with the cursor at 2.
bool LineEditSelectionSet(WindowHandle window, int32_t start, int32_t end) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  if (start == end)
    edit->deselect();
  else
    edit->setSelection(start, end - start);
  return true;
}

bool LineEditTextExtentGet(WindowHandle window, int32_t& width, int32_t& height) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  const QFontMetrics metrics(edit->font());
  // Measures the whole text, including any part scrolled out of view; an empty text has width 0
  // but keeps the line height.
  width = metrics.horizontalAdvance(edit->text());
  height = metrics.height();
  return true;
}

bool LineEditFocus(WindowHandle window) {
  QLineEdit* edit = EditOf(window);
  if (!edit) return false;
  // The top-level window is raised and activated first, because keys reach the edit only while its
  // window is active.
  if (QWidget* top = edit->window()) {
    top->raise();
    top->activateWindow();
  }
  edit->setFocus(Qt::OtherFocusReason);
  return true;
}
