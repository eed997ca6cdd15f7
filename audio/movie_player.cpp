/*
 * Plays a movie over a window by driving a shared graph. MoviePlay asks for the graph, listens to
 * the window and calls MoviePlayFile, which renders, runs and polls the graph, then fades the
 * sound and pauses it. gMoviePlaying links the two sides: HandleMessage clears it on a skip or a
 * closing window, and the polling loop sees that after its current wait.
 */
#include "audio/movie_player.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound_output.h"
#include "platform/movie/movie_graph.h"
#include "platform/system/clock.h"
#include "platform/system/path.h"
#include "platform/window/cursor.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "shell/app_settings.h"
#include "shell/app_window.h"
#include "shell/engine_window.h"

MoviePlayer gMoviePlayer;
std::atomic<uint8_t> gMoviePlaying{0};
std::atomic<uint8_t> gMovieEndedByStop{0};

namespace {

// Made and released on the main thread; used by the game thread between.
std::shared_ptr<MovieGraph> gMovieGraph;
std::mutex gMovieGraphLock;

std::shared_ptr<MovieGraph> GraphGet() {
  std::lock_guard lock(gMovieGraphLock);
  return gMovieGraph;
}

constexpr uint32_t kStartPolls = 10;
constexpr uint32_t kPollMs = 100;
constexpr uint32_t kFadeSteps = 10;
constexpr uint32_t kFadeStepMs = 50;
// How many zero-time waits the stop makes for the graph to answer.
constexpr int kStopWaits = 50;

// Scales nothing: the graph hands pictures of the rectangle's size; they are
// turned into bottom-up rows and shown at the rectangle's place.
class FramePresenter {
 public:
  FramePresenter(WindowHandle window, const WindowRect& rect) : window_(window), rect_(rect) {}
  // The buffer reaches from the window's corner to the picture's far edge, so left and top lie
  // inside it. With top 10 and height 100 it has 110 rows: picture row 0 goes to buffer row 99,
  // and row 99 to buffer row 0.
  void operator()(const uint32_t* pixels, int32_t width, int32_t height) {
    const int32_t fullWidth = rect_.left + width, fullHeight = rect_.top + height;
    picture_.resize(static_cast<size_t>(fullWidth) * static_cast<size_t>(fullHeight));
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      uint32_t* to = picture_.data() + static_cast<size_t>(fullHeight - 1 - (rect_.top + y)) * static_cast<size_t>(fullWidth) +
                     static_cast<size_t>(rect_.left);
      for (int32_t x = 0; x < width; ++x) to[x] = from[x] & 0x00FFFFFFu;
    }
    const WindowRect where{rect_.left, rect_.top, fullWidth, fullHeight};
    WindowPresent(window_, picture_.data(), fullWidth, fullHeight, &where);
  }

 private:
  WindowHandle window_;
  WindowRect rect_;
  std::vector<uint32_t> picture_;
};

}  // namespace

void MovieInit() {
  // Made before the lock is taken, so GraphGet does not wait for it. Without a sound output the
  // graph gets no mixer.
  std::shared_ptr<MovieGraph> graph = MovieGraphCreate(gSoundOutput ? &gSoundOutput->mixer : nullptr);
  std::lock_guard lock(gMovieGraphLock);
  gMovieGraph = std::move(graph);
}

void MovieRelease() {
  // Declared outside the locked block, so the reference is dropped after the lock is released. A
  // caller of GraphGet that still holds one keeps the graph alive.
  std::shared_ptr<MovieGraph> graph;
  {
    std::lock_guard lock(gMovieGraphLock);
    graph.swap(gMovieGraph);
  }
}

bool MovieGraphExists() { return GraphGet() != nullptr; }

int32_t MovieVolumeAttenuation(int32_t volume, bool logarithmic) {
  // Zero and below have no logarithm and give the lowest value directly. Volume 100 gives -3333
  // logarithmic and -9000 linear; 1000 gives 0 in both.
  if (volume <= 0) return -10000;
  if (logarithmic) return static_cast<int32_t>(std::trunc(std::log10(volume) * 3333.333333333333 - 10000));
  return static_cast<int32_t>(std::trunc(volume * 10.0 - 10000));
}

void MoviePlayer::HandleMessage(WindowHandle, uint32_t message, WPARAM, LPARAM) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      // Only the flag is cleared here; MoviePlayFile still fades the sound and pauses the graph.
      if (skippable) gMoviePlaying = 0;
      break;
    case WM_DESTROY:
    case kMessageListenerRemoved:
      if (std::shared_ptr<MovieGraph> graph = GraphGet()) {
        graph->Stop();
        gMoviePlaying = 0;
        // Ends at the first result other than a timeout, or after 50 tries, so an unanswered stop
        // cannot loop for ever.
        for (int i = 0; i < kStopWaits && graph->WaitForCompletion(0, nullptr) == MovieCompletion::kTimeout; ++i) {
        }
      } else {
        gMoviePlaying = 0;
      }
      gMovieEndedByStop = 1;
      break;
    case WM_DISPLAYCHANGE:
      if (gAppSettings && gAppSettings->gFullScreen) gMoviePlaying = 0;
      break;
    default:
      break;
  }
}

bool MoviePlayFile(MoviePlayer& player, WindowHandle window, std::string_view file, bool skippable,
                   const WindowRect* rect) {
  player.skippable = skippable ? 1 : 0;
  // This copy keeps the graph alive to the end of the function, even if MovieRelease runs
  // meanwhile. Without a graph nothing plays and the call still reports success.
  std::shared_ptr<MovieGraph> graph = GraphGet();
  if (!graph) return true;

  WindowRect area{};
  if (rect) {
    area = *rect;
  } else if (WindowClientRectGet(window, area)) {
    area = {0, 0, area.right - area.left, area.bottom - area.top};
  }
  bool failed = false, result = true;
  const std::optional<std::string> path =
      file.size() <= kMovieNameMax ? PathResolve(file) : std::nullopt;
  if (!path || !graph->Render(*path, area.right - area.left, area.bottom - area.top,
                              FramePresenter(window, area), nullptr)) {
    failed = true;
    result = false;
  } else {
    const int32_t volume = player.volume;
    graph->VolumeSet(MovieVolumeAttenuation(volume, gMovieVolumeLog != 0));
    graph->SeekStart();
    graph->Run();
    // Waits up to ten times 100 ms for the position to pass 1, and gives up early when it cannot
    // be read.
    for (uint32_t i = 0; i < kStartPolls; ++i) {
      ClockSleep(kPollMs);
      int64_t position = 0;
      if (!graph->PositionGet(position) || position > 1) break;
    }
    ClockSleep(kPollMs);
    const bool cursorWasShown = player.cursorHiddenCopy == 0;
    if (cursorWasShown) WindowSend(window, kMessageCursorHide, 0, 0);
    int32_t cursorX = 0, cursorY = 0;
    CursorPositionGet(cursorX, cursorY);
    gMoviePlaying = 1;
    for (;;) {
      const MovieCompletion completion = graph->WaitForCompletion(kPollMs, nullptr);
      if (completion == MovieCompletion::kComplete || completion == MovieCompletion::kStopped) break;
      if (completion == MovieCompletion::kError) {
        failed = true;
        break;
      }
      int32_t nowX = 0, nowY = 0;
      if (cursorWasShown && CursorPositionGet(nowX, nowY) && (nowX != cursorX || nowY != cursorY))
        WindowSend(window, kMessageCursorShow, 0, 0);
      if (gMoviePlaying != 1) break;
    }
    // The sound fades out over half a second, the same way in both volume modes.
    for (uint32_t i = kFadeSteps; i >= 1; --i) {
      // At volume 1000 the steps run 0, -1000 and so on to -9000; the call after the loop sets the
      // last one, -10000.
      graph->VolumeSet(static_cast<int32_t>(std::trunc(static_cast<double>(i) * player.volume - 10000)));
      ClockSleep(kFadeStepMs);
    }
    graph->VolumeSet(-10000);
    graph->Pause();
    gMoviePlaying = 0;
  }
  // Reached after a failed render too, so the cursor state is settled before the message box
  // opens.
  WindowSend(window, player.cursorHiddenCopy == 0 ? kMessageCursorShow : kMessageCursorHide, 0, 0);
  if (failed)
    MessageBox(gAppSettings ? gAppSettings->gAppWindow : 0, kMovieErrorText, kMovieErrorCaption, MB_ICONEXCLAMATION);
  return result;
}

bool MoviePlay(MoviePlayer& player, EngineWindow& window, std::string_view file, bool skippable) {
  MovieInitRequest();
  player.cursorHiddenCopy = window.cursorHidden.load();
  const WindowRect area{0, 0, window.clientWidth, window.clientHeight};
  // Cleared before the listener is added, because from then on HandleMessage may set it.
  gMovieEndedByStop = 0;
  EngineWindowListenerAdd(window, &player);
  const bool result = MoviePlayFile(player, window.window, file, skippable, &area);
  EngineWindowListenerRemove(window, &player);
  MovieReleaseRequest();
  window.cursorHidden = player.cursorHiddenCopy.load();
  return result;
}
