// What each effect keeps on the device, counted into the project's GPU memory report:
// surface and map textures the user chose under "Texture Refs", painted pixels under
// "Paint Textures", and what effects make for themselves (material paints, blur
// prepasses, kept caches) under "Other". A texture counted once is not counted again.
#include "effects/Effect.h"
#include "effects/EffectColorMask.h"
#include "effects/EffectDecal.h"
#include "effects/EffectDirtGenerator.h"
#include "effects/EffectFill.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectMapped.h"
#include "effects/EffectRasterized.h"
#include "effects/EffectScratchGenerator.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/texture/TextureResource.h"
#include "texproject/MaterialSurface.h"

namespace qorv {

namespace {

constexpr uint32_t kVRAMTextureRefs = 0;
constexpr uint32_t kVRAMPaintTextures = 5;

} // namespace

void Effect::countVRAM(ProjectVRAMDetails* details, const TextureResource* texture, uint32_t category)
{
    if (details && texture)
        details->countTexture(&texture->getTexture(), category, false);
}

void Effect::countSurfaceVRAM(ProjectVRAMDetails* details, const MaterialSurface& surface)
{
    if (!details)
        return;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = surface.getTextures(c))
            for (const SmartReference<TextureResource>& t : set->getEntries())
                countVRAM(details, t.get(), kVRAMTextureRefs);
}

void EffectFill::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    countSurfaceVRAM(details, mSurface);
}

void EffectDecal::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    countSurfaceVRAM(details, surface);
    if (alpha.textures.get())
        for (const SmartReference<TextureResource>& t : alpha.textures->getEntries())
            countVRAM(details, t.get(), kVRAMTextureRefs);
}

void EffectDirtGenerator::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    countVRAM(details, grungeMap.get(), kVRAMTextureRefs);
}

void EffectScratchGenerator::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    countVRAM(details, grungeMap.get(), kVRAMTextureRefs);
    countVRAM(details, scratchMap.get(), kVRAMTextureRefs);
}

void EffectColorMask::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    // The border masks its border pass writes, one per tile (the palettes and their
    // border texels are the project's).
    if (!details)
        return;
    for (const auto& [tile, mask] : mBorderMasks) {
        (void)tile;
        if (mask)
            details->countTexture(mask.get(), ProjectVRAMDetails::kCategoryOther, false);
    }
}

void EffectGenerator::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    // The blur prepass writes graph attachments, which the compositor's pool counts.
    (void)details;
}

void EffectMapped::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    for (const SmartReference<SmartReferenceObject>& kept : {keptCacheA, keptCacheB})
        countVRAM(details, dynamic_cast<const TextureResource*>(kept.get()), ProjectVRAMDetails::kCategoryOther);
}

void EffectRasterized::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    for (const SurfaceMap& surfaces : mSurfaces)
        for (const auto& [tile, surface] : surfaces) {
            (void)tile;
            if (!surface)
                continue;
            countVRAM(details, surface->buffer.get(), kVRAMPaintTextures);
            countVRAM(details, surface->sparseArray.getArrayTexture(), kVRAMPaintTextures);
            countVRAM(details, surface->sparseArray.getAtlas(), kVRAMPaintTextures);
        }
    for (const PaintToolSettings& tool : mToolPalette.tools)
        countSurfaceVRAM(details, tool.surface);
}

} // namespace qorv
