/*
 * Serves a tile's G-buffer at several undersampled levels: it picks a level for a wanted size,
 * binds that level's textures for a shader and pads rendered maps beyond their UV islands. The
 * level sizes all derive from width, height and the UNDERSAMPLE table, which generateGBuffer's
 * size stamp makes usable. Data may be held in a state other than kInflated, so the bind and
 * padding methods inflate it before asking for a texture, while the memory report leaves it as it
 * is.
 */
#include "texproject/GBuffer.h"

#include "core/Blob.h"
#include "geometry/ProjectVRAMDetails.h"
#include "rux/src/Buffer.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/PaddingLimiter.h"
#include "texproject/SeamPadding.h"

#include <algorithm>

namespace qorv {

// Empty until some code installs a function; until then generateGBuffer returns a null reference.
std::function<SmartReference<GBuffer>(LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t)>
    GBuffer::generator;

// Returns null when the buffer is invalid or cannot be mapped. The bytes are copied out because
// the mapped pointer must not be used after unmap.
SmartReference<Blob> GBuffer::buffer2Blob(rux::Buffer& buffer)
{
    if (!buffer.valid(false))
        return SmartReference<Blob>();
    const auto* mapped = static_cast<const uint8_t*>(buffer.map(rux::BUFFER_MAP_READ));
    if (!mapped)
        return SmartReference<Blob>();
    const uint64_t size = buffer.getDesc().size;
    auto* bytes = new uint8_t[size];
    std::copy(mapped, mapped + size, bytes);
    buffer.unmap();
    return SmartReference<Blob>(new Blob(bytes, size));
}

// The search starts at 1 because 0 is also the answer for a factor that is not in the table;
// callers cannot tell the two apart.
uint32_t GBuffer::getLevel(uint32_t undersample)
{
    for (uint32_t level = 1; level < kLevelCount; ++level)
        if (UNDERSAMPLE[level] == undersample)
            return level;
    return 0;
}

uint32_t GBuffer::getClosestLevel(uint32_t levelWidth, uint32_t levelHeight) const
{
    // Per side the coarsest level still at least the asked size (a square ask never
    // reads a level with fewer texels than it has); the coarser of the two sides wins.
    const auto coarsestCovering = [](uint32_t size, uint32_t asked) {
        // Walks from the last level towards 0 and stops at the first that covers the ask. With a
        // factor of 4, a side of 1024 gives 256, which covers 200 but not 300. An ask larger than
        // the full size ends at level 0.
        uint32_t level = kLevelCount - 1;
        while (level > 0 && std::max(1u, size / UNDERSAMPLE[level]) < asked)
            --level;
        return level;
    };
    // For an uneven ask the side that wanted the finer level can get fewer texels than it asked
    // for.
    return std::max(coarsestCovering(width, levelWidth), coarsestCovering(height, levelHeight));
}

// The first match wins, so when small sizes clamp several levels to the same dimensions the lowest
// index is returned. No match also gives 0, which is why hasValidLevel exists.
uint32_t GBuffer::getLevel(uint32_t w, uint32_t h) const
{
    for (uint32_t level = 0; level < kLevelCount; ++level)
        if (levelWidth(level) == w && levelHeight(level) == h)
            return level;
    return 0;
}

bool GBuffer::hasValidLevel(uint32_t w, uint32_t h) const
{
    // Comparing the sizes again separates a real match at level 0 from the fallback 0.
    const uint32_t level = getLevel(w, h);
    return levelWidth(level) == w && levelHeight(level) == h;
}

// The share of the level's texels that lie on UV islands: 1024 island texels on a 64 x 64 level
// give 0.25. Without a padding table, with no island texels or with a level out of range, the tile
// counts as fully covered.
float GBuffer::getCoverage(uint32_t level) const
{
    const LayerPaddingLUT* lut = level < kLevelCount ? getPaddingLUT(level) : nullptr;
    // Widened before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits.
    const uint64_t texels = uint64_t(levelWidth(level)) * levelHeight(level);
    if (!lut || lut->islandPixelCount == 0 || texels == 0)
        return 1.0f;
    return float(double(lut->islandPixelCount) / double(texels));
}

uint32_t GBuffer::levelWidth(uint32_t level) const
{
    // A level past the end uses the last factor, and the size never drops below 1: a side of 2
    // with a factor of 4 would otherwise become 0.
    return std::max(1u, width / UNDERSAMPLE[std::min(level, kLevelCount - 1)]);
}

uint32_t GBuffer::levelHeight(uint32_t level) const
{
    return std::max(1u, height / UNDERSAMPLE[std::min(level, kLevelCount - 1)]);
}

// A level out of range returns early and leaves the earlier bindings in place.
void GBuffer::bind(uint32_t level)
{
    if (level >= kLevelCount)
        return;
    // Inflating has to come before getTexture, so that the texture bound is the one in the
    // inflated state.
    if (getState() != kInflated)
        inflate();
    rux::Render::setParamTex(RUX_PARAM("tGBuffer"), getTexture(level));
    const int32_t size[2] = {int32_t(levelWidth(level)), int32_t(levelHeight(level))};
    rux::Render::setParam2i(RUX_PARAM("uGBufferSize"), size);
}

void GBuffer::bindSurface(uint32_t level)
{
    if (level >= kLevelCount)
        return;
    if (getState() != kInflated)
        inflate();
    // Position and normal are looked up separately, and a level that lacks one still binds the
    // other.
    if (rux::Texture* position = getPositionTexture(level))
        rux::Render::setParamTex(RUX_PARAM("tGBufferPosition"), position);
    if (rux::Texture* normal = getNormalTexture(level))
        rux::Render::setParamTex(RUX_PARAM("tGBufferNormal"), normal);
}

void GBuffer::bindSkirtPadding(uint32_t level)
{
    // Availability is checked first, so a level without seamless data does not cause an inflate.
    if (level >= kLevelCount || !seamlessAvailable(level))
        return;
    if (getState() != kInflated)
        inflate();
    if (const LayerPaddingLUT* lut = getPaddingLUT(level))
        lut->bindSkirtPadding();
}

bool GBuffer::applyPadding(uint32_t level, const rux::Texture& source, rux::Texture& destination, const UDIMTile&,
                           const rux::Buffer& average) const
{
    if (level >= kLevelCount || !seamlessAvailable(level))
        return false;
    // The method is const for its callers, but inflating changes how the data is held, hence the
    // cast.
    if (getState() != kInflated)
        const_cast<GBuffer*>(this)->inflate();
    // A limiter mask takes precedence over the padding table, and the reach is passed only on the
    // table path. False means no padding was applied or the chosen pass failed.
    if (const rux::Texture* mask = getLimiterMask(level))
        return PaddingLimiter::apply(destination, source, *mask, average);
    const LayerPaddingLUT* lut = getPaddingLUT(level);
    return lut && SeamPadding::apply(destination, source, *lut, average, getPaddingReach());
}

void GBuffer::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    // Data that is not inflated is skipped rather than inflated, so asking for the report does not
    // itself raise memory use.
    if (!details || getState() != kInflated)
        return;
    constexpr uint32_t kGBuffers = 12, kSeamlessData = 13;
    for (uint32_t level = 0; level < kLevelCount; ++level) {
        details->countTexture(getTexture(level), kGBuffers, false);
        details->countTexture(getSkirtTexture(level), kSeamlessData, false);
        for (uint32_t i = 0; i < kSkirtBufferCount; ++i)
            if (const rux::Buffer* buffer = getSkirtBuffer(level, i))
                details->countBuffer(*buffer, kSeamlessData, false);
    }
}

SmartReference<GBuffer> GBuffer::generateGBuffer(LinkedMeshes& meshes, uint32_t width, uint32_t height,
                                                 const UDIMTile& tile, int32_t tileMode)
{
    if (!generator)
        return SmartReference<GBuffer>();
    SmartReference<GBuffer> made = generator(meshes, width, height, tile, tileMode);
    // The generator need not fill in tile and size; they are set here before the caller sees the
    // object, because the level lookups compute from width and height.
    if (made) {
        made->tile = tile;
        made->width = width;
        made->height = height;
    }
    return made;
}

}  // namespace qorv
