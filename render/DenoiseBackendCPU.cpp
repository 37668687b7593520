/*
 * Averages a path tracer's samples on the GPU and, once the sample target is met, has a job on a
 * queue denoise that mean. Per frame, processFrame counts the sample, blends it into the storage's
 * float accumulations, moves the job's status on, and then leaves either the denoised composite or
 * the plain mean in the renderer's colour. The storage owns the accumulations and the job; the
 * back end holds the denoise device, the queue and the shared programs, which are made on first
 * use. A restart must go through restartFrame, which resets the sample count and the job together.
 * Final frames and loose images take separate denoise overloads that run a job to its end at once.
 */
#include "render/DenoiseBackendCPU.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/DenoiseBackendFinalFrame.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/denoise/DenoiseDevice.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

// A null job is valid: it marks a storage that only counts or accumulates, and the methods here
// test for it.
CPUDenoiseBackendFrameStorage::CPUDenoiseBackendFrameStorage(const Input& input, SmartReference<CPUDenoiseJob> job, JobQueue& queue)
    : DenoiseBackendFrameStorage(input), mJob(std::move(job)), mQueue(queue)
{
}

CPUDenoiseBackendFrameStorage::~CPUDenoiseBackendFrameStorage()
{
    // The worker must be done with the job's images before they go.
    cancelJob();
}

namespace {

bool cpuDenoiseAccumulation(rux::Texture& texture, const rux::Texture& like, uint8_t format, const char* name)
{
    // The size comes from `like`, so accumulations made from the same colour match each other
    // pixel for pixel and can be bound to one output together.
    rux::TextureDesc d;
    d.width = like.getDesc().width;
    d.height = like.getDesc().height;
    d.format = format;
    d.renderTarget = true;
    d.global = false;
    d.sampler.minifyFilter = d.sampler.magnifyFilter = d.sampler.mipFilter = 0;
    if (!texture.create(d)) {
        Log::error("CPU denoise: cannot make the %ux%u %s", unsigned(d.width), unsigned(d.height), name);
        return false;
    }
    texture.setDebugName(name);
    return true;
}

// Both pointers are set or both are null; cpuDenoiseGuidesOf never hands out one guide alone.
struct CpuDenoiseGuides {
    rux::Texture* albedo = nullptr;
    rux::Texture* normal = nullptr;
};

// The guides a storage's mean colour is denoised with: the albedo and normal means (its
// accumulations' while it accumulates, else the renderer's own), or none unless both.
// The 8-bit feature layers hold one sample alone: they guide only through the
// accumulations.
CpuDenoiseGuides cpuDenoiseGuidesOf(CPUDenoiseBackendFrameStorage& s)
{
    const DenoiseBackendFrameStorage::Input& in = s.getInput();
    if (s.accumulates())
        return s.accumulatesGuides() ? CpuDenoiseGuides{&s.getAlbedoImage(), &s.getNormalImage()} : CpuDenoiseGuides{};
    if (in.albedo && in.albedo->valid(false) && in.normal && in.normal->valid(false))
        return {in.albedo, in.normal};
    return {};
}

}  // namespace

// Makes the colour accumulation in any case, and the guide and depth ones only where the inputs
// can feed them. A false return may leave some textures made, but createFrameStorage then drops
// the whole storage. The colour input must be valid, since its size sets all the others.
bool CPUDenoiseBackendFrameStorage::makeAccumulations()
{
    const Input& in = getInput();
    if (!cpuDenoiseAccumulation(mColorAccumulation, *in.color, rux::PIXEL_FORMAT_RGBA_FLOAT32, "Color Accumulation Buffer") ||
        !mColorOutput.create(&mColorAccumulation, nullptr) || !mBlitBackOutput.create(in.color, nullptr))
        return false;
    // Guides come from either source: a valid albedo and normal pair, or the feature layers. With
    // only one of the two textures and no layers, no guide accumulation is made.
    const bool guides = (in.albedo && in.albedo->valid(false) && in.normal && in.normal->valid(false)) ||
                        hasFeatureLayers();
    if (guides) {
        if (!cpuDenoiseAccumulation(mAlbedoAccumulation, *in.color, rux::PIXEL_FORMAT_RGBA_FLOAT32,
                                    "Albedo Accumulation Buffer") ||
            !cpuDenoiseAccumulation(mNormalAccumulation, *in.color, rux::PIXEL_FORMAT_RGBA_FLOAT32,
                                    "Normal Accumulation Buffer"))
            return false;
        // Both guides are attachments of one output, so a single draw per sample updates the two
        // together.
        rux::OutputDesc d;
        d.attachments[0].texture = &mAlbedoAccumulation;
        d.attachments[1].texture = &mNormalAccumulation;
        if (!mGuidesOutput.create(d))
            return false;
    }
    if (in.depth && in.depth->valid(false)) {
        if (!cpuDenoiseAccumulation(mDepthAccumulation, *in.color, rux::PIXEL_FORMAT_R_FLOAT32, "Depth Accumulation Buffer") ||
            !mDepthOutput.create(&mDepthAccumulation, nullptr))
            return false;
    }
    // Set last, so a storage that failed part-way never reports that it accumulates.
    mAccumulates = true;
    return true;
}

// Whoever asks for the colour gets the mean once there are accumulations. The renderer's own
// texture stays reachable through getInput().color, and the composites write to that one.
rux::Texture* CPUDenoiseBackendFrameStorage::getColorImage() const
{
    return mAccumulates ? &mColorAccumulation : DenoiseBackendFrameStorage::getColorImage();
}

rux::Texture* CPUDenoiseBackendFrameStorage::getDepthImage() const
{
    // A storage may accumulate colour without depth, so the depth texture itself is tested as well
    // as the flag.
    return mAccumulates && mDepthAccumulation.valid(false) ? &mDepthAccumulation
                                                            : DenoiseBackendFrameStorage::getDepthImage();
}

// Brings the storage back to Idle from any status, so the next time the sample count meets the
// target a new denoise starts. It does nothing harmful without a job, and the destructor and
// restartFrame both rely on it.
void CPUDenoiseBackendFrameStorage::cancelJob()
{
    // The cancel has to come before the reset and the release of buffers below, because a running
    // worker still uses them. The status is tested too: it stays Running after the worker ends
    // until denoiseFrame collects the result.
    if (mJob && (mStatus == Running || mJob->isRunning()))
        mJob->cancel(mQueue);
    if (mJob) {
        mJob->reset();
        mJob->freeBuffers(false);
    }
    mStatus = Idle;
    // The old result is gone, so the next one must be allowed to blend into the renderer's colour
    // again.
    mComposited = false;
}

// Tells whether the storage can go on serving under changed options. It must have a job exactly
// when denoising is wanted, and accumulations, with or without guides, as the options ask. For
// example, raising the denoise mode from 0 to 1 makes a storage without a job incompatible.
bool CPUDenoiseBackendFrameStorage::isCompatible(const SceneRenderOptions& options, bool keepsDepth) const
{
    if (!DenoiseBackendFrameStorage::isCompatible(options, keepsDepth) ||
        bool(mJob) != CPUDenoiseBackend::wantsDenoising(options))
        return false;
    const bool wanted = CPUDenoiseBackend::accumulatesFor(options);
    if (!wanted && !mAccumulates)
        return true;
    // Without a colour to accumulate there is nothing to compare.
    const Input& in = getInput();
    if (!in.color || !in.color->valid(false))
        return true;
    const bool guides = CPUDenoiseBackend::wantsGuides(options);
    // The guides matter only while accumulating, so switching the quality between zero and above
    // zero calls for a new storage in that case alone.
    return mAccumulates == wanted && (!mAccumulates || accumulatesGuides() == guides);
}

// The layers count only at exactly the colour's size and with at least two of them, since albedo
// and normal are both read from this one texture. A texture of another size is treated as absent.
bool DenoiseBackendFrameStorage::hasFeatureLayers() const
{
    return mInput.features && mInput.features->valid(false) && mInput.color &&
           mInput.features->getDesc().width == mInput.color->getDesc().width &&
           mInput.features->getDesc().height == mInput.color->getDesc().height && mInput.features->getDesc().depth >= 2;
}

// Returns null for an unsupported type and also when the CPU back end cannot start its device, so
// callers must check the result. Any supported type other than CPU gets the temporal back end.
std::shared_ptr<DenoiseBackend> DenoiseBackend::create(int32_t type)
{
    if (!checkSupport(type)) {
        Log::error("cannot create denoise backend (accumulation/denoising will be disabled)");
        return nullptr;
    }
    if (type == CPU)
        return CPUDenoiseBackend::create();
    return std::make_shared<ASVGFDenoiseBackend>();
}

std::shared_ptr<CPUDenoiseBackend> CPUDenoiseBackend::create(JobQueue* queue)
{
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    // The device is committed before any job can use it; a failure here means no back end at all,
    // not one that fails later on each job.
    if (!device->commit()) {
        Log::error("cannot create denoise backend (accumulation/denoising will be disabled)");
        return nullptr;
    }
    // A null queue stands for the main one. The back end keeps a reference, so a queue passed in
    // must outlive it and its storages.
    return std::make_shared<CPUDenoiseBackend>(std::move(device), queue ? *queue : JobQueue::Main);
}

CPUDenoiseBackend::CPUDenoiseBackend(std::shared_ptr<DenoiseDevice> device, JobQueue& queue)
    : DenoiseBackend(CPU), mDevice(std::move(device)), mQueue(queue)
{
}

// Governs the job that runs during interactive frames. Final renders are left out here; they can
// be denoised through the overload that takes a final frame.
bool CPUDenoiseBackend::wantsDenoising(const SceneRenderOptions& options)
{
    return options.renderer == 2 && options.denoise.rayTraceDenoiseMode > 0 && !options.finalRender;
}

// Unlike wantsDenoising this does not exclude final renders, so their guides are still averaged
// for a later denoise of the whole frame.
bool CPUDenoiseBackend::wantsGuides(const SceneRenderOptions& options)
{
    return options.renderer == 2 && options.denoise.rayTraceDenoiseMode > 0 &&
           options.denoise.rayTraceDenoiseQuality > 0;
}

bool CPUDenoiseBackend::accumulatesFor(const SceneRenderOptions& options)
{
    // The other renderers of the ray-tracing method (occlusion, component views) keep
    // their own means.
    return SceneRenderer::choose(options) == SceneRenderer::RT &&
           (options.raytraceAccumFrameCount > 1 || options.denoise.rayTraceDenoiseMode > 0 || options.finalRender);
}

// Returns null without a colour or when the accumulations cannot be made. A colour that is present
// but not yet valid still gives a storage, one that counts samples and does not accumulate.
SmartReference<DenoiseBackendFrameStorage> CPUDenoiseBackend::createFrameStorage(const SceneRenderOptions& options,
    const DenoiseBackendFrameStorage::Input& input)
{
    if (!input.color)
        return nullptr;
    SmartReference<CPUDenoiseJob> job;
    if (wantsDenoising(options))
        job = SmartReference<CPUDenoiseJob>(new CPUDenoiseJob(mDevice));
    SmartReference<CPUDenoiseBackendFrameStorage> storage(new CPUDenoiseBackendFrameStorage(input, job, mQueue));
    if (accumulatesFor(options) && input.color->valid(false) && !storage->makeAccumulations())
        return nullptr;
    // Takes a second reference from the raw pointer before the local one goes out of scope, so the
    // storage survives the return. This needs the reference count to live in the object.
    return SmartReference<DenoiseBackendFrameStorage>(storage.get());
}

// Makes the programs, blend states and white texture once and remembers the outcome. A failure is
// remembered too: later calls return false at once, without compiling again or logging each frame.
bool CPUDenoiseBackend::preparePrograms() const
{
    if (mProgramsTried)
        return mProgramsReady;
    mProgramsTried = true;
    const char* const vertex = "data/shader/scene/fullscreenAuto.vert";
    mBlitProgram = ShaderResource::create(vertex, "data/shader/scene/fullscreenBlit.frag", ShaderResourceDesc());
    ShaderResourceDesc depth, features;
    depth.defines.emplace_back("ACCUMULATE_DEPTH");
    features.defines.emplace_back("ACCUMULATE_FEATURES");
    // Copied after the define above was added, so the layer variant carries both defines.
    ShaderResourceDesc layers = features;
    layers.defines.emplace_back("ACCUMULATE_FEATURE_LAYERS");
    mAccumulateDepthProgram = ShaderResource::create(vertex, "data/shader/denoise/cpu/accumulate.frag", depth);
    mAccumulateFeaturesProgram = ShaderResource::create(vertex, "data/shader/denoise/cpu/accumulate.frag", features);
    mAccumulateLayersProgram = ShaderResource::create(vertex, "data/shader/denoise/cpu/accumulate.frag", layers);
    ShaderResourceDesc rectFeatures;
    rectFeatures.defines.emplace_back("BLIT_FEATURES");
    mRectBlitProgram[0] = ShaderResource::create("data/shader/denoise/cpu/blitrect.vert",
                                                 "data/shader/denoise/cpu/blitaccum.frag", ShaderResourceDesc());
    mRectBlitProgram[1] = ShaderResource::create("data/shader/denoise/cpu/blitrect.vert",
                                                 "data/shader/denoise/cpu/blitaccum.frag", rectFeatures);
    rux::TextureDesc white;
    white.width = white.height = 1;
    white.format = rux::PIXEL_FORMAT_RGBA8;
    white.global = false;
    const uint8_t whiteTexel[4] = {255, 255, 255, 255};
    // Colour: source x c + destination x (1 - c), c the blend colour; the guides keep the
    // largest alpha, the depth the largest value.
    rux::BlendStateDesc colour;
    colour.blendEnable = 1;
    colour.srcColor = rux::BLEND_BLEND_COLOR;
    colour.dstColor = rux::BLEND_ONE_MINUS_BLEND_COLOR;
    colour.srcAlpha = rux::BLEND_BLEND_ALPHA;
    colour.dstAlpha = rux::BLEND_ONE_MINUS_BLEND_ALPHA;
    // Starts from the colour blend, so the guides' colour channels are averaged like the picture
    // and only their alpha takes the maximum.
    rux::BlendStateDesc guides = colour;
    guides.srcAlpha = guides.dstAlpha = rux::BLEND_ONE;
    guides.blendOpAlpha = rux::BLEND_OP_MAX;
    rux::BlendStateDesc depthBlend = colour;
    depthBlend.srcColor = depthBlend.dstColor = rux::BLEND_ONE;
    depthBlend.blendOpColor = rux::BLEND_OP_MAX;
    mProgramsReady = mBlitProgram && mAccumulateDepthProgram && mAccumulateFeaturesProgram && mAccumulateLayersProgram &&
                     mAccumulateLayersProgram->finalize() &&
                     mBlitProgram->finalize() && mAccumulateDepthProgram->finalize() &&
                     mAccumulateFeaturesProgram->finalize() && mRectBlitProgram[0] && mRectBlitProgram[1] &&
                     mRectBlitProgram[0]->finalize() && mRectBlitProgram[1]->finalize() &&
                     mWhite.create(white, whiteTexel) && mColorBlend.create(colour) &&
                     mFeaturesBlend.create(guides) && mDepthBlend.create(depthBlend) && createNoDepthState(mNoDepth);
    if (!mProgramsReady)
        Log::error("CPU denoise: the accumulation programs are not available; samples are not accumulated");
    return mProgramsReady;
}

// Draws one pass over the whole output, with depth testing off and an optional blend; a null blend
// overwrites. It leaves the output bound, so callers save the previous one and put it back.
void CPUDenoiseBackend::drawFullScreen(const rux::Output& output, ShaderResource* program, const rux::BlendState* blend,
                                       const std::function<void()>& bindParams) const
{
    rux::Render::setOutput(const_cast<rux::Output*>(&output));
    // Must follow setOutput, because the rectangle is that of the output now bound.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::pushDepthStencilState(&mNoDepth);
    if (blend)
        rux::Render::pushBlendState(const_cast<rux::BlendState*>(blend));
    rux::Render::setShader(&program->getShader());
    // Parameters are bound after the shader is set, as they belong to the current program.
    bindParams();
    rux::Render::setVertexLayout(nullptr);
    // Three vertices with no vertex layout: the vertex shader has to make the covering triangle
    // from the vertex index.
    rux::Render::draw(3);
    if (blend)
        rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
}

// Blends one sample into the running means, where n is the number of samples already in them. With
// samples 2, 4 and 6 the mean goes 2 (n = 0, written plainly), then 2 x 1/2 + 4 x 1/2 = 3, then 3
// x 2/3 + 6 x 1/3 = 4. Every sample ends up with equal weight only if n is exact.
void CPUDenoiseBackend::accumulateFrame(CPUDenoiseBackendFrameStorage& s, uint64_t n) const
{
    rux::Render::pushProfileGroup("Accumulate");
    rux::Output* previous = rux::Render::getOutput();
    // The first sample overwrites whatever the accumulations held.
    const float c = 1.0f / float(n + 1);
    // Set once for all the passes below, which share the same weight. The first sample draws
    // without blending and needs none.
    if (n > 0)
        rux::Render::setBlendColor(c, c, c, c);
    const DenoiseBackendFrameStorage::Input& in = s.getInput();
    drawFullScreen(s.mColorOutput, mBlitProgram.get(), n > 0 ? &mColorBlend : nullptr,
                   [&] { rux::Render::setParamTex(RUX_PARAM("tSource"), in.color); });
    // The renderer's feature layers, or its albedo and normal textures.
    if (s.accumulatesGuides() && s.hasFeatureLayers())
        drawFullScreen(s.mGuidesOutput, mAccumulateLayersProgram.get(), n > 0 ? &mFeaturesBlend : nullptr,
                       [&] { rux::Render::setParamTex(RUX_PARAM("tFeatures"), in.features); });
    else if (s.accumulatesGuides())
        drawFullScreen(s.mGuidesOutput, mAccumulateFeaturesProgram.get(), n > 0 ? &mFeaturesBlend : nullptr, [&] {
            rux::Render::setParamTex(RUX_PARAM("tAlbedo"), in.albedo);
            rux::Render::setParamTex(RUX_PARAM("tNormal"), in.normal);
        });
    if (s.mDepthAccumulation.valid(false))
        drawFullScreen(s.mDepthOutput, mAccumulateDepthProgram.get(), n > 0 ? &mDepthBlend : nullptr,
                       [&] { rux::Render::setParamTex(RUX_PARAM("tDepth"), in.depth); });
    rux::Render::setOutput(previous);
    rux::Render::popProfileGroup();
}

// Copies the mean into the renderer's colour without blending, so it replaces the single sample
// there.
void CPUDenoiseBackend::blitBack(CPUDenoiseBackendFrameStorage& s) const
{
    rux::Render::pushProfileGroup("Accumulate Blit");
    rux::Output* previous = rux::Render::getOutput();
    drawFullScreen(s.mBlitBackOutput, mBlitProgram.get(), nullptr,
                   [&] { rux::Render::setParamTex(RUX_PARAM("tSource"), &s.mColorAccumulation); });
    rux::Render::setOutput(previous);
    rux::Render::popProfileGroup();
}

void CPUDenoiseBackend::processFrame(DenoiseBackendFrameStorage* base, const SceneRenderOptions& options,
    const RenderState& state) const
{
    if (!base)
        return;
    auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(base);
    // A frame that traced nothing (the target is reached) adds no sample.
    const bool sample = !state.accumulationComplete;
    // Counted before the cast is checked, so a storage of another type still keeps its sample
    // count.
    if (sample)
        base->addSample();
    if (!s)
        return;
    if (!s->accumulates() || !preparePrograms()) {
        denoiseFrame(*s, options, state);
        return;
    }
    // addSample has already run, so the count includes this sample; one less gives the number
    // already averaged, 0 for the first.
    if (sample)
        accumulateFrame(*s, s->getSampleCount() - 1);
    // The renderer's colour shows the denoised picture once there is one, else the mean
    // (final renders read it from there too).
    if (!denoiseFrame(*s, options, state))
        blitBack(*s);
}

// Moves the job's status on by at most one step a call, then composites a finished result. Returns
// true when the renderer's colour shows the denoised picture; false tells processFrame to show the
// mean instead. With a target above 1 the path is Idle, Running, then Done or Failed; with a
// target of 1, Ready comes between Idle and Running.
bool CPUDenoiseBackend::denoiseFrame(CPUDenoiseBackendFrameStorage& storage, const SceneRenderOptions& options,
                                     const RenderState& state) const
{
    CPUDenoiseBackendFrameStorage& s = storage;
    if (!s.mJob || !wantsDenoising(options))
        return false;
    CPUDenoiseJob& job = *s.mJob;
    const int32_t quality = options.denoise.rayTraceDenoiseQuality;
    // The last sample of a frame moves the status on; a frame's earlier samples only
    // accumulate.
    if (state.countsForDenoise) {
        switch (s.mStatus) {
        case CPUDenoiseBackendFrameStorage::Running:
            // Polled, so the frame goes on showing the mean while the worker is busy.
            if (job.isRunning())
                break;
            // Reached only when the job no longer reports running, and done before its outcome is
            // read and its buffers are released.
            mQueue.wait(&job);
            s.mStatus = job.isDone() ? CPUDenoiseBackendFrameStorage::Done : CPUDenoiseBackendFrameStorage::Failed;
            // The flag is true only for a finished job, whose result the composite below still has
            // to read.
            job.freeBuffers(s.mStatus == CPUDenoiseBackendFrameStorage::Done);
            break;
        // Reached only with a target of 1, on the counted call after the one that set the buffers.
        // If the picture restarts in between, cancelJob puts the status back to Idle and no worker
        // is started for a picture already out of date.
        case CPUDenoiseBackendFrameStorage::Ready:
            job.denoiseAsync(mQueue, quality, false, true);
            s.mStatus = CPUDenoiseBackendFrameStorage::Running;
            break;
        case CPUDenoiseBackendFrameStorage::Idle: {
            const uint64_t target = uint64_t(options.getSampleTarget());
            // An exact match, so nothing starts while samples are still coming in: with a target
            // of 64, the counts 1 to 63 leave the status Idle.
            if (s.getSampleCount() != target)
                break;
            // The accumulation (or the renderer's colour, where the renderer keeps the
            // mean) holds the mean of all the samples now: it is what gets denoised,
            // guided by the albedo and normal means when there are some.
            const CpuDenoiseGuides guides = cpuDenoiseGuidesOf(s);
            if (!job.setBuffers(s.getColorImage(), guides.albedo, guides.normal)) {
                // Failed stays until a restart, so a job whose buffers cannot be set is not tried
                // again each frame.
                s.mStatus = CPUDenoiseBackendFrameStorage::Failed;
                break;
            }
            if (target > 1) {
                job.denoiseAsync(mQueue, quality, false, false);
                s.mStatus = CPUDenoiseBackendFrameStorage::Running;
            } else {
                s.mStatus = CPUDenoiseBackendFrameStorage::Ready;
            }
            break;
        }
        default:
            break;
        }
    }
    const float strength = options.denoise.rayTraceDenoiseStrength;
    // Written as a negated comparison so that a NaN strength is refused along with zero and
    // negative ones.
    if (s.mStatus != CPUDenoiseBackendFrameStorage::Done || !(strength > 0.0f))
        return false;
    // The result was read back bottom-up.
    if (!s.accumulates()) {
        // Blended into the renderer's own mean in place, once.
        if (!s.mComposited) {
            rux::Render::pushProfileGroup("Denoise Composite");
            s.mComposited = job.compositeOutput(s.getInput().color, strength, true);
            rux::Render::popProfileGroup();
        }
        return s.mComposited;
    }
    // Over the mean, every frame: the renderer's colour is drawn anew each frame.
    rux::Render::pushProfileGroup("Denoise Composite");
    const bool composited = job.compositeOutput(s.getInput().color, &s.mColorAccumulation, strength, true);
    rux::Render::popProfileGroup();
    s.mComposited = s.mComposited || composited;
    return composited;
}

// Draws a window of the accumulations into a larger final frame, as for one tile. `x` and `y` are
// pixels in the frame, while `source` is the window's offset and size as fractions of the
// accumulation. False means nothing was drawn; those checks all come before any render state is
// changed.
bool CPUDenoiseBackend::blitAccumBuffers(DenoiseBackendFrameStorage* base, DenoiseBackendFinalFrame& frame,
                                         uint32_t x, uint32_t y, const float source[4]) const
{
    auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(base);
    if (!s || !s->accumulates())
        return false;
    if (!frame.output.valid(false) || !frame.color.valid(false)) {
        Log::error("CPU denoise: no final frame to put the accumulation into");
        return false;
    }
    if (!preparePrograms())
        return false;
    const bool features = frame.features0.valid(false) && frame.features1.valid(false);
    const rux::TextureDesc& target = frame.color.getDesc();
    const rux::TextureDesc& own = s->mColorAccumulation.getDesc();
    // The window lands at its own pixel size: a tile's overlap is cut off, not squeezed in.
    const float rect[4] = {float(x) / float(target.width), float(y) / float(target.height),
                           source[2] * float(own.width) / float(target.width),
                           source[3] * float(own.height) / float(target.height)};
    // The program samples every texture it declares, so a missing accumulation is replaced by the
    // white texel.
    const auto orWhite = [&](const rux::Texture& t) { return t.valid(false) ? &t : &mWhite; };
    rux::Render::pushProfileGroup("Denoise Rect Blit");
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&frame.output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::pushDepthStencilState(&mNoDepth);
    // The variant must match the frame's attachments: the one with features writes the guides as
    // well, and is used only when both feature textures exist.
    rux::Render::setShader(&mRectBlitProgram[features ? 1 : 0]->getShader());
    rux::Render::setParam4f(RUX_PARAM("uRect"), rect);
    rux::Render::setParam4f(RUX_PARAM("uSourceRect"), source);
    rux::Render::setParamTex(RUX_PARAM("tColor"), &s->mColorAccumulation);
    rux::Render::setParamTex(RUX_PARAM("tDepth"), orWhite(s->mDepthAccumulation));
    if (features) {
        rux::Render::setParamTex(RUX_PARAM("tAlbedo"), orWhite(s->mAlbedoAccumulation));
        rux::Render::setParamTex(RUX_PARAM("tNormal"), orWhite(s->mNormalAccumulation));
    }
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(6);
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(previous);
    rux::Render::popProfileGroup();
    return true;
}

// Soft and hard restarts are alike here: a plain mean has no reprojection, so samples from before
// a change cannot be kept.
void CPUDenoiseBackend::restartFrame(DenoiseBackendFrameStorage* base, bool /*hard*/) const
{
    if (!base)
        return;
    // The accumulations are overwritten by the next sample: nothing to clear.
    base->restart();
    // Without this a job begun on the old samples could finish later and be composited over the
    // new picture.
    if (auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(base))
        s->cancelJob();
}

// Denoises the storage's current mean at once, whatever its sample count. It uses a job of its
// own, so the status and any job already running for the storage are left alone.
bool CPUDenoiseBackend::denoise(DenoiseBackendFrameStorage* base, int32_t quality, float strength) const
{
    auto* s = dynamic_cast<CPUDenoiseBackendFrameStorage*>(base);
    if (!s || !s->getColorImage() || !s->getColorImage()->valid(false)) {
        Log::error("CPU denoise: the frame storage has no colour to denoise");
        return false;
    }
    const DenoiseBackendFrameStorage::Input& in = s->getInput();
    const CpuDenoiseGuides guides = cpuDenoiseGuidesOf(*s);
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(mDevice));
    if (!job->setBuffers(s->getColorImage(), guides.albedo, guides.normal) ||
        !job->denoise(quality, false, false))
        return false;
    // Over the accumulated mean into the renderer's colour: the accumulation itself stays
    // the plain mean, so later samples still average correctly.
    return s->accumulates() ? job->compositeOutput(in.color, &s->mColorAccumulation, strength, true)
                            : job->compositeOutput(in.color, strength, true);
}

// Denoises an assembled final frame in place and blocks until done. The two feature textures guide
// it only as a pair.
bool CPUDenoiseBackend::denoise(DenoiseBackendFinalFrame& frame, int32_t quality, float strength) const
{
    if (!frame.color.valid(false)) {
        Log::error("CPU denoise: the final frame has no colour to denoise");
        return false;
    }
    const bool guided = frame.features0.valid(false) && frame.features1.valid(false);
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(mDevice));
    if (!job->setBuffers(&frame.color, guided ? &frame.features0 : nullptr, guided ? &frame.features1 : nullptr) ||
        !job->denoise(quality, false, false))
        return false;
    // The frame's colour is a render target, not load/store: the blend reads a copy.
    rux::Texture noisy;
    if (!noisy.create(frame.color.getDesc()) || !noisy.copyFrom(frame.color)) {
        Log::error("CPU denoise: cannot copy the final frame's colour");
        return false;
    }
    return job->compositeOutput(&frame.color, &noisy, strength, true);
}

// A strength of zero or more blends the result into the image by that amount; a negative one skips
// the blend. The same image is returned on success, and null on any failure.
SmartReference<Image> CPUDenoiseBackend::denoise(const SmartReference<Image>& image, int32_t quality, float strength,
                                                 bool lightmap) const
{
    if (!image) {
        Log::error("CPU denoise: no image to denoise");
        return nullptr;
    }
    const bool separate = strength >= 0.0f;
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(mDevice));
    if (!job->setBuffers(image, separate) || !job->denoise(quality, lightmap, false))
        return nullptr;
    if (separate && !job->compositeOutput(image, strength))
        return nullptr;
    return image;
}

// Tells a caller whether to keep waiting for a denoised picture. A storage without a job, or of
// another type, has nothing to wait for and counts as done; Idle, Ready and Running do not.
bool CPUDenoiseBackend::isFrameDone(const DenoiseBackendFrameStorage* base) const
{
    const auto* s = dynamic_cast<const CPUDenoiseBackendFrameStorage*>(base);
    if (!s || !s->hasJob())
        return true;
    // A failed job leaves the accumulated mean shown: nothing more will come.
    return s->getStatus() == CPUDenoiseBackendFrameStorage::Done || s->getStatus() == CPUDenoiseBackendFrameStorage::Failed;
}

}  // namespace qorv
