#pragma once

// Raster shadows. For every shadow-map light (at most Light::kMaxShadowLights) a map of
// distances from the light is drawn (one perspective or orthographic map for spot and
// directional lights, a cube for omni lights, a 2 x 2 atlas of cascades for directional
// lights when cascades are on), then a projector pass covering the light's volume writes
// the light's screen-space shadow mask into one layer of an array that the lighting pass
// reads (1 lit, 0 shadowed). Every light's map is also shrunk into a small layer for the
// fog. Main thread only.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/Slice.h"
#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rux {
class BlendState;
class Buffer;
class DepthStencilState;
class RasterState;
class Sampler;
class VertexLayout;
}  // namespace rux

namespace qorv {

class Light;
class RenderState;
class RenderableSet;
class SceneRenderData;
class ShaderResource;
class TextureResource;
struct RenderableInfo;
struct SceneRenderOptions;
struct View;

class ShadowRender {
public:
    static constexpr uint32_t kSimpleShadowSize = 512;
    static constexpr uint32_t kProjectorShaderCount = 12;

    struct Backing {
        rux::Texture shadowMap;
        rux::RenderBuffer shadowMapDepth;
        rux::Output shadowMapOutput;
        rux::Texture shadowCube;
        rux::RenderBuffer shadowCubeDepth;
        rux::Output cubeFaceOutputs[6];
        rux::Texture shadowTexture;
        std::vector<std::unique_ptr<rux::Output>> shadowTextureOutputs;
        rux::Texture simpleShadows;
        std::vector<std::unique_ptr<rux::Output>> simpleShadowOutputs;
        matrix viewMatrices[32];
        matrix projectionMatrices[32];
        float shadowScales[32] = {};
        uint32_t mapSize = 0;
        uint32_t viewWidth = 0, viewHeight = 0;
        uint32_t lightCount = 0;

        // See ShadowRender::resizeBuffers; the depth buffer is the one the masks test.
        void resize(uint32_t size, uint32_t width, uint32_t height, rux::RenderBuffer* depth, uint32_t count);
        bool empty() const { return !shadowMap.valid(false); }
    };

    struct Params {
        SceneRenderData* renderData = nullptr;
        Slice<const Light* const> lights;
        uint32_t lightCount = 0;
        const RenderState* state = nullptr;
        const rux::Texture* depth = nullptr;
        const rux::Texture* normal = nullptr;
        const rux::Texture* vertexNormal = nullptr;
        uint32_t frameRandom = 0;
        // What materials sample with when their texture slot binds nothing.
        const rux::Sampler* materialSampler = nullptr;
        const rux::Sampler* clampSampler = nullptr;

        // A frame's inputs from its renderer: the render data, the shadow-light array and
        // count, the render state (and its frame random) and the prepass G-buffer.
        static Params forFrame(SceneRenderData* renderData, Slice<const Light* const> lights, uint32_t lightCount,
                               const RenderState& state, const rux::Texture* depth, const rux::Texture* normal,
                               const rux::Texture* vertexNormal);
    };

    struct LightInfo {
        const Light* light = nullptr;
        uint32_t index = 0;
        matrix view;
        matrix projection;
        float normalOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    struct ShadowCascadeInfo {
        float far = 0.0f;
        float splits[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        AxisBounds bounds = AxisBounds(vec3(0, 0, 0), vec3(0, 0, 0));
        vec4 corners[8];
        vec4 centre;
        matrix views[4];
        matrix textureMatrices[4];
        float spans[4][2] = {};
    };

    // Caster box of calculateOrthoProjection: low and high corners in the light's axes
    // (z: largest projection in low, smallest in high) and the eye distance w.
    struct OrthoBox {
        vec3 low, high;
        float extent = 0.0f;
        bool valid = false;
    };

    ShadowRender();
    ~ShadowRender();
    ShadowRender(const ShadowRender&) = delete;
    ShadowRender& operator=(const ShadowRender&) = delete;

    // The emitting lights, those that need a map first (gel, casting shadows or spot;
    // at most 32, in scene order); `count` receives how many need one.
    static std::vector<const Light*> gatherAndSortLights(Slice<const Light* const> lights, uint32_t& count);
    // The map size of a shadow quality (0 to 2), clamped to the device; 0 for none.
    static uint32_t mapSizeFor(int32_t quality, uint32_t deviceLimit);

    void resizeBuffers(const SceneRenderOptions& options, rux::RenderBuffer* depth, uint32_t lightCount);
    // Group "Shadows": every light's map and mask; returns the mask array.
    rux::Texture* render(const SceneRenderOptions& options, const Params& params, const RenderableSet& set,
                         uint32_t pass);
    // The fog's view of the shadows: the simple shadow layers and each light's matrices.
    const rux::Texture* getSimpleShadows(const matrix** views, const matrix** projections) const;
    const Backing& getBacking() const { return mBacking; }

    // ---- pure geometry, exposed for tests ----
    static void getNearFarPlane(const View& view, AxisBounds bounds, float& nearPlane, float& farPlane);
    static ShadowCascadeInfo buildShadowCascadeInfo(const View& view, float splitBlend, const AxisBounds& sceneBounds);
    // One cascade's light view (at `reach` along the light's axis from the centre of the
    // slice's eight corners, looking at it) and its orthographic extent (left, right,
    // bottom, top), padded and snapped down to whole texels of the map.
    static void fitCascade(const vec4 slice[8], const vec3& lightZ, float reach, uint32_t mapSize, matrix& view,
                           float extent[4]);
    // The 2 x 2 atlas transform of cascade j.
    static matrix cascadeAtlasMatrix(uint32_t cascade, bool flipY);
    // Light transform x face rotation of cube face f, the camera of that face.
    static matrix cubeFaceRotation(uint32_t face);
    static OrthoBox calculateOrthoProjection(const matrix& lightTransform, const std::vector<RenderableInfo>& renderables);
    // Inside when the box is not wholly behind any plane (planes as Frustum's).
    static bool boxInsideFrustum(const float planes[6][4], const AxisBounds& box);
    // The range of a spot or omni light's map (scene units).
    static float lightRange(const Light& light, const AxisBounds& sceneBounds, uint32_t units);
    // Perspective: (x, y) in view space = (pixel * xy + zw) * linear depth; orthographic:
    // the same without the depth factor. Pixels counted from the top-left of the target.
    static void computeUnproject(const float* projection, float width, float height, bool perspective, float out[4]);
    // World corners of a view-projection's volume, near then far (Frustum's order).
    static bool frustumCorners(const matrix& viewProjection, vec4 out[8]);

private:
    bool drawSpotDirShadows(const SceneRenderOptions&, const Params&, const RenderableSet&, const Light&, uint32_t,
                            uint32_t pass);
    bool drawOmniShadows(const SceneRenderOptions&, const Params&, const RenderableSet&, const Light&, uint32_t,
                         uint32_t pass);
    bool drawCascadedShadows(const SceneRenderOptions&, const Params&, const RenderableSet&, const Light&, uint32_t,
                             uint32_t pass);
    void drawShadowFrustum(const SceneRenderOptions&, const Params&, const LightInfo&, const vec4 corners[8],
                           const ShadowCascadeInfo* cascades);
    // Casters of `set` inside the volume into `out`; returns how many renderables were inside.
    static uint32_t cullShadowFrustum(const matrix& viewProjection, const RenderableSet& set, RenderableSet& out);
    void drawRenderables(const Params& params, const RenderableSet& set, uint32_t pass);
    void shrink(uint32_t index, bool omni);
    void clearMask(uint32_t index);
    static float shadowBiasOf(const SceneRenderOptions& options);
    // The light's camera on the device stacks (popped with SceneRenderer::popCamera).
    static void pushLightCamera(const matrix& view, const matrix& projection);

    Backing mBacking;
    std::unique_ptr<rux::RasterState> mNoCull;
    std::unique_ptr<rux::RasterState> mCullFront;
    std::unique_ptr<rux::DepthStencilState> mGreaterEqual;
    std::unique_ptr<rux::BlendState> mReplace;
    std::unique_ptr<rux::Buffer> mBoxVertices;
    std::unique_ptr<rux::VertexLayout> mBoxLayout;
    SmartReference<TextureResource> mWhite;
    SmartReference<TextureResource> mBlueNoise;
    SmartReference<TextureResource> mRotationNoise;
    SmartReference<ShaderResource> mProjectors[kProjectorShaderCount];
    SmartReference<ShaderResource> mShrink;
    SmartReference<ShaderResource> mShrinkOmni;
};

}  // namespace qorv
