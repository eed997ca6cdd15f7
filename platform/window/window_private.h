// Internals of the window system shared by its own source files only.
// This header names the toolkit; nothing outside platform/window includes it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/window/cursor.h"
#include "platform/window/window.h"

class QTimer;
class WindowWidget;

// The picture a window shows, written from any thread under its own lock.
struct PresentBuffer {
  std::mutex lock;
  QImage image;          // client-sized, top-down rows
  // Where the client area lies in a buffer made for the whole screen; empty
  // while the buffer is the client area itself.
  QRectF area;
  QRect pending;         // changed since the last repaint request was served
  bool repaintQueued = false;
};

struct WindowRecord {
  WindowHandle handle = 0;
  WindowProcedure procedure;
  std::string className;
  std::string caption;  // CP932
  uint32_t style = 0;
  uint32_t exStyle = 0;
  bool messageOnly = false;
  WindowHandle parent = 0;
  int32_t x = 0, y = 0;  // client origin, screen coordinates (parent client for children)
  int32_t clientWidth = 0, clientHeight = 0;
  std::atomic<uintptr_t> userData{0};
  std::atomic<CursorHandle> classCursor{0};
  std::atomic<bool> destroyed{false};
  bool destroying = false;
  bool inPaint = false;
  // Main thread only.
  WindowWidget* widget = nullptr;
  std::map<uintptr_t, QTimer*> timers;
  bool fullScreen = false;
  std::optional<QRegion> region;
  PresentBuffer present;
  QWidget* lineEdit = nullptr;  // windows of the class "EDIT" (line_edit.cpp)
};

class WindowWidget : public QWidget {
 public:
  WindowWidget(WindowRecord* record, QWidget* parent);
  WindowRecord* record = nullptr;  // cleared when the window is destroyed

  // Where the client picture is drawn inside the widget (scaled in full screen).
  // In full screen: where the buffer is drawn, and where the client area
  // then lies on the widget. The caller holds the present lock.
  QRectF BufferTargetLocked() const;
  QRectF ClientTargetLocked() const;
  // Widget position to client pixel and back.
  QPoint ToClient(QPointF position) const;
  QPoint FromClient(QPoint client) const;
  // Turns a toolkit key event into the key (and character) messages of the window.
  void KeyEvent(QKeyEvent* event, bool down);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void MouseButton(QMouseEvent* event, bool down);
};

std::shared_ptr<WindowRecord> WindowRecordFind(WindowHandle window);
// Every live window with a widget (main thread).
std::vector<WindowWidget*> WindowWidgetsAll();
// Calls the procedure of a window on the main thread; 0 for a gone window.
LRESULT WindowDispatch(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Runs a function on the main thread later (at once when called there and
// nothing else is required to be in order); dropped after the loop ended.
void MainThreadQueue(std::function<void()> function);

// window_widget.cpp: the wParam key bits of a mouse message.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// line_edit.cpp: puts the line edit into a new window of the class "EDIT".
void LineEditInstall(WindowRecord& record);
// dialog.cpp: the widget of a shown dialog, nullptr for any other handle (main thread).
QWidget* DialogWidgetFind(WindowHandle dialog);

// cursor.cpp: gives a widget the cursor it should show now (main thread).
void CursorApplyToWidget(QWidget* widget);
void CursorApplyToAll();
