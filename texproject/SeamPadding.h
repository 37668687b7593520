#pragma once

// The padding pass of a tile level: a texture copied with its islands kept, the skirt
// band around them filled from the island texels the level's padding lookup names, and
// everything beyond the padding reach set to the islands' average colour, so that
// filtering and mip levels of the result never pull in background. Main thread only.

#include "texproject/Averager.h"

#include <limits>

namespace rux {
class Buffer;
class Texture;
}

namespace qorv {

class LayerPaddingLUT;

namespace SeamPadding {

// Writes the padded `source` into `target`. Both must have the lookup's size and differ;
// the target must be a render target. The average is the islands' colour as the
// averager keeps it (its device buffer). False (nothing written) when the lookup has no
// seam data, a size differs, the average has no device buffer or the program is missing.
// Skirt texels farther than `reach` texels from the island texel they copy take the
// average too.
constexpr float kUnlimitedReach = std::numeric_limits<float>::infinity();
bool apply(rux::Texture& target, const rux::Texture& source, const LayerPaddingLUT& lut,
           const Averager::AverageBuffer& average, float reach = kUnlimitedReach);
// The same with the average's device buffer alone.
bool apply(rux::Texture& target, const rux::Texture& source, const LayerPaddingLUT& lut, const rux::Buffer& average,
           float reach = kUnlimitedReach);
// Pads the texture in place (through a copy of it): its first level only.
bool applyInPlace(rux::Texture& texture, const LayerPaddingLUT& lut, const Averager::AverageBuffer& average,
                  float reach = kUnlimitedReach);
bool applyInPlace(rux::Texture& texture, const LayerPaddingLUT& lut, const rux::Buffer& average,
                  float reach = kUnlimitedReach);

// Passes run (for checks).
extern uint32_t passCount;

}  // namespace SeamPadding
}  // namespace qorv
