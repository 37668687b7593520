#pragma once

// The padding of a tile level through its limiter mask. Refreshing a G-buffer's samples
// marks, per level, the fringe in its coverage flags (the skirt texels within the
// padding distance of the island texel they copy) and renders from the flags and the
// padding lookup the level's limiter mask: per texel the texel the padding copies, or
// none (the islands' average colour). Padding then needs the mask alone. Main thread
// only.

#include "rux/src/TextureDesc.h"

#include <cstdint>

namespace rux {
class Buffer;
class Texture;
}  // namespace rux

namespace qorv {

class LayerPaddingLUT;

namespace PaddingLimiter {

// The G-buffer flags: covered texels hold 255 (more than one half when read); an
// uncovered texel holds the sum of its marks: 64 in the fringe, 16 in the ring next to
// an island (GBufferPad), else 0.
constexpr uint8_t kCoveredFlag = 255;
constexpr uint8_t kFringeFlag = 64;
constexpr uint8_t kRingFlag = 16;
// A limiter mask texel that names no texel (both channels).
constexpr uint16_t kNoSource = 65535;
// The limiter mask's texture description: 16-bit two-channel, a render target.
rux::TextureDesc limiterMaskDesc(uint32_t width, uint32_t height);

// Marks the fringe in `flags` (the level's flags texture, load/store) from the
// lookup's index map and skirt distance field: skirt texels within `padDistance` (a
// fraction of the level's width) of their island texel. False when the lookup has no
// seam data or distance field, a size differs or the program is missing.
bool fillFringes(rux::Texture& flags, LayerPaddingLUT& lut, float padDistance);
// Renders the level's limiter mask from its flags and lookup. False as above.
bool generateLimiterMask(rux::Texture& mask, const rux::Texture& flags, const LayerPaddingLUT& lut);
// Writes `source` into `target` through the mask: the texels it names, the rest the
// `average` colour (the averager's buffer). Dithers when the source has more bits than
// a low-precision target; the average is decoded for a target that encodes sRGB.
// False (nothing written) when a size differs, the textures are one, the average has
// no device buffer or the program is missing.
// The program the padding is drawn with: the G-buffer's levels', or the look-up padding
// of single textures (LayerPaintSupport's), the same pass under its own name.
enum class PadProgram { kLimiter, kUVPadSimple };
bool apply(rux::Texture& target, const rux::Texture& source, const rux::Texture& mask, const rux::Buffer& average,
           PadProgram kind = PadProgram::kLimiter);

// Passes run (for checks): fringe fills, mask renders, paddings.
extern uint32_t fringeCount, maskCount, padCount;

}  // namespace PaddingLimiter
}  // namespace qorv
