#pragma once

// What the viewport guides build alike: the unit quad their images are drawn on, the
// raster state of surfaces drawn over the meshes they mark, depth states, and images of
// their own loaded once through the resource registry. Blends come from
// render/PassStates.h. Main thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"
#include "rux/src/TextureDesc.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>

namespace qorv {

// Two triangles over [-1, 1]^2 in slot 0: two floats a corner, or three with z = 0.
inline bool createGuideQuad(rux::Buffer& quad, rux::VertexLayout& layout, bool threeComponents)
{
    static const float kFlat[12] = {-1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
    static const float kSpace[18] = {-1, -1, 0, 1, 1, 0, -1, 1, 0, -1, -1, 0, 1, -1, 0, 1, 1, 0};
    rux::BufferDesc desc;
    desc.data = threeComponents ? kSpace : kFlat;
    desc.size = threeComponents ? sizeof(kSpace) : sizeof(kFlat);
    desc.type = rux::BUFFER_VERTEX;
    rux::VertexLayoutDesc attributes;
    attributes.add(0, threeComponents ? rux::VERTEX_FORMAT_FLOAT3 : rux::VERTEX_FORMAT_FLOAT2, 0);
    return quad.create(desc) && layout.create(attributes, &quad);
}

// Filled, both sides, a little in front of the surfaces already drawn: for guides that
// draw over the meshes they mark.
inline bool createGuideOverSurfaceRaster(rux::RasterState& raster)
{
    rux::RasterStateDesc desc;
    desc.fillMode = 1;
    desc.cullMode = 0;
    desc.polyWinding = 1;
    desc.depthOffset = -1.0f;
    desc.depthSlopeOffset = -0.1f;
    return raster.create(desc);
}

// A depth test with func (none when test is false), writing depth or not; no stencil.
inline bool createGuideDepthState(rux::DepthStencilState& state, bool test, bool write,
                                  uint8_t func = rux::COMPARE_LESS)
{
    rux::DepthStencilStateDesc desc;
    desc.depthTest = test ? 1 : 0;
    desc.depthWrite = write ? 1 : 0;
    desc.depthTestFunc = func;
    return state.create(desc);
}

// How the viewport's marker images are read: BGRA, one level, filtered, clamped.
inline rux::TextureDesc guideImageDesc()
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.mipLevels = 1;
    desc.global = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
    return desc;
}

// The texture registered under the path, or read now; null (the caller draws without
// it) when it cannot be read.
inline SmartReference<TextureResource> loadGuideImage(const char* path, const rux::TextureDesc& desc,
                                                     uint32_t flags = 0)
{
    SmartReference<Resource> image = TextureResource::create(path, desc, flags, true);
    return image && image->getType() == TextureResource::kType
               ? SmartReference<TextureResource>(static_cast<TextureResource*>(image.get()))
               : SmartReference<TextureResource>();
}

}  // namespace qorv
