/*
 * Carries one viewport through a frame: it checks whether the held renderer still fits the
 * options, swaps it if not, updates it for a changed scene, estimates quality and renders a
 * sample. The steps build on one another, since a swap resets the quality that the estimate may
 * then change, and an update can restart the accumulation whose index is read before rendering.
 * The flags in the shared struct let several viewports of one frame do the release and the budget
 * check once.
 */
#include "scene/ViewportRender.h"

#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "scene/Scene.h"

namespace qorv {

bool viewportNeedsNewRenderer(const SceneRenderer* renderer, SceneRenderer::Type chosen, const SceneRenderOptions& options)
{
    if (!renderer)
        return chosen != SceneRenderer::None;
    if (renderer->getType() != chosen)
        return true;
    // A renderer without a back end (none could be made) is kept: asking again every
    // frame would only fail again.
    const std::shared_ptr<DenoiseBackend>& denoise = renderer->getDesc().denoiseBackend;
    return denoise && denoise->getType() != SceneRenderer::wantedDenoiseType(chosen, options);
}

ViewportRenderResult renderViewportFrame(SmartReference<SceneRenderer>& renderer, const Scene& scene,
    const SceneRenderOptions& options, ViewportRenderShared& shared, float& quality)
{
    ViewportRenderResult result;
    const SceneRenderer::Type chosen = SceneRenderer::choose(options);
    if (viewportNeedsNewRenderer(renderer.get(), chosen, options)) {
        // A second viewport that swaps its renderer in the same frame skips the release, so it
        // does not take away what the first has just set up.
        if (!shared.resourcesReleasedThisFrame) {
            if (shared.releaseAllResources)
                shared.releaseAllResources();
            shared.resourcesReleasedThisFrame = true;
        }
        if (shared.budget)
            shared.budget->reset(0, 0);
        quality = 1.0f;
        // Dropping the old reference first means this viewport does not hold two renderers while
        // create runs.
        renderer = nullptr;
        SceneRendererDesc desc;
        desc.traceBackend = shared.traceBackend;
        if (shared.getDenoiseBackend)
            desc.denoiseBackend = shared.getDenoiseBackend(SceneRenderer::wantedDenoiseType(chosen, options));
        renderer = SceneRenderer::create(chosen, desc);
        result.replaced = true;
    }
    if (!renderer)
        return result;

    if (renderer->needsUpdate(scene)) {
        renderer->update(scene, options);
        result.updated = true;
    }

    // Adaptive quality of the path tracer: 30 or 60 frames per second.
    if (options.renderer == 2 && options.rtAcmM != 0 && shared.budget) {
        if (!shared.budgetCheckedThisFrame) {
            const unsigned rate = options.rtAcmM == 2 ? 60 : 30;
            // Resetting at an unchanged rate would throw away the budget's state on each frame.
            if (shared.budget->targetRate != rate)
                shared.budget->reset(rate, 0);
            shared.budgetCheckedThisFrame = true;
        }
        renderer->estimateQuality(options, *shared.budget, quality);
    }

    // Read before rendering, which advances the count.
    result.frameIndex = renderer->getAccumulationFrameIndex(options);
    result.jitter = renderer->getSampleOffsets(options);

    if (renderer->resizeBuffers(options)) {
        renderer->render(scene, options, quality);
        result.rendered = true;
    }
    return result;
}

}  // namespace qorv
