/*
 * Builds a look-up in which each texel names the texel it copies, and pads textures through it.
 * computePaddingLUT turns away sizes and meshes that can give no result, tries the device, and
 * starts over on the CPU if that fails. Both routes produce the limiter masks' format, which is
 * why padTexture can pass the look-up to PaddingLimiter::apply as its mask.
 */
#include "texproject/PaddingLookup.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Texture.h"
#include "texproject/Averager.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingRaster.h"
#include "texproject/PaddingLimiter.h"
#include "texproject/PaddingLookupDevice.h"
#include "rux/src/RenderDevice.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/DeviceResident.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qorv::PaddingLookup {

namespace {

// The average colour the padding program is bound with, for as long as the device lives.
struct PaddingLookupAverage {
    Averager::AverageBuffer unused;
};

// The largest side a look-up is made for (the CPU raster's).
constexpr uint32_t kPaddingLookupMaxSide = 32768;

// Whether a triangle with an area lies over the tile's square (UDIM mode: the tile's
// cell), the test the device form answers without reading its map back.
bool paddingTrianglesReachTile(const std::vector<PaddingUVTriangle>& triangles, const UDIMTile& tile,
                               int32_t tileMode)
{
    // In UDIM mode the triangles are shifted into the tile's own cell: for a tile with u = 1, a
    // span of 1.2 to 1.8 becomes 0.2 to 0.8. Other modes test the 0 to 1 square whatever the tile.
    const float offU = tileMode == 2 ? float(tile.u) : 0.0f, offV = tileMode == 2 ? float(tile.v) : 0.0f;
    for (const PaddingUVTriangle& t : triangles) {
        const vec2 a = t.uv[0], b = t.uv[1], c = t.uv[2];
        // Twice the signed area, so either winding counts. The negated comparison also rejects
        // NaN, and isfinite rejects infinite coordinates.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (!(std::fabs(area) > 0.0f) || !std::isfinite(area))
            continue;
        const float minU = std::min({a.x, b.x, c.x}) - offU, maxU = std::max({a.x, b.x, c.x}) - offU;
        const float minV = std::min({a.y, b.y, c.y}) - offV, maxV = std::max({a.y, b.y, c.y}) - offV;
        // Bounding boxes are compared, not the triangles themselves, so a slanted triangle passing
        // close to a corner can answer true. A box that merely touches the edge, with maxU = 0 for
        // instance, does not count.
        if (maxU > 0.0f && minU < 1.0f && maxV > 0.0f && minV < 1.0f)
            return true;
    }
    return false;
}

}  // namespace

SmartReference<TextureResource> computePaddingLUT(uint32_t width, uint32_t height, uint32_t passes,
                                                  const std::vector<SubMeshSceneObject*>& subMeshes,
                                                  const UDIMTile& tile, int32_t tileMode)
{
    // The cheap tests come first, so the triangles are gathered only for a size and pass count
    // that can be used.
    if (passes == 0 || width == 0 || height == 0 || width > kPaddingLookupMaxSide ||
        height > kPaddingLookupMaxSide ||
        !paddingTrianglesReachTile(LayerPaddingLUT::gatherTriangles(subMeshes), tile, tileMode))
        return SmartReference<TextureResource>();
    SmartReference<TextureResource> made;
    if (RenderDevice::isBooted() && computePaddingLUTOnDevice(width, height, passes, subMeshes, tile, tileMode, made))
        return made;
    return computePaddingLUTOnCPU(width, height, passes, subMeshes, tile, tileMode);
}

SmartReference<TextureResource> computePaddingLUTOnCPU(uint32_t width, uint32_t height, uint32_t passes,
                                                       const std::vector<SubMeshSceneObject*>& subMeshes,
                                                       const UDIMTile& tile, int32_t tileMode)
{
    // Repeated here because this form can also be called directly, without computePaddingLUT's
    // checks.
    if (passes == 0)
        return SmartReference<TextureResource>();
    LayerPaddingRaster raster;
    if (!raster.rasterTriangles(width, height, int32_t(tile.u), int32_t(tile.v), tileMode,
                                LayerPaddingLUT::gatherTriangles(subMeshes)))
        return SmartReference<TextureResource>();
    // The smear has to come before the loop, which reads the source texels it assigns to the
    // skirt.
    raster.smear(passes);
    std::vector<uint16_t> from(size_t(width) * height * 2);
    bool covered = false;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            covered = covered || raster.isIsland(x, y);
            // Island texels and texels the smear did not reach copy themselves.
            const uint32_t source = raster.isSkirt(x, y) ? uint32_t(raster.source[i]) : uint32_t(i);
            // The flat index is split into column and row: with a width of 4, source 6 becomes (2,
            // 1). Both fit 16 bits for sides up to 32768.
            from[2 * i] = uint16_t(source % width);
            from[2 * i + 1] = uint16_t(source / width);
        }
    if (!covered)
        return SmartReference<TextureResource>();
    const rux::TextureDesc desc = PaddingLimiter::limiterMaskDesc(width, height);
    rux::TextureData data;
    // `data` only points into `from`, so the vector must stay alive and unresized until the
    // texture has been created.
    data.mips[0] = from.data();
    desc.determinePitches(data);
    SmartReference<TextureResource> made =
        TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 0);
    if (made)
        made->setDebugName("Padding LUT");
    return made;
}

bool padTexture(const rux::Texture* source, rux::Texture* destination, const TextureResource* lookup)
{
    if (!source || !destination || !lookup) {
        Log::error("LayerPaintSupport::padTexture has a null argument");
        return false;
    }
    // Checked here so that the mistake is logged. A size mismatch is left to apply(), which
    // returns false silently.
    if (!destination->getDesc().renderTarget) {
        Log::error("LayerPaintSupport::padTexture dst texture needs to be a render target");
        return false;
    }
    // Every texel of the look-up names one, so the average colour is never read.
    PaddingLookupAverage* average = DeviceResident<PaddingLookupAverage>::get([] {
        auto made = std::make_unique<PaddingLookupAverage>();
        Averager::setAverageColor(made->unused, 0, 0, 0, 0);
        // Returning null for an invalid buffer makes `average` null, so the function returns false
        // instead of binding it.
        return made->unused.buffer.valid(false) ? std::move(made) : nullptr;
    });
    return average && PaddingLimiter::apply(*destination, *source, lookup->getTexture(), average->unused.buffer,
                                             PaddingLimiter::PadProgram::kUVPadSimple);
}

}  // namespace qorv::PaddingLookup
