#include "render/hybrid/RadianceCache.h"

#include "render/RenderState.h"
#include "render/hybrid/FrameBackingHybrid.h"

namespace qorv {

uint32_t RadianceCache::entryCount(const FrameBackingHybrid& backing)
{
    // Counted by the entry's bytes, not the buffer's 4-byte element stride: the stride
    // would count four times the entries and age past the end of the other tables.
    if (!backing.hashChecksum.valid(false))
        return 0;
    return uint32_t(backing.hashChecksum.getDesc().size / kChecksumEntryBytes);
}

bool RadianceCache::enabled(const SceneRenderOptions& o)
{
    return o.hrcr > 0.0f && !o.finalRender;
}

}  // namespace qorv
