#pragma once

// The device states the full-screen and overlay passes share.

#include "rux/src/States.h"

namespace qorv {

// Depth and stencil tests and writes all off.
inline bool createNoDepthState(rux::DepthStencilState& state)
{
    rux::DepthStencilStateDesc ds;
    ds.depthTest = ds.depthWrite = 0;
    ds.stencilEnable = 0;
    return state.create(ds);
}

// Blending of all four channels: colour and alpha = source x `source` + destination x
// (1 - source alpha). BLEND_ONE composes premultiplied colour ("over"), BLEND_SRC_ALPHA
// ordinary alpha blending.
inline bool createOverBlend(rux::BlendState& state, uint8_t source)
{
    rux::BlendStateDesc b;
    b.blendEnable = 1;
    b.srcColor = b.srcAlpha = source;
    b.dstColor = b.dstAlpha = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    b.writeMask = 0x0F;
    return state.create(b);
}

}  // namespace qorv
