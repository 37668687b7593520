// The component view reads the scene's renderables, lights, sky and timeline.

#include "scene/SceneRenderComponentView.h"

#include "anim/Timeline.h"
#include "core/Timer.h"
#include "image/texture/TextureResource.h"
#include "render/Light.h"
#include "render/PassStates.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/raster/SceneRenderData.h"
#include "render/raster/ShadowRender.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/BackdropRender.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qorv {

using namespace rux::literals;

namespace {

// Draws one chosen component of a scene into the backing's main colour and hands the frame to a
// denoise back end. The order is update, resizeBuffers, render: update sorts renderables and
// lights into the sets and counts the other two read, and resizeBuffers makes the targets and
// frame storage without which render returns at once. In render, a prepass fills depth, normals
// and shadow masks, a component pass draws the same sets again, and wireframe follows.
// componentViewMode steers the choices: 0 to 3 are shaded over a background, 4 is wireframe, 5 to
// 20 start from a plain clear without shadows.
constexpr uint32_t kPassPrepass = 4;
// Pass numbers double as bit positions: buildMaterialShaders asks for 1u << pass, so passes 9 and
// 10 together make the mask 0x600. A number must stay below 32.
constexpr uint32_t kPassShadowMap = 7;
constexpr uint32_t kPassComponent = 9;
constexpr uint32_t kPassVelocity = 10;

// Both ends are included: modeIn(20, 5, 20) is true and modeIn(4, 5, 20) is false.
bool modeIn(int32_t mode, int32_t first, int32_t last)
{
    return mode >= first && mode <= last;
}

void createTarget(rux::Texture& t, unsigned w, unsigned h, uint8_t format, const char* name)
{
    t.create(FrameBacking::targetDesc(w, h, format, true));
    t.setDebugName(name);
}

// An override material wins over the renderable's own, so the material ID mode colours by what
// replaces it. Null in gives null out.
const Material* materialOf(const SubMeshRenderable* r)
{
    if (!r)
        return nullptr;
    return r->overrideMaterial ? r->overrideMaterial.get() : r->material.get();
}

}  // namespace

bool FrameBackingComponentView::resize(unsigned width, unsigned height, const Options& options)
{
    rux::TextureDesc color;
    color.format = options.compactColor ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    color.global = rux::Render::getContext().globalResources;
    // The base goes first because it owns mainDepth, which the prepass output below attaches. When
    // it reports no change, the prepass targets are kept as they are.
    if (!FrameBacking::resize(width, height, color, true))
        return false;
    const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    // The format must be usable both for sampling and as a render target, since the prepass writes
    // the vertex normals and the shadow pass reads them.
    const uint8_t vertexNormalFormat = compact.texture && compact.renderTarget ? rux::PIXEL_FORMAT_R11G11B10_FLOAT
                                                                                 : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    // The output refers to the targets: it goes before they change.
    prepassOutput.destroy();
    createTarget(prepassDepth, width, height, rux::PIXEL_FORMAT_R_FLOAT32, "Frame backing prepass depth");
    createTarget(prepassNormal, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, "Frame backing prepass normal");
    createTarget(prepassVertexNormal, width, height, vertexNormalFormat, "Frame backing prepass vertex normal");
    // renderPrepass clears by attachment index, with attachment 1 getting its own far value, so
    // this order and those clears must change together.
    rux::OutputDesc d;
    d.attachments[0].texture = &prepassNormal;
    d.attachments[1].texture = &prepassDepth;
    d.attachments[2].texture = &prepassVertexNormal;
    d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
    prepassOutput.create(d);
    return true;
}

SceneRenderComponentView::SceneRenderComponentView(const SceneRendererDesc& desc)
    : SceneRenderer(desc, MaterialRenderer::ComponentView), mHairRender(desc.traceBackend.get())
{
    mBackdrop = SmartReference<BackdropRender>(new BackdropRender());
    mShadowRender = std::make_unique<ShadowRender>();
    mPrepassDepthState = makeDepthState(rux::COMPARE_LESS, true);
    mTestOnlyDepthState = makeDepthState(rux::COMPARE_LESS, false);
    mWriteDepthState = makeDepthState(rux::COMPARE_LESS, true);
    // The component pass redraws surfaces whose depth the prepass may already have stored, under a
    // strict less-than test. The negative offsets pull the redraw slightly nearer so that it
    // passes instead of tying with its own depth.
    mCullRasterState = makeRasterState(1, -1.0f, -0.1f);
    mNoCullBiasRasterState = makeRasterState(0, -1.0f, -0.1f);

    rux::TextureDesc linear;
    SmartReference<Resource> white = TextureResource::create("data/texture/white.tga", linear, 0, true);
    // The type is checked before the cast. If the load gives nothing usable, mWhiteTexture stays
    // null and bindMaterialPass falls back to the one-texel texture made below.
    if (white && white->getType() == TextureResource::kType)
        mWhiteTexture = SmartReference<TextureResource>(static_cast<TextureResource*>(white.get()));

    // Stands in for the shadow masks, which the shaded modes read as a layered texture.
    rux::TextureDesc texel;
    texel.type = rux::TEXTURE_2D_ARRAY;
    texel.width = texel.height = 1;
    texel.format = rux::PIXEL_FORMAT_BGRA8;
    texel.global = rux::Render::getContext().globalResources;
    const uint32_t opaqueWhite = 0xffffffffu;
    mWhiteTexel = std::make_unique<rux::Texture>();
    mWhiteTexel->create(texel, &opaqueWhite);

    mLightRecords = std::make_unique<rux::Buffer>();
    Light::createShaderBuffers(mLightRecords.get(), nullptr);
}

SceneRenderComponentView::~SceneRenderComponentView()
{
    // The storage wraps the backing's colour: it goes before the backing does.
    mDenoiseFrame = nullptr;
    mShadowRender.reset();
    mBackdrop = nullptr;
}

SceneRenderer* SceneRenderComponentView::createRenderer(const SceneRendererDesc& desc)
{
    return new SceneRenderComponentView(desc);
}

// The result stays below 1024, because the top byte only touches bits the 10-bit mask already
// covers. Two materials can therefore share a colour, and a material's colour can differ between
// runs since it follows the address. A null material is hashed like any other address and gives
// 0x2a7.
uint32_t SceneRenderComponentView::materialIdentifier(const void* material)
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(material));
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < 7; ++i) {
        hash ^= (address >> (8 * i)) & 0xffu;
        hash *= 1099511628211ull;
    }
    return uint32_t(hash & 0x3ffu) ^ uint32_t(address >> 56);
}

// Must run before resizeBuffers and render, which read the shadow light count, sets and
// permutations made here. The sets and mLights keep raw pointers into the scene, so the
// renderables and lights must outlive every render until the next update.
void SceneRenderComponentView::update(const Scene& scene, const SceneRenderOptions& options)
{
    onUpdate(scene, options, true);
    mVisibleSet.clear();
    mSolidSet.clear();
    mRefractiveSet.clear();
    mShadowCasterSet.clear();
    mAfterUpdate = true;
    mVelocityFrameTime = 0.0f;
    // The time one timeline frame lasts at the playback speed: 24 fps at speed 2 gives 1 / 24 / 2,
    // about 0.0208 s. It stays 0 for final renders and while the timeline stands still, which
    // bindMaterialPass takes as no rescaling. An fps or speed of zero or less falls back to 30 and
    // 1, avoiding a division by zero.
    if (!options.finalRender && scene.timeline && scene.timeline->playing) {
        const float fps = scene.timeline->fps > 0.0f ? scene.timeline->fps : 30.0f;
        const float speed = scene.timeline->speed > 0.0f ? scene.timeline->speed : 1.0f;
        mVelocityFrameTime = 1.0f / fps / speed;
    }

    const std::vector<const SubMeshRenderable*> renderables =
        SceneRenderData::gatherRenderables(Slice<const SubMeshRenderable* const>(scene.meshRenderables));
    mRenderData->update(&scene, options, Slice<const SubMeshRenderable* const>(renderables));

    mLights = ShadowRender::gatherAndSortLights(Slice<const Light* const>(scene.lights), mShadowLightCount);
    // Setting the count to 0 turns shadows off everywhere: the prepass writes no normals for them,
    // the caster set stays empty and renderPrepass skips the shadow maps. It has to happen before
    // the lines below that read the count.
    if (options.shadowQuality == 3 || modeIn(options.componentViewMode, 5, 20))
        mShadowLightCount = 0;
    mPrepassPermutation.flags = mShadowLightCount > 0 ? SPPrepass::OutputNormals : 0;
    mLightingPermutation = SPLighting(Slice<const Light* const>(mLights));

    const matrix lightSpace = scene.activeSkyResource ? scene.activeSkyResource->lightTransform : matrix();
    // Needs the bounds that mRenderData->update computed above, and the same light order that
    // bindMaterialPass later passes along with the shadow light count.
    Light::updateShaderBuffers(Slice<const Light* const>(mLights), lightSpace, true, mRenderData->bounds,
                               uint32_t(options.units), mLightRecords.get(), nullptr);

    const bool shadows = mShadowLightCount > 0;
    // A renderable lands in at most three sets, which is what the 3 allows for: visible, one of
    // solid or refractive, and shadow caster. One hidden from the camera can still cast, so it may
    // be in the caster set alone. Refractive ones (hint 1) never cast here.
    mRenderData->set.selectMultiple<3>([&](const RenderableInfo& info, RenderableSet** out) {
        int n = 0;
        if (!(info.flags & RenderableInfo::InvisibleToCamera)) {
            out[n++] = &mVisibleSet;
            out[n++] = info.compositeHint == 1 ? &mRefractiveSet : &mSolidSet;
        }
        if (shadows && (info.flags & RenderableInfo::CastsShadows) && info.compositeHint == 0)
            out[n++] = &mShadowCasterSet;
        return n;
    });
    buildMaterialShaders();
}

// Each set is built with the permutation its draw will bind with: prepass and lighting
// permutations for visible groups, none for shadow casters. Keep these in step with the
// drawRenderables calls, and call this only after update has filled the sets and set both
// permutations.
void SceneRenderComponentView::buildMaterialShaders()
{
    for (const RenderableSet::ShadingGroupInfo& run : mVisibleSet.shadingGroups)
        mRenderData->buildShadingGroup(run.shadingGroup, 1u << kPassPrepass, &mPrepassPermutation);
    for (const RenderableSet::ShadingGroupInfo& run : mShadowCasterSet.shadingGroups)
        mRenderData->buildShadingGroup(run.shadingGroup, 1u << kPassShadowMap, nullptr);
    for (const RenderableSet::ShadingGroupInfo& run : mVisibleSet.shadingGroups)
        mRenderData->buildShadingGroup(run.shadingGroup, (1u << kPassComponent) | (1u << kPassVelocity),
                                       &mLightingPermutation);
}

bool SceneRenderComponentView::resizeBuffers(const SceneRenderOptions& options)
{
    FrameBackingComponentView::Options backingOptions;
    const int32_t mode = options.componentViewMode;
    // R11G11B10 has no alpha and no sign, so final renders that output alpha, and modes 9 and 10,
    // get RGBA16F. Mode 11 in a final render is compact until outputAlpha is set; mode 10 outside
    // a final render stays compact.
    if (options.finalRender)
        backingOptions.compactColor = mode != 9 && mode != 10 && !options.outputAlpha;
    const bool changed = mBacking.resize(options.view.width, options.view.height, backingOptions);
    // The storage points at mainColor, so it is remade whenever the backing changes, and also when
    // the options no longer fit it. With no storage from an earlier failed call, this path is
    // tried again even though the size is unchanged.
    if (changed || !DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, false)) {
        // Without a back end there is nothing to hand frames to: no storage, no frame.
        mDenoiseFrame = nullptr;
        if (!mDesc.denoiseBackend)
            return false;
        DenoiseBackendFrameStorage::Input input;
        input.color = &mBacking.mainColor;
        mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, input);
        if (!mDenoiseFrame)
            return false;
        // The samples counted so far belong to the storage just replaced, so accumulation starts
        // over.
        resetAccumulation(options, 0, false);
    }
    mShadowRender->resizeBuffers(options, &mBacking.mainDepth, mShadowLightCount);
    return true;
}

void SceneRenderComponentView::render(const Scene& scene, const SceneRenderOptions& options, float) const
{
    // Only after resizeBuffers made the backing and its storage.
    if (!mDenoiseFrame || !mBacking.mainOutput.valid(false))
        return;
    const int32_t mode = options.componentViewMode;
    RenderStateComponentView state(options, &scene, mAccumulatedSamples, mFrameOffset);
    state.shadowTexture = nullptr;
    state.isIdMode = mode == 11 || mode == 12;
    state.outputColor = &mBacking.mainColor;

    // Two steps of a linear congruential generator, joining the upper 16 bits of each because the
    // low bits of such a generator repeat quickly. From seed 0, s1 is 0x00269ec3 and the upper
    // half of s2 is 0x1e27, giving 0x00261e27. The seed moves on at every render, so successive
    // samples differ.
    const uint32_t s1 = mSeed * 214013u + 2531011u;
    const uint32_t s2 = s1 * 214013u + 2531011u;
    mSeed = s2;
    state.frameRandom = (s1 & 0xffff0000u) | (s2 >> 16);

    if (mode == 4 || modeIn(mode, 5, 20)) {
        float v = 0.0f, u = 0.0f;
        // Normalized velocity stores no motion as 0.5, so empty pixels are cleared to that and
        // read as still. The third channel gets it only when velSpace is not 0. This must match
        // the 0.5 bias set in bindMaterialPass.
        if (mode == 10 && options.componentOptions.velNorm) {
            v = 0.5f;
            u = options.componentOptions.velSpace != 0 ? 0.5f : 0.0f;
        }
        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::clear(rux::CLEAR_COLOR0, v, v, u, 0.0f);
    } else {
        // The background and backdrop use a camera without jitter; the jittered one for the meshes
        // is pushed only after this one is popped.
        pushCamera(options.view, 0.0f, vec2(0.0f, 0.0f));
        renderBackground(scene, options, &mBacking.mainOutput);
        rux::Render::setOutput(&mBacking.mainOutput);
        mBackdrop->render(options, &scene);
        popCamera();
    }

    const vec2 jitter = getSampleOffsets(options);
    pushCamera(options.view, 0.0f, jitter);
    mRenderData->bindResources();
    renderPrepass(scene, state);
    if (mode != 4)
        renderComponentView(state);
    mRenderData->unbindResources();
    renderWireframe(scene, options, jitter, &mBacking.mainOutput, nullptr);
    // The main colour is unbound as an output before the back end receives the storage that wraps
    // it.
    rux::Render::setOutput(nullptr);

    if (mDenoiseFrame && mDesc.denoiseBackend)
        mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
    popCamera();

    // Outside final renders, the first velocity frame after an update is drawn but not counted, so
    // the sample count stays 0 after it and becomes 1 after the next render.
    if (mode == 10 && !options.finalRender && mAfterUpdate)
        mAfterUpdate = false;
    else
        advanceAccumulation(state);
}

void SceneRenderComponentView::renderPrepass(const Scene&, RenderStateComponentView& state) const
{
    const SceneRenderOptions& options = *state.options;
    const int32_t mode = options.componentViewMode;
    rux::Render::pushProfileGroup("Prepass");
    rux::Render::setOutput(&mBacking.prepassOutput);
    rux::Render::clear(rux::CLEAR_COLOR0 | (rux::CLEAR_COLOR0 << 2) | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f,
                       0.0f, 0.0f, 0.0f, 1.0f, 0);
    // Attachment 1 is the prepass depth. The huge negative value marks pixels no mesh covered as
    // extremely far away, where 0 would look like a surface at the camera.
    rux::Render::clear(rux::CLEAR_COLOR0 << 1, -1e12f, -1e12f, -1e12f, 0.0f);
    // Set before the early return, so the component pass has a valid fully lit mask to bind even
    // when no shadows are rendered.
    state.shadowTexture = mWhiteTexel.get();
    // Mode 4 needs mesh depth only in a final render with wireframeCull on. Otherwise it leaves
    // here with cleared targets, as modes 6 to 20 do; modes 0 to 3 and 5 go on.
    const bool wireOnly = mode == 4 && (!options.finalRender || !options.componentOptions.wireframeCull);
    if (modeIn(mode, 6, 20) || wireOnly) {
        rux::Render::popProfileGroup();
        return;
    }
    rux::Render::pushDepthStencilState(mPrepassDepthState.get());
    rux::Render::pushProfileGroup("Solid Meshes");
    drawRenderables(kPassPrepass, state, mSolidSet, mNoCullRasterState.get(), &mPrepassPermutation);
    rux::Render::popProfileGroup();
    // Runs between the two mesh groups: the masks are made from the depth and normals of the solid
    // meshes just drawn, before refractive ones are added. A null result keeps the white mask.
    if (mShadowLightCount > 0) {
        const ShadowRender::Params p =
            ShadowRender::Params::forFrame(mRenderData.get(), Slice<const Light* const>(mLights), mShadowLightCount,
                                           state, &mBacking.prepassDepth, &mBacking.prepassNormal,
                                           &mBacking.prepassVertexNormal);
        if (rux::Texture* shadows = mShadowRender->render(options, p, mShadowCasterSet, kPassShadowMap))
            state.shadowTexture = shadows;
        // The shadow passes leave their own output bound.
        rux::Render::setOutput(&mBacking.prepassOutput);
    }
    if (!mRefractiveSet.empty()) {
        rux::Render::pushProfileGroup("Refractive Meshes");
        drawRenderables(kPassPrepass, state, mRefractiveSet, mNoCullRasterState.get(), &mPrepassPermutation);
        rux::Render::popProfileGroup();
    }
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();
}

void SceneRenderComponentView::renderComponentView(RenderStateComponentView& state) const
{
    const int32_t mode = state.options->componentViewMode;
    rux::Render::pushProfileGroup("Component View");
    rux::Render::setOutput(&mBacking.mainOutput);
    // For modes 0 to 3 the prepass has already stored the nearest depths, so testing is enough.
    // Modes 6 to 20 skipped those draws and must write depth here, or the last square drawn would
    // cover a nearer one.
    rux::Render::pushDepthStencilState(modeIn(mode, 0, 3) ? mTestOnlyDepthState.get() : mWriteDepthState.get());
    rux::Render::pushRasterState(mCullRasterState.get());
    const uint32_t pass = mode == 10 ? kPassVelocity : kPassComponent;
    drawRenderables(pass, state, mSolidSet, mNoCullBiasRasterState.get(), &mLightingPermutation);
    drawRenderables(pass, state, mRefractiveSet, mNoCullBiasRasterState.get(), &mLightingPermutation);
    rux::Render::popRasterState();
    rux::Render::popDepthStencilState();
    rux::Render::popProfileGroup();
}

// Parameters are set per shading group, after its shader is bound, while the IDs and the material
// record are set per renderable just before its draw. The inner loop also stops at the end of the
// renderables if a run reaches past it.
void SceneRenderComponentView::drawRenderables(uint32_t pass, RenderStateComponentView& state,
                                               const RenderableSet& set, rux::RasterState* rasterState,
                                               const ShaderPermutation* permutation) const
{
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        if (!mRenderData->bindShadingGroup(run.shadingGroup, pass, permutation))
            continue;  // not ready: these renderables sit this frame out
        bindMaterialPass(pass, state);
        for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size(); ++k) {
            const RenderableInfo& info = set.renderables[k];
            if (pass == kPassComponent && state.isIdMode) {
                state.drawIndex = info.index;
                state.drawMaterialId = materialIdentifier(materialOf(info.renderable));
            }
            setMaterialRecord(*mRenderData, info);
            drawRenderable(pass, state, info, rasterState);
        }
    }
}

void SceneRenderComponentView::bindMaterialPass(uint32_t pass, RenderStateComponentView& state) const
{
    const SceneRenderOptions& options = *state.options;
    if (pass == kPassComponent) {
        const rux::Texture* white = mWhiteTexture ? &mWhiteTexture->getTexture() : mWhiteTexel.get();
        rux::Render::setParamTex("tShadow"_sp, state.shadowTexture);
        rux::Render::setParamTex("tSceneOcclusion"_sp, white);
        rux::Render::setParamTex("tSceneReflectionMask"_sp, white);
        rux::Render::setParam1i("uOcclusionComposite"_sp, 0);
        Light::setShaderParams(Slice<const Light* const>(mLights), mShadowLightCount, *mLightRecords);
        return;
    }
    if (pass != kPassVelocity)
        return;
    const View& view = options.view;
    const float width = float(std::max(1u, view.width)), height = float(std::max(1u, view.height));
    const vec2 jitter = getSampleOffsets(options);
    // Turns a jitter in pixels into clip-space units, where the view is 2 wide: 0.25 pixel at
    // width 128 becomes 2 * 0.25 / 128, about 0.0039.
    state.motionJitter[0] = 2.0f * jitter.x / width;
    state.motionJitter[1] = 2.0f * jitter.y / height;
    state.motionJitter[2] = state.motionJitter[3] = 0.0f;
    rux::Render::setParam4f("uMotionJitter"_sp, state.motionJitter);

    // Without usable history the current camera stands in for the previous one, so a camera cut
    // does not show up as motion. Otherwise the previous camera is pushed just long enough to copy
    // its matrices, and must be popped before the draws that follow.
    if (options.discardHistory) {
        std::memcpy(state.previousViewMatrix.m, rux::Mat::getView(), sizeof(matrix));
        std::memcpy(state.previousViewProjection.m, rux::Mat::getViewProj(), sizeof(matrix));
    } else {
        pushCamera(options.previousView, 0.0f, vec2(0.0f, 0.0f));
        std::memcpy(state.previousViewMatrix.m, rux::Mat::getView(), sizeof(matrix));
        std::memcpy(state.previousViewProjection.m, rux::Mat::getViewProj(), sizeof(matrix));
        popCamera();
    }

    // A zero clock step (the first frame) would make the scale infinite.
    const float t = mVelocityFrameTime > 0.0f && AppClock::Step > 0.0f ? mVelocityFrameTime / AppClock::Step : 1.0f;
    // The floor keeps a velScale of 0 from dividing by zero; it then acts as 0.001.
    const float e = t / std::max(0.001f, options.componentOptions.velScale);
    float range[2];
    float scaleBias[3];
    if (options.componentOptions.velNorm) {
        range[0] = 0.0f;
        range[1] = 1.0f;
        // Halving the scale and adding 0.5 centres motion in the 0 to 1 range. With velScale 8, no
        // time rescaling and velSpace 0 at width 128, the scale is 0.125 * 0.5 * 128 = 8. A move
        // of 2 pixels is 0.03125 in clip space, so it shows as 8 * 0.03125 + 0.5 = 0.75.
        scaleBias[0] = scaleBias[1] = e * 0.5f;
        scaleBias[2] = 0.5f;
    } else {
        // Infinite bounds leave the value unclamped, so negative motion keeps its sign and large
        // motion its size.
        range[0] = -std::numeric_limits<float>::infinity();
        range[1] = std::numeric_limits<float>::infinity();
        scaleBias[0] = scaleBias[1] = e;
        scaleBias[2] = 0.0f;
    }
    if (options.componentOptions.velSpace == 0) {
        scaleBias[0] *= width;
        scaleBias[1] *= height;
    }
    rux::Render::setParam1i("uVelocitySpace"_sp, options.componentOptions.velSpace);
    rux::Render::setParam2f("uVelocityRange"_sp, range);
    rux::Render::setParam3f("uVelocityScaleBias"_sp, scaleBias);
}

}  // namespace qorv
