/*
 * Fills the texels around the UV islands of one tile's texture in place, guided by the padding
 * lookup of that tile's G-buffer, and returns false as soon as something it needs is missing.
 */
#include "texproject/LayerUtil.h"

#include "image/texture/TextureResource.h"
#include "rux/src/Texture.h"
#include "texproject/Averager.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerProject.h"
#include "texproject/SeamPadding.h"

namespace qorv {

bool LayerUtil::padTextureBeyondUVIslands(TextureResource* texture, LayerProject* project, const UDIMTile& tile)
{
    if (!texture || !project)
        return false;
    GBuffer* gbuffer = project->linkedMeshes.getGBuffer(tile);
    if (!gbuffer)
        return false;
    rux::Texture& target = texture->getTexture();
    if (!target.valid(false))
        return false;
    const rux::TextureDesc& desc = target.getDesc();
    // The G-buffer level is picked by the texture's size, so a size that has no level must be
    // turned away before getLevel is asked for one.
    if (!gbuffer->hasValidLevel(desc.width, desc.height))
        return false;
    const uint32_t level = gbuffer->getLevel(desc.width, desc.height);
    gbuffer->inflate();
    LayerPaddingLUT* lut = gbuffer->getPaddingLUT(level);
    if (!lut || !lut->seamlessAvailable())
        return false;
    // The islands' own average: the index map is positive on island texels alone.
    Averager::AverageBuffer average;
    if (!Averager::computeAverageColor(average, texture, lut->indexMap.get()))
        return false;
    return SeamPadding::applyInPlace(target, *lut, average, gbuffer->getPaddingReach());
}

}  // namespace qorv
