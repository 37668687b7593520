#pragma once

// Lays the gradient tool's gradients onto the edited paint layer: from a gradient's
// press to its end, one paint-layer target per channel lays the gradient over what each
// tile showed before the press, so every drag step shows the gradient as it now is
// without compounding the last. Only texels the tile's meshes cover in UV are drawn, and
// inside a pixel selection only what it selects, by its coverage. The colour and opacity
// come from the layer's ramps of the channel, the shape, scale, intensity and invert from
// the gradient editor. A gradient begun in the canvas is laid out in UV; one begun in a
// 3D viewport on the view's image plane (GradientViewPlane), each texel placed by its
// world position on the meshes. Each tile is laid by a device pass (EffectPaintGradientPass),
// symmetry copies and back-face culling of the gradient editor included for 3D
// gradients; the CPU lays what the device cannot. The end keeps the last lay and lets the undo step take
// the change. Main thread only.

#include <cstdint>

namespace qorv {

class VPToolPaintGradient;

// VPToolPaintGradient::RenderHook: lays the tool's gradient into `channel` of every
// active painting tile; false, logged, when the edited layer is no paint layer.
bool renderPaintLayerGradient(VPToolPaintGradient& tool, int32_t channel);
// VPToolPaintGradient::ChannelsHook: on a paint layer the channels its palette's gradient
// tool paints that the project has; false elsewhere.
bool paintLayerGradientChannels(uint32_t& channels);
// VPToolPaintGradient::FinishHook: ends the gradient in every channel and tile it laid.
void finishPaintLayerGradient(VPToolPaintGradient& tool);
// Whether a gradient is laid and not yet finished.
bool paintLayerGradientOpen();
// Tile lays made by the device pass since the program started (tests and benchmarks
// tell the device path from the CPU's by it).
uint64_t paintLayerGradientDeviceLays();
// Installs the hooks above into the gradient tool.
void registerPaintLayerGradient();

}  // namespace qorv
