/*
 * Draws a scene by rasterisation, one jittered sample per call of render. The update step rebuilds
 * the renderable sets, the light order and the shader permutations. The resizeBuffers step then
 * sizes the targets from those results, so the three must run in the order update, resizeBuffers,
 * render. Within a frame the prepass yields depth, normals and shadows, which the lighting passes
 * read through a RenderStateRaster; fog, wireframe, depth of field, accumulation and lens flare
 * follow on the lit picture. Textures that a frame does not produce are replaced by white ones, so
 * the material shaders find their inputs bound.
 */
#include "scene/SceneRenderRaster.h"

#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "render/AmbientOcclusionRender.h"
#include "render/ComponentView.h"
#include "render/DepthOfField.h"
#include "render/LensFlare.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/raster/SceneRenderData.h"
#include "render/raster/ShadowRender.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"
#include "scene/BackdropRender.h"
#include "scene/FogRender.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// A resource that turns out not to be a TextureResource gives a null reference, which textureOf
// passes on as a null pointer. The point flag zeroes all three filter settings, for data such as
// the rotation noise.
SmartReference<TextureResource> loadTexture(const char* path, bool point)
{
    rux::TextureDesc desc;
    if (point)
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 0;
    SmartReference<Resource> r = TextureResource::create(path, desc, 0, true);
    return SmartReference<TextureResource>(dynamic_cast<TextureResource*>(r.get()));
}

// Null stands for both a missing resource and one whose texture is not valid. The pointer is
// borrowed, so the reference has to outlive its use.
rux::Texture* textureOf(const SmartReference<TextureResource>& r)
{
    return r && r->getTexture().valid(false) ? &r->getTexture() : nullptr;
}

// Finalizing completes a compile begun by ShaderResource::create. Null means the shader is missing
// or failed, and callers then leave out the draw.
ShaderResource* rasterReadyShader(const SmartReference<ShaderResource>& s)
{
    return s && s->finalize() ? s.get() : nullptr;
}

// The component modes 22 to 29 split three ways: 22, 25 and 28 are direct, 23, 26 and 29 are
// indirect only, and 24 and 27 are neither, so they get an indirect pass besides the main one.
bool isDirectMode(int32_t m) { return m == 22 || m == 25 || m == 28; }
bool isComponentLighting(int32_t m) { return m >= 22 && m <= 29; }
bool isIndirectOnly(int32_t m) { return m == 23 || m == 26 || m == 29; }

// Appends to a set in group order (runs closed by the caller), or plainly when the
// source has no group index.
struct SetFiller {
    RenderableSet& set;
    bool grouped;
    // The run still being built. It carries over from one add to the next, so a filler serves one
    // set and one ordered walk.
    RenderableSet::ShadingGroupInfo running;
    SetFiller(RenderableSet& s, bool g) : set(s), grouped(g) {}
    void add(const RenderableInfo& info)
    {
        if (grouped)
            set.addSorted(info, running);
        else
            set.renderables.push_back(info);
    }
    // Needed once after the last add: the final run is still open then, and drawRenderables only
    // draws what lies in a set's shading groups.
    void close()
    {
        if (grouped)
            set.finalizeSortedUpdate(running);
    }
};

// The fallback is a function static, so the returned reference stays valid after the call.
const matrix& lightingSpace(const Scene& scene)
{
    static const matrix identity;
    return scene.activeSkyResource ? scene.activeSkyResource->litView : identity;
}

}  // namespace

// Packs what occlusion darkens into bits: 1 for ambient, 2 for diffuse, 4 added for specular.
// Diffuse takes precedence over ambient, so those two bits are not set together: diffuse, ambient
// and specular all switched on give 2 + 4 = 6. Another mode than 1 or 2, or a strength of zero or
// less, leaves the mask at its default.
OcclusionComposite occlusionCompositeMask(const SceneRenderOptions& o)
{
    OcclusionComposite out;
    if (o.occlusionMode == 1)
        out.strength = o.occlusion.occlusionStrength;
    else if (o.occlusionMode == 2)
        out.strength = o.occlusion.occRTStr;
    else
        return out;
    if (out.strength > 0.0f) {
        out.mask = o.occlusion.occludeDiffuse ? 2u : o.occlusion.occludeAmbient ? 1u : 0u;
        if (o.occlusion.occludeSpecular)
            out.mask += 4u;
    }
    return out;
}

RenderStateRaster::RenderStateRaster(const SceneRenderOptions& o, const Scene* scene, uint64_t samples,
                                     uint32_t frameOffset)
    : RenderState(o, scene, samples, frameOffset)
{
    // Only the mask is kept here; bindMaterialPass sends it on to the shaders as uOcclusionMask.
    occlusionMask = occlusionCompositeMask(o).mask;
    const ComponentModeOptions& c = o.componentOptions;
    // Each component mode reads its own switches. Modes 23 and 28, and those outside the component
    // range, keep the state's defaults. In mode 25, for example, lpDdTs alone decides whether the
    // refractive meshes are left out.
    switch (o.componentViewMode) {
    case 22: scatterEnabled = c.lpDS; break;
    case 24: skipRefraction = c.lpdTs; break;
    case 25:
        scatterEnabled = c.lpDdS;
        skipRefraction = c.lpDdTs;
        break;
    case 26: skipRefraction = c.lpIdTs; break;
    case 27: indirectSpecular = c.lpsTs; break;
    case 29: indirectSpecular = c.lpIsTs; break;
    default: break;
    }
}

// ---- set-up ----

SceneRenderRaster::SceneRenderRaster(const SceneRendererDesc& desc)
    : SceneRenderer(desc, MaterialRenderer::Raster), mSampler(2)
{
    mBackdrop = SmartReference<BackdropRender>(new BackdropRender());
    mShadowRender = std::make_unique<ShadowRender>();
    mAmbientOcclusion = SmartReference<AmbientOcclusionRender>(new AmbientOcclusionRender(desc.traceBackend.get()));
    mFog = SmartReference<FogRender>(new FogRender());
    mDepthOfField = SmartReference<DepthOfFieldRender>(new DepthOfFieldRender());
    mLensFlare = SmartReference<LensFlareRender>(new LensFlareRender());

    // Nearest surface wins and writes its depth. The refractive part of the lighting pass uses
    // this state again, in place of the stencil rule below.
    mPrepassDepth = makeDepthState(rux::COMPARE_LESS, true);
    mLightingRaster = makeRasterState(1, -1.0f, -0.1f);
    mLightingNoCull = makeRasterState(0, -1.0f, -0.1f);
    mDepthTestOnly = makeDepthState(rux::COMPARE_LESS, false);

    // Every pixel is lit by the first surface that reaches it: the stencil starts at 0
    // and each shaded fragment increments it.
    rux::DepthStencilStateDesc once;
    // Depth is tested but not written while lighting.
    once.depthWrite = 0;
    once.stencilEnable = 1;
    for (int f = 0; f < 2; ++f) {
        once.stencilFunc[f] = rux::COMPARE_EQUAL;
        once.stencilPass[f] = rux::STENCIL_INCR_WRAP;
        // A fragment that fails the depth test must leave the count at 0, or a hidden surface
        // would shut out the visible one drawn after it.
        once.stencilFail[f] = once.depthFail[f] = rux::STENCIL_KEEP;
    }
    once.stencilReadMask = once.stencilWriteMask = 0xFF;
    mLightingDepthStencil = std::make_unique<rux::DepthStencilState>();
    mLightingDepthStencil->create(once);

    mNoDepth = std::make_unique<rux::DepthStencilState>();
    createNoDepthState(*mNoDepth);

    rux::BlendStateDesc add;
    add.blendEnable = 1;
    add.srcColor = add.dstColor = add.srcAlpha = add.dstAlpha = rux::BLEND_ONE;
    mAdditive = std::make_unique<rux::BlendState>();
    mAdditive->create(add);
    // Scales the colour already in the target by the source's alpha and leaves the target's alpha
    // alone: 0.8 under a mask alpha of 0.25 becomes 0.2.
    rux::BlendStateDesc multiply;
    multiply.blendEnable = 1;
    multiply.srcColor = rux::BLEND_ZERO;
    multiply.dstColor = rux::BLEND_SRC_ALPHA;
    multiply.srcAlpha = rux::BLEND_ZERO;
    multiply.dstAlpha = rux::BLEND_ONE;
    mMultiplyByAlpha = std::make_unique<rux::BlendState>();
    mMultiplyByAlpha->create(multiply);
    // The source colour is already multiplied by its alpha, so it is added unscaled: 0.3 with
    // alpha 0.25 over 0.8 gives 0.3 + 0.75 * 0.8 = 0.9. The target's alpha is kept.
    rux::BlendStateDesc over;
    over.blendEnable = 1;
    over.srcColor = rux::BLEND_ONE;
    over.dstColor = rux::BLEND_ONE_MINUS_SRC_ALPHA;
    over.srcAlpha = rux::BLEND_ZERO;
    over.dstAlpha = rux::BLEND_ONE;
    mPremultipliedOver = std::make_unique<rux::BlendState>();
    mPremultipliedOver->create(over);

    mWhite = loadTexture("data/texture/white.tga", false);
    mBlack = loadTexture("data/texture/black.tga", false);
    mRotationNoise = loadTexture("data/texture/rotationNoise.tga", true);
    {
        rux::TextureDesc d;
        d.type = rux::TEXTURE_2D_ARRAY;
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.global = rux::Render::getContext().globalResources;
        const uint32_t white = 0xFFFFFFFFu;
        mWhiteArray = std::make_unique<rux::Texture>();
        mWhiteArray->create(d, &white);
        mWhiteArray->setDebugName("Raster white shadow array");
    }

    struct ShaderFile {
        const char* vertex;
        const char* pixel;
        const char* define;
    };
    // Rows are looked up by the enumerators that index mShaders, so a new row must go in at the
    // same position as its enumerator. Two rows may share their files and differ by the define
    // alone, as the two reflection composites do.
    static const ShaderFile kShaders[ShaderCount] = {
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/reflection.frag", nullptr},
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/reflectionGather.frag", nullptr},
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/reflectionComposite.frag", nullptr},
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/reflectionComposite.frag", "COMPOSITE_DUAL"},
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/diffuseBounce.frag", nullptr},
        {"data/shader/scene/fullscreen.vert", "data/shader/scene/scatterBlur.frag", nullptr},
        {"data/shader/scene/fullscreenAuto.vert", "data/shader/scene/indirectMask.frag", nullptr},
        {"data/shader/scene/fullscreenAuto.vert", "data/shader/scene/indirectComposite.frag", nullptr},
    };
    for (int i = 0; i < ShaderCount; ++i) {
        ShaderResourceDesc d;
        if (kShaders[i].define)
            d.defines.emplace_back(kShaders[i].define);
        // Compiling begins here and is completed on first use by rasterReadyShader, or by the
        // destructor.
        mShaders[i] = ShaderResource::create(kShaders[i].vertex, kShaders[i].pixel, d);
    }

    // One oversized triangle in place of a quad, which avoids a diagonal seam. Each vertex is a
    // position of three floats and a texture coordinate of two. The corners at -1 and 3 carry
    // coordinates 0 and 2, so at the screen edge, position 1, the coordinate is exactly 1.
    static const float kTriangle[15] = {-1, -1, 0.5f, 0, 0, 3, -1, 0.5f, 2, 0, -1, 3, 0.5f, 0, 2};
    rux::BufferDesc vb;
    vb.type = rux::BUFFER_VERTEX;
    vb.data = kTriangle;
    vb.size = sizeof(kTriangle);
    mFullscreenVertices = std::make_unique<rux::Buffer>();
    mFullscreenLayout = std::make_unique<rux::VertexLayout>();
    // The layout refers to the vertex buffer, so it is only built once the buffer exists.
    if (mFullscreenVertices->create(vb)) {
        rux::VertexLayoutDesc layout;
        layout.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
        layout.add(1, rux::VERTEX_FORMAT_FLOAT2, 0);
        mFullscreenLayout->create(layout, mFullscreenVertices.get());
    }

    rux::SamplerDesc repeat;
    repeat.maxAnisotropy = 8;
    mMaterialSampler = std::make_unique<rux::Sampler>();
    mMaterialSampler->create(repeat);
    rux::SamplerDesc clamp;
    clamp.wrap[0] = clamp.wrap[1] = clamp.wrap[2] = 0;
    mClampSampler = std::make_unique<rux::Sampler>();
    mClampSampler->create(clamp);

    mRenderData->passFirstIndex = true;
    mLightBuffer = std::make_unique<rux::Buffer>();
    Light::createShaderBuffers(mLightBuffer.get(), nullptr);
}

SceneRenderRaster::~SceneRenderRaster()
{
    // The compiles started at construction belong to shared shader resources that may
    // outlive this renderer: a renderer that goes before its first frame waits for them,
    // so none is still running when the device goes.
    for (SmartReference<ShaderResource>& shader : mShaders)
        if (shader)
            shader->finalize();
    mBackdrop = nullptr;
    mShadowRender.reset();
    mAmbientOcclusion = nullptr;
    mFog = nullptr;
    mDepthOfField = nullptr;
    mLensFlare = nullptr;
}

// ---- per frame ----

void SceneRenderRaster::advanceSeed(uint32_t& seed, uint32_t& frameRandom)
{
    // Two steps of a linear congruential generator, with unsigned wrap-around. The low bits of
    // such a generator repeat quickly, so the result joins the upper 16 bits of both steps. Seed 0
    // gives upper halves 38 and 7719, hence a frameRandom of 0x00261E27, and the second step's
    // full value becomes the next seed.
    const uint32_t first = seed * 214013u + 2531011u;
    const uint32_t second = first * 214013u + 2531011u;
    seed = second;
    frameRandom = (first & 0xFFFF0000u) | (second >> 16);
}

// The first slot switches from 0 to 256 at frame 256, the same threshold at which sampleFloat
// changes over.
void SceneRenderRaster::samplerConstants(uint32_t frameIndex, uint32_t frameCounter, int32_t out[3])
{
    out[0] = frameIndex >= 256 ? 256 : 0;
    out[1] = int32_t(frameIndex);
    // The counter wraps at 256 so that the product stays small and its fraction keeps its
    // precision: counter 257 counts as 1 and gives 0.618034.
    const float golden = float(frameCounter % 256u) * 0.618034f;
    // The third slot carries the float's bit pattern, not its value converted to an integer, so
    // the shader has to reinterpret the bits.
    std::memcpy(&out[2], &golden, sizeof golden);
}

// Returns -1 for the first 256 frames and after that a whole number from 0 to 8191 out of the low
// 13 bits, which a float holds exactly. A frameRandom of 0x00261E27 gives 7719.
float SceneRenderRaster::sampleFloat(uint32_t frameIndex, uint32_t frameRandom)
{
    return frameIndex < 256 ? -1.0f : float(frameRandom & 0x1FFFu);
}

// Grows with the square of the distance: 2 gives 10. The floor keeps a distance of 0 from
// returning 0.
float SceneRenderRaster::diffuseDistance(float distance)
{
    return std::max(1e-8f, 2.5f * distance * distance);
}

void SceneRenderRaster::update(const Scene& scene, const SceneRenderOptions& options)
{
    onUpdate(scene, options, true);
    // The selection and the scatter filler below append, so last frame's entries have to go first.
    for (RenderableSet* s : {&mAll, &mShadowCasters, &mSolid, &mRefractive, &mShadowCatchers, &mScatter})
        s->clear();

    const std::vector<const SubMeshRenderable*> gathered = SceneRenderData::gatherRenderables(
        Slice<const SubMeshRenderable* const>(scene.meshRenderables.data(), scene.meshRenderables.size()));
    mRenderData->update(&scene, options, Slice<const SubMeshRenderable* const>(gathered.data(), gathered.size()));

    // The lights that cast shadows come first in the sorted list and mShadowLightCount says how
    // many there are. Light buffer, shadow layers and fog all count on this one order.
    mShadowLights = ShadowRender::gatherAndSortLights(
        Slice<const Light* const>(scene.lights.data(), scene.lights.size()), mShadowLightCount);
    // Quality 3 turns the shadows off but keeps the whole light list, so the lights still shine.
    if (options.shadowQuality == 3)
        mShadowLightCount = 0;
    const Slice<const Light* const> lights(mShadowLights.data(), mShadowLights.size());
    Light::updateShaderBuffers(lights, lightingSpace(scene), true, mRenderData->bounds, uint32_t(options.units),
                               mLightBuffer.get(), nullptr);

    // A renderable can land in at most three sets, which is the template argument: a visible
    // refractive caster goes into mAll, mRefractive and mShadowCasters. One hidden from the camera
    // only casts its shadow, or is dropped if it casts none. Adding a fourth set means raising the
    // limit.
    mRenderData->set.selectMultiple<3>([&](const RenderableInfo& info, RenderableSet** out) -> size_t {
        size_t n = 0;
        const bool casts = info.flags & RenderableInfo::CastsShadows;
        if (!(info.flags & RenderableInfo::InvisibleToCamera)) {
            out[n++] = &mAll;
            // Exactly one of the three drawing sets takes each visible renderable; any hint other
            // than 1 or 2 counts as solid.
            out[n++] = info.compositeHint == 1 ? &mRefractive : info.compositeHint == 2 ? &mShadowCatchers : &mSolid;
            if (casts)
                out[n++] = &mShadowCasters;
        } else if (casts) {
            out[n++] = &mShadowCasters;
        }
        return n;
    });

    // The scatter set is a subset of the solid one, not a split: its meshes are still drawn with
    // the solids. Walking mSolid in order keeps the group order that the filler relies on.
    SetFiller scatter(mScatter, !mSolid.shadingGroups.empty());
    for (const RenderableInfo& info : mSolid.renderables)
        if (info.flags & RenderableInfo::Volumetric)
            scatter.add(info);
    scatter.close();

    // Farthest first, so that each refractive surface can show those behind it. The stable sort
    // keeps equal depths in the same order from frame to frame.
    std::stable_sort(mRefractive.renderables.begin(), mRefractive.renderables.end(),
                     [](const RenderableInfo& a, const RenderableInfo& b) { return a.depth > b.depth; });
    // Sorting by depth breaks up the runs of equal shading groups, so these meshes are bound one
    // by one. Their shaders are still built, through mAll.
    mRefractive.shadingGroups.clear();

    // Has to follow the shadow count and the scatter set, both of which enter the permutation.
    mPrepassPermutation = SPPrepass(options, mShadowLightCount != 0, !mScatter.empty());
    mLightingPermutation = SPLighting(lights);
    // The fog draws from the shadow-light array so that light i meets shadow layer i.
    mFog->update(Slice<const Fog* const>(scene.fogs.data(), scene.fogs.size()), lights, uint32_t(options.units),
                 mRenderData->bounds);
    // Settled here because resizeBuffers needs it to decide whether the denoise storage takes
    // depth.
    mLensFlareWillRender = LensFlareRender::willRender(std::span<const Light* const>(mShadowLights));

    const bool traced = options.occlusionMode == 2 && options.occlusion.occRTStr > 0.0f;
    if (traced) {
        // The traceable scene adds no transparency switches yet: the features are the
        // back end's defaults.
        const RayTracingFeatures features;
        // Trace shaders are built when tracing comes on or its features change, not on every
        // update.
        if (!mTraceFeaturesValid || std::memcmp(&features, &mTraceFeatures, sizeof features) != 0) {
            mTraceFeatures = features;
            mAmbientOcclusion->buildTraceShaders(features);
        }
    }
    // An update without traced occlusion clears this, so switching it on again builds the shaders
    // anew.
    mTraceFeaturesValid = traced;
    buildMaterialShaders(options);
}

// Asks for the variants that the passes bind later, so pass and permutation must agree with the
// draw calls. Shadows go through their own set because mAll lacks the casters that the camera does
// not see.
void SceneRenderRaster::buildMaterialShaders(const SceneRenderOptions& options)
{
    for (const RenderableSet::ShadingGroupInfo& g : mAll.shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassPrepass, &mPrepassPermutation);
    for (const RenderableSet::ShadingGroupInfo& g : mShadowCasters.shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassShadow, nullptr);
    for (const RenderableSet::ShadingGroupInfo& g : mScatter.shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassScatter, nullptr);
    for (const RenderableSet::ShadingGroupInfo& g : mAll.shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassLight, &mLightingPermutation);
    const int32_t m = options.componentViewMode;
    // The same condition under which renderLighting runs its indirect pass; if one changes, so
    // must the other.
    if (isComponentLighting(m) && !isDirectMode(m)) {
        SPLighting indirect = mLightingPermutation;
        indirect.flags |= SPLighting::IndirectLightingMask;
        for (const RenderableSet::ShadingGroupInfo& g : mAll.shadingGroups)
            mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassLight, &indirect);
    }
}

// Reads the sets, the shadow count and the lens flare decision that update leaves behind. False
// means that the targets or the denoise storage could not be made.
bool SceneRenderRaster::resizeBuffers(const SceneRenderOptions& options)
{
    const int32_t m = options.componentViewMode;
    FrameBackingRaster::Options o;
    o.compactColor = !options.outputAlpha;
    o.noMaterialTargets = !options.rasterUseScreenReflection && !options.rasterUseScreenDiffuse;
    // The copy holds the depth without the shadow catchers. The condition matches the one in
    // renderPrepass that fills it.
    o.depthCopy = !mShadowCatchers.empty() &&
                  (options.rasterUseScreenDiffuse || options.rasterUseScreenReflection || options.occlusionMode == 1);
    // The component modes that are not direct, in other words those with an indirect pass.
    o.indirectTargets = m == 23 || m == 24 || m == 26 || m == 27 || m == 29;
    o.diffuseTarget = options.rasterUseScreenDiffuse;
    o.reflectionTargets = options.rasterUseScreenReflection;
    o.scatterTargets = !mScatter.empty();
    const bool changed = mBacking.resize(options.view.width, options.view.height, o);
    if (mBacking.incomplete)
        return false;
    // Depth of field and lens flare both read the prepass depth.
    const bool wantsDepth = options.dofMode > 0 || mLensFlareWillRender;
    // The storage is made around pointers to the backing's textures, so changed targets call for a
    // new one even when the options still fit.
    if (changed || !DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, wantsDepth)) {
        DenoiseBackendFrameStorage::Input input;
        input.color = &mBacking.mainColor;
        input.depth = wantsDepth ? &mBacking.prepassDepth : nullptr;
        mDenoiseFrame = mDesc.denoiseBackend ? mDesc.denoiseBackend->createFrameStorage(options, input) : nullptr;
        if (!mDenoiseFrame)
            return false;
        // New storage holds none of the earlier samples, so their count must start over too.
        resetAccumulation(options, 0, false);
    }
    mShadowRender->resizeBuffers(options, &mBacking.mainDepth, mShadowLightCount);
    mAmbientOcclusion->resizeBuffers(options, &mBacking.mainColor);
    return true;
}

void SceneRenderRaster::render(const Scene& scene, const SceneRenderOptions& options, float) const
{
    // Takes the sample count as it stood before this frame; advanceAccumulation raises it at the
    // very end.
    RenderStateRaster state(options, &scene, mAccumulatedSamples, mFrameOffset);
    state.outputColor = &mBacking.mainColor;
    advanceSeed(mSeed, state.frameRandom);
    const vec2 jitter = getSampleOffsets(options);
    const View& view = options.view;

    rux::Render::setOutput(&mBacking.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Modes above 3 start from black, without background or backdrop.
    if (options.componentViewMode > 3) {
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    } else {
        // The background is drawn without jitter; the camera pushed after it carries the frame's
        // offset and stays in force until the lens flare is done.
        pushCamera(view, 0.0f, vec2(0.0f, 0.0f));
        renderBackground(scene, options, &mBacking.mainOutput);
        // Bound again so that the backdrop lands here whatever output renderBackground left
        // behind.
        rux::Render::setOutput(&mBacking.mainOutput);
        mBackdrop->render(options, &scene);
        popCamera();
    }

    pushCamera(view, 0.0f, jitter);
    mRenderData->bindResources();
    // Must come before the lighting: it puts the depth and shadow textures into the state that the
    // lighting reads.
    renderPrepass(scene, state);
    renderLighting(scene, state);
    mRenderData->unbindResources();

    rux::Render::setOutput(&mBacking.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Shaded guides are tested against the lit surfaces but leave their depth alone.
    drawViewportGuides(scene, options, false, mDepthTestState.get(), mLightingRaster.get());
    if (options.fogEnabled) {
        const matrix* views = nullptr;
        const matrix* projections = nullptr;
        FogRender::Params fog;
        fog.depth = &mBacking.prepassDepth;
        fog.shadowMap = const_cast<rux::Texture*>(mShadowRender->getSimpleShadows(&views, &projections));
        // Without a shadow map both matrix lists are empty, whatever the light count, so the fog
        // gets no lengths without data.
        const uint64_t shadowed = fog.shadowMap ? mShadowLightCount : 0;
        fog.shadowMatrices = Slice<const matrix>(views, views ? shadowed : 0);
        fog.shadowProjections = Slice<const matrix>(projections, projections ? shadowed : 0);
        mFog->render(state, fog);
        rux::Render::setOutput(&mBacking.mainOutput);
    }
    renderWireframe(scene, options, jitter, &mBacking.mainOutput, nullptr);

    if (options.dofMode > 0 && !options.tiledRender && !options.skipDepthOfField) {
        DepthOfFieldRender::Params p;
        p.color = &mBacking.mainColor;
        p.depth = &mBacking.prepassDepth;
        p.output = &mBacking.mainOutput;
        mDepthOfField->render(&scene, options, p);
        if (options.outputAlpha) {
            mBacking.allocateScratchBuffer(false, false);
            p.color = &mBacking.scratchColor;
            p.output = &mBacking.scratchOutput;
            mDepthOfField->render(&scene, options, p);
        }
    }
    if (mDenoiseFrame && mDesc.denoiseBackend)
        mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
    // Comes after processFrame, so the flare is laid over the picture and is not part of this
    // frame's input to the accumulation.
    if (!options.finalRender && !options.skipDepthOfField && mLensFlareWillRender)
        mLensFlare->render(std::span<const Light* const>(mShadowLights), options, &mBacking.mainOutput,
                           &mBacking.prepassDepth);
    popCamera();
    // The area selection tests against this depth and must draw with this frame's jitter.
    if (!options.tiledRender)
        mBacking.recordSceneDepth(view, jitter, scene.changeCount);
    else
        mBacking.forgetSceneDepth();
    // The targets are released as output, so that they can be read as textures afterwards.
    rux::Render::setOutput(nullptr);
    advanceAccumulation(state);
}

// ---- passes ----

void SceneRenderRaster::drawOne(uint32_t pass, RenderStateRaster& state, const RenderableInfo& info,
                                rux::RasterState* raster) const
{
    // Relies on the caller having bound the shading group; the record picks this renderable's
    // material data for the draw that follows.
    setMaterialRecord(*mRenderData, info);
    drawRenderable(pass, state, info, raster);
}

void SceneRenderRaster::drawRenderables(uint32_t pass, RenderStateRaster& state, const RenderableSet& set,
                                        rux::RasterState* raster, const ShaderPermutation* permutation) const
{
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        // A group whose shader cannot be bound is left out and the rest still draw. Binding once
        // per run saves state changes: 100 meshes in 3 runs need 3 binds.
        if (!mRenderData->bindShadingGroup(run.shadingGroup, pass, permutation))
            continue;
        bindDefaultSamplers();
        bindMaterialPass(pass, state);
        // The second test stops a run that reaches past the end of the list.
        for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size(); ++k)
            drawOne(pass, state, set.renderables[k], raster);
    }
}

void SceneRenderRaster::bindDefaultSamplers() const
{
    // The material's texture slot binds its own sampler over these; materials without
    // one still declare them.
    rux::Render::setParamSamp(RUX_PARAM("sMaterialSampler"), mMaterialSampler.get());
    rux::Render::setParamSamp(RUX_PARAM("sMaterialClampSampler"), mClampSampler.get());
}

// Prepass and shadow draws need none of these inputs. The parameters go to the bound shader, so
// this follows bindShadingGroup.
void SceneRenderRaster::bindMaterialPass(uint32_t pass, RenderStateRaster& state) const
{
    if (pass != kPassLight && pass != kPassScatter)
        return;
    // White reads as fully lit, so a frame without shadows needs no shader of its own.
    rux::Render::setParamTex(RUX_PARAM("tShadow"), state.shadowTexture ? state.shadowTexture : mWhiteArray.get());
    rux::Texture* white = textureOf(mWhite);
    rux::Render::setParamTex(RUX_PARAM("tOcclusion"), state.occlusionTexture ? state.occlusionTexture : white);
    rux::Render::setParamTex(RUX_PARAM("tReflection"), state.reflectionTexture ? state.reflectionTexture : white);
    // The white stand-in means no screen reflections: the sky keeps its whole reflection.
    const bool reflections = state.reflectionTexture && state.reflectionTexture != white;
    rux::Render::setParam1i(RUX_PARAM("uReflectionCoverage"), reflections ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uOcclusionMask"), int32_t(state.occlusionMask));
    rux::Render::setParam3f(RUX_PARAM("uOcclusionColor"), state.options->occlusionColor);
    rux::Render::setParam1i(RUX_PARAM("uShadingComponents"), state.componentShadingFlags);
    if (pass == kPassScatter) {
        // The scatter merge turns the profile's radius (millimetres) into pixels.
        const float millimetres = Units::getConversionFactor(uint32_t(state.options->units), 0);
        // The reciprocal of millimetres per scene unit: a factor of 10 gives 0.1. A factor of 0
        // sends 0 and avoids the division.
        rux::Render::setParam1f(RUX_PARAM("uScatterUnitsPerMillimetre"), millimetres > 0.0f ? 1.0f / millimetres : 0.0f);
    }
    // The scene's lights come from the light buffer; without a sky the environment is
    // dark (materials bind the sky's own terms over these when there is one).
    rux::Render::setParam1i(RUX_PARAM("uLightCount"), 0);
    // Nine coefficients of four floats each, all zero.
    const float dark[36] = {};
    rux::Render::setParam4f(RUX_PARAM("uDiffuseSH"), dark, 9);
    // Must be the same array, in the same order, that update wrote to the light buffer, or lights
    // and shadow layers would no longer match.
    Light::setShaderParams(Slice<const Light* const>(mShadowLights.data(), mShadowLights.size()), mShadowLightCount,
                           *mLightBuffer);
}

void SceneRenderRaster::renderPrepass(const Scene& scene, RenderStateRaster& state) const
{
    const SceneRenderOptions& options = *state.options;
    rux::ProfileGroupScope group("Prepass");
    state.componentShadingFlags =
        int32_t(getComponentShadingFlags(ComponentViewMode(options.componentViewMode), options.componentOptions, 6));
    // Later screen passes read their depth through this pointer, which the shadow catcher branch
    // may redirect to the copy.
    state.depthTexture = &mBacking.prepassDepth;

    rux::Render::setOutput(&mBacking.prepassOutput);
    const rux::Rect rect = rux::Render::getOutputRect();
    rux::Render::setViewRect(rect);
    rux::Render::pushDepthStencilState(mPrepassDepth.get());
    rux::Render::clear(797, 0, 0, 0, 0, 1.0f, 0);
    rux::Render::clear(2, -1e12f, -1e12f, -1e12f, 0);
    drawViewportGuides(scene, options, true, nullptr, nullptr);
    {
        rux::ProfileGroupScope g("Solid Meshes");
        drawRenderables(kPassPrepass, state, mSolid, mNoCullRasterState.get(), &mPrepassPermutation);
    }
    if (!mShadowCatchers.empty()) {
        rux::ProfileGroupScope g("Shadow Catchers");
        if ((options.rasterUseScreenDiffuse || options.rasterUseScreenReflection || options.occlusionMode == 1) &&
            mBacking.prepassDepthCopy.valid(false)) {
            // Taken before the catchers are drawn, so that occlusion works from depth that does
            // not contain them.
            rux::Render::copyOutputToTexture(&mBacking.prepassDepthCopy, rect, 0, 0, 1);
            state.depthTexture = &mBacking.prepassDepthCopy;
        }
        drawRenderables(kPassPrepass, state, mShadowCatchers, mNoCullRasterState.get(), &mPrepassPermutation);
    }

    // Stays in place if there are no shadowed lights or the shadow renderer returns null.
    state.shadowTexture = mWhiteArray.get();
    if (mShadowLightCount != 0) {
        // Shadows take the prepass depth and normals as input, so they wait until solids and
        // catchers are drawn.
        ShadowRender::Params p = ShadowRender::Params::forFrame(
            mRenderData.get(), Slice<const Light* const>(mShadowLights.data(), mShadowLights.size()),
            mShadowLightCount, state, &mBacking.prepassDepth, &mBacking.prepassNormal, &mBacking.prepassVertexNormal);
        p.materialSampler = mMaterialSampler.get();
        p.clampSampler = mClampSampler.get();
        if (rux::Texture* shadows = mShadowRender->render(options, p, mRenderData->set, kPassShadow))
            state.shadowTexture = shadows;
    }

    if (!state.skipRefraction && !mRefractive.empty()) {
        rux::ProfileGroupScope g("Refractive Meshes");
        mBacking.allocateScratchBuffer(true, true);
        // Refractive surfaces test against a copy, so the main depth stays as the opaque meshes
        // left it.
        mBacking.scratchDepth.copyFrom(mBacking.mainDepth);
        rux::Render::setOutput(&mBacking.refractionPrepassOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // Bound one at a time, since update cleared this set's runs when it sorted by depth.
        for (const RenderableInfo& info : mRefractive.renderables)
            if (mRenderData->bindShadingGroup(info.shadingGroup, kPassPrepass, &mPrepassPermutation)) {
                bindDefaultSamplers();
                drawOne(kPassPrepass, state, info, mNoCullRasterState.get());
            }
    }
    rux::Render::popDepthStencilState();
}

void SceneRenderRaster::renderLighting(const Scene& scene, RenderStateRaster& state) const
{
    const SceneRenderOptions& options = *state.options;
    const int32_t m = options.componentViewMode;
    const bool direct = isDirectMode(m);
    const bool component = isComponentLighting(m);
    rux::ProfileGroupScope group("Lighting");
    // White stands for no reflection pass and no occlusion, and remains if the steps below are
    // skipped or fail.
    state.reflectionTexture = textureOf(mWhite);
    state.occlusionTexture = textureOf(mWhite);
    if (!direct && options.rasterUseScreenReflection && mBacking.reflectionTraceMask.valid(false)) {
        renderScreenReflections(state);
        state.reflectionTexture = &mBacking.reflectionTraceMask;
    }
    if (!direct && options.occlusionMode > 0)
        renderAmbientOcclusion(state);

    rux::Render::pushRasterState(mLightingRaster.get());
    // Runs before the stencil state is pushed, so it does not use up the single shading each pixel
    // is allowed.
    if (state.scatterEnabled && !mScatter.empty() && mBacking.scatterPrepassOutput.valid(false))
        renderScatter(state);
    rux::Render::pushDepthStencilState(mLightingDepthStencil.get());
    rux::Render::setStencilReference(0);
    if (component && !direct && mBacking.indirectOutput.valid(false)) {
        rux::ProfileGroupScope g("Indirect Pass");
        // The indirect pass works on its own copy, so its stencil counts do not keep the main pass
        // from shading the same pixels.
        mBacking.indirectDepth.copyFrom(mBacking.mainDepth);
        rux::Render::setOutput(&mBacking.indirectOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(3, 0, 0, 0, 0);
        // 223 is 255 without bit 0x20. Modes 24 to 26 clear that bit regardless of the switch, and
        // 27 to 29 also lose 0x10: mode 29 ends at 239 with indirectSpecular and at 207 without.
        int32_t flags = state.indirectSpecular ? 255 : 223;
        if (m >= 24 && m <= 26)
            flags = 223;
        if (m >= 27 && m <= 29)
            flags &= ~0x10;
        state.componentShadingFlags = flags;
        renderLightingPass(scene, state, true);
    }
    {
        rux::ProfileGroupScope g("Main Pass");
        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        int32_t flags = int32_t(getComponentShadingFlags(ComponentViewMode(m), options.componentOptions, 0));
        // Of the component modes, only 22, 27 and 28 keep bit 0x10 in the main pass.
        if (component && m != 22 && m != 27 && m != 28)
            flags &= ~0x10;
        state.componentShadingFlags = flags;
        renderLightingPass(scene, state, false);
    }
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();

    const bool indirectTargets = mBacking.indirectCompositeOutput.valid(false);
    if (indirectTargets && (isIndirectOnly(m) || m == 27)) {
        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::pushDepthStencilState(mNoDepth.get());
        // Indirect-only modes first scale the main picture by the mask's alpha; mode 27 goes
        // straight to the composite. The order matters, as the mask would otherwise also scale the
        // indirect colour laid on top.
        if (isIndirectOnly(m)) {
            if (ShaderResource* s = rasterReadyShader(mShaders[IndirectMask])) {
                rux::ProfileGroupScope g("Indirect Mask");
                rux::Render::pushBlendState(mMultiplyByAlpha.get());
                rux::Render::setShader(&s->getShader());
                rux::Render::setParamTex(RUX_PARAM("tIndirectMask"), &mBacking.indirectMask);
                drawFullscreen(s);
                rux::Render::popBlendState();
            }
        }
        if (ShaderResource* s = rasterReadyShader(mShaders[IndirectComposite])) {
            rux::ProfileGroupScope g("Indirect Composite");
            rux::Render::pushBlendState(mPremultipliedOver.get());
            rux::Render::setShader(&s->getShader());
            rux::Render::setParamTex(RUX_PARAM("tIndirectColor"), &mBacking.indirectColor);
            rux::Render::setParamTex(RUX_PARAM("tIndirectMask"), &mBacking.indirectMask);
            drawFullscreen(s);
            rux::Render::popBlendState();
        }
        rux::Render::popDepthStencilState();
    }

    // Screen reflections and bounce light are indirect, so the direct modes skip both.
    if (!direct) {
        rux::Texture* color = component && indirectTargets ? &mBacking.indirectColor : &mBacking.mainColor;
        rux::Output* output = &mBacking.mainOutput;
        // Reflections go where the mode keeps its indirect light: mode 24 writes to
        // indirectOutput, mode 23 to indirectCompositeOutput, and a view outside the component
        // modes to mainOutput.
        if (component && indirectTargets)
            output = (m >= 24 && m <= 26) ? &mBacking.indirectOutput : &mBacking.indirectCompositeOutput;
        if (options.rasterUseScreenReflection && mBacking.reflectionGatherOutput.valid(false))
            compositeScreenReflections(state, color, output, m == 23 || m == 27 || m == 29);
        if (!(m >= 27 && m <= 29) && options.rasterUseScreenDiffuse && mBacking.diffuseBounceOutput.valid(false))
            renderScreenDiffuse(state, color, &mBacking.mainOutput);
    }
}

void SceneRenderRaster::renderAmbientOcclusion(RenderStateRaster& state) const
{
    const SceneRenderOptions& options = *state.options;
    AmbientOcclusionRender::ParamsRT p;
    // Possibly the copy without shadow catchers, as chosen in renderPrepass.
    p.depth = state.depthTexture;
    p.normal = &mBacking.prepassNormal;
    p.vertexNormal = &mBacking.prepassVertexNormal;
    p.frameIndex = state.frameRandom;
    p.sampleIndex = getAccumulationFrameIndex(options);
    p.sampler = &mSampler;
    p.filtered = !options.finalRender;
    // On failure the white texture set by renderLighting remains, which means no occlusion.
    if (mAmbientOcclusion->renderFrame(options, p))
        state.occlusionTexture = &mAmbientOcclusion->getBacking().ao;
}

void SceneRenderRaster::copyRefractionSource(rux::Texture* source, rux::Output* output, const rux::Rect& rect) const
{
    // With equal formats a plain copy will do. It reads the bound output, so the caller must have
    // the target that source belongs to bound at this point.
    if (source->getDesc().format == mBacking.scratchColor.getDesc().format) {
        rux::Render::copyOutputToTexture(&mBacking.scratchColor, rect, 0, 0, 0);
        return;
    }
    // A device without mip generation for the compact format keeps the scratch colour in
    // half floats while the frame is compact: a copy cannot convert, a draw does.
    ShaderResource* s = rasterReadyShader(mShaders[SingleComposite]);
    // Without the shader the scratch colour keeps its previous content, and the bound output is
    // unchanged.
    if (!s)
        return;
    rux::Render::setOutput(&mBacking.scratchOutput);
    rux::Render::setViewRect(rect);
    rux::Render::pushDepthStencilState(mNoDepth.get());
    rux::Render::setShader(&s->getShader());
    rux::Render::setParamTex(RUX_PARAM("tInput"), source);
    rux::Render::setParam1f(RUX_PARAM("uBrightness"), 1.0f);
    drawFullscreen(s);
    rux::Render::popDepthStencilState();
    // The draw above moved the output to the scratch target; the caller goes on to draw into its
    // own and needs it back.
    rux::Render::setOutput(output);
    rux::Render::setViewRect(rect);
}

void SceneRenderRaster::renderLightingPass(const Scene&, RenderStateRaster& state, bool indirect) const
{
    SPLighting permutation = mLightingPermutation;
    // The bit is cleared before it is set, so each pass names exactly one of the two variants that
    // buildMaterialShaders asked for.
    permutation.flags = uint8_t((permutation.flags & ~SPLighting::IndirectLightingMask) |
                                (indirect ? SPLighting::IndirectLightingMask : 0));
    {
        rux::ProfileGroupScope g("Solid Meshes");
        drawRenderables(kPassLight, state, mSolid, mLightingNoCull.get(), &permutation);
    }
    if (!mShadowCatchers.empty()) {
        rux::ProfileGroupScope g("Shadow Catchers");
        drawRenderables(kPassLight, state, mShadowCatchers, mLightingNoCull.get(), &permutation);
    }
    // Only the main pass obeys skipRefraction; the indirect pass still draws the refractive
    // meshes.
    if ((state.skipRefraction && !indirect) || mRefractive.empty())
        return;
    rux::ProfileGroupScope g("Refractive Meshes");
    // Replaces the rule of one shading per pixel, since refractive surfaces have to draw over
    // pixels that are already lit and over each other.
    rux::Render::pushDepthStencilState(mPrepassDepth.get());
    state.shadowTexture = mWhiteArray.get();
    const int32_t m = state.options->componentViewMode;
    mBacking.allocateScratchBuffer(true, true);
    const bool fromScratch = !isDirectMode(m);
    // In direct modes refraction looks into black, so no light from behind comes through.
    state.refractionTexture = fromScratch ? &mBacking.scratchColor : textureOf(mBlack);
    const rux::Rect rect = rux::Render::getOutputRect();
    rux::Output* output = rux::Render::getOutput();
    rux::Texture* source = indirect ? &mBacking.indirectColor : &mBacking.mainColor;
    for (const RenderableInfo& info : mRefractive.renderables) {
        if (fromScratch) {
            // Repeated for each mesh so that a nearer one refracts those already drawn: with
            // depths 5 and 2, the mesh at 5 is in the copy that the mesh at 2 reads. The price is
            // a copy and a mip chain per mesh.
            copyRefractionSource(source, output, rect);
            // The smaller levels derive from the first and would otherwise still show the picture
            // before this copy.
            mBacking.scratchColor.generateMipmaps();
        }
        // Bound after the copy, which may have drawn with a shader of its own.
        if (!mRenderData->bindShadingGroup(info.shadingGroup, kPassLight, &permutation))
            continue;
        bindDefaultSamplers();
        bindMaterialPass(kPassLight, state);
        drawOne(kPassLight, state, info, mLightingNoCull.get());
    }
    rux::Render::popDepthStencilState();
}

}  // namespace qorv
