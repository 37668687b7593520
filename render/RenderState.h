#pragma once

// The settings of one render (SceneRenderOptions) and the state of one render call
// (RenderState): which options and camera it renders with, which accumulation sample
// it is, the frame's background and sky, the scene, and while drawing the current mesh
// renderable and the per-pass values material bindings read. A renderer builds the
// state on its stack at the start of a render call.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "render/Aperture.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyRenderSettings.h"
#include "render/View.h"

#include <cfloat>
#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class MeshBuffer;
class Scene;
class SkyBoxResource;
struct MeshRenderable;

// The options of the component view modes, in the order render objects store them.
struct ComponentModeOptions {
    int32_t norSpace = 0;  // "Normals": 0 object, 1 tangent, 2 view space
    bool norFlip[3] = {false, false, false};
    int32_t posNorm = 0;  // "Position": 0 bounding sphere, 1 bounding box, 2 none
    int32_t depNorm = 0;  // "Depth": as posNorm
    bool albedoEnergyConservation = false;
    bool wireframeCull = true;
    bool depthDither = true;
    bool positionDither = true;
    int32_t velSpace = 0;  // 0 screen space, 1 view space
    float velScale = 8.0f;
    bool velNorm = true;
    // The lighting components' albedo (A), scattering (S) and refraction (Ts) switches.
    bool lpdA = false;
    bool lpdTs = true;
    bool lpDA = false;
    bool lpDS = true;  // also asks the prepass for normals
    bool lpDdA = false;
    bool lpDdS = true;  // also asks the prepass for normals
    bool lpDdTs = true;
    bool lpsTs = false;
    bool lpIdTs = true;
    bool lpIsTs = false;
    float aoStr = 1.0f;
    bool aoRTURD = false;
    float aoRTRD = 100.0f;
    float aoRTRO = 0.0f;
    float dispCont = 1.0f;
};

// The hybrid method's denoise filter: on/off, the direct, diffuse and specular
// strengths and six filter tunings.
struct HybridFilterOptions {
    bool enabled = true;
    float strengths[3] = {1.0f, 1.0f, 1.0f};
    float tuning0 = 0.5f;
    float tuning1 = 0.1f;
    float tuning2 = 0.1f;
    bool tuning3 = true;
    float tuning4 = 0.5f;
    float tuning5 = 0.5f;
};

struct AmbientOcclusionOptions {
    bool occludeAmbient = true;
    bool occludeDiffuse = false;
    bool occludeSpecular = false;
    float occlusionStrength = 1.5f;  // screen-space
    float occRTStr = 1.0f;           // ray-traced
    bool occRTURD = false;           // limit the ray length
    float occRTRD = 100.0f;          // maximum ray length
    float occRTRO = 0.0f;            // ray offset
    float occlusionSize = 0.04f;     // screen-space radius
};

struct DenoiseOptions {
    int32_t rayTraceDenoiseMode = 1;     // 0 "off", 1 "cpu", 2 "gpu"
    int32_t rayTraceDenoiseQuality = 2;  // 0 "low", 1 "medium", 2 "high"
    float rayTraceDenoiseStrength = 0.7f;
    bool prefilter = true;
    bool rayTraceDenoiseTemporal = false;
};

// Sample counts of the hybrid's spatial resampling: one triple per quality level.
struct HybridSpatialSamples {
    int32_t direct[3] = {2, 3, 4};
    int32_t gi[3] = {2, 3, 4};
    int32_t specular[3] = {2, 3, 4};
    int32_t subsurface[3] = {1, 2, 4};
};

// The settings of one render.
struct SceneRenderOptions {
    int32_t units = 2;  // unit index (2 = metres)
    View view;
    View previousView;
    float bgcolor[4] = {0.05818f, 0.06772f, 0.07805f, 0.0f};
    bool useSceneBackground = true;
    bool fogEnabled = true;
    float textureLodBias = -2.0f;
    float textureMaxLod = FLT_MAX;
    int32_t sampleFilter = 1;  // 0 box, 1 Blackman-Harris 3 pixels
    bool drawWireframe = false;
    bool drawGuides = false;
    float wireframeColor[4] = {0.7f, 0.7f, 0.7f, 0.5f};
    int32_t renderer = 0;  // 0 raster, 1 hybrid, 2 ray tracing
    bool limitAccumulation = true;
    bool discardHistory = false;
    int32_t rtAcmM = 0;  // adaptive sampling: 0 off, 1 "30 fps", 2 "60 fps"
    int32_t raytraceAccumFrameCount = 256;
    float rtSBias = 0.0f;
    bool rtV2sh = true;
    bool rtV2tlod = true;
    int32_t raytraceCaustics = 1;  // 0 "Coarse", 1 "Medium", 2 "Fine"
    bool raytraceAdvancedSampling = false;
    bool lightmapMode = false;
    uint32_t raytraceReflectionBounceCount = 1;
    uint32_t raytraceTransmissionBounceCount = 4;
    float raytraceDirectRadianceClamp = 50.0f;
    float raytraceIndirectRadianceClamp = 25.0f;
    float raytraceDiffuseIntensity = 1.0f;
    float raytraceReflectionIntensity = 1.0f;
    float rayTraceVolumetricFogAnisotropy = 0.5f;
    int32_t hAcm = 256;
    int32_t hDBC = 1;
    int32_t hSBC = 1;
    int32_t hRBC = 4;
    float hDClamp = 50.0f;
    float hIClamp = 10.0f;
    float hShdBias = 0.0f;
    bool hRtR = true;
    bool hRtGI = true;
    bool hRtRfr = true;
    HybridSpatialSamples hybridSpatialSamples;
    float hrcr = 0.5f;
    int32_t hSQ = 1;  // 0 low, 1 medium, 2 high
    // The hybrid's temporal and spatial resampling of direct light, GI and specular.
    bool hdtr = true;
    bool hdsr = true;
    bool hgitr = true;
    bool hgisr = true;
    bool hstr = true;
    bool hssr = true;
    float hybridIndirectLodBias = 0.0f;
    int32_t hybridCacheCapacity = 100000;
    HybridFilterOptions hybridFilter;
    int32_t rasterSampleAccumulation = 256;
    float rasterShadowBias = 0.0f;
    float rasterShadowCascadeBias = 0.8f;
    bool rasterUseShadowCascades = false;
    bool rasterVisualizeShadowCascades = false;
    int32_t shadowQuality = 1;  // 0 "Low", 1 "High", 2 "Mega", 3 no shadow maps
    bool rasterUseAreaShadows = true;
    bool rasterUseScreenReflection = false;
    float rasterScreenReflectionBrightness = 1.0f;
    bool rasterUseScreenDiffuse = false;
    float rasterScreenDiffuseBrightness = 1.0f;
    float rasterScreenDiffuseDistance = 1.0f;
    int32_t occlusionMode = 0;  // 0 "Disabled", 1 "Screen", 2 "Raytraced"
    AmbientOcclusionOptions occlusion;
    float occlusionColor[3] = {0.0f, 0.0f, 0.0f};
    uint32_t noiseSeed = 7877;
    uint32_t frameCounter = 0;
    bool forceFullTiling = false;
    bool finalRender = false;
    bool tiledRender = false;
    bool outputAlpha = false;
    bool skipDepthOfField = false;
    float fogSkyIllumination = 1.0f;
    float fogLightIllumination = 1.0f;
    Aperture dofAperture;
    int32_t dofMode = 0;  // 0 off, 1 post effect, 2 ray traced
    float dofFocusDistance = 10.0f;
    float dofStop = 2.828427f;
    float dofAnamorphicRatio = 1.0f;
    bool dofStickyFocus = false;
    float dofStickyFocusDistance = 10.0f;
    DenoiseOptions denoise;
    float lensFlareStrength = 1.0f;
    float lensFlareCoating = 0.0f;
    float lensFlareSize = 5.0f;
    // The camera's motion blur in a final render: time samples spread over the shutter,
    // wrapping at the end of the timeline when looping.
    bool motionBlur = false;
    bool motionBlurLoop = false;
    float motionBlurShutter = 1.0f / 60.0f;
    uint32_t motionBlurSamples = 16;
    int32_t componentViewMode = 0;
    ComponentModeOptions componentOptions;
    float frameScale[2] = {1.0f, 1.0f};
    float fogmul = 0.31f;
    int32_t fogbnc = 32;

    // The bokeh rotation in degrees.
    float dofApertureRotation() const { return dofAperture.rotation; }
    // The sample target of the active method (at least 1); 0 for a method value that
    // has none.
    int32_t getSampleTarget() const;
    // The samples the current renderer's own setting asks to accumulate, as set (0 for
    // a renderer without one).
    int32_t getAccumulationSetting() const;
};

class RenderState {
public:
    // A state without a scene: sample index and frame index 0 (the UI depth pass, and
    // material binding outside a renderer).
    explicit RenderState(const SceneRenderOptions& o) { init(o, 0, 0); }
    // The state of one render call of a renderer that has accumulated
    // `accumulatedSamples`; setScene runs when the scene is not null.
    RenderState(const SceneRenderOptions& o, const Scene* scene, uint64_t accumulatedSamples, uint32_t frameOffset);

    // Records the scene, its bounds, sky and backdrops, and takes the sky's background
    // and render settings when the options use the scene's background.
    void setScene(const Scene* scene);
    // Copies the current mesh renderable block (not drawIndex or drawMaterialId).
    void setMeshRenderable(const MeshRenderable* renderable);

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
    SkyRenderSettings skySettings;
    const Scene* scene = nullptr;
    AxisBounds sceneBounds = AxisBounds::INVALID;
    bool sceneHasBackdrops = false;
    // The current mesh renderable.
    matrix meshTransform;
    matrix meshPreviousTransform;
    const MeshBuffer* meshBuffer = nullptr;
    const MeshBuffer* meshBuffer2 = nullptr;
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
    // The tangent method (-1: none) and flag the current mesh's tangents were made with.
    int32_t meshTangentMethod = -1;
    int32_t meshTangentFlag = 0;
    // The lighting pass's integer for its materials (glints read it).
    int32_t passInteger = 0;

private:
    void init(const SceneRenderOptions& o, uint64_t accumulatedSamples, uint32_t frameOffset);
};

inline int32_t SceneRenderOptions::getAccumulationSetting() const
{
    switch (renderer) {
    case 0: return rasterSampleAccumulation;
    case 1: return hAcm;
    case 2: return raytraceAccumFrameCount;
    default: return 0;
    }
}

inline int32_t SceneRenderOptions::getSampleTarget() const
{
    if (renderer < 0 || renderer > 2)
        return 0;
    const int32_t n = getAccumulationSetting();
    return n < 1 ? 1 : n;
}

inline void RenderState::init(const SceneRenderOptions& o, uint64_t c, uint32_t frameOffset)
{
    options = &o;
    view = &o.view;
    const int32_t n = o.getSampleTarget();
    if (n == 0)
        sampleIndex = uint32_t(c);  // a method value without a target
    else if (o.limitAccumulation)
        sampleIndex = uint32_t(c < uint64_t(n - 1) ? c : uint64_t(n - 1));
    else
        sampleIndex = uint32_t(c % uint64_t(n));
    frameIndex = frameOffset + sampleIndex;
    accumulatedCount = uint32_t(c);
    denoising = o.renderer == 2 && o.denoise.rayTraceDenoiseMode > 0;
    if (!o.limitAccumulation) {
        progressive = false;
        accumulationComplete = false;
    } else if (n > 1) {
        progressive = true;
        accumulationComplete = c >= uint64_t(n);
    } else {
        progressive = denoising;
        accumulationComplete = denoising && c >= uint64_t(o.raytraceAccumFrameCount < 1 ? 1 : o.raytraceAccumFrameCount);
    }
    if (o.finalRender)
        progressive = true;
    backgroundColor[0] = o.bgcolor[0];
    backgroundColor[1] = o.bgcolor[1];
    backgroundColor[2] = o.bgcolor[2];
    rayOriginBias = o.renderer == 2 ? o.rtSBias : o.renderer == 1 ? o.hShdBias : o.rasterShadowBias;
}

}  // namespace qorv
