#pragma once

// What the drawer's own files share: the process-wide render states (made on first
// use) and the projection of the non-world spaces.

#include "core/Matrix.h"
#include "core/SmartReference.h"

namespace rux {
class BlendState;
class DepthStencilState;
class RasterState;
}

namespace qorv {
class ShaderResource;
}

namespace qorv::quickdraw {

// Orthographic over (l, b)-(r, t); depth z maps to -0.05 z + 0.5.
matrix orthoBox(float l, float b, float r, float t);
// Straight: colour src*a + dst*(1-a); premultiplied: src + dst*(1-a); alpha max of both.
rux::BlendState* blendState(bool premultiplied);
// 0 none, 1 less, 2 greater, 3 less with writes; any other value as 0.
rux::DepthStencilState* depthState(int mode);
rux::RasterState* rasterState(bool cull, bool scissor);
// The grid program, kept for the process once built (released with the device).
SmartReference<ShaderResource>& gridShaderSlot();

}  // namespace qorv::quickdraw
