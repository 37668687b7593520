/*
 * Turns render options into bounce limits and radiance channels, then steps the bounce index,
 * sampler dimension and trace flags from pass to pass. startPrimaryShading resets the stepped
 * values, and startSecondaryShading advances them once for each traced bounce. The flags are
 * derived from the limits, so the limits have to be final before a pass starts.
 */
#include "render/pt/RenderStateRT.h"

namespace qorv {

uint32_t RenderStateRT::radianceChannelsFor(int32_t viewMode)
{
    return viewMode == 23 || viewMode == 26 || viewMode == 29 ? 2u : 1u;
}

void RenderStateRT::initRT(const SceneRenderOptions& o, bool sceneHasFog)
{
    // Ray-traced depth of field and fog media need the camera rays themselves; otherwise
    // the raster prepass gives the primary hits.
    primarySource = o.dofMode == 2 || sceneHasFog ? PRIMARY_CAMERA_RAYS : PRIMARY_PREPASS;
    // Both limits are taken from the options first and the view cases below only override them, so
    // an unlisted view keeps both.
    maxBounces = o.raytraceReflectionBounceCount;
    maxTransmissionBounces = int32_t(o.raytraceTransmissionBounceCount);
    excludedTraversalFlags = 0;
    const ComponentModeOptions& c = o.componentOptions;
    switch (o.componentViewMode) {
    case 22:  // Lighting (Direct)
        maxBounces = 0;
        maxTransmissionBounces = c.lpDS ? 1 : 0;
        break;
    case 24:  // Diffuse (Complete)
        excludedTraversalFlags = c.lpdTs ? kRefractionTraversal : 0;
        break;
    case 25:  // Diffuse (Direct)
        maxBounces = 0;
        maxTransmissionBounces = c.lpDdS ? 1 : 0;
        excludedTraversalFlags = c.lpDdTs ? kRefractionTraversal : 0;
        break;
    case 26:  // Diffuse (Indirect)
        excludedTraversalFlags = c.lpIdTs ? kRefractionTraversal : 0;
        break;
    case 28:  // Specular (Direct)
        maxBounces = 0;
        maxTransmissionBounces = 0;
        break;
    default:
        break;
    }
    // Two channels give index 1, one gives 0. Primary shading stays in channel 0, so an
    // indirect-only view composites the secondary channel without it.
    const uint32_t channel = radianceChannelsFor(o.componentViewMode) - 1;
    primaryOutputChannel = 0;
    secondaryOutputChannels[0] = channel;
    secondaryOutputChannels[1] = channel;
    compositeChannel = channel;
}

void RenderStateRT::startPrimaryShading()
{
    bounce = 0;
    samplerDimension = 0;
    traceFlags = (maxBounces > 0 ? TRACE_REFLECTION_FOLLOWS : 0u) |
                 (maxTransmissionBounces > 0 ? TRACE_TRANSMISSION_FOLLOWS : 0u);
}

void RenderStateRT::startSecondaryShading(uint32_t tracedBounce, uint32_t candidates, bool transmissionTraversal)
{
    const uint32_t b = tracedBounce;
    bounce = b + 1;
    // Added to, not recomputed, so skipping or repeating a bounce shifts the later dimensions. Two
    // candidates with transmission traversal add 16.
    samplerDimension += 4u * candidates + 4u + (transmissionTraversal ? 4u : 0u);
    const bool indirectOnly = secondaryOutputChannels[0] != 0 || secondaryOutputChannels[1] != 0;
    // The transmission test is done in signed 64 bits: a limit of -1 compared as unsigned would be
    // huge and set the flag.
    traceFlags = (b + 1 < maxBounces ? TRACE_REFLECTION_FOLLOWS : 0u) |
                 (int64_t(b) + 1 < int64_t(maxTransmissionBounces) ? TRACE_TRANSMISSION_FOLLOWS : 0u) |
                 (b > 0 ? TRACE_AFTER_SECOND_HIT : 0u) | (b > 6 ? TRACE_DEEP : 0u) |
                 (b == 0 && indirectOnly ? TRACE_FIRST_INDIRECT_CHANNEL : 0u);
}

}  // namespace qorv
