// The game main: the body of the game thread. It prepares the game window
// and the display, then plays the story from "start.qzs", starting again
// from a fresh layer list after every return to the title, until the story
// ends or the program is to exit.
#pragma once

#include <cstdint>

#include "script/script_engine.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"

constexpr char kStartScriptName[] = "start.qzs";
constexpr char kSystemImageName[] = "system.qzg";

// The message window and the layer above it, made at every start of the story.
constexpr int32_t kMessageWindowLayer = 10;
constexpr double kMessageWindowX = 24.0;
constexpr double kMessageWindowY = 382.0;
constexpr WindowRect kMessageWindowTextArea{10, 5, 586, 78};
constexpr int32_t kOverMessageWindowLayer = 11;

// Whether the game starts in full screen: chosen before, or a desktop of 8
// bits per pixel or fewer, or one not taller or not wider than the window.
bool FullScreenWanted(bool storedFullScreen, int32_t desktopBitsPerPixel, int32_t desktopWidth, int32_t desktopHeight,
                      int32_t windowWidth, int32_t windowHeight);

// Appends the layer number to the text-window group unless it is already in
// it or the group is full; true when the number is in the group afterwards.
bool TextWindowGroupAdd(AppSettings& settings, uint32_t number);

// One start of the story: clears the restart request and auto mode, gives
// the window a new layer list (under the screen lock) holding the message
// window and the layer above it, links the engine to it, selects the text
// window, clears the history and the work images and ends the particle effect.
void GameStoryPrepare(ScriptEngine& engine, EngineWindow& window);

// The game main proper; gAppSettings, gScriptEngine and gGameWindow exist.
// Returns 0 when the story has ended or the program is to exit.
uint32_t GameMain();
