#pragma once

// One texel of a device texture read back without downloading the texture: it is
// drawn into a 1 x 1 float target through the canvas shader and that pixel is copied
// out. For pointer readouts over textures too large to keep a CPU copy of.
//
// Main thread only; needs the device.

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

// Texel (x, y) of mip level 0 (row 0 at the bottom, as the device keeps it) as RGBA
// floats; false without a device, for a texel outside the texture, or when the device
// fails.
bool readTexel(const rux::Texture& texture, uint32_t x, uint32_t y, float rgba[4]);

}  // namespace qorv
