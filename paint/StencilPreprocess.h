#pragma once

// The brush stencil the paint passes and the overlay read: the stencil image itself, or,
// for a blurred stencil, a one-channel 16-bit copy blurred on the device in two passes
// (across, then down) and, when it does not repeat, inset by its padding on every side so
// its edge fades instead of being cut. The copy is kept and made again only when the
// image, the blur or the repeat switch change.
//
// Main thread only; the program and the copy are let go with the device.

#include "paint/BrushStencilSettings.h"

#include <cstdint>

namespace qorv {

// The texture to bind for `stencil` (null when it is off or has no image the device
// holds), and whether it is the padded copy (its border is then kept out through
// uStencilPadding) or the image itself.
struct PreparedStencil {
    TextureResource* texture = nullptr;
    bool padded = false;
};
PreparedStencil prepareStencil(const BrushStencilSettings& stencil);

// The key a blurred copy is made from: the image's hash, then FNV-1 steps over the four
// little-endian bytes of the blur and the repeat switch.
uint64_t stencilPreprocessKey(uint64_t textureHash, float blur, bool repeat);

// The copy kept (null when none), and letting it go (nothing to paint through).
TextureResource* preprocessedStencil();
void clearPreprocessedStencil();
// Copies made since start-up (the tests' view of the cache).
uint32_t stencilPreprocessCount();

// Binds what prepareStencil gave as uStencilTexture, with the stencil's uniforms for a
// view of `viewAspect` (uStencilPadding (1, 1) for the image itself, and the luminance
// switch the single-channel copy needs). False when there is nothing to bind.
bool bindStencil(const BrushStencilSettings& stencil, float viewAspect);

}  // namespace qorv
