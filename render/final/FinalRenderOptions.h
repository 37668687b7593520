#pragma once

// The options of one final render (one image of a scene through a camera), the
// progress it reports across nested steps, and the checks run before it renders.

#include "scene/RenderSceneObject.h"

#include <cstdint>

namespace qorv {

class CameraSceneObject;
class Timeline;

struct FinalRenderOptions {
    // The output formats of the render object.
    using OutputFormat = uint32_t;

    uint32_t width = 1920;
    uint32_t height = 1080;
    OutputFormat format = RenderSceneObject::FormatPNG;
    uint32_t quality = 100;  // video compression quality, 0 to 100
    bool transparency = false;
    uint32_t tileOverlap = 0;       // pixels by which neighbouring tiles overlap
    uint32_t tileSize = 4096;       // largest tile edge of the ray tracer
    uint32_t rasterTileSize = 8192; // of the raster renderer
    uint32_t hybridTileSize = 1024; // of the hybrid renderer
    bool progressPerFrame = false;  // one progress step per image instead of per sample
    bool drawWatermark = false;
    // The render object's watermark record: enabled, hidden in viewports, dark, coloured,
    // position and size.
    struct Watermark {
        bool enabled = true;
        bool hideInViewport = false;
        bool dark = false;
        bool colored = true;
        float position[2] = {1.0f, 0.0f};
        float size = 0.15f;
    } watermark;
    CameraSceneObject* camera = nullptr;
    Timeline* timeline = nullptr;
};

// Progress across nested steps: advance adds step x scale to the value; a step that
// wants a share of its own pushes the scale, multiplies it and pops it afterwards (at
// most eight levels). With a progress window open, advance shows the value and returns
// false once the user cancelled; without one it always returns true.
struct RenderProgress {
    static constexpr uint32_t kMaxDepth = 8;

    float value = 0.0f;
    float scale = 1.0f;
    float saved[kMaxDepth] = {};
    uint32_t depth = 0;

    bool advance(float step);
    // Shows the value without moving it; false once the user cancelled.
    bool show() const;
    // False (and nothing changes) when eight levels are already saved.
    bool push(float share);
    void pop();
};

// The checks before a render: JPEG, PFM, the video formats and Auto keep no alpha;
// unsigned formats warn about clipped negative Position and Velocity values; a
// Velocity pass renders without motion blur.
void validateOptions(FinalRenderOptions& options, SceneRenderOptions& sceneOptions);

// Motion-blur time samples of a render: the options' when they blur, else 1; a
// Velocity pass never blurs (it shows the motion itself).
uint32_t finalRenderTimeSamples(const SceneRenderOptions& sceneOptions);

// How S samples spread over M time samples: each time sample renders S / g frames
// (g = gcd(S, M)) and the accumulation spans M x S / g of them.
struct FinalRenderSampleSplit {
    uint32_t framesPerTimeSample = 0;
    uint32_t accumulated = 0;
};
FinalRenderSampleSplit splitFinalRenderSamples(uint32_t samples, uint32_t timeSamples);

}  // namespace qorv
