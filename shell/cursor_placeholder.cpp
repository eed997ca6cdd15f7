// PLACEHOLDER until the window system provides cursors: a cursor is only the
// recorded description, and its handle the record's number. The real
// implementation decodes the pictures and builds the (animated) cursor.
#include "shell/cursor_placeholder.h"

#include <mutex>
#include <vector>

namespace {

constexpr CursorHandle kSystemArrow = 1;

std::mutex gRecordedLock;
std::vector<CursorDescription>& Recorded() {
  static std::vector<CursorDescription> recorded;
  return recorded;
}

}  // namespace

CursorHandle CursorCreate(const CursorDescription& description) {
  std::lock_guard<std::mutex> lock(gRecordedLock);
  Recorded().push_back(description);
  return kSystemArrow + Recorded().size();
}

CursorHandle CursorSystemArrow() { return kSystemArrow; }

std::optional<CursorDescription> CursorPlaceholderDescription(CursorHandle handle) {
  std::lock_guard<std::mutex> lock(gRecordedLock);
  if (handle <= kSystemArrow || handle - kSystemArrow > Recorded().size()) return std::nullopt;
  return Recorded()[handle - kSystemArrow - 1];
}
