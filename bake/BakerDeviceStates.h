#pragma once

// The raster states of the baker's own drawing (the mask painter, its canvas and the
// cage display): meshes seen from either side, so no culling; counter-clockwise front
// faces.

#include "rux/src/States.h"

#include <cstdint>

namespace qorv {

// `fillMode` 1 solid, 0 wireframe; the offsets pull what is drawn in front of depth
// drawn before it.
inline bool bakerCreateTwoSidedRaster(rux::RasterState& state, uint8_t fillMode, float depthOffset = 0.0f,
                                      float slopeOffset = 0.0f) {
    rux::RasterStateDesc d;
    d.fillMode = fillMode;
    d.cullMode = 0;
    d.polyWinding = 1;
    d.depthOffset = depthOffset;
    d.depthSlopeOffset = slopeOffset;
    return state.create(d);
}

}  // namespace qorv
