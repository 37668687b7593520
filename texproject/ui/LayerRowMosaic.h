#pragma once

// The hover popup of a layer row in a project of several texture sets: the set's tile
// textures laid out by UDIM number in one picture (1001 in the bottom-left cell, 1002
// to its right, 1011 one row up), cells parted by thin dark lines.
//
// Main thread, with a device.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>

namespace qorv {

// A new render texture of width x height scaled by (columns, rows) / max(columns, rows)
// of the tiles' grid, transparent where no tile lies; null for an empty set or
// without a device.
SmartReference<TextureResource> buildLayerRowMosaic(const TextureResourceSet& set, uint32_t width, uint32_t height);

// The mask channel's texture (one or two components, the value first) as the grey
// picture a popup shows: the value in every colour component, alpha 1, in an sRGB
// 8-bit texture of the mask's size so the screen gets it encoded as the row thumbnails
// do; null without a device or the program.
SmartReference<TextureResource> buildLayerRowMaskDisplay(const TextureResource& mask);

}  // namespace qorv
