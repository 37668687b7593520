#pragma once
// The gradient's device pass: draws the tile's meshes flat in its UV space into a paint
// compositor's output of one channel (layerpaintgradient2D.frag or 3D.frag), each covered
// texel taking the gradient over the compositor's copy of the channel (what the tile
// showed when the gradient began), so each drag step shows the gradient as it is now.
// Texels no mesh covers are left as they are.
//
// Main (render) thread.

#include "effects/EffectPaintGradientStep.h"

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class LayerProject;
class PaintCompositor;
class PaintingTile;

// False when the device cannot: no program, no output or copy of the channel, or a
// selection of another size than the tile (logged). `selection` (coverage in its first
// channel) may be null: everything is selected.
bool drawPaintGradientOnDevice(const PaintGradientStep& step, const LayerProject& project,
                               const PaintingTile& painting, PaintCompositor& compositor, uint32_t channel,
                               const rux::Texture* selection);

}  // namespace qorv
