/*
 * Maps prepass options to flag bits in the constructors and the bits to defines in makeDesc. The
 * two classes work alike but are independent, and their flags alone decide the defines.
 */
#include "render/hybrid/SPPrepassHybrid.h"

#include "render/RenderState.h"

namespace qorv {

SPPrepassHybrid::SPPrepassHybrid(const SceneRenderOptions&, bool shadowCatcher)
{
    flags = shadowCatcher ? OutputShadowCatcher : 0;
}

void SPPrepassHybrid::makeDesc(ShaderResourceDesc& desc) const
{
    if (flags & OutputShadowCatcher)
        desc.defines.emplace_back("PrepassOutputShadowCatcher");
}

SPPrepassGBuffer::SPPrepassGBuffer(const SceneRenderOptions& o, bool motionVectorsWanted)
{
    // Depth-of-field mode 2 drops the G-buffer bit, yet motion vectors can still be set, giving
    // flags 2.
    if (o.dofMode != 2)
        flags |= GBuffer;
    if (motionVectorsWanted && o.denoise.rayTraceDenoiseMode >= 1 && o.denoise.rayTraceDenoiseTemporal)
        flags |= MotionVectors;
}

void SPPrepassGBuffer::makeDesc(ShaderResourceDesc& desc) const
{
    if (flags & GBuffer)
        desc.defines.emplace_back("PrepassGBuffer");
    if (flags & MotionVectors) {
        desc.defines.emplace_back("COMPUTE_MOTION_VECTOR");
        desc.defines.emplace_back("PrepassMotionVectors");
    }
}

}  // namespace qorv
