#pragma once

// How a material reads to the traceable scene: the transparency mode of its
// transparency slot's first layer, its texture mode, first UV channel, layer
// compositor kind, visible layer count, scatter bit and traversal flags. The render
// core cannot see materials, so the program (and tests) register this at start-up.

#include "render/TraceableScene.h"

namespace qorv {

TraceMaterialTraits describeTraceMaterial(const Material* material);
// Fills TraceableScene::describeMaterial.
void registerTraceMaterialTraits();

}  // namespace qorv
