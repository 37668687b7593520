/*
 * Hands a layer effect to a SplinePreviewer owned here, which draws the stroke; make wraps the
 * constructor as a factory returning the base type.
 */
#include "spline/tools/ProjectSplinePreviewer.h"

#include "effects/EffectRasterized.h"

namespace qorv {

ProjectSplinePreviewer::ProjectSplinePreviewer(uint32_t width, uint32_t height, ChannelBitmask channels)
    : mPreviewer(new SplinePreviewer(width, height, channels, false))
{
}

void ProjectSplinePreviewer::preview(const LayerEffect* source)
{
    // A source that is not an EffectRasterized arrives here as null.
    mPreviewer->updatePreviewer(dynamic_cast<const EffectRasterized*>(source));
}

SmartReference<StrokePreviewer> ProjectSplinePreviewer::make(uint32_t width, uint32_t height, ChannelBitmask channels)
{
    return SmartReference<StrokePreviewer>(new ProjectSplinePreviewer(width, height, channels));
}

}  // namespace qorv
