/*
 * Lets a script place numbered sprites in layers and change them later by that number.
 * SpriteCommandsRegister ties each command name to a handler; a handler with too few arguments
 * does nothing. The sprites are owned by the slots of their layer and are looked up again under
 * gScreenLock for each command, so no handler keeps a sprite pointer after it gives up the lock.
 * The showing, moving and deleting handlers share OnCommandSprite, which does the lookup, the
 * locking and the repaint request.
 */
#include "commands/sprite_commands.h"

#include <memory>
#include <mutex>

#include "commands/command_layers.h"
#include "commands/command_requests.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "platform/system/clock.h"
#include "script/command_table.h"
#include "script/script_engine.h"
#include "shell/screen_lock.h"

namespace {

constexpr uint32_t kMotionWaitSliceMs = 10;
constexpr uint32_t kMotionLoopForward = 2;
constexpr uint32_t kMotionStill = 0;

using Result = std::unique_ptr<ScriptValue>;

// The first slot's sprite made by these commands with the number. The caller
// holds the screen lock.
Sprite* CommandSpriteFind(const GraphicLayer* layer, int32_t number) {
  if (layer == nullptr) return nullptr;
  // Slots can be empty, and a layer can also hold sprites not made by these commands, so both the
  // slot and the commandSprite mark are tested before the number counts.
  for (int32_t i = 0; i < layer->slotCount; ++i) {
    Sprite* sprite = layer->slots[static_cast<size_t>(i)].get();
    if (sprite != nullptr && sprite->commandSprite == 1 && sprite->commandNumber == static_cast<uint32_t>(number))
      return sprite;
  }
  return nullptr;
}

// n, number, x, y, source layer, sequence.
template <bool kShown>
Result SpriteCreateCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 6) return nullptr;
  GraphicLayer* layer = CommandLayerFind(engine, args.Int(0));
  if (layer == nullptr) return nullptr;
  const int32_t number = args.Int(1);
  std::lock_guard lock(gScreenLock);
  // A number names one sprite per layer, so the old holder goes first. This happens before the
  // source layer is looked up: when the source is missing or its image cannot be set, the old
  // sprite is gone and no new one replaces it.
  if (Sprite* old = CommandSpriteFind(layer, number)) {
    old->visible = 0;
    GraphicLayerSpriteDelete(*layer, old);
    GraphicLayerInvalidate(*layer);
  }
  GraphicLayer* source = CommandLayerFind(engine, args.Int(4));
  if (source == nullptr) return nullptr;
  auto sprite = std::make_unique<Sprite>();
  if (!SpriteSetImage(*sprite, &source->image, args.Int(5), args.Int(2), args.Int(3),
                      kShown ? kMotionLoopForward : kMotionStill, kShown ? 1 : 0)) {
    return nullptr;
  }
  // The number and the mark are what CommandSpriteFind looks for, so they are set before the layer
  // takes ownership and the local pointer becomes empty.
  sprite->commandNumber = static_cast<uint32_t>(number);
  sprite->kind = kSpriteLayerFrame;
  sprite->commandSprite = 1;
  Sprite* added = GraphicLayerSpriteAdd(*layer, std::move(sprite));
  GraphicLayerInvalidate(*layer);
  if (kShown && added != nullptr) added->visible = 1;
  return nullptr;
}

// Runs the action on the command sprite that the first two arguments name,
// under the screen lock, then invalidates its layer; nothing without it.
template <typename Action>
Result OnCommandSprite(ScriptEngine& engine, const ScriptArguments& args, int32_t minimumCount, Action action) {
  if (args.Count() < minimumCount) return nullptr;
  std::lock_guard lock(gScreenLock);
  GraphicLayer* layer = CommandLayerFind(engine, args.Int(0));
  Sprite* sprite = CommandSpriteFind(layer, args.Int(1));
  if (sprite == nullptr) return nullptr;
  // The action may delete the sprite, so after it only the layer is touched.
  action(*layer, *sprite);
  GraphicLayerInvalidate(*layer);
  return nullptr;
}

template <uint8_t kVisible>
Result SpriteShowCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return OnCommandSprite(engine, args, 2, [](GraphicLayer&, Sprite& sprite) { sprite.visible = kVisible; });
}

// The position is replaced, not added to. The layer is invalidated here before the change and by
// OnCommandSprite after it, so both the old and the new place are repainted.
Result SpriteMoveCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return OnCommandSprite(engine, args, 4, [&args](GraphicLayer& layer, Sprite& sprite) {
    GraphicLayerInvalidate(layer);  // where it stood
    sprite.x = args.Int(2);
    sprite.y = args.Int(3);
  });
}

Result SpriteDeleteCommand(ScriptEngine& engine, const ScriptArguments& args) {
  return OnCommandSprite(engine, args, 2, [](GraphicLayer& layer, Sprite& sprite) {
    sprite.visible = 0;
    GraphicLayerSpriteDelete(layer, &sprite);
  });
}

// Whether the one-shot animation of the sprite has come to its end; also
// true for a sprite that is gone, has lost its picture or does not play once.
bool MotionEnded(ScriptEngine& engine, int32_t n, int32_t number) {
  std::lock_guard lock(gScreenLock);
  const Sprite* sprite = CommandSpriteFind(CommandLayerFind(engine, n), number);
  if (sprite == nullptr || sprite->sourceImage == nullptr) return true;
  // Modes 4 and 104 end on the last item, modes 5 and 105 on the first. With 6 items the former
  // are done at frameIndex 5, the latter at 0.
  switch (sprite->motionMode) {
    case 4:
    case 104:
      return sprite->frameIndex >= sprite->ItemCount() - 1;
    case 5:
    case 105:
      return sprite->frameIndex <= 0;
    default:
      return true;
  }
}

// Polls until MotionEnded says so or a command request is set. The lock is held only inside each
// MotionEnded call and not during the sleep, so other threads can advance, replace or delete the
// sprite between polls; a deleted one ends the wait.
Result SpriteMotionWaitCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  const int32_t n = args.Int(0), number = args.Int(1);
  while (!MotionEnded(engine, n, number) && !CommandRequestSet()) ClockSleep(kMotionWaitSliceMs);
  return nullptr;
}

// Stores the font number in the layer without asking for a repaint; a missing layer is ignored.
Result FontSetCommand(ScriptEngine& engine, const ScriptArguments& args) {
  if (args.Count() < 2) return nullptr;
  std::lock_guard lock(gScreenLock);
  GraphicLayer* layer = CommandLayerFind(engine, args.Int(0));
  if (layer != nullptr) layer->fontNumber = args.Int(1);
  return nullptr;
}

}  // namespace

void SpriteCommandsRegister() {
  ScriptCommandHandlerSet("SpriteCreate", SpriteCreateCommand<true>);
  ScriptCommandHandlerSet("SpriteCreateHide", SpriteCreateCommand<false>);
  ScriptCommandHandlerSet("SpriteShow", SpriteShowCommand<1>);
  ScriptCommandHandlerSet("SpriteHide", SpriteShowCommand<0>);
  ScriptCommandHandlerSet("SpriteMove", SpriteMoveCommand);
  ScriptCommandHandlerSet("SpriteDelete", SpriteDeleteCommand);
  ScriptCommandHandlerSet("SpriteMotionWait", SpriteMotionWaitCommand);
  ScriptCommandHandlerSet("FontSet", FontSetCommand);
}
