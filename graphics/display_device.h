// The display device: in drawing mode 1 the GPU renderer with its five pixel
// programs, which draws the layers as textured quads into a back buffer that
// is read back and presented like an ordinary frame; in drawing mode 0 no
// device. Full screen never changes the display mode: the window becomes a
// borderless full-screen window showing the picture scaled. There is no
// vertical blank to wait for off screen.
//
// Threads: every drawing entry (scene, present, re-creation) runs inside a
// screen update, under gScreenLock; device creation and the release of the
// resources take that lock themselves. The GPU context is taken at the
// scene's start and let go of at its present, so between the two the calling
// thread owns it; other entries take it for their own length (lock order:
// the screen lock, then the context).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "graphics/d3d_matrix.h"
#include "graphics/image.h"
#include "platform/window/messages.h"

// Present parameters of the current device.
struct PresentParameters {
  bool windowed = true;
  int32_t backBufferWidth = 0;  // 0: the window's client area (the game size)
  int32_t backBufferHeight = 0;
  bool swapFlip = false;  // flip with vertical sync, else discard
};

extern std::atomic<uint8_t> gMmxAvailable;
// The display connection (full-screen switching and the blank wait).
extern std::atomic<bool> gDirectDraw;
// The GPU context, made only in drawing mode 1.
extern std::atomic<bool> gDirect3D;
// The device: back buffer and programs made.
extern std::atomic<bool> gDirect3DDevice;
// Which of the five pixel programs (grey, sepia, negative, hard rule, soft
// rule) were made.
extern std::array<std::atomic<bool>, 5> gPixelShaders;
extern std::atomic<int32_t> gDisplayWidth;
extern std::atomic<int32_t> gDisplayHeight;
extern std::atomic<WindowHandle> gDisplayWindow;
extern std::atomic<uint8_t> gD3DFullScreen;  // wanted (the main thread's menu sets it)
extern std::atomic<uint8_t> gD3DVerticalSync;
extern std::atomic<uint8_t> gFullScreenUseDesktopSize;
extern std::atomic<int32_t> gFullScreenDesktopWidth;
extern std::atomic<int32_t> gFullScreenDesktopHeight;
extern std::atomic<uint8_t> gD3DFullScreenApplied;
extern PresentParameters gPresentParameters;
// GPU render targets: the back buffer, and the capture target of the game size.
extern uint32_t gBackBufferTarget;
extern uint32_t gCaptureRenderTarget;
// gCaptureImageSurface and gPresentedFrame (graphics/image.h) hold the
// captured frame and the last frame presented.
// Camera of the scene being drawn (view x projection).
extern Matrix4 gSceneViewProjection;

// The device draws: the context and the device both exist.
bool Direct3DActive();

// Where the game screen lies in a back buffer of width x height made for the
// desktop (full screen keeping its resolution), in back-buffer pixels: the
// game screen's corners through the camera, without a shake's view offset.
struct D3DArea {
  double left = 0, top = 0, right = 0, bottom = 0;
};
D3DArea D3DGameAreaInBackBuffer(int32_t width, int32_t height);

// The display mode the device reads: the primary screen, or the size set by
// a test (0 x 0 clears it).
void DisplayModeOverride(int32_t width, int32_t height);

bool DisplayInit(WindowHandle appWindow, uint32_t drawingMode);
void DisplayShutdown();
bool D3DDeviceCreate(WindowHandle window, int32_t width, int32_t height, bool fullScreen, bool verticalSync,
                     bool keepResolution);
bool D3DSceneBegin(float x, float y, float z);
bool D3DCaptureSceneBegin(float x, float y, float z);
bool D3DPresent();
bool D3DDeviceRecreateOnModeChange();
bool D3DResourcesRelease();
bool DisplayFullScreenEnter(WindowHandle window, int32_t width, int32_t height);
bool DisplayFullScreenLeave(WindowHandle window);
void DisplayWaitVBlank();

// The camera: view (look-at with the offset) times projection for a game
// screen of width x height; the aspect is the desktop's when given.
Matrix4 D3DCameraMatrix(int32_t width, int32_t height, float x, float y, float z, int32_t aspectWidth = 0,
                        int32_t aspectHeight = 0);
