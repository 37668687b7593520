/*
 * Builds the base render state, then its ray-tracing part from the options and fog presence.
 */
#include "render/pt/RenderStateRT.h"
#include "scene/Scene.h"

namespace qorv {

RenderStateRT::RenderStateRT(const SceneRenderOptions& o, const Scene* s, uint64_t accumulatedSamples,
                             uint32_t frameOffset)
    : RenderState(o, s, accumulatedSamples, frameOffset)
{
    // A null scene counts as fogless.
    initRT(o, s && !s->fogs.empty());
}

}  // namespace qorv
