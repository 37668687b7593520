/*
 * Reduces the denoise options to one permutation bit when constructed, then expands that bit into
 * shader defines on request, so the hash taken from flags and the defines cannot disagree.
 */
#include "render/rtao/SPPrepassRTAO.h"

#include "render/RenderState.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

SPPrepassRTAO::SPPrepassRTAO(const SceneRenderOptions& options, bool motionVectorsWanted)
{
    const DenoiseOptions& denoise = options.denoise;
    if (motionVectorsWanted && denoise.rayTraceDenoiseMode == 2 && denoise.rayTraceDenoiseTemporal)
        flags = MotionVectors;
}

void SPPrepassRTAO::makeDesc(ShaderResourceDesc& desc) const
{
    if (!(flags & MotionVectors))
        return;
    desc.defines.emplace_back("COMPUTE_MOTION_VECTOR");
    desc.defines.emplace_back("PrepassMotionVectors");
}

}  // namespace qorv
