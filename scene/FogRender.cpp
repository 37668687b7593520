/*
 * Draws height-bounded fog as full-screen passes over the finished depth: for each fog, one pass
 * for the sky and one for each usable light. update() must run first, as it stores the fog and
 * light lists and fills the light buffers that render() reads. It stores pointers only, so the
 * fogs and lights have to outlive the render() calls that follow. A light's position in the stored
 * list is also its index in the light buffers and the shadow matrices.
 */
#include "scene/FogRender.h"

#include "core/Log.h"
#include "core/Units.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qorv {

// Scale factors that passIntensity() applies by kind of light. They are static, so a change
// affects every FogRender.
float FogRender::sIBLHack = 1.0f;
float FogRender::sDirHack = 1.0f;
float FogRender::sSpotHack = 0.25f;
float FogRender::sOmniHack = 0.33f;

namespace {

constexpr float kFogPi = 3.14159265358979f;

// NaN fails the first comparison and comes out as 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Null when the resource is missing or does not finalize; render() then skips that pass and goes
// on.
rux::Shader* fogShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

}  // namespace

// Works out the fog's height range and the two heights between which it fades. With a range of 0
// to 10 and falloffs 0.2 and 0.7, fadeStart is 2 and fadeEnd is 7. Without a volume type the range
// comes from the scene, widened by ten times its height on both sides: a scene from 0 to 2 gives
// -20 to 22, with the fade spanning all of it.
FogHeightBounds calculateFogHeightBounds(const Fog& fog, const RenderState& state)
{
    FogHeightBounds b;
    float f0 = 0.0f, f1 = 1.0f;
    if (fog.volumeType != 0) {
        b.low = fog.minHeight;
        b.high = fog.maxHeight;
        f0 = clamp01(fog.minFalloff);
        f1 = clamp01(fog.maxFalloff);
    } else {
        // A scene without bounds has no height to fill: the range collapses and the fog
        // is skipped rather than spread over infinities.
        const bool valid = state.sceneBounds.min.y <= state.sceneBounds.max.y &&
                           std::isfinite(state.sceneBounds.min.y) && std::isfinite(state.sceneBounds.max.y);
        const float b0 = valid ? state.sceneBounds.min.y : 0.0f;
        const float b1 = valid ? state.sceneBounds.max.y : 0.0f;
        b.low = b0 - 10.0f * (b1 - b0);
        b.high = b1 + 10.0f * (b1 - b0);
    }
    // Swapped before the fade heights are computed, so the falloffs count from the lower end
    // whichever way round the settings were. NaN heights compare false and pass through; render()
    // rejects them.
    if (b.low > b.high) {
        Log::warn("Raster fog settings are invalid. Expected %f <= %f. Shuffling the numbers around for it to make sense.",
                  b.low, b.high);
        std::swap(b.low, b.high);
    }
    if (f0 > f1) {
        Log::warn("Raster fog settings are invalid. Expected falloff %f <= %f. Shuffling the numbers around for it to "
                  "make sense.",
                  f0, f1);
        std::swap(f0, f1);
    }
    b.fadeStart = b.low + f0 * (b.high - b.low);
    b.fadeEnd = b.low + f1 * (b.high - b.low);
    return b;
}

FogRender::FogRender()
{
    const char* const vertex = "data/shader/scene/fullscreenAuto.vert";
    const char* const pixel = "data/shader/scene/fog.frag";
    ShaderResourceDesc sky;
    sky.defines.emplace_back("FOG_IBL");
    mShaders[0] = ShaderResource::create(vertex, pixel, sky);
    // The position in this array goes to lightShaderIndex() here, while render() passes
    // light->type, so the order has to match the values of the light types.
    const char* const types[3] = {"FOG_DIR", "FOG_SPOT", "FOG_OMNI"};
    for (uint32_t type = 0; type < 3; ++type) {
        // Each light type gets a variant with shadows and one without, six in all besides the sky
        // variant in slot 0.
        for (const bool shadowed : {false, true}) {
            ShaderResourceDesc desc;
            if (shadowed)
                desc.defines.emplace_back("FOG_SHADOWS");
            desc.defines.emplace_back(types[type]);
            mShaders[lightShaderIndex(type, shadowed)] = ShaderResource::create(vertex, pixel, desc);
        }
    }

    createNoDepthState(mNoDepth);
    createOverBlend(mOver, rux::BLEND_ONE);

    Light::createShaderBuffers(&mLightRecords, &mLightMatrices);
}

FogRender::~FogRender() = default;

void FogRender::update(Slice<const Fog* const> fogs, Slice<const Light* const> lights, uint32_t units,
                       const AxisBounds& sceneBounds)
{
    mFogs.assign(fogs.begin(), fogs.end());
    mLights.assign(lights.begin(), lights.end());
    // Cut before the upload, so that the buffers and the loop in render() work on the same list.
    // Lights past the limit add no fog.
    if (mLights.size() > Light::kMaxLights)
        mLights.resize(Light::kMaxLights);
    mUnits = units;
    matrix identity;
    Light::updateShaderBuffers(Slice<const Light* const>(mLights), identity, true, sceneBounds, units, &mLightRecords,
                               &mLightMatrices);
}

// Gives the reciprocal of the distance at which brightness / distance² falls to 8/255, converted
// from metres to scene units. A brightness of 800/255 reaches that at 10 metres; with 100 units to
// the metre, out is 0.001. Returns false when there is no usable radius.
bool FogRender::lightInvRadius(float brightness, float metresToUnits, float& out)
{
    out = 0.0f;
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (!(brightness > 0.0f) || !std::isfinite(brightness) || !(metresToUnits > 0.0f) || !std::isfinite(metresToUnits))
        return false;
    out = 1.0f / (metresToUnits * std::sqrt(brightness / (8.0f / 255.0f)));
    // Extreme inputs can still push the product to zero or infinity, which would make the
    // reciprocal infinite or zero.
    return std::isfinite(out) && out > 0.0f;
}

// Type -1 stands for the sky pass, which has its own illumination setting. A spot light with an
// illumination of 2 gives 2 * 0.25 = 0.5 at the default factor.
float FogRender::passIntensity(int32_t lightType, float skyIllumination, float lightIllumination)
{
    switch (lightType) {
    case -1: return skyIllumination * sIBLHack;
    case Light::Directional: return lightIllumination * sDirHack;
    case Light::Spot: return lightIllumination * sSpotHack;
    case Light::Omni: return lightIllumination * sOmniHack;
    default: return lightIllumination;
    }
}

// One step of a linear congruential generator, with the frame index as seed, so a given frame
// always gets the same number. The multiplication wraps at 32 bits by design of unsigned
// arithmetic. Keeping the top 16 bits bounds the result to 0 up to 65535/65536, never 1; frame 0
// gives 38/65536.
float FogRender::frameRandom(uint32_t s)
{
    const uint32_t next = s * 214013u + 2531011u;
    return float(next >> 16) / 65536.0f;
}

void FogRender::render(const RenderState& state, const Params& params)
{
    // Reset before the early return, so a call that draws nothing reports zero passes.
    mLastPasses = 0;
    if (mFogs.empty() || !state.options)
        return;
    const SceneRenderOptions& options = *state.options;

    // From here to the matching pops there must be no return: the loops leave a pass with continue
    // only, which keeps the render state stacks balanced.
    rux::Render::pushProfileGroup("Fog");
    rux::Render::pushBlendState(&mOver);
    rux::Render::pushDepthStencilState(&mNoDepth);
    // The passes leave the matrices as they found them.
    rux::Mat::push();

    // Empty bounds have min above max. The sphere then stays all zero instead of holding a
    // meaningless centre and radius.
    const bool boundsValid = state.sceneBounds.min.x <= state.sceneBounds.max.x &&
                             state.sceneBounds.min.y <= state.sceneBounds.max.y &&
                             state.sceneBounds.min.z <= state.sceneBounds.max.z;
    float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (boundsValid) {
        const vec3 c = state.sceneBounds.getCenter();
        sphere[0] = c.x;
        sphere[1] = c.y;
        sphere[2] = c.z;
        sphere[3] = state.sceneBounds.radiusSquared();
    }
    matrix environment;
    float lightSphere[36] = {};
    if (state.skyResource) {
        environment = state.skyResource->lightTransform;
        // Only the sky's rotation matters for light from far away, so the translation is cleared
        // and orthoNormalize() takes out any scale. Without a sky resource the coefficients stay
        // zero.
        environment.m[12] = environment.m[13] = environment.m[14] = 0.0f;
        environment.orthoNormalize();
        SphereEncoding sh = state.skyResource->getSphere();
        sh.customConvolution(1.0f, 0.8f, 0.96f);
        const float b = state.skyResource->getBrightness();
        sh.getScaledCoefficients(b, b, b, 1.0f, lightSphere);
    }
    const float metres = Units::getConversionFactor(2, mUnits);
    const bool origin = rux::Render::getContext().textureOriginTopLeft;
    const rux::Rect rect = rux::Render::getViewRect();
    // Holds the reciprocal size and the negated origin, so (pixel + zw) * xy runs from 0 to 1
    // across the view. In a view 1920 wide starting at x = 100, pixel 1060 gives 0.5. An empty
    // view gives 0 rather than a division by zero.
    const float viewRect[4] = {rect.width ? 1.0f / float(rect.width) : 0.0f,
                               rect.height ? 1.0f / float(rect.height) : 0.0f, -float(rect.x), -float(rect.y)};
    matrix invProjection, invView;
    std::copy(rux::Mat::getInvProj(), rux::Mat::getInvProj() + 16, invProjection.m);
    std::copy(rux::Mat::getInvView(), rux::Mat::getInvView() + 16, invView.m);
    const float random = frameRandom(state.frameIndex);

    for (const Fog* fog : mFogs) {
        if (!fog)
            continue;
        // Fog settings come from scene files: a fog with a value that is not a number
        // (or an infinite one) would write NaN over the frame, so it is left out.
        if (!std::isfinite(fog->density) || !std::isfinite(fog->opacity))
            continue;
        const FogHeightBounds h = calculateFogHeightBounds(*fog, state);
        // Drops a fog whose fade ends at its lower bound, including the 0 to 0 range of a scene
        // without bounds. The negated comparison also catches NaN.
        if (!std::isfinite(h.low) || !std::isfinite(h.high) || !(h.fadeEnd - h.low > 0.000001f))
            continue;
        const float bounds[4] = {h.low, h.fadeStart, h.fadeEnd, h.high};
        // Index -1 is the sky pass, the rest are lights. The cast to a signed type is needed, as
        // comparing -1 with an unsigned size would end the loop at once.
        for (int32_t i = -1; i < int32_t(mLights.size()); ++i) {
            const Light* light = i >= 0 ? mLights[size_t(i)] : nullptr;
            if (i >= 0 && !light)
                continue;
            float invRadius = 0.0f;
            // A light that gives no light scatters nothing in the fog.
            if (light && !lightInvRadius(light->brightness, metres, invRadius))
                continue;
            // There are shader variants for three light types only, so a higher type value must
            // not reach lightShaderIndex().
            if (light && light->type > Light::Omni)
                continue;
            // Shadows need a valid map and both matrices for this light's index. If one is
            // lacking, the light still gets its pass, with the unshadowed variant: given four
            // matrices, light 4 is drawn without shadows.
            const bool shadowed = light && options.renderer == 0 && light->castShadows && params.shadowMap &&
                                  params.shadowMap->valid(false) && uint64_t(i) < params.shadowMatrices.count &&
                                  uint64_t(i) < params.shadowProjections.count;
            const uint32_t index = light ? lightShaderIndex(light->type, shadowed) : 0;
            rux::Shader* shader = fogShaderReady(mShaders[index].get());
            if (!shader)
                continue;
            rux::Render::setShader(shader);
            if (light) {
                Light::setShaderParams(Slice<const Light* const>(mLights), 0, mLightRecords);
                // The light shines along its negative z axis, which is normalised here because the
                // transform may be scaled. A zero-length axis gives a zero direction instead of a
                // division by zero.
                const float* z = &light->transform.m[8];
                const float len = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
                const float s = len > 0.0f ? 1.0f / len : 0.0f;
                // spotAngle is the full cone in degrees, so it is halved before the conversion to
                // radians. An angle of 60 gives cos 30° = 0.866, passed on squared as 0.75; other
                // light types pass 0.
                const float c = std::cos(light->spotAngle * 0.5f * kFogPi / 180.0f);
                const float spot[4] = {-z[0] * s, -z[1] * s, -z[2] * s, light->type == Light::Spot ? c * c : 0.0f};
                rux::Render::setParam4f(RUX_PARAM("uSpotParams"), spot);
                rux::Render::setParam1i(RUX_PARAM("uLightIndex"), i);
                rux::Render::setParam1f(RUX_PARAM("uInvRadius"), invRadius);
                if (shadowed) {
                    rux::Render::setParamTex(RUX_PARAM("tShadowMap"), params.shadowMap);
                    rux::Render::setParam1f(RUX_PARAM("uShadowIndex"), float(i));
                    rux::Render::setParam44f(RUX_PARAM("uShadowMatrix"), params.shadowMatrices[uint64_t(i)].m);
                    rux::Render::setParam44f(RUX_PARAM("uShadowProjection"), params.shadowProjections[uint64_t(i)].m);
                }
                rux::Render::setParam1f(RUX_PARAM("uFrameRandom"), random);
                rux::Render::setParam4f(RUX_PARAM("uSceneSphere"), sphere);
            }
            rux::Render::setParamTex(RUX_PARAM("tScreenDepth"), params.depth);
            rux::Render::setParam3f(RUX_PARAM("uFogColor"), fog->color);
            rux::Render::setParam1f(RUX_PARAM("uFogOpacity"), fog->opacity);
            rux::Render::setParam1f(RUX_PARAM("uFogDensity"), fog->density * 0.5f);
            rux::Render::setParam1f(RUX_PARAM("uFogIntensity"),
                                    passIntensity(light ? int32_t(light->type) : -1, options.fogSkyIllumination,
                                                  options.fogLightIllumination));
            rux::Render::setParam4f(RUX_PARAM("uFogBounds"), bounds);
            rux::Render::setParam4f(RUX_PARAM("uViewRect"), viewRect);
            rux::Render::setParam1f(RUX_PARAM("uFlip"), origin ? -1.0f : 1.0f);
            rux::Render::setParam44f(RUX_PARAM("uUnproject"), invProjection.m);
            rux::Render::setParam44f(RUX_PARAM("uInvViewMatrix"), invView.m);
            rux::Render::setParam44f(RUX_PARAM("uLightMatrix"), environment.m);
            // Nine four-component vectors, which is the whole of the 36-float array.
            rux::Render::setParam4f(RUX_PARAM("uFogLightSphere"), lightSphere, 9);
            // No vertex data is bound, so the vertex shader has to produce the three corners
            // itself.
            rux::Render::setVertexLayout(nullptr);
            rux::Render::draw(3);
            // Counts passes really drawn; those skipped above do not reach this line.
            ++mLastPasses;
        }
    }

    // Popped in the reverse order of the pushes at the top.
    rux::Mat::pop();
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::popProfileGroup();
}

}  // namespace qorv
