#pragma once

// Depth of field as a post pass: a half-resolution prepass stores colour and the signed
// circle of confusion, two scatter passes splat one aperture-shaped sprite per
// half-resolution pixel into a far and a near layer, and a combine pass blends them over
// the full-resolution image. The depth input is the prepass's linear view distance
// (scene units, R32F).

#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <cstdint>

namespace qorv {

class Scene;
class ShaderResource;
struct SceneRenderOptions;

class DepthOfFieldRender : public SmartReferenceObject {
public:
    struct Params {
        rux::Texture* color = nullptr;
        rux::Texture* depth = nullptr;
        rux::Output* output = nullptr;
        rux::Texture* alphaTexture = nullptr;  // with alphaOutput: alpha mode
        rux::Output* alphaOutput = nullptr;
        float bokehScale = 1.0f;
    };

    // The values the passes bind, from the options and the colour image's size.
    struct Constants {
        uint32_t halfWidth = 0, halfHeight = 0;
        uint32_t gridWidth = 0, gridHeight = 0;  // sprite grid
        float focusParams[4] = {};               // F, K, 1 / K, film height
        float bokehSize[2] = {};                 // Q
        float bokehRotation[4] = {};
        float offsets[16][4] = {};
        float fadeParams[2] = {};
        uint32_t verticesPerPass = 0;
    };

    DepthOfFieldRender();
    ~DepthOfFieldRender() override;

    static bool willRender(const SceneRenderOptions& options);
    // ((W + 7) / 2) rounded down to a multiple of 4, and likewise for the height.
    static void halfSize(uint32_t width, uint32_t height, uint32_t& w, uint32_t& h);
    // topOrigin: the device's texture origin is the top row (flips the offsets' y).
    static Constants computeConstants(const SceneRenderOptions& options, uint32_t width, uint32_t height,
                                      float bokehScale, bool threeStage, bool topOrigin);

    // The scene is not read today; the signature matches the other scene passes.
    void render(const Scene* scene, const SceneRenderOptions& options, const Params& params);

    bool usesFallback() const { return mFallback; }
    const rux::Texture& getPrepassTexture() const { return mTextures[0]; }
    const rux::Texture& getFarTexture() const { return mTextures[1]; }
    const rux::Texture& getNearTexture() const { return mTextures[2]; }
    uint32_t getTextureBuilds() const { return mTextureBuilds; }
    // Vertices of the last scatter draw (per pass); 0 when nothing was drawn.
    uint32_t getLastScatterVertices() const { return mLastScatter; }

private:
    bool ensureTextures(uint32_t w, uint32_t h);

    rux::BlendState mAdditive, mCopyAlpha, mAlphaCombine, mCombine;
    rux::DepthStencilState mNoDepth;
    bool mFallback = true;
    SmartReference<ShaderResource> mPrepass, mAlphaPrepass, mScatter, mCombineShader, mAlphaCombineShader, mCopyAlphaShader;
    rux::Texture mTextures[3];  // prepass, far, near
    rux::Output mOutputs[3];
    rux::Sampler mSampler;
    uint32_t mTextureBuilds = 0;
    uint32_t mLastScatter = 0;
};

}  // namespace qorv
