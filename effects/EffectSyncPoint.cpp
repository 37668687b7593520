#include "effects/EffectSyncPoint.h"

#include "effects/EffectFactory.h"

namespace qorv {

EffectSyncPoint::EffectSyncPoint() { channelMask = ChannelBitmask(0u); }

uint32_t EffectSyncPoint::getType() const { return effectTypeCode("SYNC"); }

void EffectSyncPoint::setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const
{
    (void)context;
    for (GraphEffectWork& item : work)
        item.result = item.below;
}

}  // namespace qorv
