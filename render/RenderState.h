#pragma once

// The state of one render call: the options and camera it renders with, which sample it
// is, the frame's background and sky, the scene, and while drawing the current mesh
// renderable and the per-pass values material bindings read. Built on the caller's stack
// for one render. Only the members material binding reads so far; the render core adds
// the rest under the same names.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "render/SceneRenderTypes.h"

#include <cfloat>
#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class MeshBuffer;
class Scene;
class SkyBoxResource;

// The component view's options the material bindings read.
struct ComponentModeOptions {
    int32_t normalSpace = 0;
    bool norFlip[3] = {false, false, false};
    int32_t depNorm = 0;
    bool depDith = false;
    int32_t posNorm = 0;
    bool posDith = false;
    int32_t albEng = 0;
    float dispCont = 1.0f;
    // Lighting-pass albedo switches of the direct and diffuse lighting views.
    bool lpdA = false;
    bool lpDA = false;
    bool lpDdA = false;
};

// The settings of one render (the fields the material bindings read).
struct SceneRenderOptions {
    int32_t units = 2;
    View view;
    View previousView;
    float bgcolor[4] = {0.05818f, 0.06772f, 0.07805f, 0.0f};
    bool useSceneBackground = true;
    float textureLodBias = -2.0f;
    float textureMaxLod = FLT_MAX;
    int32_t renderer = 0;  // 0 raster, 1 hybrid, 2 ray tracing
    float rtSBias = 0.0f;
    bool rtV2tlod = true;
    int32_t raytraceCaustics = 1;
    float hShdBias = 0.0f;
    float hybridIndirectLodBias = 0.0f;
    float rasterShadowBias = 0.0f;
    bool finalRender = false;
    int32_t componentViewMode = 0;
    ComponentModeOptions componentOptions;
};

class RenderState {
public:
    explicit RenderState(const SceneRenderOptions& o) : options(&o), view(&o.view) {}

    const SceneRenderOptions* options = nullptr;
    const View* view = nullptr;
    matrix previousViewMatrix;
    matrix previousViewProjection;
    rux::Texture* outputColor = nullptr;
    uint32_t sampleIndex = 0;
    uint32_t frameIndex = 0;
    bool countsForDenoise = true;
    uint32_t accumulatedCount = 0;
    uint32_t frameRandom = 0;
    int32_t componentShadingFlags = -1;
    bool denoising = false;
    bool progressive = false;
    bool accumulationComplete = false;
    float backgroundColor[3] = {0.0f, 0.0f, 0.0f};
    SkyBoxResource* skyResource = nullptr;
    const Scene* scene = nullptr;
    AxisBounds sceneBounds = AxisBounds::INVALID;
    bool sceneHasBackdrops = false;
    // The current mesh renderable.
    matrix meshTransform;
    matrix meshPreviousTransform;
    AxisBounds meshLocalBounds = AxisBounds::INVALID;
    AxisBounds meshWorldBounds = AxisBounds::INVALID;
    uint64_t meshObjectId = ~uint64_t(0);
    uint32_t drawIndex = 0;
    bool meshIsHair = false;
    uint32_t drawMaterialId = 0;
    rux::Texture* refractionTexture = nullptr;
    rux::Texture* scatterTexture = nullptr;
    int32_t bounce = 0;
    // Written by material bindings that the lights read afterwards (shadow catcher).
    mutable float skyLightFactor = 1.0f;
    float rayOriginBias = 0.0f;
    float motionJitter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    matrix previousModelViewProjection;
    matrix previousFrameView;
    matrix previousFrameProjection;
    // What the pass being drawn hands its materials: the normal-space matrix of the
    // lighting and scatter passes, a texture and a float.
    struct PassContext {
        matrix normalMatrix;
        rux::Texture* texture = nullptr;
        float value = 0.0f;
    } passContext;
    // The current mesh renderable's buffers (null when drawn without one) and the
    // tangent method (-1: none) and flag its tangents were made with.
    MeshBuffer* meshBuffer = nullptr;
    MeshBuffer* meshBuffer2 = nullptr;
    int32_t meshTangentMethod = -1;
    int32_t meshTangentFlag = 0;
};

}  // namespace qorv
