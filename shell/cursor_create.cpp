// Cursor descriptions become the window system's cursor objects.
#include <vector>

#include "platform/window/cursor.h"
#include "shell/cursor_file.h"

// Returns 0 for a description without frames. Frame pictures are copied in order because each step
// refers to its frame by index, and steps and rates grow in pairs so that entry i of both
// describes the same step.
CursorHandle CursorCreate(const CursorDescription& description) {
  if (description.frames.empty()) return 0;
  if (!description.animated()) {
    const std::vector<uint8_t>& picture = description.frames[0].picture;
    return CursorCreateFromFile(picture.data(), picture.size());
  }
  CursorAnimation animation;
  for (const CursorFrame& frame : description.frames) animation.frames.push_back(frame.picture);
  for (const CursorStep& step : description.steps) {
    animation.steps.push_back(step.frame);
    animation.rates.push_back(step.jiffies);
  }
  return CursorCreateAnimated(animation);
}

CursorHandle CursorSystemArrow() { return CursorArrow(); }
