#include "paint/transfer/SmudgeTool.h"

#include "rux/src/DeviceResident.h"

namespace qorv {

void SmudgeTool::setStrokeMerge(const EffectRasterized* target, uint32_t channel)
{
    mStrokeTarget = target;
    mShownChannel = channel;
}

void SmudgeTool::clearStrokeMerge()
{
    mStrokeTarget = nullptr;
    mShownChannel = kChannelCount;
}

bool SmudgeTool::setupTile(const EffectRasterized* target, const UDIMTile& tile, uint32_t channel) const
{
    return target && mStrokeTarget == target && mShownChannel == channel && showsTile(tile);
}

const rux::Texture* SmudgeTool::mergeCompositeDuringStroke(const EffectRasterized* target, uint32_t channel,
                                                           const UDIMTile& tile)
{
    return setupTile(target, tile, channel) ? shareMergeComposite(tile) : nullptr;
}

void SmudgeTool::forceFinishStroke(EffectRasterized* target)
{
    if (target && target != mStrokeTarget)
        return;
    finishStrokeInternal(true);
}

SmudgeTool& SmudgeTool::instance() { return DeviceResident<SmudgeTool>::instance(); }

SmudgeTool* SmudgeTool::peek() { return DeviceResident<SmudgeTool>::peek(); }

}  // namespace qorv
