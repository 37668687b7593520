/*
 * Makes the ambient occlusion picture of a view, either in screen space or by tracing rays.
 * resizeBuffers() must have made the targets and, for rays, buildTraceShaders() the programs
 * before renderFrame() picks a pass. A traced picture goes straight to its final texture, or, when
 * filtering is asked for, through the temp and distance textures that filter() then reads. The
 * final texture is the class's own AO texture, or the caller's target in the occlusion component
 * view. A pass whose shader or output is not ready returns without drawing.
 */
#include "render/AmbientOcclusionRender.h"

#include "core/Log.h"
#include "render/LDSampler.h"
#include "render/RenderState.h"
#include "render/TraceBackend.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

// Read through latticeGenerator() as 50 pairs. Its index arithmetic depends on there being exactly
// 100 entries, so a change of length must be made in both places.
const int32_t AmbientOcclusionRender::kMinDiscrepancy[100] = {
    1,  1,  1,  2,  3,  2,  5,  2,  3,  2,  3,  3,  5,  5,  3,  4,  7,  5,  5,  7,  9,  8,  5,  5,  7,
    7,  7,  8,  5,  8,  11, 12, 7,  10, 13, 8,  11, 8,  7,  14, 11, 11, 13, 12, 13, 19, 17, 13, 11, 18,
    19, 11, 11, 14, 17, 21, 15, 16, 17, 18, 13, 17, 11, 17, 19, 18, 25, 18, 19, 19, 29, 21, 19, 27, 31,
    29, 21, 18, 17, 29, 31, 31, 23, 18, 25, 26, 25, 23, 19, 34, 19, 27, 21, 25, 39, 29, 17, 21, 27, 29};

namespace {

constexpr float kOcclusionPi = 3.14159265358979f;

// Gives null for a shader that was never built as well as for one that does not finalize, so each
// pass needs just one test before it binds anything.
rux::Shader* occlusionShaderReady(ShaderResource* shader)
{
    return shader && shader->finalize() ? &shader->getShader() : nullptr;
}

// The occlusion view needs the ray-traced targets whatever the occlusion mode is, because its
// outputs cover the caller's texture and only that branch of resize() makes them.
bool rayTracedWanted(const SceneRenderOptions& o)
{
    return o.occlusionMode == 2 || o.componentViewMode == AmbientOcclusionRender::kOcclusionView;
}

rux::TextureDesc aoDesc(const View& view, bool loadStore, bool linear, uint8_t wrap)
{
    rux::TextureDesc d;
    // The description holds 16-bit sizes, so the view is clamped before the cast: a width of 0
    // gives a 1 pixel texture, and 65536 gives 65535 instead of wrapping to 0.
    d.width = uint16_t(std::clamp<uint32_t>(view.width, 1u, 65535u));
    d.height = uint16_t(std::clamp<uint32_t>(view.height, 1u, 65535u));
    d.format = rux::PIXEL_FORMAT_R8;
    d.renderTarget = true;
    d.loadStore = loadStore;
    d.global = rux::Render::getContext().globalResources;
    const uint8_t filter = linear ? 1 : 0;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = filter;
    d.sampler.mipFilter = filter;
    d.sampler.wrap[0] = d.sampler.wrap[1] = d.sampler.wrap[2] = wrap;
    return d;
}

// Re-creates the texture only when its description changed; `changed` is set then.
bool makeTexture(rux::Texture& t, const rux::TextureDesc& desc, const char* name, bool& changed)
{
    // A texture that already fits is kept with its contents. `changed` is only ever set, never
    // cleared, so one flag can gather the result of several calls.
    if (t.valid(false) && t.getDesc() == desc)
        return true;
    // Set before the creation is tried, since outputs made over the old texture are out of date
    // either way.
    changed = true;
    if (!t.create(desc))
        return false;
    t.setDebugName(name);
    return true;
}

// An output with load-store attachments only, for compute passes that write texels themselves. The
// order counts: `first` goes to slot 0 and `second`, if given, to slot 1.
bool makeCompute(rux::Output& output, rux::Texture* first, rux::Texture* second)
{
    rux::OutputDesc desc;
    desc.loadStoreAttachments[0].texture = first;
    if (second)
        desc.loadStoreAttachments[1].texture = second;
    return output.create(desc);
}

// Number of 8-pixel groups that cover `size`, rounded up so the last partial group still runs:
// 1920 gives 240, 1081 gives 136, and 0 gives 0.
uint32_t groups(uint32_t size) { return (size + 7) / 8; }

}  // namespace

bool AmbientOcclusionRender::Backing::resize(const View& view, bool rayTraced, rux::Texture* target)
{
    // Called every frame: outputs are made again only when a texture they cover was.
    constexpr uint8_t kClamp = 0, kMirror = 2;
    bool changed = false;
    // Load-store access is part of the description, so switching between screen-space and traced
    // occlusion re-creates this texture even at the same size, and the outputs over it follow
    // through `changed`.
    bool ok = makeTexture(ao, aoDesc(view, rayTraced, true, kClamp), "AO", changed);
    if (ok && (changed || !aoTarget.valid(false)))
        ok = aoTarget.create(&ao, nullptr);
    // Screen-space occlusion draws through aoTarget alone, so everything that only the traced path
    // uses is given up here.
    if (!rayTraced) {
        temp.destroy();
        distance.destroy();
        tempAndDistance.destroy();
        aoCompute.destroy();
        callerCompute.destroy();
        callerFilter.destroy();
        aoFilter.destroy();
        caller = nullptr;
        return ok;
    }
    ok = ok && makeTexture(temp, aoDesc(view, true, true, kMirror), "AO temp buffer", changed);
    ok = ok && makeTexture(distance, aoDesc(view, true, false, kMirror), "AO distance", changed);
    // The validity tests matter beside `changed`: if an output failed to be made last time while
    // its textures succeeded, nothing has changed now, yet it must be tried again.
    if (ok && (changed || !tempAndDistance.valid(false) || !aoCompute.valid(false) || !aoFilter.valid(false))) {
        ok = makeCompute(tempAndDistance, &temp, &distance) && makeCompute(aoCompute, &ao, nullptr) &&
             makeCompute(aoFilter, &ao, nullptr);
    }
    const bool hasTarget = target && target->valid(false);
    // The caller's texture can be another object, or the same object with a new description, for
    // example after a resize. `caller` serves only for this comparison and is never read through.
    const bool targetChanged = target != caller || (hasTarget && target->getDesc() != callerDesc);
    caller = target;
    if (!hasTarget) {
        callerCompute.destroy();
        callerFilter.destroy();
    } else if (ok && (targetChanged || !callerCompute.valid(false) || !callerFilter.valid(false))) {
        callerDesc = target->getDesc();
        ok = makeCompute(callerCompute, target, nullptr) && makeCompute(callerFilter, target, nullptr);
    }
    return ok;
}

void AmbientOcclusionRender::Backing::release()
{
    aoTarget.destroy();
    tempAndDistance.destroy();
    aoCompute.destroy();
    callerCompute.destroy();
    callerFilter.destroy();
    aoFilter.destroy();
    ao.destroy();
    temp.destroy();
    distance.destroy();
    // The caller's texture is not owned, so only the pointer is dropped and the texture itself is
    // left alone.
    caller = nullptr;
}

// Makes only what does not depend on ray tracing features. The three tracing programs stay null
// until buildTraceShaders(), and renderRTAO() draws nothing until then.
AmbientOcclusionRender::AmbientOcclusionRender(TraceBackend* traceBackend) : mTraceBackend(traceBackend)
{
    mFilter = ShaderResource::create("data/shader/post/aoBilateralFilter.comp", ShaderResourceDesc());
    mSSAO = ShaderResource::create("data/shader/scene/fullscreenAuto.vert", "data/shader/scene/occlusion.frag",
                                   ShaderResourceDesc());
    rux::SamplerDesc s;
    s.minifyFilter = s.magnifyFilter = 0;
    s.mipFilter = 1;
    s.wrap[0] = s.wrap[1] = s.wrap[2] = 2;
    mSampler.create(s);
}

AmbientOcclusionRender::~AmbientOcclusionRender() = default;

// Looks at the mode and the view, not at the strengths: with a strength of 0 the buffers are kept
// although renderFrame() draws nothing.
bool AmbientOcclusionRender::willRender(const SceneRenderOptions& options)
{
    return options.occlusionMode > 0 || options.componentViewMode == kOcclusionView;
}

void AmbientOcclusionRender::resizeBuffers(const SceneRenderOptions& options, rux::Texture* target)
{
    if (!willRender(options)) {
        mBacking.release();
        return;
    }
    // A failure is only logged. The passes test their outputs with valid() before use, and the
    // next call tries again to make what is missing.
    if (!mBacking.resize(options.view, rayTracedWanted(options), target))
        Log::error("AmbientOcclusionRender - the occlusion targets for %ux%u could not be made", options.view.width,
                   options.view.height);
}

// The feature sets are kept as members because renderRTAO() must bind ray tracing with the same
// features its program was built with.
void AmbientOcclusionRender::buildTraceShaders(const RayTracingFeatures& features)
{
    mFirstHitFeatures = features;
    // For plain occlusion any hit answers the question, so a ray may stop at the first one. The
    // variant that also writes distances needs the nearest hit, so it has this turned off.
    mFirstHitFeatures.acceptFirstHit = true;
    mDistanceFeatures = features;
    mDistanceFeatures.acceptFirstHit = false;
    const auto build = [this](const char* define, const RayTracingFeatures& f) {
        ShaderResourceDesc desc;
        if (define)
            desc.defines.emplace_back(define);
        if (mTraceBackend)
            mTraceBackend->prepareShader(desc, f);
        return ShaderResource::create("data/shader/scene/occlusionRT.frag", desc);
    };
    mPrepassRT = build("OCCLUSION_PREPASS_RTAO", mFirstHitFeatures);
    mPlainRT = build(nullptr, mFirstHitFeatures);
    mDistanceRT = build("WITH_OCCLUSION_DISTANCE", mDistanceFeatures);
}

// Scale in out[0..1] and offset in out[2..3] that take a 0..1 picture coordinate to the view
// plane: at unit depth for perspective, in scene units for orthographic. A 90 degree field of view
// with aspect 2 gives ty = 1, tx = 2 and {4, 2, -2, -1}, so x runs from -2 to 2. With a top origin
// the y pair changes sign.
void AmbientOcclusionRender::unprojectVector(const View& view, bool topOrigin, float out[4])
{
    float tx, ty;
    if (view.isOrthographic()) {
        ty = view.orthoHeight * 0.5f;
        tx = ty * view.getAspectRatio();
    } else {
        ty = std::tan(view.fieldOfView * 0.5f * kOcclusionPi / 180.0f);
        tx = ty * view.getAspectRatio();
    }
    const float s = topOrigin ? -1.0f : 1.0f;
    out[0] = 2.0f * tx;
    out[1] = 2.0f * s * ty;
    out[2] = -tx;
    out[3] = -s * ty;
}

void AmbientOcclusionRender::unprojectVector(const View& view, bool topOrigin, const float jitter[2], float out[4])
{
    unprojectVector(view, topOrigin, out);
    // The offset moved the picture by jitter pixels in normalised device units (y up):
    // the surface seen at a pixel lies that far back.
    const float w = float(view.width ? view.width : 1), h = float(view.height ? view.height : 1);
    const float s = topOrigin ? -1.0f : 1.0f;
    // out[0] spans the whole width, so dividing by w gives one pixel's step. With out[0] = 4, a
    // width of 200 and a jitter of 0.5, the offset moves by 0.01, from -2 to -2.01.
    out[2] -= out[0] * jitter[0] / w;
    // out[1] already carries the sign s, and multiplying by s again cancels it: the y offset falls
    // by the same amount for either origin, as the jitter is measured with y up.
    out[3] -= s * out[1] * jitter[1] / h;
}

// The occlusion view has its own set of settings, apart from the scene's. occlusionParams() reads
// them through here so that it need not know which set applies.
AmbientOcclusionRender::RTValues AmbientOcclusionRender::rtValues(const SceneRenderOptions& o)
{
    RTValues v;
    if (o.componentViewMode == kOcclusionView) {
        v.strength = o.componentOptions.aoStr;
        v.limitDistance = o.componentOptions.aoRTURD;
        v.maxDistance = o.componentOptions.aoRTRD;
        v.rayOffset = o.componentOptions.aoRTRO;
    } else {
        v.strength = o.occlusion.occRTStr;
        v.limitDistance = o.occlusion.occRTURD;
        v.maxDistance = o.occlusion.occRTRD;
        v.rayOffset = o.occlusion.occRTRO;
    }
    return v;
}

void AmbientOcclusionRender::occlusionParams(const SceneRenderOptions& options, uint32_t frameIndex, float out[4])
{
    const RTValues v = rtValues(options);
    // NaN settings count as their lower bounds, like a value below them.
    out[0] = v.strength;
    // A limit in use is at least 0.001, so a 0 here can only mean that limitDistance is off.
    out[1] = v.limitDistance ? (v.maxDistance >= 0.001f ? v.maxDistance : 0.001f) : 0.0f;
    out[2] = v.rayOffset >= 0.0f ? v.rayOffset : 0.0f;
    // Wraps to 0 at 8192, which keeps the number small and exact as a float however long the
    // program runs.
    out[3] = float(frameIndex & 8191u);
}

void AmbientOcclusionRender::sampleParams(const SceneRenderOptions& options, uint32_t sampleIndex, int32_t out[3])
{
    // The first value steps from 0 to 256 once the sample index reaches 256, while the second
    // keeps the full index: sample 300 gives 256 and 300.
    out[0] = sampleIndex >= 256 ? 256 : 0;
    out[1] = int32_t(sampleIndex);
    const float golden = float(options.frameCounter & 255u) * 0.618034f;
    // The float's bits are copied, not converted, so that it can travel in an integer parameter. A
    // cast would cut 1.236068, the value for frame 2, down to 1.
    std::memcpy(&out[2], &golden, sizeof(float));
}

int32_t AmbientOcclusionRender::latticeGenerator(uint32_t s)
{
    // Takes the odd entries for samples 0 to 49 and the even ones for 50 to 99, then repeats, so
    // 100 samples in a row use each entry once. Sample 7 reads entry 15, which is 4, and sample 57
    // reads entry 14, which is 3. The highest index is 99.
    return kMinDiscrepancy[2 * (s % 50) + (s % 100 < 50 ? 1 : 0)];
}

void AmbientOcclusionRender::bindCommon(const SceneRenderOptions& options)
{
    float unproject[4];
    unprojectVector(options.view, rux::Render::getContext().textureOriginTopLeft, unproject);
    rux::Render::setParam4f(RUX_PARAM("uUnproject"), unproject);
    rux::Render::setParam1f(RUX_PARAM("uPerspective"), options.view.isOrthographic() ? 0.0f : 1.0f);
    const int32_t size[2] = {int32_t(options.view.width), int32_t(options.view.height)};
    rux::Render::setParam2i(RUX_PARAM("uScreenSize"), size);
    // An empty view gives 0 here instead of a division by zero.
    const float inv[2] = {size[0] ? 1.0f / float(size[0]) : 0.0f, size[1] ? 1.0f / float(size[1]) : 0.0f};
    rux::Render::setParam2f(RUX_PARAM("uInvScreenSize"), inv);
}

// True means that a pass was chosen, false that the caller has no occlusion from this frame. Mode
// 2 without a trace backend gives false and does not fall back to screen space. A NaN strength
// fails the comparison and counts as off.
bool AmbientOcclusionRender::renderFrame(const SceneRenderOptions& options, const ParamsRT& params)
{
    if (options.occlusionMode == 2 && options.occlusion.occRTStr > 0.0f && mTraceBackend) {
        rux::Render::pushProfileGroup("RTAO");
        renderRTAO(options, params);
        rux::Render::popProfileGroup();
        // Must follow renderRTAO(), which in the filtered case leaves its result only in the temp
        // and distance textures.
        if (params.filtered) {
            rux::Render::pushProfileGroup("RTAO Filter");
            filter(options, params);
            rux::Render::popProfileGroup();
        }
        return true;
    }
    if (options.occlusionMode == 1 && options.occlusion.occlusionStrength > 0.0f) {
        rux::Render::pushProfileGroup("SSAO");
        renderSSAO(options, params);
        rux::Render::popProfileGroup();
        return true;
    }
    return false;
}

void AmbientOcclusionRender::renderSSAO(const SceneRenderOptions& options, const Params& params)
{
    rux::Shader* shader = occlusionShaderReady(mSSAO.get());
    if (!shader || !mBacking.aoTarget.valid(false))
        return;
    rux::Render::setOutput(&mBacking.aoTarget);
    rux::Render::setShader(shader);
    rux::Render::setParamTex(RUX_PARAM("tDepth"), params.depth);
    rux::Render::setParamTex(RUX_PARAM("tNormal"), params.normal);
    bindCommon(options);
    rux::Render::setParam1f(RUX_PARAM("uStrength"), options.occlusion.occlusionStrength);
    rux::Render::setParam1f(RUX_PARAM("uRadius"), options.occlusion.occlusionSize);
    rux::Render::setParam1f(RUX_PARAM("uRandomSeed"), float(params.frameIndex & 8191u));
    // No vertex data is bound: the three vertices form a single triangle that covers the target.
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::setOutput(nullptr);
}

void AmbientOcclusionRender::renderRTAO(const SceneRenderOptions& options, const ParamsRT& params)
{
    ShaderResource* program = nullptr;
    rux::Output* output = nullptr;
    const RayTracingFeatures* features = &mFirstHitFeatures;
    bool prepass = false;
    // Program, output and features are chosen together and must match: the distance program writes
    // two textures and needs the two-slot output, while the others write one.
    if (params.filtered) {
        program = mDistanceRT.get();
        output = &mBacking.tempAndDistance;
        features = &mDistanceFeatures;
    } else if (options.componentViewMode == kOcclusionView) {
        prepass = options.renderer == 2;
        program = prepass ? mPrepassRT.get() : mPlainRT.get();
        output = &mBacking.callerCompute;
    } else {
        program = mPlainRT.get();
        output = &mBacking.aoCompute;
    }
    rux::Shader* shader = occlusionShaderReady(program);
    if (!shader || !output->valid(false))
        return;
    rux::Render::setOutput(output);
    rux::Render::setShader(shader);
    rux::Render::setParamTex(RUX_PARAM("tDepth"), params.depth);
    rux::Render::setParamTex(RUX_PARAM("tVertexNormal"), params.vertexNormal);
    // The prepass variant takes the same normal texture under another parameter name, so the
    // binding has to follow the program chosen above.
    if (prepass)
        rux::Render::setParamTex(RUX_PARAM("tPrepassNormal"), params.normal);
    else
        rux::Render::setParamTex(RUX_PARAM("tNormal"), params.normal);
    bindCommon(options);
    // Must come after bindCommon(), which has just set uUnproject without the jitter; this
    // replaces it.
    if (params.jitter[0] != 0.0f || params.jitter[1] != 0.0f) {
        float unproject[4];
        unprojectVector(options.view, rux::Render::getContext().textureOriginTopLeft, params.jitter, unproject);
        rux::Render::setParam4f(RUX_PARAM("uUnproject"), unproject);
    }
    rux::Render::setParam44f(RUX_PARAM("uInvViewMatrix"), rux::Mat::getInvView());
    float occlusion[4];
    occlusionParams(options, params.frameIndex, occlusion);
    rux::Render::setParam4f(RUX_PARAM("uOcclusionParams"), occlusion);
    int32_t samples[3];
    sampleParams(options, params.sampleIndex, samples);
    rux::Render::setParam3i(RUX_PARAM("uSampleParams"), samples);
    // A negative sample target is raised to 0 before the cast, since -1 would otherwise become
    // 4294967295.
    if (params.sampler)
        params.sampler->bindLUTs(uint32_t(std::max(0, options.getSampleTarget())));
    if (mTraceBackend)
        mTraceBackend->bindRayTracing(*features, rux::SHADER_COMPUTE);
    rux::Render::dispatch(groups(options.view.width), groups(options.view.height), 1);
    // Unbinds the textures just written, so that filter() can bind temp and distance as inputs.
    rux::Render::setOutput(nullptr);
}

void AmbientOcclusionRender::filter(const SceneRenderOptions& options, const Params& params)
{
    // Only the destination depends on the view; the inputs are always temp and distance. Neither
    // output covers those two, so the filter never writes to a texture it is reading.
    rux::Output* output =
        options.componentViewMode == kOcclusionView ? &mBacking.callerFilter : &mBacking.aoFilter;
    rux::Shader* shader = occlusionShaderReady(mFilter.get());
    if (!shader || !output->valid(false))
        return;
    rux::Render::setOutput(output);
    rux::Render::setShader(shader);
    rux::Render::setParamTex(RUX_PARAM("tInput"), &mBacking.temp);
    rux::Render::setParamTex(RUX_PARAM("tOcclusionDistance"), &mBacking.distance);
    rux::Render::setParamTex(RUX_PARAM("tDepth"), params.depth);
    rux::Render::setParamTex(RUX_PARAM("tNormal"), params.normal);
    rux::Render::setParamSamp(RUX_PARAM("sPrepassSampler"), &mSampler);
    bindCommon(options);
    rux::Render::setParam4f(RUX_PARAM("uProjection"), rux::Mat::getProjection());
    rux::Render::setParam1i(RUX_PARAM("uLatticeGenerator"), latticeGenerator(params.sampleIndex));
    rux::Render::dispatch(groups(options.view.width), groups(options.view.height), 1);
    rux::Render::setOutput(nullptr);
}

}  // namespace qorv
