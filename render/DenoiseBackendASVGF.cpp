/*
 * Filters the path tracer's or hybrid renderer's colour over time and then over space, in compute
 * passes that overwrite that colour in place. A storage owns the textures; the back end owns the
 * programs and runs a gradient pass, a temporal pass and a series of widening blur levels for each
 * sample it is given. History, moments and depth exist twice: one set is read as last frame's
 * while the other is written, and the roles swap after a completed run. A storage made while
 * filtering was off has no targets and just counts samples.
 */
#include "render/DenoiseBackendASVGF.h"

#include "core/Log.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

namespace {

rux::TextureDesc asvgfTargetDesc(uint32_t w, uint32_t h, uint8_t format)
{
    rux::TextureDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.format = format;
    // The passes write through load/store attachments, so these textures must allow it.
    d.loadStore = true;
    d.global = false;
    d.sampler.minifyFilter = 0;
    d.sampler.magnifyFilter = 0;
    d.sampler.mipFilter = 0;
    return d;
}

bool asvgfMakeTexture(rux::Texture& t, uint32_t w, uint32_t h, uint8_t format, const char* name)
{
    if (!t.create(asvgfTargetDesc(w, h, format))) {
        Log::error("temporal denoiser: cannot make \"%s\" (%u x %u)", name, w, h);
        return false;
    }
    t.setDebugName(name);
    return true;
}

// Slots not given stay null. The outputs have load/store attachments only, as they serve compute
// dispatches and not draws.
bool asvgfMakeOutput(rux::Output& output, rux::Texture* slot0, rux::Texture* slot1 = nullptr,
                     rux::Texture* slot2 = nullptr, rux::Texture* slot3 = nullptr)
{
    rux::OutputDesc d;
    d.loadStoreAttachments[0].texture = slot0;
    d.loadStoreAttachments[1].texture = slot1;
    d.loadStoreAttachments[2].texture = slot2;
    d.loadStoreAttachments[3].texture = slot3;
    if (!output.create(d)) {
        Log::error("temporal denoiser: cannot make a pass output");
        return false;
    }
    return true;
}

uint32_t asvgfGroups(uint32_t n)
{
    // Rounds up to groups of 8 pixels so a partial group at the edge is still run: 1920 gives 240,
    // 1081 gives 136.
    return (n + 7u) / 8u;
}

}  // namespace

ASVGFDenoiseBackendFrameStorage::ASVGFDenoiseBackendFrameStorage(const Input& input) : DenoiseBackendFrameStorage(input) {}

ASVGFDenoiseBackendFrameStorage::~ASVGFDenoiseBackendFrameStorage()
{
    destroyFilterTargets();
}

bool ASVGFDenoiseBackendFrameStorage::isCompatible(const SceneRenderOptions& options, bool keepsDepth) const
{
    // Readiness must match the wish in both directions: switching the filter on makes a storage
    // without targets incompatible, and switching it off does the same to one that has them.
    return DenoiseBackendFrameStorage::isCompatible(options, keepsDepth) &&
           mReady == ASVGFDenoiseBackend::wantsFiltering(options);
}

void ASVGFDenoiseBackendFrameStorage::destroyFilterTargets()
{
    mReady = false;
    // Outputs go before the textures they refer to. The colour itself belongs to the renderer, so
    // only the output around it is destroyed.
    mColorOutput.destroy();
    for (int i = 0; i < 2; ++i) {
        mTemporalOutput[i].destroy();
        mLevelOutput[i].destroy();
    }
    mGradientOutput.destroy();
    for (int i = 0; i < 2; ++i) {
        mHistory[i].destroy();
        mMoments[i].destroy();
        mPreviousDepth[i].destroy();
        mLevel[i].destroy();
    }
    mGradient.destroy();
    mZero.destroy();
}

bool ASVGFDenoiseBackendFrameStorage::makeFilterTargets()
{
    // Starting from nothing allows a repeated call, and it leaves the storage not ready if one of
    // the early returns below is taken.
    destroyFilterTargets();
    rux::Texture* color = getColorImage();
    if (!color || !color->valid(false))
        return false;
    const rux::TextureDesc& c = color->getDesc();
    // The last blur level writes its result straight into this texture, so it must be writable as
    // well as readable.
    if (!c.loadStore || (c.format != rux::PIXEL_FORMAT_RGBA_FLOAT16 && c.format != rux::PIXEL_FORMAT_RGBA_FLOAT32)) {
        Log::error("temporal denoiser: the colour must be a writable RGBA float texture");
        return false;
    }
    mWidth = c.width;
    mHeight = c.height;
    // One gradient cell covers 3 x 3 pixels, rounded up: 1920 x 1081 gives 640 x 361. The dispatch
    // in filter() repeats this rounding and has to stay in step with it.
    const uint32_t cellsX = (mWidth + 2) / 3, cellsY = (mHeight + 2) / 3;
    const uint8_t rgba = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    bool ok = asvgfMakeTexture(mGradient, cellsX, cellsY, rgba, "Temporal denoise gradient") &&
              asvgfMakeTexture(mZero, 1, 1, rgba, "Temporal denoise zero guide");
    // Colours in half floats (as the frame comes); the moments in floats, whose
    // difference gives the variance.
    const uint8_t half = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    // `ok` in the condition ends the loop at the first texture that fails; the cleanup below then
    // releases whatever was made.
    for (int i = 0; ok && i < 2; ++i)
        ok = asvgfMakeTexture(mHistory[i], mWidth, mHeight, half, "Temporal denoise history") &&
             asvgfMakeTexture(mMoments[i], mWidth, mHeight, rgba, "Temporal denoise moments") &&
             asvgfMakeTexture(mPreviousDepth[i], mWidth, mHeight, rux::PIXEL_FORMAT_R_FLOAT32,
                              "Temporal denoise history depth") &&
             asvgfMakeTexture(mLevel[i], mWidth, mHeight, half, "Temporal denoise level");
    ok = ok && asvgfMakeOutput(mGradientOutput, &mGradient);
    // Both temporal outputs write level 0, where the blur levels start, whichever history set is
    // current. Moments, depth and history follow the index i, so each output fills one complete
    // set.
    for (int i = 0; ok && i < 2; ++i)
        ok = asvgfMakeOutput(mTemporalOutput[i], &mLevel[0], &mMoments[i], &mPreviousDepth[i], &mHistory[i]) &&
             asvgfMakeOutput(mLevelOutput[i], &mLevel[i]);
    ok = ok && asvgfMakeOutput(mColorOutput, color);
    if (!ok) {
        destroyFilterTargets();
        return false;
    }
    mReady = true;
    // A frame count of 0 goes to the programs in uFrameSize; the new history textures hold no
    // earlier frame yet.
    mFrames = 0;
    mParity = 0;
    return true;
}

ASVGFDenoiseBackend::ASVGFDenoiseBackend() : DenoiseBackend(ASVGF) {}

ASVGFDenoiseBackend::~ASVGFDenoiseBackend() = default;

bool ASVGFDenoiseBackend::wantsFiltering(const SceneRenderOptions& options)
{
    if (options.finalRender)
        return false;
    // The hybrid's own filter switch; the path tracer's denoise mode with its temporal option.
    if (options.renderer == 1)
        return options.hybridFilter.enabled;
    return options.renderer == 2 && options.denoise.rayTraceDenoiseMode > 0 && options.denoise.rayTraceDenoiseTemporal;
}

SmartReference<DenoiseBackendFrameStorage> ASVGFDenoiseBackend::createFrameStorage(const SceneRenderOptions& options,
    const DenoiseBackendFrameStorage::Input& input)
{
    if (!input.color)
        return nullptr;
    SmartReference<ASVGFDenoiseBackendFrameStorage> storage(new ASVGFDenoiseBackendFrameStorage(input));
    // Without the wish to filter, the storage is still handed out, without targets. If filtering
    // is wanted but the targets fail, the caller gets null and no half-made storage.
    if (wantsFiltering(options) && !storage->makeFilterTargets())
        return nullptr;
    return SmartReference<DenoiseBackendFrameStorage>(storage.get());
}

void ASVGFDenoiseBackend::processFrame(DenoiseBackendFrameStorage* storage, const SceneRenderOptions& options,
    const RenderState&) const
{
    if (!storage)
        return;
    // Counted before the filter and regardless of its outcome, so the sample count stays right
    // when filtering is off or fails.
    storage->addSample();
    // The cast is unchecked: the storage must come from this back end's createFrameStorage.
    auto* s = static_cast<ASVGFDenoiseBackendFrameStorage*>(storage);
    if (s->hasFilter() && wantsFiltering(options))
        filter(*s);
}

void ASVGFDenoiseBackend::restartFrame(DenoiseBackendFrameStorage* storage, bool hard) const
{
    if (!storage)
        return;
    storage->restart();
    // A soft restart resets the sample count but keeps the frame count, so the temporal history
    // carries on. A hard one sets the frame count to 0; the textures are not cleared.
    if (hard)
        static_cast<ASVGFDenoiseBackendFrameStorage*>(storage)->mFrames = 0;
}

bool ASVGFDenoiseBackend::programsReady() const
{
    // Created on first use, when a frame is to be filtered. Later calls go on to finalize() again,
    // so programs that failed once can still become ready, while the error is logged a single
    // time.
    if (!mGradientShader) {
        mGradientShader = ShaderResource::create("data/shader/denoise/asvgf/asvgfGradient.comp", ShaderResourceDesc());
        mTemporalShader = ShaderResource::create("data/shader/denoise/asvgf/asvgfTemporal.comp", ShaderResourceDesc());
        mAtrousShader = ShaderResource::create("data/shader/denoise/asvgf/asvgfAtrous.comp", ShaderResourceDesc());
    }
    const bool ok = mGradientShader && mGradientShader->finalize() && mTemporalShader && mTemporalShader->finalize() &&
                    mAtrousShader && mAtrousShader->finalize();
    if (!ok && !mReportedFailure) {
        Log::error("temporal denoiser: its programs are not available; frames stay unfiltered");
        mReportedFailure = true;
    }
    return ok;
}

bool ASVGFDenoiseBackend::filter(ASVGFDenoiseBackendFrameStorage& s) const
{
    // Returning here leaves the colour, frame count and parity as they were.
    if (!s.mReady || !programsReady())
        return false;
    const DenoiseBackendFrameStorage::Input& in = s.getInput();
    const bool hasDepth = in.depth && in.depth->valid(false);
    const bool hasMotion = in.motion && in.motion->valid(false);
    // With parity 0 this frame writes set 0 and reads set 1; the next one does the reverse.
    const uint32_t cur = s.mParity, prev = 1u - s.mParity;
    // The fourth value tells the programs which guides are real: 1 for depth, 2 for motion, 3 for
    // both. A missing guide is replaced by the 1 x 1 texture, so the binding is never null.
    const int32_t frameSize[4] = {int32_t(s.mWidth), int32_t(s.mHeight), int32_t(s.mFrames),
                                  (hasDepth ? 1 : 0) | (hasMotion ? 2 : 0)};
    // Every pass sees the same inputs: the frame, its guides and last frame's history.
    const auto bindInputs = [&] {
        rux::Render::setParam4i(RUX_PARAM("uFrameSize"), frameSize);
        rux::Render::setParamTex(RUX_PARAM("tColor"), in.color);
        rux::Render::setParamTex(RUX_PARAM("tDepth"), hasDepth ? in.depth : &s.mZero);
        rux::Render::setParamTex(RUX_PARAM("tMotion"), hasMotion ? in.motion : &s.mZero);
        rux::Render::setParamTex(RUX_PARAM("tHistory"), &s.mHistory[prev]);
        rux::Render::setParamTex(RUX_PARAM("tMoments"), &s.mMoments[prev]);
        rux::Render::setParamTex(RUX_PARAM("tPreviousDepth"), &s.mPreviousDepth[prev]);
    };
    rux::Render::pushProfileGroup("Temporal Denoise");
    {
        rux::Render::pushProfileGroup("Temporal Gradient");
        rux::Render::setOutput(&s.mGradientOutput);
        rux::Render::setShader(&mGradientShader->getShader());
        bindInputs();
        // Runs over cells, not pixels: 1920 x 1080 has 640 x 360 cells and so takes 80 x 45
        // groups.
        rux::Render::dispatch(asvgfGroups((s.mWidth + 2) / 3), asvgfGroups((s.mHeight + 2) / 3), 1);
        rux::Render::popProfileGroup();
    }
    {
        rux::Render::pushProfileGroup("Temporal Accumulation");
        rux::Render::setOutput(&s.mTemporalOutput[cur]);
        rux::Render::setShader(&mTemporalShader->getShader());
        bindInputs();
        const float alpha[2] = {kAlphaMin, 4.0f};
        rux::Render::setParam2f(RUX_PARAM("uAlpha"), alpha);
        // Written by the pass just before, so these two dispatches cannot change places.
        rux::Render::setParamTex(RUX_PARAM("tGradient"), &s.mGradient);
        rux::Render::dispatch(asvgfGroups(s.mWidth), asvgfGroups(s.mHeight), 1);
        rux::Render::popProfileGroup();
    }
    // Levels ping-pong between the two level textures, starting in level 0; the last
    // writes the colour.
    rux::Render::pushProfileGroup("A-trous Levels");
    for (int level = 0; level < kLevels; ++level) {
        // Level 0 reads texture 0 and writes 1, level 1 reads 1 and writes 0, and so on. A level
        // thus never reads the texture it writes.
        const uint32_t from = uint32_t(level) % 2u;
        rux::Output* output = level == kLevels - 1 ? &s.mColorOutput : &s.mLevelOutput[1u - from];
        rux::Render::setOutput(output);
        rux::Render::setShader(&mAtrousShader->getShader());
        bindInputs();
        // The levels read neither the frame nor the history; the last one writes the
        // colour, which must not be bound for reading too.
        for (uint64_t name : {RUX_PARAM("tColor"), RUX_PARAM("tHistory"), RUX_PARAM("tMoments"),
                                      RUX_PARAM("tPreviousDepth")})
            rux::Render::setParamTex(name, &s.mZero);
        rux::Render::setParamTex(RUX_PARAM("tLevel"), &s.mLevel[from]);
        // The step doubles with each level (1, 2, 4, ...), widening the blur's reach without more
        // samples per pixel. The flag value 2 marks the last level.
        const int32_t stepFlags[2] = {1 << level, level == kLevels - 1 ? 2 : 0};
        rux::Render::setParam2i(RUX_PARAM("uStepFlags"), stepFlags);
        rux::Render::dispatch(asvgfGroups(s.mWidth), asvgfGroups(s.mHeight), 1);
    }
    rux::Render::popProfileGroup();
    // Detaches the colour from the pass output once the last level has written it.
    rux::Render::setOutput(nullptr);
    rux::Render::popProfileGroup();
    // Reached only after all passes were issued, so the set just written becomes the history the
    // next frame reads.
    ++s.mFrames;
    s.mParity = prev;
    return true;
}

}  // namespace qorv
