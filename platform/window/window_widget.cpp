// The toolkit widget behind a window: input turned into window messages,
// painting from the present buffer, and the present buffer itself.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

#include "platform/system/codepage.h"
#include "platform/window/key_map.h"
#include "platform/window/window_private.h"

namespace {

// One entry per virtual key code, nonzero while the key is held. All widgets share the table:
// KeyEvent writes it and WindowKeyIsDown reads it. The entries are atomic, so a reader on another
// thread needs no lock.
std::atomic<uint8_t> gKeyDown[256];

}  // namespace

// For button messages the toolkit's button state already includes the change, so a press carries
// its own flag and a release does not.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  WPARAM keys = 0;
  if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
  if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// The range test must stay first, since it keeps a code of 256 or more from indexing past the
// table.
bool WindowKeyIsDown(uint32_t virtualKey) { return virtualKey < 256 && gKeyDown[virtualKey].load() != 0; }

WindowWidget::WindowWidget(WindowRecord* owner, QWidget* parent) : QWidget(parent), record(owner) {
  // With these two attributes the toolkit erases nothing before a paint, so paintEvent has to
  // cover every pixel it is asked for.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

namespace {

// The buffer is a frame made for the screen, not the client area.
bool ScreenFrame(const WindowRecord& record) {
  // Reads the image and the area, so the caller holds present.lock. A buffer of exactly the client
  // size counts as an ordinary one even when an area is set.
  const PresentBuffer& present = record.present;
  return !present.area.isEmpty() && !present.image.isNull() &&
         (present.image.width() != record.clientWidth || present.image.height() != record.clientHeight);
}

}  // namespace

// Where paintEvent draws the whole image in full screen. It differs from ClientTargetLocked only
// for a screen frame, where the client area is just a part of the picture. The caller holds
// present.lock.
QRectF WindowWidget::BufferTargetLocked() const {
  if (record && ScreenFrame(*record)) return QRectF(rect());
  return ClientTargetLocked();
}

// The client area's rectangle in widget coordinates, shared by painting and both point conversions
// so that clicks land on what is drawn. The caller holds present.lock.
QRectF WindowWidget::ClientTargetLocked() const {
  if (!record || record->clientWidth <= 0 || record->clientHeight <= 0) return QRectF(rect());
  if (!record->fullScreen) return QRectF(0, 0, record->clientWidth, record->clientHeight);
  const PresentBuffer& present = record->present;
  if (ScreenFrame(*record)) {
    // A frame made for the screen fills it; the client area lies where the frame has it.
    const double sx = static_cast<double>(width()) / present.image.width();
    // The axes scale separately. A 1920x1080 frame on a 960x540 widget halves both, so an area at
    // (240, 0) sized 1440x1080 lands at (120, 0) sized 720x540.
    const double sy = static_cast<double>(height()) / present.image.height();
    const QRectF& area = present.area;
    return QRectF(area.left() * sx, area.top() * sy, area.width() * sx, area.height() * sy);
  }
  // The smaller ratio keeps the proportions and leaves bars on the other axis. A 640x480 client on
  // 1920x1080 has ratios 3 and 2.25, so it becomes 1440x1080 with its left edge at (1920 - 1440) /
  // 2 = 240.
  const double scale = std::min(static_cast<double>(width()) / record->clientWidth,
                                static_cast<double>(height()) / record->clientHeight);
  const int w = static_cast<int>(std::lround(record->clientWidth * scale));
  const int h = static_cast<int>(std::lround(record->clientHeight * scale));
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

// Undoes the full-screen scaling: with a 640x480 client drawn 1440x1080 at x 240, widget point
// (960, 540) gives (320, 240). Results are not clamped, so a point on a bar comes out negative or
// past the client size. Flooring sends -0.5 to -1, where truncation would put it inside at 0.
QPoint WindowWidget::ToClient(QPointF position) const {
  if (!record || !record->fullScreen) return QPoint(static_cast<int>(std::floor(position.x())),
                                                    static_cast<int>(std::floor(position.y())));
  QRectF target;
  {
    std::lock_guard lock(record->present.lock);
    target = ClientTargetLocked();
  }
  // A widget without width or height would otherwise cause a division by zero below.
  if (target.width() <= 0 || target.height() <= 0) return QPoint(0, 0);
  const double x = (position.x() - target.x()) * record->clientWidth / target.width();
  const double y = (position.y() - target.y()) * record->clientHeight / target.height();
  return QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// The reverse of ToClient, using the same rectangle; client (320, 240) in that example returns to
// (960, 540). Outside full screen the two coordinate systems coincide, so the point passes
// through.
QPoint WindowWidget::FromClient(QPoint client) const {
  if (!record || !record->fullScreen || record->clientWidth <= 0 || record->clientHeight <= 0) return client;
  QRectF target;
  {
    std::lock_guard lock(record->present.lock);
    target = ClientTargetLocked();
  }
  return QPoint(static_cast<int>(target.x() + client.x() * target.width() / record->clientWidth),
                static_cast<int>(target.y() + client.y() * target.height() / record->clientHeight));
}

bool WindowWidget::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // A line edit's keys went to the window already, before the edit saw them.
      if (!record || !record->lineEdit) KeyEvent(static_cast<QKeyEvent*>(event), true);
      return true;  // before the focus chain, so that Tab reaches the window too
    case QEvent::KeyRelease:
      if (!record || !record->lineEdit) KeyEvent(static_cast<QKeyEvent*>(event), false);
      // Returning true even when nothing was dispatched keeps the toolkit from offering the key to
      // the parent widget as well.
      return true;
    default:
      return QWidget::event(event);
  }
}

void WindowWidget::KeyEvent(QKeyEvent* event, bool down) {
  if (!record) return;
  // The toolkit reports a held key as release + press pairs; only the
  // presses stay, as repeats.
  if (!down && event->isAutoRepeat()) return;
  const uint32_t vk = VirtualKeyFromToolkitKey(event->key(), event->nativeScanCode(),
                                               (event->modifiers() & Qt::KeypadModifier) != 0);
  // Anything larger would index past gKeyDown. Zero goes on, because such a key may still carry
  // text.
  if (vk > 255) return;
  // The old state has to be read before the next line overwrites it; it decides the previous-down
  // flag.
  const bool wasDown = vk != 0 && gKeyDown[vk].load() != 0;
  if (vk != 0) gKeyDown[vk] = down ? 1 : 0;
  // The modifiers may not include Alt on the event of the Alt key itself, so its code is tested
  // too.
  const bool alt = (event->modifiers() & Qt::AltModifier) || vk == VK_MENU;
  // The low bits hold a repeat count of 1 and the scan code starts at bit 16: scan code 0x1E gives
  // 0x1E0001.
  LPARAM lParam = 1 | static_cast<LPARAM>(ScanCodeFromNative(event->nativeScanCode()) << 16);
  if (alt) lParam |= kKeyContextAlt;
  if (!down || wasDown || event->isAutoRepeat()) lParam |= kKeyPreviousDown;
  if (!down) lParam |= kKeyTransitionUp;
  const bool system = alt || vk == VK_F10;
  const uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  // Copied up front, so that the character messages need not read record again after a handler has
  // run.
  const WindowHandle handle = record->handle;
  // A key without a code can still type a character.
  if (vk != 0) WindowDispatch(handle, message, vk, lParam);
  if (!down || event->text().isEmpty()) return;
  std::string bytes = Utf8ToCp932Lossy(event->text().toStdString());
  const uint32_t charMessage = system ? WM_SYSCHAR : WM_CHAR;
  // One message per byte, so a double-byte character arrives as two: あ is sent as 0x82, then 0xA0.
  // The unsigned type keeps such bytes from turning negative.
  for (unsigned char byte : bytes) WindowDispatch(handle, charMessage, byte, lParam);
}

void WindowWidget::MouseButton(QMouseEvent* event, bool down) {
  if (!record) return;
  uint32_t message;
  switch (event->button()) {
    case Qt::LeftButton: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case Qt::RightButton: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case Qt::MiddleButton: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
  }
  const QPoint client = ToClient(event->position());
  WindowDispatch(record->handle, message, MouseKeys(event->buttons(), event->modifiers()),
                 MakeLParam(client.x(), client.y()));
}

void WindowWidget::mousePressEvent(QMouseEvent* event) { MouseButton(event, true); }
// Windows here have no double-click style: a second click is a click.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) { MouseButton(event, true); }
void WindowWidget::mouseReleaseEvent(QMouseEvent* event) { MouseButton(event, false); }

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!record) return;
  const WindowHandle handle = record->handle;
  // The cursor message goes first, so the window can choose a cursor before it handles the move
  // itself.
  WindowDispatch(handle, WM_SETCURSOR, handle, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
  const QPoint client = ToClient(event->position());
  WindowDispatch(handle, WM_MOUSEMOVE, MouseKeys(event->buttons(), event->modifiers()),
                 MakeLParam(client.x(), client.y()));
}

void WindowWidget::wheelEvent(QWheelEvent* event) {
  if (!record) return;
  // The delta travels in a signed 16-bit half of wParam, hence the limits. A purely horizontal
  // scroll has a y of 0 and sends nothing.
  const int delta = std::clamp(event->angleDelta().y(), -32768, 32767);
  if (delta == 0) return;
  // Unlike the other mouse messages, the wheel carries screen coordinates, so ToClient is not
  // used.
  const QPoint global = event->globalPosition().toPoint();
  const WPARAM keys = MouseKeys(event->buttons(), event->modifiers());
  WindowDispatch(record->handle, WM_MOUSEWHEEL, MakeWParam(static_cast<uint32_t>(keys), static_cast<uint32_t>(delta)),
                 MakeLParam(global.x(), global.y()));
}

void WindowWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves in full screen are not recorded, so x and y keep the windowed position.
  if (!record || record->fullScreen) return;
  // For a top-level window pos() would include the frame; geometry() gives the corner of the
  // client area. A child's pos() is relative to its parent.
  const QPoint origin = isWindow() ? geometry().topLeft() : pos();
  record->x = origin.x();
  record->y = origin.y();
  WindowDispatch(record->handle, WM_MOVE, 0, MakeLParam(origin.x(), origin.y()));
}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window decides: its default procedure destroys it.
  event->ignore();
  if (record) WindowDispatch(record->handle, WM_CLOSE, 0, 0);
}

void WindowWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !record) return;
  WindowDispatch(record->handle, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
  if (!record || record->lineEdit) return;  // a line edit paints only its text
  // The shared pointer keeps the record alive if the WM_PAINT handler destroys the window.
  std::shared_ptr<WindowRecord> keep = WindowRecordFind(record->handle);
  if (!keep) return;
  // While this is set, a WindowPresent made by the handler on this thread fills the buffer without
  // queueing another repaint.
  keep->inPaint = true;
  WindowDispatch(keep->handle, WM_PAINT, 0, 0);
  keep->inPaint = false;
  QPainter painter(this);
  // Taken only after the dispatch, because WindowPresent locks it too when the handler calls it.
  std::lock_guard lock(keep->present.lock);
  const QImage& image = keep->present.image;
  if (keep->fullScreen) {
    painter.fillRect(rect(), Qt::black);
    if (!image.isNull()) painter.drawImage(BufferTargetLocked(), image);
    return;
  }
  const QRect area = event->rect();
  // White shows wherever the requested area reaches beyond the image, which is drawn here
  // unscaled.
  painter.fillRect(area, Qt::white);
  if (!image.isNull()) painter.drawImage(area.topLeft(), image, area);
}

// Copies part of a tightly packed, bottom-up picture into the top-down buffer and arranges a
// repaint on the main thread. The rectangle counts from the top, and null means the whole picture.
// One that is empty after clamping succeeds without touching the buffer.
bool WindowPresent(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height,
                   const WindowRect* rect) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed || !pixels || width <= 0 || height <= 0) return false;
  WindowRect area = rect ? *rect : WindowRect{0, 0, width, height};
  area.left = std::clamp(area.left, 0, width);
  area.right = std::clamp(area.right, 0, width);
  area.top = std::clamp(area.top, 0, height);
  area.bottom = std::clamp(area.bottom, 0, height);
  if (area.Empty()) return true;
  bool queue = false;
  {
    PresentBuffer& present = record->present;
    std::lock_guard lock(present.lock);
    // A new size discards the old picture, so everything outside the given area turns white.
    if (present.image.width() != width || present.image.height() != height) {
      present.image = QImage(width, height, QImage::Format_RGB32);
      present.image.fill(Qt::white);
    }
    for (int32_t y = area.top; y < area.bottom; ++y) {
      // Flips the rows: at height 480, row 0 reads source row 479. Widening to size_t first keeps
      // the product from overflowing 32 bits.
      const uint32_t* source = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
      auto* target = reinterpret_cast<uint32_t*>(present.image.scanLine(y));
      // Format_RGB32 expects the top byte to be 0xFF, whatever the source holds there.
      for (int32_t x = area.left; x < area.right; ++x) target[x] = source[x] | 0xFF000000u;
    }
    present.pending |= QRect(area.left, area.top, area.right - area.left, area.bottom - area.top);
    // Within a paint the picture is drawn next anyway.
    const bool painting = WindowSystemIsMainThread() && record->inPaint;
    // One queued task serves every present made before it runs; pending gathers their areas.
    if (!present.repaintQueued && !painting) present.repaintQueued = queue = true;
  }
  if (queue) {
    // The task captures the handle, not the record, so a window gone by then is simply not found.
    MainThreadQueue([window] {
      std::shared_ptr<WindowRecord> target = WindowRecordFind(window);
      if (!target) return;
      QRect changed;
      {
        std::lock_guard lock(target->present.lock);
        changed = target->present.pending;
        target->present.pending = QRect();
        // Cleared under the same lock as pending, so a later present queues a new task and no area
        // is lost. This also has to happen when there is no widget, or the flag would block later
        // repaints.
        target->present.repaintQueued = false;
      }
      if (!target->widget) return;
      // The changed area is in buffer pixels, which do not match widget pixels once the picture is
      // scaled.
      if (target->fullScreen)
        target->widget->update();
      else
        target->widget->update(changed);
    });
  }
  return true;
}

// Tells where the client area lies within a presented screen frame, in that frame's pixels. A
// width or height of zero or less clears it, which returns full screen to the proportional fit. No
// repaint is requested here.
bool WindowPresentArea(WindowHandle window, double left, double top, double width, double height) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed) return false;
  std::lock_guard lock(record->present.lock);
  record->present.area = width > 0 && height > 0 ? QRectF(left, top, width, height) : QRectF();
  return true;
}

// Rows come out top-down, the reverse of what WindowPresent takes, with the top byte cleared.
// Before the first present the result is false, with both sizes 0 and the vector empty; for an
// unknown window the outputs stay untouched.
bool WindowPresentBufferCopy(WindowHandle window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  std::lock_guard lock(record->present.lock);
  const QImage& image = record->present.image;
  width = image.width();
  height = image.height();
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00FFFFFFu;
  }
  return !image.isNull();
}
