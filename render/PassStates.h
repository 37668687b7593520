#pragma once

// The device states the full-screen and overlay passes share.

#include "rux/src/States.h"

#include <memory>

namespace qorv {

// Solid fill with counter-clockwise front faces, culling none (0), back (1) or front (2)
// faces. The offsets pull a later pass's surfaces in front of the depth an earlier pass
// wrote for them.
inline std::unique_ptr<rux::RasterState> makeRasterState(uint8_t cullMode, float depthOffset = 0.0f,
                                                         float slopeOffset = 0.0f)
{
    rux::RasterStateDesc d;
    d.fillMode = 1;
    d.cullMode = cullMode;
    d.polyWinding = 1;
    d.depthOffset = depthOffset;
    d.depthSlopeOffset = slopeOffset;
    auto state = std::make_unique<rux::RasterState>();
    state->create(d);
    return state;
}

// A depth test with `func`, writing depth or not; no stencil.
inline std::unique_ptr<rux::DepthStencilState> makeDepthState(uint8_t func, bool write)
{
    rux::DepthStencilStateDesc d;
    d.depthTest = 1;
    d.depthWrite = write ? 1 : 0;
    d.depthTestFunc = func;
    auto state = std::make_unique<rux::DepthStencilState>();
    state->create(d);
    return state;
}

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
