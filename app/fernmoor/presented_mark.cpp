/*
 * Times the game window's first pictures from a hook that runs after each presentation. The first
 * call for that window keeps its time in gFirstNs. Each call tests the back buffer until one finds
 * two different colours; that call writes both times and sets gMarked, so later calls return at
 * once.
 */
#include "app/fernmoor/presented_mark.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "graphics/image.h"
#include "platform/system/atomic_file.h"
#include "shell/engine_window_hooks.h"
#include "shell/game_window.h"

namespace {

std::atomic<int64_t> gFirstNs{0};
std::atomic<bool> gMarked{false};

bool SingleColour(const Image& back) {
  const uint32_t* pixels = back.colourPixels();
  if (!pixels) return true;
  const size_t count = static_cast<size_t>(back.width) * back.height;
  for (size_t i = 1; i < count; ++i)
    if (pixels[i] != pixels[0]) return false;
  return true;
}

// Called after every presentation, on the thread that presents.
void PresentedMark(EngineWindow& window, const WindowRect*) {
  if (&window != gGameWindow || gMarked) return;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t expected = 0;
  // Succeeds only while gFirstNs is still 0, so later calls leave the first time alone.
  gFirstNs.compare_exchange_strong(expected, now);
  // The colour test comes first: a single-coloured picture must not set gMarked, or the later one
  // would go unrecorded.
  if (SingleColour(window.backBuffer) || gMarked.exchange(true)) return;
  const std::string text = std::to_string(gFirstNs.load()) + "\n" + std::to_string(now) + "\n";
  AtomicFileReplace(std::getenv(kPresentedMarkVariable),
                    std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

void PresentedMarkInstallFromEnvironment() {
  const char* path = std::getenv(kPresentedMarkVariable);
  if (path && *path) gEngineWindowHooks.presented = PresentedMark;
}
