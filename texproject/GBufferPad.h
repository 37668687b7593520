#pragma once

// The G-buffer's pad pass over one level's coverage flags: the texels no triangle
// covers but that touch a covered texel across a side or a corner get the ring mark
// (PaddingLimiter::kRingFlag), every other uncovered texel loses it, covered texels and
// fringe marks stay. It counts in the level's pad counter (one zeroed 32-bit word a
// texel, LayerPaddingLUT::makePadCounter) and leaves it zeroed. Main thread only.

#include <cstdint>

namespace rux {
class Buffer;
class Texture;
}  // namespace rux

namespace qorv::GBufferPad {

// Two passes over `flags` (8-bit, load/store) with `counter`. False, with the flags
// untouched, when the program does not build, the counter holds fewer words than the
// flags have texels, or an output cannot be made.
bool run(rux::Texture& flags, rux::Buffer& counter);

// Pad passes run (for checks).
extern uint32_t runCount;

}  // namespace qorv::GBufferPad
