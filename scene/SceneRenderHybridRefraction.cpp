// The hybrid renderer's raster refraction (scene/SceneRenderHybrid.h): with traced
// refraction off, the refractive sub-meshes are left out of the camera rays (their
// emission record's w) and drawn over the composited frame by their materials' raster
// light pass, as the raster renderer draws them, each over a copy of what lies behind.
// With traced refraction below Full Quality, the transmission write and the copy that
// join the light the rays' surfaces pass on with what their faces reflect.

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "render/ComponentView.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/SkyBoxResource.h"
#include "render/hybrid/ReservoirResampler.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"

#include <algorithm>
#include <vector>

namespace qorv {

using namespace rux::literals;

namespace {

// The materials' raster light pass.
constexpr uint32_t kRasterLightPass = 5;

// The lit passes light in the sky's lit space, as the raster renderer's do.
const matrix& rasterLightingSpace(const Scene& scene)
{
    static const matrix identity;
    return scene.activeSkyResource ? scene.activeSkyResource->litView : identity;
}

// The direct lighting views show no light that went through a surface.
bool refractsBlack(int32_t componentViewMode)
{
    return componentViewMode == 22 || componentViewMode == 25 || componentViewMode == 28;
}

bool makeOneTexel(rux::Texture& texture, uint8_t type, uint32_t colour, const char* name)
{
    if (texture.valid(false))
        return true;
    rux::TextureDesc d;
    d.type = type;
    d.format = rux::PIXEL_FORMAT_BGRA8;
    d.global = rux::Render::getContext().globalResources;
    if (!texture.create(d, &colour)) {
        Log::error("hybrid renderer: cannot make \"%s\"", name);
        return false;
    }
    texture.setDebugName(name);
    return true;
}

struct RefractionGroup {
    RefractionGroup() { rux::Render::pushProfileGroup("Refractive Meshes"); }
    ~RefractionGroup() { rux::Render::popProfileGroup(); }
};

}  // namespace

void SceneRenderHybrid::gatherRasterRefraction(const SceneRenderOptions& options)
{
    mRefractionGathered = options.hRtRfr ? 1 : 0;
    mRefractionSet.clear();
    mCameraSet.clear();
    if (!options.hRtRfr)
        for (const RenderableInfo& info : getPrimarySet().renderables) {
            const SubMeshRenderable* r = info.renderable;
            if (info.compositeHint == 1 && r && r->meshRenderable && r->meshRenderable->meshBuffer)
                mRefractionSet.renderables.push_back(info);
            else
                mCameraSet.renderables.push_back(info);
        }
    if (mRefractionSet.empty())
        return;
    // The camera rays meet no refractive sub-mesh: its traced program would run (and be
    // compiled) for no hit.
    mCameraSet.buildShadingGroupIndex();
    // Back to front: each mesh refracts the ones drawn before it.
    std::stable_sort(mRefractionSet.renderables.begin(), mRefractionSet.renderables.end(),
                     [](const RenderableInfo& a, const RenderableInfo& b) { return a.depth > b.depth; });
    const Slice<const Light* const> lights(getLights().data(), getLights().size());
    mRefractionPermutation = SPLighting(lights);
    std::vector<uint32_t> built;
    for (const RenderableInfo& info : mRefractionSet.renderables) {
        if (std::find(built.begin(), built.end(), info.shadingGroup) != built.end())
            continue;
        built.push_back(info.shadingGroup);
        mRenderData->buildShadingGroup(info.shadingGroup, 1u << kRasterLightPass, &mRefractionPermutation);
    }
    if (!mRefractionLights.valid(false))
        Light::createShaderBuffers(&mRefractionLights, &mRefractionLightMatrices);
    if (!mHitDepthShader)
        mHitDepthShader = ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                                 "data/shader/scene/hair/prepassDepth.frag", ShaderResourceDesc());
    if (!mHitDepthState) {
        mHitDepthState = makeDepthState(rux::COMPARE_ALWAYS, true);
        mRefractionDepthState = makeDepthState(rux::COMPARE_LESS, true);
        // The raster renderer's offsets: a surface in front of the first hits' depth by
        // rounding is not lost to it.
        mRefractionRaster = makeRasterState(1, -1.0f, -0.1f);
        mRefractionNoCull = makeRasterState(0, -1.0f, -0.1f);
    }
    makeOneTexel(mBlackTexture, rux::TEXTURE_2D, 0xFF000000u, "Hybrid refraction black");
    makeOneTexel(mWhiteTexture, rux::TEXTURE_2D, 0xFFFFFFFFu, "Hybrid refraction white");
    makeOneTexel(mWhiteArray, rux::TEXTURE_2D_ARRAY, 0xFFFFFFFFu, "Hybrid refraction no shadows");
}

void SceneRenderHybrid::writeTransmission(const Scene& scene, const SceneRenderOptions& options,
                                          uint32_t frameWord, int32_t refractionChecker) const
{
    mTransmissionWritten = false;
    if (refractionChecker == 0 || !firstHitsMayRefract(options) || !mHybrid.transmission.valid(false))
        return;
    ReservoirResampler::Dispatch d;
    d.output = &mHybrid.transmissionOutput[mFrameCounter & 1u];
    d.binder = [&](const ReservoirBinderData&) {
        bindHybridTrace({&scene, &options, frameWord, options.hIClamp, false, false});
        rux::Render::setParam1i("uCheckerboard"_sp, refractionChecker);
        rux::Render::setParam1i("uGIQuarter"_sp, 0);
    };
    // The transmitted light's kind (3) into the direct channel (0), whose layer of the
    // filter carries the refracted light.
    mTransmissionWritten = mResampler.writeTransmissionReservoir(
        d, 3, &mHybrid.missRay, mHybrid.getWidth(), mHybrid.getHeight(), mFrameCounter, 0);
}

void SceneRenderHybrid::copyRefraction(const Scene& scene, const SceneRenderOptions& options,
                                       uint32_t frameWord) const
{
    mRefractionCopied = false;
    if (!mTransmissionWritten || options.componentViewMode == 30)
        return;
    const float scale[2] = {1.0f, 1.0f};
    mRefractionCopied = framePass(scene, options,
                                  {"SSS/Refraction copy", RadianceCopyShader,
                                   &mHybrid.transmissionOutput[mFrameCounter & 1u], options.hIClamp, false},
                                  frameWord, [&] {
                                      rux::Render::setParamTex("tInput"_sp, &mHybrid.refractionTemp);
                                      rux::Render::setParam2f("uTexCoordScale"_sp, scale);
                                  });
}

const rux::Texture& SceneRenderHybrid::refractedLight() const
{
    return mRefractionCopied && mHybrid.transmission.valid(false) ? mHybrid.transmission : mHybrid.refractionTemp;
}

bool SceneRenderHybrid::makeRefractionBackground() const
{
    const rux::TextureDesc& frame = getRTBacking().mainColor.getDesc();
    const rux::TextureDesc& kept = mRefractionBackground.getDesc();
    if (mRefractionBackground.valid(false) && kept.width == frame.width && kept.height == frame.height &&
        kept.format == frame.format)
        return true;
    mRefractionBackground.destroy();
    rux::TextureDesc d = frame;
    d.loadStore = false;
    d.userFlag = false;
    d.renderTarget = true;
    d.allowMipGeneration = true;
    uint8_t levels = 1;
    for (uint32_t s = std::max<uint32_t>(frame.width, frame.height); s > 1 && levels < rux::TextureDesc::kMaxMipLevels;
         s >>= 1)
        ++levels;
    d.mipLevels = levels;
    if (!mRefractionBackground.create(d)) {
        Log::error("hybrid renderer: cannot make \"Hybrid refraction background\" (%u x %u)", unsigned(d.width),
                   unsigned(d.height));
        return false;
    }
    mRefractionBackground.setDebugName("Hybrid refraction background");
    return true;
}

void SceneRenderHybrid::bindMaterialPassRaster(const SceneRenderOptions& options, const RenderState& state,
                                               const Slice<const Light* const>& lights) const
{
    bindMaterialSamplers();
    // What the raster renderer's light pass binds, with nothing of its screen passes:
    // no shadow maps, occlusion or screen reflections (the traced frame behind holds
    // those), the sky's own terms from the material.
    rux::Render::setParamTex("tShadow"_sp, &mWhiteArray);
    rux::Render::setParamTex("tOcclusion"_sp, &mWhiteTexture);
    rux::Render::setParamTex("tReflection"_sp, &mWhiteTexture);
    rux::Render::setParam1i("uReflectionCoverage"_sp, 0);
    rux::Render::setParam1i("uOcclusionMask"_sp, int32_t(occlusionCompositeMask(options).mask));
    rux::Render::setParam3f("uOcclusionColor"_sp, options.occlusionColor);
    rux::Render::setParam1i("uShadingComponents"_sp, state.componentShadingFlags);
    rux::Render::setParam1i("uLightCount"_sp, 0);
    const float dark[36] = {};
    rux::Render::setParam4f("uDiffuseSH"_sp, dark, 9);
    Light::setShaderParams(lights, 0, mRefractionLights);
}

bool SceneRenderHybrid::renderRasterRefract(const Scene& scene, const SceneRenderOptions& options,
                                            RenderState& state) const
{
    // Without the first hits' depth the meshes would cover what lies in front of them.
    if (mRefractionSet.empty() || mGuideWrites < 1 || !mHitDepthShader || !mHitDepthShader->finalize() ||
        !mHitDepthState || !mWhiteArray.valid(false))
        return false;
    FrameBackingRT& rt = getRTBacking();
    RefractionGroup group;
    rux::Render::setOutput(&rt.mainOutput);
    const rux::Rect rect = rux::Render::getOutputRect();
    rux::Render::setViewRect(rect);
    // The camera rays' view depth into the depth buffer (a missed ray's lies beyond the
    // far plane).
    rux::Render::pushDepthStencilState(mHitDepthState.get());
    rux::Render::setShader(&mHitDepthShader->getShader());
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::setParam44f("uProjection"_sp, rux::Mat::getProjection());
    const float noUnproject[4] = {};
    rux::Render::setParam4f("uUnproject"_sp, noUnproject);
    rux::Render::setParam1i("uPerspective"_sp, 0);
    rux::Render::setParamTex("tViewDepth"_sp, &rt.prepassDepth);
    rux::Render::draw(3);
    rux::Render::popDepthStencilState();

    const bool black = refractsBlack(options.componentViewMode) || !makeRefractionBackground();
    state.refractionTexture = black ? &mBlackTexture : &mRefractionBackground;
    const Slice<const Light* const> lights(getLights().data(), getLights().size());
    // In the lit space of this frame's sky.
    Light::updateShaderBuffers(lights, rasterLightingSpace(scene), true, mRenderData->bounds, uint32_t(options.units),
                               &mRefractionLights, &mRefractionLightMatrices);
    const int32_t shading = int32_t(getComponentShadingFlags(ComponentViewMode(options.componentViewMode),
                                                             options.componentOptions, 6));
    state.componentShadingFlags = shading;
    rux::Render::pushDepthStencilState(mRefractionDepthState.get());
    rux::Render::pushRasterState(mRefractionRaster.get());
    for (const RenderableInfo& info : mRefractionSet.renderables) {
        if (!black) {
            rux::Render::copyOutputToTexture(&mRefractionBackground, rect, 0, 0, 0);
            mRefractionBackground.generateMipmaps();
        }
        if (!mRenderData->bindShadingGroup(info.shadingGroup, kRasterLightPass, &mRefractionPermutation))
            continue;
        bindMaterialPassRaster(options, state, lights);
        setMaterialRecord(*mRenderData, info);
        drawRenderable(kRasterLightPass, state, info, mRefractionNoCull.get());
    }
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    state.refractionTexture = nullptr;
    rux::Render::setOutput(nullptr);
    return true;
}

}  // namespace qorv
