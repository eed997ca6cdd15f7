// Cursor objects, the current cursor, the display count and animation.
#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <unordered_map>

#include "platform/window/window_private.h"

namespace {

struct CursorRecord {
  std::vector<QImage> frames;
  // Empty for a cursor made from a single file, which CursorFor shows as frame 0.
  // CursorCreateAnimated fills this and stepMs together, so their lengths agree.
  std::vector<size_t> steps;      // frame index of each step
  std::vector<int> stepMs;        // time of each step
  QPoint hotspot;
  // QPixmap needs the GUI thread, while the QImage frames can be decoded on another one.
  std::vector<QCursor> cursors;   // made on the main thread when first shown
};

// Has no record in gCursors, so validity checks and lookups must treat it apart.
constexpr CursorHandle kArrow = 1;

std::mutex gCursorLock;
std::unordered_map<CursorHandle, std::shared_ptr<CursorRecord>> gCursors;
// Guarded by gCursorLock like the map. Starting at 0x100 keeps new handles clear of kArrow and of
// 0, which reports failure.
CursorHandle gNextCursor = 0x100;
std::atomic<CursorHandle> gCurrent{kArrow};
// The pointer is visible while this is 0 or more.
std::atomic<int> gShowCount{0};
// Main thread only.
QTimer* gAnimationTimer = nullptr;
size_t gAnimationStep = 0;
CursorHandle gAnimated = 0;

uint32_t Read16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Decodes the first picture of a cursor file and its hotspot.
bool CursorFileDecode(const uint8_t* data, size_t size, QImage& image, QPoint& hotspot) {
  // The file header takes 6 bytes and the first directory entry 16.
  if (!data || size < 6 + 16) return false;
  if (Read16(data) != 0 || Read16(data + 2) != 2 || Read16(data + 4) == 0) return false;
  const uint8_t* entry = data + 6;
  const uint32_t bytes = Read32(entry + 8), offset = Read32(entry + 12);
  // Testing offset > size first keeps size - offset from wrapping. The minimum of 8 bytes covers
  // the signature bytes read below.
  if (offset < 6 + 16 || offset > size || bytes > size - offset || bytes < 8) return false;
  hotspot = QPoint(static_cast<int>(Read16(entry + 4)), static_cast<int>(Read16(entry + 6)));
  // The toolkit reads icon directories; a cursor directory differs in its
  // type and in the two words that hold the hotspot.
  QByteArray icon(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  icon[2] = 1;
  icon[6 + 4] = 1, icon[6 + 5] = 0;  // planes
  const uint8_t* picture = data + offset;
  const bool png = picture[0] == 0x89 && picture[1] == 'P';
  // A bitmap header holds its bit count at byte 14, so 16 bytes must be present to read it. A PNG
  // has no such header and is entered as 32.
  const uint32_t bitCount = (!png && bytes >= 16) ? Read16(picture + 14) : 32;
  icon[6 + 6] = static_cast<char>(bitCount & 0xFF), icon[6 + 7] = static_cast<char>(bitCount >> 8);
  // Only the first picture is used.
  icon[4] = 1, icon[5] = 0;
  QBuffer buffer(&icon);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  image = reader.read();
  return !image.isNull();
}

// The returned pointer keeps the record alive even if CursorDestroy removes it from the map
// meanwhile.
std::shared_ptr<CursorRecord> CursorFind(CursorHandle cursor) {
  std::lock_guard lock(gCursorLock);
  auto it = gCursors.find(cursor);
  return it == gCursors.end() ? nullptr : it->second;
}

CursorHandle CursorAdd(std::shared_ptr<CursorRecord> record) {
  std::lock_guard lock(gCursorLock);
  CursorHandle handle = gNextCursor++;
  gCursors[handle] = std::move(record);
  return handle;
}

QCursor CursorFor(CursorHandle handle, size_t step) {
  std::shared_ptr<CursorRecord> record = CursorFind(handle);
  if (!record || record->frames.empty()) return QCursor(Qt::ArrowCursor);
  if (record->cursors.empty()) {
    for (const QImage& frame : record->frames)
      record->cursors.emplace_back(QPixmap::fromImage(frame), record->hotspot.x(), record->hotspot.y());
  }
  // The step counter grows without limit and is wrapped here: with steps 0, 1, 2, 1, step 6 is
  // entry 2 and shows frame 2.
  const size_t frame = record->steps.empty() ? 0 : record->steps[step % record->steps.size()];
  return record->cursors[std::min(frame, record->cursors.size() - 1)];
}

// Keeps the animation going in a loop: the timer raises the step and calls CursorApplyToAll, which
// comes back here to start the timer for the new step. A static or hidden cursor breaks the loop
// by stopping the timer.
void AnimationUpdate() {
  const CursorHandle current = gCurrent.load();
  std::shared_ptr<CursorRecord> record = CursorFind(current);
  const bool animated = record && record->steps.size() > 1 && gShowCount.load() >= 0;
  if (!animated) {
    if (gAnimationTimer) gAnimationTimer->stop();
    // Forgetting the handle makes the animation begin at step 0 when it is shown again.
    gAnimated = 0;
    return;
  }
  if (!gAnimationTimer) {
    gAnimationTimer = new QTimer;
    gAnimationTimer->setSingleShot(true);
    QObject::connect(gAnimationTimer, &QTimer::timeout, [] {
      ++gAnimationStep;
      CursorApplyToAll();
    });
  }
  if (gAnimated != current) {
    gAnimated = current;
    gAnimationStep = 0;
  }
  // The timer fires once per start because steps may differ in length. A time of 0 would fire on
  // every pass of the event loop, so 1 ms is the least.
  gAnimationTimer->start(std::max(record->stepMs[gAnimationStep % record->stepMs.size()], 1));
}

// Widgets and the animation timer belong to the main thread, so other threads queue the update.
void ApplyEverywhere() {
  if (WindowSystemIsMainThread())
    CursorApplyToAll();
  else
    MainThreadQueue(CursorApplyToAll);
}

}  // namespace

void CursorApplyToWidget(QWidget* widget) {
  if (gShowCount.load() < 0) {
    widget->setCursor(Qt::BlankCursor);
    return;
  }
  const CursorHandle current = gCurrent.load();
  widget->setCursor(current == kArrow || current == 0 ? QCursor(Qt::ArrowCursor) : CursorFor(current, gAnimationStep));
}

void CursorApplyToAll() {
  // Must come before the loop, as it may reset the step that the widgets are about to show.
  AnimationUpdate();
  for (WindowWidget* widget : WindowWidgetsAll()) CursorApplyToWidget(widget);
}

CursorHandle CursorArrow() { return kArrow; }

CursorHandle CursorCreateFromFile(const uint8_t* data, size_t size) {
  auto record = std::make_shared<CursorRecord>();
  QImage image;
  if (!CursorFileDecode(data, size, image, record->hotspot)) return 0;
  record->frames.push_back(std::move(image));
  return CursorAdd(std::move(record));
}

CursorHandle CursorCreateAnimated(const CursorAnimation& animation) {
  auto record = std::make_shared<CursorRecord>();
  for (const std::vector<uint8_t>& bytes : animation.frames) {
    QImage image;
    QPoint hotspot;
    if (!CursorFileDecode(bytes.data(), bytes.size(), image, hotspot)) return 0;
    // The first picture sets the hotspot for the whole animation.
    if (record->frames.empty()) record->hotspot = hotspot;
    record->frames.push_back(std::move(image));
  }
  if (record->frames.empty()) return 0;
  const size_t stepCount = animation.steps.empty() ? record->frames.size() : animation.steps.size();
  for (size_t i = 0; i < stepCount; ++i) {
    // Without a step list the frames play in file order. An index beyond the frames rejects the
    // whole animation.
    const size_t frame = animation.steps.empty() ? i : animation.steps[i];
    if (frame >= record->frames.size()) return 0;
    const uint32_t rate = i < animation.rates.size() ? animation.rates[i] : animation.defaultRate;
    record->steps.push_back(frame);
    // Rates count sixtieths of a second: 10 gives 166 ms. The cap of 60000 keeps the product at
    // 60,000,000, well within 32 bits.
    record->stepMs.push_back(static_cast<int>(std::min<uint32_t>(rate, 60000) * 1000 / 60));
  }
  return CursorAdd(std::move(record));
}

void CursorDestroy(CursorHandle cursor) {
  if (cursor == kArrow) return;
  {
    // The lock ends with this block because ApplyEverywhere can reach CursorFind, which takes the
    // same non-recursive mutex.
    std::lock_guard lock(gCursorLock);
    gCursors.erase(cursor);
  }
  CursorHandle expected = cursor;
  // Falls back to the arrow only if the destroyed cursor is still current, so a cursor set
  // meanwhile by another thread is kept.
  if (gCurrent.compare_exchange_strong(expected, kArrow)) ApplyEverywhere();
}

bool CursorIsValid(CursorHandle cursor) { return cursor == kArrow || CursorFind(cursor) != nullptr; }

bool CursorInfoGet(CursorHandle cursor, int32_t& hotspotX, int32_t& hotspotY, int32_t& width, int32_t& height,
                   size_t& frames) {
  std::shared_ptr<CursorRecord> record = CursorFind(cursor);
  if (!record || record->frames.empty()) return false;
  hotspotX = record->hotspot.x();
  hotspotY = record->hotspot.y();
  width = record->frames[0].width();
  height = record->frames[0].height();
  // Counts steps, not pictures: three pictures played as 0, 1, 2, 1 give 4.
  frames = record->steps.empty() ? 1 : record->steps.size();
  return true;
}

CursorHandle CursorSet(CursorHandle cursor) {
  if (cursor != 0 && !CursorIsValid(cursor)) cursor = kArrow;
  // Both 0 and an unknown handle select the arrow, so gCurrent does not become 0 here.
  const CursorHandle previous = gCurrent.exchange(cursor == 0 ? kArrow : cursor);
  if (previous != gCurrent.load()) ApplyEverywhere();
  return previous;
}

CursorHandle CursorCurrent() { return gCurrent.load(); }

int CursorShow(bool show) {
  const int count = show ? ++gShowCount : --gShowCount;
  // Visibility changes between 0 and -1, so other counts need no update.
  if (count == 0 || count == -1) ApplyEverywhere();
  return count;
}

int CursorShowCount() { return gShowCount.load(); }

void WindowClassCursorSet(WindowHandle window, CursorHandle cursor) {
  // Stores the handle without applying it to any widget.
  if (std::shared_ptr<WindowRecord> record = WindowRecordFind(window)) record->classCursor = cursor;
}

CursorHandle WindowClassCursorGet(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record ? record->classCursor.load() : 0;
}

bool CursorPositionGet(int32_t& x, int32_t& y) {
  if (!WindowSystemIsMainThread()) {
    // The call hands back a single integer, so both coordinates are packed into it and taken apart
    // here.
    intptr_t packed = WindowMainThreadCall([] {
      QPoint p = QCursor::pos();
      return static_cast<intptr_t>(MakeLParam(p.x(), p.y()));
    });
    x = XFromLParam(packed);
    y = YFromLParam(packed);
    return true;
  }
  const QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
  return true;
}

bool CursorPositionSet(int32_t x, int32_t y) {
  // The lambda calls this function again on the main thread, where this test fails and the move is
  // carried out.
  if (!WindowSystemIsMainThread())
    return WindowMainThreadCall([=] { return static_cast<intptr_t>(CursorPositionSet(x, y)); }) != 0;
  // Wayland lets no client move the pointer.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  QCursor::setPos(x, y);
  return true;
}
