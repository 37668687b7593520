#pragma once
// The border texels of an identification map's palette: the texels between two flat
// colour regions, each with the two primary colours it lies between, and their
// reduction to the texture size the layers are painted at. Colour selection decides
// border texels by the selected colours' thresholds and snaps picked border colours
// with them.
//
// A texel travels as two 32-bit words: position (x in bits 0-15, y in 16-31) and
// colours (first primary index in bits 0-15, second in 16-31, kNoColor for none).
// Positions are map texels in the full list and downscaled-grid texels in the
// downscaled list.

#include "core/Function.h"
#include "core/Vector.h"
#include "rux/src/Buffer.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct GradientTexel {
    static constexpr uint16_t kNoColor = 0xFFFE;

    uint32_t position = 0;
    uint32_t colors = 0;

    static GradientTexel make(uint32_t x, uint32_t y, uint16_t first, uint16_t second)
    {
        return {(x & 0xFFFFu) | (y << 16), uint32_t(first) | (uint32_t(second) << 16)};
    }
    uint32_t x() const { return position & 0xFFFFu; }
    uint32_t y() const { return position >> 16; }
    uint16_t first() const { return uint16_t(colors & 0xFFFFu); }
    uint16_t second() const { return uint16_t(colors >> 16); }
    bool operator==(const GradientTexel&) const = default;
};

// The border texel record of one palette.
struct GradientTexels {
    uint32_t mapWidth = 0, mapHeight = 0;
    uint32_t targetWidth = 0, targetHeight = 0;
    uint32_t downscaledWidth = 0, downscaledHeight = 0;
    uint32_t scaleX = 0, scaleY = 0;
    // One record per occupied downscaled texel (or every texel when nothing is reduced).
    std::vector<GradientTexel> downscaled;
    // Every border texel at map resolution.
    std::vector<GradientTexel> full;
    // Parallel to `downscaled`: the map texels of a downscaled texel that involve more
    // than two colours, else empty.
    std::vector<std::vector<GradientTexel>> ambiguous;
    // The device's copy of `downscaled` (8 bytes a texel), read by the mask's border
    // pass; none while the list is empty.
    rux::Buffer buffer;

    // `clearLists` empties the three lists; the eight sizes become 1; the buffer goes.
    void reset(bool clearLists);

    // The reduction to the painted size, from the map size, the target size and the
    // width and height of the map's loaded texture (the target is capped by it):
    // scale = max(1, map / min(target, loaded)), downscaled = max(1, map / scale) on
    // each axis. With a scale of 2 or more on either axis, texels with both colours
    // set fall into the downscaled texel (x / scale x, y / scale y) in input order;
    // each occupied downscaled texel takes the position of its first texel and the two
    // colours that occur most often in its texels' colour fields (one colour: both are
    // it; on equal counts the first met stays), and keeps its texels as the ambiguous
    // list when more than two colours occur. Otherwise every input texel (missing
    // colours included) is a downscaled texel of its own with an empty ambiguous list.
    // The full list becomes the input either way; `words` holds two per texel (an odd
    // last word is ignored).
    void reduce(const std::vector<uint32_t>& words, uint32_t loadedWidth, uint32_t loadedHeight);
    // Makes `buffer` from the downscaled list (released when it is empty); false when
    // the device refuses it.
    bool upload();
};

// A palette colour as the repair sees it: red, green and blue in 0..1 as the map stores
// them (linear), and whether the colour started as a minor one (a promoted colour keeps
// the flag).
struct BorderPaletteColor {
    vec4 color;
    bool minor = false;
};

// Second-colour repair: texels whose second colour is missing (kNoColor, or equal to
// the first) form 8-connected groups; a group whose first colours agree on I gets
// second colour L, the palette colour that best explains its texels as blends of I and
// L (`sample` reads the map's texel, in the map's encoding; `mapSRGB` compares in sRGB).
// A texel's error is the largest 8-bit channel difference to its best blend, a group's
// the largest over its texels. Primary colours are tried first, then minor ones; a
// minor winner below 30 moves to the end of `primary` (flag kept), a primary winner
// needs below 10 (below 30 when it was minor). Other groups stay as they are.
void repairGradientTexelColors(std::vector<uint32_t>& words, uint32_t mapWidth, uint32_t mapHeight,
                               const Function<vec4(uint32_t x, uint32_t y)>& sample, bool mapSRGB,
                               std::vector<BorderPaletteColor>& primary, std::vector<BorderPaletteColor>& minor);

} // namespace qorv
