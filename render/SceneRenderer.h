#pragma once

// The base of every scene renderer: the description it was made from (trace and denoise
// back ends), the per-frame render data, progressive sample accumulation and sub-pixel
// jitter, and the factory that picks and makes a renderer for a render method and a
// component view mode.
//
// A renderer made from a material path alone (no description) is what material binding
// outside a renderer uses: it has no render data and renders nothing.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "render/DenoiseBackend.h"
#include "render/MaterialRenderer.h"
#include "render/TraceBackend.h"

#include <cstdint>
#include <memory>
#include <span>

namespace rux {
class DepthStencilState;
class Output;
class RasterState;
}  // namespace rux

namespace qorv {

class DepthOfFieldRender;
class FrameBacking;
class FrameBudget;
class LensFlareRender;
class Light;
class RenderState;
class Scene;
class SceneRenderData;
class ShapeRender;
struct View;
class VPGuide;
struct RenderableInfo;
struct VPDrawParams;
struct SceneRenderOptions;

struct SceneRendererDesc {
    SmartReference<TraceBackend> traceBackend;  // may be null (previewers)
    std::shared_ptr<DenoiseBackend> denoiseBackend;
};

class SceneRenderer : public SmartReferenceObject {
public:
    enum Type : int32_t { None = 0, Raster = 1, ComponentView = 2, Hybrid = 3, RT = 4, RTAO = 5 };

    explicit SceneRenderer(MaterialRenderer kind = MaterialRenderer::Raster);
    // Copies the description, builds the render data for the material path and the
    // fixed device states.
    SceneRenderer(const SceneRendererDesc& desc, MaterialRenderer kind);
    virtual ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    MaterialRenderer getMaterialRenderer() const { return mMaterialRenderer; }

    // Rebuilds the per-frame data from the scene.
    virtual void update(const Scene&, const SceneRenderOptions&) {}
    // Creates or resizes the backing for the view; whether the renderer can render.
    virtual bool resizeBuffers(const SceneRenderOptions&) { return false; }
    // Renders one accumulation sample into the backing at the adaptive quality.
    virtual void render(const Scene&, const SceneRenderOptions&, float /*quality*/) const {}
    virtual void estimateQuality(const SceneRenderOptions&, FrameBudget&, float& quality) const { quality = 1.0f; }
    virtual Type getType() const { return None; }
    // Whether update takes the sub-meshes from the scene's traced structure: such a
    // renderer also needs an update when that structure's list changes.
    virtual bool gathersTracedScene() const { return false; }
    virtual FrameBacking* getBacking() const { return nullptr; }
    // The lens passes a tiled final render applies itself over the assembled frame (the
    // renderer draws them per tile otherwise): null for a renderer without them. The
    // lights are those lens flares trace.
    virtual DepthOfFieldRender* getDepthOfFieldRender() const { return nullptr; }
    virtual LensFlareRender* getLensFlareRender() const { return nullptr; }
    virtual std::span<const Light* const> getLensFlareLights() const { return {}; }

    // ---- Factory ----
    using Creator = SceneRenderer* (*)(const SceneRendererDesc&);
    // A new renderer of the type, or null: outside 1 to 5, and for a type whose renderer
    // is not available (logged).
    static SmartReference<SceneRenderer> create(Type type, const SceneRendererDesc& desc);
    // Renderers register how they are made; null removes the entry. Returns the previous.
    static Creator setCreator(Type type, Creator creator);
    // The type for the options' component view mode and render method.
    static Type choose(const SceneRenderOptions& options);
    static Type choose(int32_t componentViewMode, int32_t renderer);

    // The denoise back-end type a renderer of `type` wants with these options, after
    // falling back from types this machine does not support.
    static int32_t wantedDenoiseType(Type type, const SceneRenderOptions& options);

    // ---- Accumulation ----
    // The common start of every renderer's update: records the scene's change counter
    // (and the traced list's stamp, for a renderer that gathers from it) and, unless
    // rendering a final frame, resets the accumulation.
    void onUpdate(const Scene& scene, const SceneRenderOptions& options, bool keepHistory);
    bool needsUpdate(const Scene& scene) const;
    void resetAccumulation(const SceneRenderOptions& options, uint32_t frameOffset, bool hardRestart);
    // Counts one rendered sample; see the source for the value returned.
    uint64_t advanceAccumulation(const RenderState& state) const;
    uint32_t getAccumulationFrameIndex(const SceneRenderOptions& options) const;
    float getAccumulationProgress(const SceneRenderOptions& options) const;
    // The current sample's sub-pixel jitter in pixels.
    vec2 getSampleOffsets(const SceneRenderOptions& options) const;

    // ---- Camera ----
    // Pushes the view's projection (with the depth parameter and the jitter in pixels)
    // and view matrix, then an identity model matrix; the model stack is left active.
    static void pushCamera(const View& view, float depthParam, const vec2& jitter);
    // Pops one matrix off each of the three stacks; the model stack is left active.
    static void popCamera();

    // Draws one renderable of the bound shading group: its world matrix on the model
    // stack, the material's uniforms for the pass, `noCull` pushed for meshes that keep
    // their back faces.
    static void drawRenderable(uint32_t pass, RenderState& state, const RenderableInfo& info, rux::RasterState* noCull);
    // "uMaterialRecord": the first word of the renderable's material record in its shading
    // group's parameter buffer (0 for a renderable without one).
    static void setMaterialRecord(const SceneRenderData& data, const RenderableInfo& info);
    // "Background": a visible sky draws its backdrop (its colour and settings when the
    // options use the scene's background, else the options' colour) or, in colour mode
    // and orthographic views, clears to that colour with alpha 0; no visible sky clears
    // to transparent black.
    void renderBackground(const Scene& scene, const SceneRenderOptions& options, const rux::Output* output) const;
    // "Wireframe": the scene's meshes as lines in the options' wire colour when asked for
    // or in the "Wireframe" mode (through hidden surfaces unless that mode culls), into
    // the wire output when there is a separate one; then "Wireframe Guides": the scene's
    // guide meshes in yellow into the main output.
    void renderWireframe(const Scene& scene, const SceneRenderOptions& options, const vec2& jitter,
        const rux::Output* mainOutput, const rux::Output* wireOutput) const;
    // "Viewport Guides": every scene guide draws its geometry into the current output,
    // under the given depth and raster states when non-null. `writesDepth` reaches the
    // guides through both flags of their draw parameters.
    static void drawViewportGuides(const Scene& scene, const SceneRenderOptions& options, bool writesDepth,
        rux::DepthStencilState* depthState, rux::RasterState* rasterState);
    // "Scene UI", after the frame, into the backing's main output: the interfaces of the
    // extra guide, the scene's guides and the active tool. When one of them asks for an
    // exact depth, a "Depth Pass" first lays the scene's depth into the backing.
    // Nothing without a backing.
    void renderUI(const SceneRenderOptions& options, const VPDrawParams& params, VPGuide* extraGuide) const;
    // "Scene UI Overlay": the guides' overlays over the presented image, then the active
    // tool's when the params carry a viewport and it is not a final render.
    void renderUIOverlay(const VPDrawParams& params) const;

    // Makes the denoise storage over the renderer's colour when there is none or the one
    // held no longer fits; false (and no storage) without a back end or when the back
    // end gives none. The derived renderers' resizeBuffers report false then.
    bool prepareDenoiseFrame(const SceneRenderOptions& options, const DenoiseBackendFrameStorage::Input& input,
        bool keepsDepth);
    DenoiseBackendFrameStorage* getDenoiseFrame() const { return mDenoiseFrame.get(); }

    const SceneRendererDesc& getDesc() const { return mDesc; }
    SceneRenderData* getRenderData() const { return mRenderData.get(); }
    uint64_t getAccumulatedSamples() const { return mAccumulatedSamples; }
    uint64_t getDenoisedSamples() const { return mDenoisedSamples; }
    uint32_t getSeed() const { return mSeed; }
    uint32_t getFrameOffset() const { return mFrameOffset; }
    uint64_t getLastSceneChange() const { return mLastSceneChange; }

protected:
    SceneRendererDesc mDesc;
    // Shared ownership (here and for the device states) only so that this header and the
    // derived renderers' implicit members need not see the types.
    std::shared_ptr<SceneRenderData> mRenderData;
    mutable uint64_t mAccumulatedSamples = 0;
    mutable uint64_t mDenoisedSamples = 0;
    mutable uint32_t mSeed = 0;
    uint32_t mFrameOffset = 0;
    SmartReference<DenoiseBackendFrameStorage> mDenoiseFrame;
    uint64_t mLastSceneChange = 0;
    uint64_t mLastTracedListStamp = 0;
    // Solid, no culling, counter-clockwise front faces; depth test "less" without
    // writes; no depth at all. Null for a renderer made from a material path alone.
    std::shared_ptr<rux::RasterState> mNoCullRasterState;
    std::shared_ptr<rux::DepthStencilState> mDepthTestState;
    std::shared_ptr<rux::DepthStencilState> mNoDepthState;
    // Made by the first frame that draws a wireframe.
    mutable std::shared_ptr<ShapeRender> mShapeRender;

    // Binds the samplers a material's shaders declare but may not set themselves, after
    // a shading group is bound; renderers that own such samplers provide them.
    virtual void bindDefaultSamplers() const {}

private:
    void createDeviceStates();

    MaterialRenderer mMaterialRenderer;
};

// Maps a uniform number in [0, 1) to an offset in [-1.5, 1.5] pixels distributed by a
// Blackman-Harris window three pixels wide.
float Sample3pxBlackmanHarris(float u);

}  // namespace qorv
