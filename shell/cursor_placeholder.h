// PLACEHOLDER until the window system provides cursors: CursorCreate and
// CursorSystemArrow only record what they were given and hand out handles.
// This lookup lets tests see what a handle stands for; it goes away when the
// real cursor objects are wired in.
#pragma once

#include <optional>

#include "shell/cursor_file.h"

// The description a handle was made from; none for 0, the system arrow or an
// unknown handle.
std::optional<CursorDescription> CursorPlaceholderDescription(CursorHandle handle);
