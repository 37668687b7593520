#pragma once

// The component-view renderer: one component of the scene instead of the shaded image
// (grey, untextured, wireframe, and the single-channel modes from alpha mask to
// transparency). A small forward renderer: a prepass into its own G-buffer (normals,
// linear depth, vertex normals), then one material pass per visible renderable that
// writes the mode's component into the backing's main colour. Main thread only.

#include "core/SmartReference.h"
#include "render/FrameBacking.h"
#include "render/HairRender.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SPLighting.h"
#include "render/SPPrepass.h"
#include "render/SceneRenderer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
class Buffer;
class DepthStencilState;
class RasterState;
}  // namespace rux

namespace qorv {

class BackdropRender;
class Light;
class ShadowRender;
class TextureResource;

class FrameBackingComponentView : public FrameBacking {
public:
    struct Options {
        // R11G11B10 main colour when set, else RGBA16F.
        bool compactColor = true;
    };

    rux::Texture* getPrepassDepth() override { return &prepassDepth; }
    // False when nothing had to change.
    bool resize(unsigned width, unsigned height, const Options& options);

    rux::Output prepassOutput;  // normal, depth, vertex normal; the main depth buffer
    rux::Texture prepassDepth;
    rux::Texture prepassNormal;
    rux::Texture prepassVertexNormal;
};

class RenderStateComponentView : public RenderState {
public:
    using RenderState::RenderState;
    bool isIdMode = false;  // "Material ID" and "Object ID"
    rux::Texture* shadowTexture = nullptr;
};

class SceneRenderComponentView : public SceneRenderer {
public:
    explicit SceneRenderComponentView(const SceneRendererDesc& desc);
    ~SceneRenderComponentView() override;

    // What the factory makes for the component view type.
    static SceneRenderer* createRenderer(const SceneRendererDesc& desc);

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    bool resizeBuffers(const SceneRenderOptions& options) override;
    void render(const Scene& scene, const SceneRenderOptions& options, float quality) const override;
    Type getType() const override { return ComponentView; }
    FrameBacking* getBacking() const override { return &mBacking; }

    void buildMaterialShaders();
    void renderPrepass(const Scene& scene, RenderStateComponentView& state) const;
    void renderComponentView(RenderStateComponentView& state) const;
    void drawRenderables(uint32_t pass, RenderStateComponentView& state, const RenderableSet& set,
                         rux::RasterState* rasterState, const ShaderPermutation* permutation) const;
    void bindMaterialPass(uint32_t pass, RenderStateComponentView& state) const;

    // The ID modes' colour key of a material: 64-bit FNV-1a over the low seven bytes of
    // its address, the low 10 bits kept and XOR-ed with the eighth byte.
    static uint32_t materialIdentifier(const void* material);

    const RenderableSet& getVisibleSet() const { return mVisibleSet; }
    const RenderableSet& getSolidSet() const { return mSolidSet; }
    const RenderableSet& getRefractiveSet() const { return mRefractiveSet; }
    const RenderableSet& getShadowCasterSet() const { return mShadowCasterSet; }
    const std::vector<const Light*>& getLights() const { return mLights; }
    uint32_t getShadowLightCount() const { return mShadowLightCount; }
    float getVelocityFrameTime() const { return mVelocityFrameTime; }
    const SPPrepass& getPrepassPermutation() const { return mPrepassPermutation; }
    HairRender& getHairRender() { return mHairRender; }
    const ShadowRender& getShadowRender() const { return *mShadowRender; }
    const BackdropRender& getBackdropRender() const { return *mBackdrop; }

private:
    mutable FrameBackingComponentView mBacking;
    // Owned by every renderer; the component view never traces its hair.
    HairRender mHairRender;
    SmartReference<BackdropRender> mBackdrop;
    std::unique_ptr<ShadowRender> mShadowRender;
    SPPrepass mPrepassPermutation;
    SPLighting mLightingPermutation;
    RenderableSet mVisibleSet;
    RenderableSet mSolidSet;
    RenderableSet mRefractiveSet;
    RenderableSet mShadowCasterSet;
    std::vector<const Light*> mLights;
    std::unique_ptr<rux::Buffer> mLightRecords;
    uint32_t mShadowLightCount = 0;
    std::unique_ptr<rux::DepthStencilState> mPrepassDepthState;
    std::unique_ptr<rux::DepthStencilState> mTestOnlyDepthState;
    std::unique_ptr<rux::DepthStencilState> mWriteDepthState;
    std::unique_ptr<rux::RasterState> mCullRasterState;
    std::unique_ptr<rux::RasterState> mNoCullBiasRasterState;
    SmartReference<TextureResource> mWhiteTexture;
    std::unique_ptr<rux::Texture> mWhiteTexel;
    mutable bool mAfterUpdate = false;
    float mVelocityFrameTime = 0.0f;
};

}  // namespace qorv
