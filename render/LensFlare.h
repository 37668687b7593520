#pragma once

// Physically traced lens-flare ghosts: a compute pass traces a 16 x 16 ray grid from each
// flaring light's direction through the fixed lens system, once per reflection pair
// (ghost) and colour channel, and a draw pass renders the most visible ghosts over the
// frame, shaped by the aperture texture and hidden where the depth shows the light
// covered.

#include "core/SmartReference.h"
#include "render/LensSystem.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <span>

namespace qorv {

class Light;
class ShaderResource;
struct SceneRenderOptions;

class LensFlareRender : public SmartReferenceObject {
public:
    LensFlareRender();
    ~LensFlareRender() override;

    static bool willRender(std::span<const Light* const> lights);
    // The traced light direction for a screen position p in -1..1.
    static void lightDirection(const SceneRenderOptions& options, const float p[2], float out[3]);
    // The ghosts' brightness for a light seen from the camera position.
    static float intensity(const SceneRenderOptions& options, const Light& light, const float cameraPosition[3]);

    bool allocateBuffers();
    // depth: the frame's linear view distance (R32F), used to hide covered lights.
    void render(std::span<const Light* const> lights, const SceneRenderOptions& options, rux::Output* output,
                const rux::Texture* depth);

    const LensSystem& getLensSystem() const { return mLens; }
    // Lights traced and ghosts drawn by the last render.
    uint32_t getLastLights() const { return mLastLights; }
    uint32_t getLastGhosts() const { return mLastGhosts; }

private:
    LensSystem mLens;
    rux::Sampler mApertureSampler, mDepthSampler;
    SmartReference<ShaderResource> mTrace, mComposite;
    rux::Buffer mInterfaces, mBounces, mIndices, mVertices;
    rux::Output mVertexOutput;
    rux::VertexLayout mLayout;
    rux::RasterState mRaster;
    rux::BlendState mBlend;
    rux::DepthStencilState mNoDepth;
    uint32_t mLastLights = 0, mLastGhosts = 0;
};

}  // namespace qorv
