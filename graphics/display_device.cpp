/*
 * Makes, uses and releases the GPU device, and carries each finished frame to the window.
 * DisplayInit must open the GPU before D3DDeviceCreate can build the programs and the back buffer.
 * A frame then runs from D3DSceneBegin, which binds and clears the back buffer and sets the
 * camera, to D3DPresent, which reads the pixels back into gPresentedFrame and shows them. A
 * per-thread scope holds the GPU context between those two calls. Full-screen switches only record
 * a wish, which D3DDeviceRecreateOnModeChange carries out by releasing and making the device
 * again.
 */
#include "graphics/display_device.h"

#include <memory>

#include "graphics/cpu_features.h"
#include "graphics/display_state.h"
#include "platform/gpu/gpu.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "shell/engine_window.h"
#include "shell/screen_lock.h"

std::atomic<uint8_t> gMmxAvailable{0};
std::atomic<bool> gDirectDraw{false};
std::atomic<bool> gDirect3D{false};
std::atomic<bool> gDirect3DDevice{false};
std::array<std::atomic<bool>, 5> gPixelShaders{};
std::atomic<int32_t> gDisplayWidth{0};
std::atomic<int32_t> gDisplayHeight{0};
std::atomic<WindowHandle> gDisplayWindow{0};
std::atomic<uint8_t> gD3DFullScreen{0};
std::atomic<uint8_t> gD3DVerticalSync{0};
std::atomic<uint8_t> gFullScreenUseDesktopSize{0};
std::atomic<int32_t> gFullScreenDesktopWidth{0};
std::atomic<int32_t> gFullScreenDesktopHeight{0};
// The mode last acted on; a difference from gD3DFullScreen is what asks for a new device.
std::atomic<uint8_t> gD3DFullScreenApplied{0};
PresentParameters gPresentParameters;
uint32_t gBackBufferTarget = 0;
uint32_t gCaptureRenderTarget = 0;
Matrix4 gSceneViewProjection;

namespace {

std::atomic<int32_t> gModeOverrideWidth{0};
std::atomic<int32_t> gModeOverrideHeight{0};

// The context from a scene's start to its present, on the drawing thread.
thread_local std::unique_ptr<GpuContextScope> tSceneScope;

// A second scene start before the present keeps the scope already held.
void SceneScopeTake() {
  if (!tSceneScope) tSceneScope = std::make_unique<GpuContextScope>();
}

void DisplayModeGet(int32_t& width, int32_t& height) {
  width = gModeOverrideWidth;
  height = gModeOverrideHeight;
  // The override counts only when both sides are above 0; otherwise the real screen size is read.
  if (width > 0 && height > 0) return;
  const ScreenInfo screen = ScreenInfoGet();
  width = screen.width;
  height = screen.height;
}

void DeviceForget() {
  gDirect3DDevice = false;
  gDirect3DActive = false;
  for (auto& shader : gPixelShaders) shader = false;
}

}  // namespace

bool Direct3DActive() { return gDirect3D && gDirect3DDevice; }

D3DArea D3DGameAreaInBackBuffer(int32_t width, int32_t height) {
  const Matrix4 camera = D3DCameraMatrix(gDisplayWidth, gDisplayHeight, 0, 0, 0, gFullScreenDesktopWidth,
                                         gFullScreenDesktopHeight);
  // Multiplies the row vector (x, y, 0, 1) by the camera, so the third matrix row drops out. After
  // the division by w, -1..1 becomes 0..width, and y is turned over because clip space has its top
  // at +1.
  auto place = [&](float x, float y, double& px, double& py) {
    const double cx = x * camera.at(0, 0) + y * camera.at(1, 0) + camera.at(3, 0);
    const double cy = x * camera.at(0, 1) + y * camera.at(1, 1) + camera.at(3, 1);
    const double cw = x * camera.at(0, 3) + y * camera.at(1, 3) + camera.at(3, 3);
    px = (cx / cw + 1) / 2 * width;
    py = (1 - cy / cw) / 2 * height;
  };
  D3DArea area;
  place(0, 0, area.left, area.top);
  // For a 640 x 480 game in a 1920 x 1080 back buffer the area runs from about x 240 to 1679,
  // leaving bars at the sides.
  place(static_cast<float>(gDisplayWidth), static_cast<float>(gDisplayHeight), area.right, area.bottom);
  return area;
}

void DisplayModeOverride(int32_t width, int32_t height) {
  gModeOverrideWidth = width;
  gModeOverrideHeight = height;
}

Matrix4 D3DCameraMatrix(int32_t width, int32_t height, float x, float y, float z, int32_t aspectWidth,
                        int32_t aspectHeight) {
  const float w = static_cast<float>(width) + 0.5f, h = static_cast<float>(height) + 0.5f;
  // The eye stands half the shorter side away and the view angle is 90 degrees, so at z 0 it sees
  // exactly that side: for height 480 it is 240.25 away and sees 240.25 up and down. The up vector
  // (0, -1, 0) makes y grow downwards, as in image pixels.
  const float m = std::min(w, h);
  const Matrix4 view = MatrixMultiply(MatrixLookAtLH({w / 2, h / 2, m / 2}, {w / 2, h / 2, 0}, {0, -1, 0}),
                                      MatrixTranslation(x, y, z));
  float aspect = std::max(w, h) / m;
  if (aspectWidth > 0 && aspectHeight > 0) {
    // Only the aspect changes here: a wider desktop sees more at the sides while the game keeps
    // its full height.
    aspect = static_cast<float>(std::max(aspectWidth, aspectHeight)) /
             static_cast<float>(std::min(aspectWidth, aspectHeight));
  }
  return MatrixMultiply(view, MatrixPerspectiveFovLH(1.5707964f, aspect, 0.0f, 1000.0f));
}

bool DisplayInit(WindowHandle, uint32_t drawingMode) {
  gMmxAvailable = MmxDetect() ? 1 : 0;
  // The window system is the display connection; it has no modes to change.
  gDirectDraw = true;
  // When the GPU cannot be opened the function still succeeds, and gDirect3D stays false so that
  // the device code is passed over.
  if (drawingMode == 1) gDirect3D = GpuOpen();
  return gDirectDraw;
}

void DisplayShutdown() {
  // The resources go first, while the context still exists, and this thread's scope is dropped
  // before GpuClose.
  D3DResourcesRelease();
  tSceneScope.reset();
  GpuClose();
  gDirect3D = false;
  gDirectDraw = false;
}

// False means only that the pixel programs could not be built. True does not promise a device: it
// is also returned without a GPU, without the context, or without a back buffer, so callers look
// at gDirect3DDevice.
bool D3DDeviceCreate(WindowHandle window, int32_t width, int32_t height, bool fullScreen, bool verticalSync,
                     bool keepResolution) {
  gDisplayWindow = window;
  gDisplayWidth = width;
  gDisplayHeight = height;
  gD3DVerticalSync = verticalSync ? 1 : 0;
  gFullScreenUseDesktopSize = keepResolution ? 1 : 0;
  if (!gDirect3D) return true;
  bool programs = false;
  {
    // Made under the screen lock, as every drawing is; the box below waits
    // with no lock held.
    std::lock_guard screen(gScreenLock);
    GpuContextScope scope;
    if (!scope.Held()) return true;
    programs = GpuProgramsBuild();
    if (programs) {
      int32_t modeWidth = 0, modeHeight = 0;
      DisplayModeGet(modeWidth, modeHeight);
      PresentParameters parameters;
      parameters.windowed = !fullScreen;
      parameters.swapFlip = verticalSync;
      int32_t backWidth = width, backHeight = height;  // windowed: the client area, the game size
      if (fullScreen) {
        if (keepResolution && modeWidth > 0 && modeHeight > 0) {
          gFullScreenDesktopWidth = modeWidth;
          gFullScreenDesktopHeight = modeHeight;
          backWidth = modeWidth;
          backHeight = modeHeight;
        } else {
          // With 0 x 0, D3DCameraMatrix falls back to the aspect of the game screen.
          gFullScreenDesktopWidth = 0;
          gFullScreenDesktopHeight = 0;
        }
        // Set for full screen only; in a window both stay 0 and D3DPresent uses the game size
        // instead.
        parameters.backBufferWidth = backWidth;
        parameters.backBufferHeight = backHeight;
      }
      GpuTargetRelease(gBackBufferTarget);
      gBackBufferTarget = GpuTargetCreate(backWidth, backHeight);
      if (!gBackBufferTarget) {
        // The programs are given back so that no half-made device remains; the device flags have
        // not been set yet.
        GpuProgramsRelease();
        return true;  // no device; nothing said
      }
      gPresentParameters = parameters;
      GpuSwapIntervalSet(verticalSync ? 1 : 0);
      // Slot 0 stands for program 1, up to slot 4 for program 5.
      for (int i = 0; i < 5; ++i) gPixelShaders[i] = GpuProgramReady(i + 1);
      // Set last, once the programs and the back buffer exist, because Direct3DActive goes by this
      // flag.
      gDirect3DDevice = true;
      gDirect3DActive = true;
    }
  }
  if (!programs) {
    // Shown with the context let go of, so that no drawing thread waits on
    // the box; inside a screen update (a re-creation) the screen lock is
    // still held, and the window shows the box itself.
    static const char kText[] = "PixelShader Not Found\n\nThe graphic mode is made the ordinary mode.";
    // Static, because WindowPost hands over only the pointers, and the message may be read after
    // this function has returned.
    static const char kCaption[] = "Direct3D DeviceCreateError";
    if (gScreenLock.HeldByThisThread())
      WindowPost(window, kMessageConfirmOk, reinterpret_cast<WPARAM>(kCaption), reinterpret_cast<LPARAM>(kText));
    else
      MessageBox(window, kText, kCaption, MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

bool D3DSceneBegin(float x, float y, float z) {
  // Without a GPU there is nothing to prepare, and that counts as success.
  if (!gDirect3D) return true;
  if (!gDisplayWindow || !gDirect3DDevice) return false;
  SceneScopeTake();
  if (!tSceneScope->Held() || !GpuTargetBind(gBackBufferTarget)) return false;
  GpuClear(0xFF000000);
  // The stored desktop size may be left from an earlier full-screen device, as windowed creation
  // does not clear it, so the present mode is tested as well.
  const bool desktopAspect = gFullScreenUseDesktopSize && gD3DFullScreen;
  gSceneViewProjection = D3DCameraMatrix(gDisplayWidth, gDisplayHeight, x, y, z,
                                         desktopAspect ? gFullScreenDesktopWidth.load() : 0,
                                         desktopAspect ? gFullScreenDesktopHeight.load() : 0);
  return true;
}

bool D3DCaptureSceneBegin(float x, float y, float z) {
  if (!Direct3DActive()) return false;
  GpuContextScope scope;
  // The caller must have bound the capture target before this call; nothing is bound here. The
  // camera takes no desktop aspect, since that target has the game's size.
  if (!GpuTargetBound() || !GpuClear(0xFF000000)) return false;
  gSceneViewProjection = D3DCameraMatrix(gDisplayWidth, gDisplayHeight, x, y, z);
  return true;
}

bool D3DPresent() {
  if (!Direct3DActive()) {
    tSceneScope.reset();
    return true;
  }
  bool presented = false;
  {
    GpuContextScope scope;
    const int32_t width = gPresentParameters.windowed ? gDisplayWidth.load() : gPresentParameters.backBufferWidth;
    const int32_t height = gPresentParameters.windowed ? gDisplayHeight.load() : gPresentParameters.backBufferHeight;
    // The frame image is kept from one present to the next and made again only when the size
    // changes or it has no pixels.
    if (gPresentedFrame.width != width || gPresentedFrame.height != height || !gPresentedFrame.colourPixels()) {
      ImageCreate(gPresentedFrame, width, height, 32);
    }
    if (gPresentedFrame.colourPixels() && GpuTargetRead(gBackBufferTarget, gPresentedFrame.colourPixels())) {
      ImageChanged(gPresentedFrame);
      // A frame of the desktop's size fills the screen; the window maps the
      // mouse through the place of the game screen in it.
      D3DArea area;
      // For a frame of the game's own size the area stays all zero.
      if (width != gDisplayWidth || height != gDisplayHeight) area = D3DGameAreaInBackBuffer(width, height);
      WindowPresentArea(gDisplayWindow, area.left, area.top, area.right - area.left, area.bottom - area.top);
      WindowPresent(gDisplayWindow, gPresentedFrame.colourPixels(), width, height, nullptr);
      presented = true;
    }
  }
  // Let go of whatever the outcome, and before D3DResourcesRelease, which takes the screen lock
  // first and the context second.
  tSceneScope.reset();
  if (!presented) {
    // The device's frame could not be had: make it again; every image makes
    // its tiles again when next drawn.
    D3DResourcesRelease();
    // Releasing leaves gPresentParameters alone, so the new device gets the same mode as the lost
    // one.
    D3DDeviceCreate(gDisplayWindow, gDisplayWidth, gDisplayHeight, !gPresentParameters.windowed, gD3DVerticalSync,
                    gFullScreenUseDesktopSize);
  }
  return true;
}

bool D3DDeviceRecreateOnModeChange() {
  if (!gDisplayWindow) return false;
  if (gDirect3D && gD3DFullScreen != gD3DFullScreenApplied) {
    // Copied once, as the main thread may change the wish while the device is being made.
    const uint8_t wanted = gD3DFullScreen;
    // Marked as applied before the attempt, so that a failure does not repeat the same mode at
    // every update.
    gD3DFullScreenApplied = wanted;
    D3DResourcesRelease();
    D3DDeviceCreate(gDisplayWindow, gDisplayWidth, gDisplayHeight, wanted != 0, gD3DVerticalSync,
                    gFullScreenUseDesktopSize);
    // On failure the wish flips to the other mode. If full screen failed, wanted is 0 and applied
    // is 1, so the next call tries a windowed device.
    if (!gDirect3DDevice) gD3DFullScreen = wanted ? 0 : 1;
  }
  return true;
}

bool D3DResourcesRelease() {
  std::lock_guard screen(gScreenLock);
  GpuContextScope scope;
  {
    std::lock_guard lock(gImageList.lock);
    // Every listed image loses its tiles, since they live on the device being released. The list
    // lock keeps the list steady during the walk.
    for (Image* image : gImageList.images) TileArrayRelease(*image);
  }
  ImageClear(gCaptureImageSurface);
  GpuTargetRelease(gCaptureRenderTarget);
  gCaptureRenderTarget = 0;
  GpuProgramsRelease();
  GpuTargetRelease(gBackBufferTarget);
  // Cleared so that a later creation or release does not use the old target's number.
  gBackBufferTarget = 0;
  DeviceForget();
  return true;
}

bool DisplayFullScreenEnter(WindowHandle, int32_t, int32_t) {
  if (Direct3DActive()) {
    gD3DFullScreen = 1;  // the device is made again at the next screen update
    return true;
  }
  // No mode change: the window shows the picture scaled over the screen.
  return gDirectDraw;
}

bool DisplayFullScreenLeave(WindowHandle) {
  if (Direct3DActive()) {
    // Only a wish, as on entering: the present device goes on drawing until
    // D3DDeviceRecreateOnModeChange runs.
    gD3DFullScreen = 0;
    return true;
  }
  return gDirectDraw;
}

void DisplayWaitVBlank() {
  // Frames are read back and painted by the window system: no blank to wait for.
}
