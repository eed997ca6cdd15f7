// Movie playback: a movie file from the disk played over the game window's
// client area, its sound in the sound output, until it ends or the player
// skips it. The graph is made and released on the main thread through the
// application window's requests; the game thread drives the playing and
// polls for the end. The player listens to the game window while the movie
// plays, so that a key or a click can skip it and a closing window stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/window/messages.h"
#include "shell/message_listener.h"

class EngineWindow;
class MovieGraph;

class MoviePlayer : public MessageListener {
 public:
  MoviePlayer() { kind = kListenerKindMovie; }
  void HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) override;

  std::atomic<int32_t> volume{1000};  // 0..1000
  std::atomic<uint8_t> cursorHiddenCopy{0};
  std::atomic<uint8_t> skippable{0};
};

extern MoviePlayer gMoviePlayer;
// Set while a movie plays; a skip or a stop clears it.
extern std::atomic<uint8_t> gMoviePlaying;
extern std::atomic<uint8_t> gMovieEndedByStop;

constexpr char kMovieErrorText[] = "DirectShow VideoDecoderError";
constexpr char kMovieErrorCaption[] = "Error";
// Longest file name a movie may have.
constexpr size_t kMovieNameMax = 260;

// Main thread (requests 0x8008 and 0x8009): makes the graph (releasing one
// left over), and releases it.
void MovieInit();
void MovieRelease();
// Whether a graph exists now.
bool MovieGraphExists();

// The movie volume as the graph takes it: hundredths of a decibel.
int32_t MovieVolumeAttenuation(int32_t volume, bool logarithmic);

// The command's body, on the game thread: the graph made, the player
// listening, the movie played over the client area, the graph released.
bool MoviePlay(MoviePlayer& player, EngineWindow& window, std::string_view file, bool skippable);
// Plays file (CP932) over rect of the window (none: its client area).
bool MoviePlayFile(MoviePlayer& player, WindowHandle window, std::string_view file, bool skippable,
                   const WindowRect* rect);
