/*
 * Sets the game thread up once, then loops: GameStoryPrepare rebuilds the layers, ScriptLoad loads
 * the start script and ScriptRun plays it, again and again while gRestartRequest is 1 afterwards.
 * Settings, engine and window are globals that have to exist before GameMain is called.
 * gScreenLock guards the layer list and the images against the frame thread, while script code
 * runs under the engine lock. The window handle and input record published during the setup are
 * withdrawn at the end.
 */
#include "script/game_main.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "graphics/display_device.h"
#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_text.h"
#include "graphics/image.h"
#include "graphics/image_load.h"
#include "graphics/particle_state.h"
#include "platform/system/clock.h"
#include "script/flow_commands.h"
#include "script/interpreter.h"
#include "script/interpreter_inputs.h"
#include "script/script_load.h"
#include "shell/engine_lock.h"
#include "shell/game_window.h"
#include "shell/random.h"
#include "shell/screen_lock.h"
#include "shell/startup.h"
#include "shell/window_graphics.h"

bool FullScreenWanted(bool storedFullScreen, int32_t desktopBitsPerPixel, int32_t desktopWidth, int32_t desktopHeight,
                      int32_t windowWidth, int32_t windowHeight) {
  // A desktop of exactly the window's size counts as too small: a 640 by 480 window on a 640 by
  // 480 desktop gives true.
  return storedFullScreen || desktopBitsPerPixel <= 8 || desktopHeight <= windowHeight || desktopWidth <= windowWidth;
}

bool TextWindowGroupAdd(AppSettings& settings, uint32_t number) {
  // A count above the maximum is cut down, so neither the search nor the append can leave the
  // array.
  const uint32_t count = std::min<uint32_t>(settings.gTextWindowGroupCount, kTextWindowGroupMax);
  for (uint32_t i = 0; i < count; ++i) {
    if (settings.gTextWindowGroup[i] == number) return true;
  }
  if (count >= static_cast<uint32_t>(kTextWindowGroupMax)) return false;
  settings.gTextWindowGroup[count] = number;
  settings.gTextWindowGroupCount = count + 1;
  return true;
}

void GameStoryPrepare(ScriptEngine& engine, EngineWindow& window) {
  AppSettings& settings = *gAppSettings;
  // GameMain's loop tests this after the run; left at 1, it would start the story again without
  // end.
  settings.gRestartRequest = 0;
  settings.gAutoMode = 0;

  WindowGraphics& graphics = WindowGraphicsCurrent();
  GraphicLayerList* list = graphics.LayerListCreate();
  {
    // The frame thread may be drawing the old list: swap and free it under the lock.
    std::lock_guard lock(gScreenLock);
    GraphicLayerList* old = window.layerList;
    window.layerList = list;
    // Window and engine have to share one list, and the text layer pointer is cleared because it
    // may belong to the list about to be deleted.
    engine.layerList = list;
    engine.textWindowLayer = nullptr;
    if (old) graphics.LayerListDelete(old);

    // Without a list or its layers the story runs with what could be made.
    if (list != nullptr) {
      if (GraphicLayer* message = GraphicLayerCreate(*list, kMessageWindowLayer)) {
        message->x = kMessageWindowX;
        message->y = kMessageWindowY;
        message->textArea = kMessageWindowTextArea;
        GraphicLayerTextCursorReset(*message);
        message->visible = 1;
      }
      if (GraphicLayer* over = GraphicLayerCreate(*list, kOverMessageWindowLayer)) {
        over->x = 0.0;
        over->y = 0.0;
        over->visible = 1;
      }
    }
  }

  // Comes after the layers are made, because the engine's text layer pointer was cleared with the
  // old list.
  TextWindowSelect(engine, kMessageWindowLayer);
  TextWindowGroupAdd(settings, kMessageWindowLayer);
  TextHistoryClear(engine);
  std::lock_guard lock(gScreenLock);
  if (list != nullptr) {
    for (GraphicLayer* layer = list->first; layer != nullptr; layer = layer->next) ImageClear(layer->workImage);
  }
  gParticleKind = kParticleNone;
  for (int32_t& number : gParticleLayers) {
    // Slots below 0 are free. A used slot becomes -1 even when its layer is not in the new list,
    // so no stale number is left for a later effect.
    if (number < 0) continue;
    if (GraphicLayer* layer = list != nullptr ? GraphicLayerFind(*list, number) : nullptr) {
      GraphicLayerShow(*layer, 0);
      GraphicLayerDelete(*list, number);
    }
    number = -1;
  }
}

uint32_t GameMain() {
  // Script code runs under the engine lock; every wait lets go of it.
  EngineLockHold engineLock;
  AppSettings& settings = *gAppSettings;
  ScriptEngine& engine = *gScriptEngine;
  GameWindow& window = *gGameWindow;

  // The clock and the sleeps already count in milliseconds here: no timer
  // resolution to raise.
  RandomSeed(ClockMs());
  // The select-point save of an earlier run is no moment of this one.
  if (gStartupHooks.saveSlotDelete) gStartupHooks.saveSlotDelete(0);
  ScriptConverterLoad();

  const int32_t width = settings.gWindowWidth;
  const int32_t height = settings.gWindowHeight;
  window.clientWidth = width;
  window.clientHeight = height;
  window.x = (settings.gDesktopWidth - width) / 2;
  window.y = (settings.gDesktopHeight - height) / 2;
  EngineWindowCreateRequest(window);
  // The handle is read after the create request; from here on Restart and ScriptExit can reach the
  // window.
  gScriptGameWindow = window.window.load();
  ScriptInputRecordSet(&window.input);

  // The display device for the game window, windowed (nothing in the ordinary mode).
  D3DDeviceCreate(window.window.load(), width, height, false, settings.gVerticalSync != 0,
                  settings.gKeepResolution != 0);
  ImageLoadFile(gSystemImage, kSystemImageName);

  if (FullScreenWanted(settings.gFullScreen != 0, settings.gDesktopBitsPerPixel, settings.gDesktopWidth,
                       settings.gDesktopHeight, width, height)) {
    // The device was made windowed, so the setting is brought to 0 before the full-screen command
    // is sent.
    settings.gFullScreen = 0;
    GameWindowCommandSend(kMenuFullScreen);
  }

  EngineWindowShow(window, true);
  WindowGraphicsCurrent().LayerListDirtyAdd(window.layerList, WindowRect{0, 0, width, height});
  EngineWindowScreenUpdateLocked(window);

  do {
    GameStoryPrepare(engine, window);
    ScriptLoad(engine, kStartScriptName);
    ScriptRun(engine);
  } while (settings.gRestartRequest == 1);

  if (settings.gFullScreen) {
    // Kept aside because the switch to window mode may change the setting.
    const uint8_t stored = settings.gFullScreen;
    GameWindowCommandSend(kMenuWindowMode);
    settings.gFullScreen = stored;  // the next start opens in full screen again
  }
  gScriptGameWindow = 0;
  ScriptInputRecordSet(nullptr);
  {
    std::lock_guard lock(gScreenLock);
    ImageClear(gSystemImage);
  }
  ScriptConverterUnload();
  return 0;
}
