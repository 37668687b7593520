// How many Piecewise key sets of a tile may keep four-channel curves: each costs its
// final's components once more, and the tile's key channels together may spend only
// what one-channel curves for all of them would leave of a fixed share.
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

bool QuantumCompositor::fourChannelCurvesFit(uint32_t channel, const UDIMTile& tile)
{
    const LayerProject* project = getProject();
    QuantumTileData* data = project ? getTileData(tile) : nullptr;
    if (!mAllowRGBA || !data || channel >= uint32_t(kChannelCount))
        return false;
    const auto components = [&](uint32_t c) {
        return int64_t(std::max<int32_t>(project->getFinalChannelFormat(int32_t(c)).components, 1));
    };
    int64_t total = 0;
    int64_t used = 0;
    const uint32_t channels = getQuantumChannels().word() | (1u << channel);
    for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c) {
        if (!(channels & (1u << c)))
            continue;
        const int64_t n = components(c);
        total += 2 * n;
        const KeySet& keys = data->keySets[c];
        // A channel counts as needing curves until its keys are found Linear; the
        // channels before this one have had their pick of four-channel curves, those
        // after it get theirs only from what this one leaves.
        const bool linear = c != channel && keys.curveMode == Linear && !keys.needsCurves && keys.complete(this);
        used += linear ? n : 2 * n;
        if (c < channel && !linear && keys.fourChannelCurves && keys.complete(this))
            used += n;
    }
    return components(channel) <= std::max<int64_t>(total, 12) - used;
}

} // namespace qorv
