/*
 * Keeps the scaled progress value of nested steps, adjusts the options before a render and works
 * out how many frames a motion-blurred image takes. Nested steps share one scale, so each push
 * that succeeds needs exactly one pop, in reverse order. The time-sample count is an input to the
 * sample split.
 */
#include "render/final/FinalRenderOptions.h"

#include "app/Progress.h"
#include "core/Log.h"

#include <algorithm>

namespace qorv {

bool RenderProgress::show() const
{
    if (!Progress::isOpen())
        return true;
    Progress::setProgress(value);
    return !Progress::wasCancelled();
}

bool RenderProgress::advance(float step)
{
    value += step * scale;
    return show();
}

bool RenderProgress::push(float share)
{
    if (depth >= kMaxDepth)
        return false;
    saved[depth++] = scale;
    scale *= share;
    return true;
}

void RenderProgress::pop()
{
    // Restores the saved scale instead of dividing by the share, so even a share of 0 is undone
    // exactly.
    if (depth > 0)
        scale = saved[--depth];
}

void validateOptions(FinalRenderOptions& options, SceneRenderOptions& sceneOptions)
{
    // The range test relies on the order of the format values.
    if (options.format == RenderSceneObject::FormatJPEG || options.format >= RenderSceneObject::FormatPFM32)
        options.transparency = false;
    if (sceneOptions.componentViewMode == 10)
        sceneOptions.motionBlur = false;
    const bool signedFormat =
        options.format == RenderSceneObject::FormatEXR16 || options.format == RenderSceneObject::FormatEXR32;
    if (signedFormat)
        return;
    if (sceneOptions.componentViewMode == 9 && sceneOptions.componentOptions.posNorm == 2)
        Log::warning("selected output format is unsigned; negative position values will be clipped");
    if (sceneOptions.componentViewMode == 10 && !sceneOptions.componentOptions.velNorm)
        Log::warning("selected output format is unsigned; negative velocity values will be clipped");
}

uint32_t finalRenderTimeSamples(const SceneRenderOptions& sceneOptions)
{
    if (!sceneOptions.motionBlur || sceneOptions.componentViewMode == 10)
        return 1;
    return std::max(sceneOptions.motionBlurSamples, 1u);
}

FinalRenderSampleSplit splitFinalRenderSamples(uint32_t samples, uint32_t timeSamples)
{
    FinalRenderSampleSplit split;
    // Also keeps the divisor below from being 0 when both counts are 0.
    if (samples == 0)
        return split;
    uint32_t a = samples, b = timeSamples;
    while (b) {
        const uint32_t r = a % b;
        a = b;
        b = r;
    }
    // With 64 samples over 6 time samples, a ends as 2: 32 frames each, 192 accumulated.
    split.framesPerTimeSample = samples / a;
    split.accumulated = std::max(timeSamples, 1u) * split.framesPerTimeSample;
    return split;
}

}  // namespace qorv
