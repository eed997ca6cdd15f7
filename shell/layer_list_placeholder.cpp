/*
 * Keeps the layers in one vector in ascending order of number, with at most one layer per number
 * as long as they are added through GraphicLayerCreate. The list owns the layers through pointers,
 * so a returned layer stays at its address while others are inserted or removed, until it is
 * deleted itself.
 */
#include "shell/layer_list_placeholder.h"

#include <algorithm>

std::atomic<int32_t> gParticleKind{0};
std::array<int32_t, kParticleLayerCount> gParticleLayers = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

GraphicLayer* GraphicLayerFind(GraphicLayerList& list, int32_t number) {
  for (auto& layer : list.layers) {
    if (layer && layer->number == number) return layer.get();
  }
  return nullptr;
}

GraphicLayer* GraphicLayerCreate(GraphicLayerList& list, int32_t number) {
  if (GraphicLayer* layer = GraphicLayerFind(list, number)) return layer;
  // With layers 2 and 9 present, layer 5 goes in before 9; when no number is larger, the place is
  // the end.
  auto place = std::find_if(list.layers.begin(), list.layers.end(),
                            [number](const std::unique_ptr<GraphicLayer>& layer) { return layer && layer->number > number; });
  auto layer = std::make_unique<GraphicLayer>();
  layer->number = number;
  return list.layers.insert(place, std::move(layer))->get();
}

bool GraphicLayerDelete(GraphicLayerList& list, int32_t number) {
  auto found = std::find_if(list.layers.begin(), list.layers.end(),
                            [number](const std::unique_ptr<GraphicLayer>& layer) { return layer && layer->number == number; });
  if (found == list.layers.end()) return false;
  list.layers.erase(found);
  return true;
}
