#pragma once

// What the traced renderers' benchmarks share: a renderer of `type` for the options,
// updated, sized and warmed by one frame (its programs compiled and its targets made
// outside the timing), or none with the reason given to the benchmark.

#include "render/SceneRenderer.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

namespace qorv {

inline SmartReference<SceneRenderer> warmedBenchRenderer(benchmark::State& state, SceneRenderer::Type type,
                                                         const SceneRendererDesc& desc, const Scene& scene,
                                                         const SceneRenderOptions& options)
{
    SmartReference<SceneRenderer> r = SceneRenderer::create(type, desc);
    if (!r) {
        state.SkipWithError("no renderer");
        return r;
    }
    r->update(scene, options);
    if (!r->resizeBuffers(options)) {
        state.SkipWithError("no frame storage");
        return SmartReference<SceneRenderer>();
    }
    r->render(scene, options, 1.0f);
    rux::Render::finish();
    return r;
}

}  // namespace qorv
