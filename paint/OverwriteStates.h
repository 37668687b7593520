#pragma once

// The device states of a pass whose program blends by itself: no culling, every texel
// drawn written whole (no blending), no depth. Paint passes that lay a result over a
// copy of the target use them.

#include "rux/src/States.h"

namespace qorv {

struct OverwriteStates {
    OverwriteStates();

    bool valid() const { return noCull.valid(false) && opaque.valid(false) && noDepth.valid(false); }
    // Pushes the three; pop() takes them off again.
    void push();
    static void pop();

    rux::RasterState noCull;
    rux::BlendState opaque;
    rux::DepthStencilState noDepth;
};

}  // namespace qorv
