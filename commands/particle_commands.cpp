#include "commands/particle_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "graphics/image.h"
#include "graphics/image_load.h"
#include "graphics/layer_compose.h"
#include "graphics/particle_state.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

using Result = std::unique_ptr<ScriptValue>;

constexpr int32_t kSnowLayersFirst = 6;     // file, interval, left, top, right, bottom
constexpr int32_t kBlossomLayersFirst = 2;  // file, interval

// Loads the particle picture into an image of its own (the load may ask the
// player), then puts it in place under the screen lock, where the frame
// thread's particles find it.
void ParticleImageLoad(const char* name) {
  Image loaded;
  ImageLoadFile(loaded, name);
  std::lock_guard lock(gScreenLock);
  ImageContentSwap(gParticleImage, loaded);
}

// The layer numbers from argument `first` on, at most ten; the caller holds
// the screen lock.
void ParticleLayersSet(const ScriptArguments& args, int32_t first) {
  gParticleLayers.fill(-1);
  const int32_t count = std::min(args.Count() - first, kParticleLayerCount);
  for (int32_t i = 0; i < count; ++i) gParticleLayers[static_cast<size_t>(i)] = args.Int(first + i);
}

// Creates each particle layer that does not exist yet; the caller holds the
// screen lock.
template <typename Prepare>
void ParticleLayersCreate(GraphicLayerList* list, Prepare prepare) {
  if (list == nullptr) return;
  for (const int32_t number : gParticleLayers) {
    if (number == -1) continue;
    GraphicLayer* layer = GraphicLayerFind(*list, number);
    if (layer == nullptr) layer = GraphicLayerCreate(*list, number);
    if (layer != nullptr) prepare(*layer);
  }
}

// Spawning starts at the next frame; an interval below 1 ms spawns every
// millisecond.
void ParticleStart(int32_t kind, int32_t interval) {
  gParticleInterval = std::max(1, interval);
  gParticleCountdown = 0;
  gParticleKind = kind;
}

void WorkImagesClear(const ScriptEngine& engine) {
  if (engine.layerList != nullptr) GraphicLayerListWorkImagesClear(*engine.layerList);
}

// file, interval, left, top, right, bottom, layer numbers; none: no more
// flakes (those falling fall out of the area, their layers stay).
Result SnowEffectCommand(ScriptEngine& engine, const ScriptArguments& args) {
  WorkImagesClear(engine);
  const int32_t count = args.Count();
  if (count == 0) {
    gParticleKind = kParticleNone;
    return nullptr;
  }
  if (count <= kSnowLayersFirst) return nullptr;
  ParticleImageLoad(args.Text(0));
  std::lock_guard lock(gScreenLock);
  gParticleArea = WindowRect{args.Int(2), args.Int(3), args.Int(4), args.Int(5)};
  ParticleLayersSet(args, kSnowLayersFirst);
  ParticleLayersCreate(engine.layerList, [](GraphicLayer&) {});
  ParticleStart(kParticleSnow, args.Int(1));
  return nullptr;
}

// file, interval, layer numbers; none: the effect ends and its layers go.
Result SakuraEffectCommand(ScriptEngine& engine, const ScriptArguments& args) {
  WorkImagesClear(engine);
  const int32_t count = args.Count();
  if (count == 0) {
    std::lock_guard lock(gScreenLock);
    gParticleKind = kParticleNone;
    for (int32_t& number : gParticleLayers) {
      GraphicLayer* layer =
          engine.layerList != nullptr && number != -1 ? GraphicLayerFind(*engine.layerList, number) : nullptr;
      if (layer != nullptr) {
        GraphicLayerShow(*layer, 0);
        GraphicLayerDelete(*engine.layerList, number);
      }
      number = -1;
    }
    return nullptr;
  }
  if (count <= kBlossomLayersFirst) return nullptr;
  ParticleImageLoad(args.Text(0));
  const int32_t width = gGameWindow != nullptr ? gGameWindow->clientWidth : 0;
  const int32_t height = gGameWindow != nullptr ? gGameWindow->clientHeight : 0;
  std::lock_guard lock(gScreenLock);
  gParticleArea = WindowRect{0, 0, width, height};
  ParticleLayersSet(args, kBlossomLayersFirst);
  ParticleLayersCreate(engine.layerList,
                       [&](GraphicLayer& layer) { GraphicLayerWorkImagePrepare(layer, width, height); });
  ParticleStart(kParticleBlossoms, args.Int(1));
  return nullptr;
}

}  // namespace

void ParticleCommandsRegister() {
  ScriptCommandHandlerSet("SnowEffect", SnowEffectCommand);
  ScriptCommandHandlerSet("Snow", SnowEffectCommand);
  ScriptCommandHandlerSet("SakuraEffect", SakuraEffectCommand);
}
