/*
 * Keeps a renderer's targets alive between frames, re-creating them only when the request differs,
 * and separately turns measured frame times into a sample count for the next frame. An effective
 * resize drops the scratch targets, the kept scene and the depth record, since they belong to the
 * old targets. Keeping and restoring a scene moves the depth record along with the pixels, so that
 * currentSceneDepth can still tell which render the main depth came from. The frame budget shares
 * no state with the targets: samples go into a ring, and their averages decide the count once the
 * ring is full.
 */
#include "render/FrameBacking.h"

#include "gui/UIFrame.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The range check must come first, because format indexes the context's support table. Shader
// write support counts only when loadStore asks for it.
bool formatUsable(uint8_t format, bool loadStore)
{
    const rux::Context& c = rux::Render::getContext();
    if (format >= rux::Context::kFormatCount)
        return false;
    const rux::FormatSupport& f = c.formats[format];
    return f.renderTarget && (!loadStore || f.loadStore);
}

rux::RenderBufferDesc backingDepthDesc(unsigned w, unsigned h, bool shaderLoad)
{
    rux::RenderBufferDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.samples = 1;
    d.format = rux::PIXEL_FORMAT_DEPTH24_STENCIL8;
    d.shaderLoad = shaderLoad;
    return d;
}

}  // namespace

bool FrameBacking::resize(unsigned width, unsigned height, rux::TextureDesc& colorDesc, bool withDepth)
{
    uint8_t format = colorDesc.format;
    if (!formatUsable(format, colorDesc.loadStore))
        format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
    colorDesc.width = uint16_t(width);
    colorDesc.height = uint16_t(height);
    colorDesc.format = format;
    colorDesc.renderTarget = true;

    // The comparison uses the format after the fallback, so asking again for an unsupported format
    // does not rebuild the targets each time. On this early return the scratch targets, the kept
    // scene and the depth record all survive.
    if (mainColor.valid(false)) {
        const rux::TextureDesc& cur = mainColor.getDesc();
        if (cur.width == colorDesc.width && cur.height == colorDesc.height && cur.format == format &&
            cur.loadStore == colorDesc.loadStore && cur.userFlag == colorDesc.userFlag &&
            mainDepth.valid(false) == withDepth)
            return false;
    }

    // The outputs refer to the colour and depth targets, so they go before those are re-created
    // and are built again afterwards.
    mainOutput.destroy();
    depthOutput.destroy();
    mainColor.create(colorDesc);
    mainColor.setDebugName("Frame backing main color");
    if (withDepth) {
        mainDepth.create(backingDepthDesc(width, height, true));
        depthOutput.create(static_cast<rux::Texture*>(nullptr), &mainDepth);
        mainOutput.create(&mainColor, &mainDepth);
    } else {
        mainDepth.destroy();
        mainOutput.create(&mainColor, nullptr);
    }

    // Scratch targets are sized from the old main colour; destroying them lets the on-demand
    // overload make new ones at the new size. The new main depth holds no recorded render, so both
    // records become invalid too.
    scratchOutput.destroy();
    scratchColor.destroy();
    scratchDepth.destroy();
    mKept = false;
    mKeptColor.destroy();
    mKeptDepth.destroy();
    mSceneDepthValid = mKeptSceneDepthValid = false;

    // A caller that wants either flag has to set it again before its next call: both take part in
    // the comparison above, and a cleared flag would count as a change.
    colorDesc.loadStore = false;
    colorDesc.userFlag = false;
    return true;
}

namespace {

// The global flag is left out on purpose: keepScene clears it on its copy, so comparing it would
// make a copy of a global main colour never match.
bool sameTexture(const rux::TextureDesc& a, const rux::TextureDesc& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.format == b.format &&
           a.type == b.type && a.mipLevels == b.mipLevels;
}

bool sameBuffer(const rux::RenderBufferDesc& a, const rux::RenderBufferDesc& b)
{
    return a.width == b.width && a.height == b.height && a.format == b.format && a.samples == b.samples &&
           a.sRGB == b.sRGB && a.shaderLoad == b.shaderLoad;
}

}  // namespace

bool FrameBacking::keepScene()
{
    // Cleared before anything can fail, so an early return cannot leave a half-updated copy marked
    // as restorable.
    mKept = false;
    if (!mainColor.valid(false))
        return false;
    if (!mKeptColor.valid(false) || !sameTexture(mKeptColor.getDesc(), mainColor.getDesc())) {
        rux::TextureDesc d = mainColor.getDesc();
        // Only copied to and from: no global slot of its own.
        d.global = false;
        if (!mKeptColor.create(d))
            return false;
        mKeptColor.setDebugName("Frame backing kept scene color");
    }
    const bool depth = mainDepth.valid(false);
    if (depth && (!mKeptDepth.valid(false) || !sameBuffer(mKeptDepth.getDesc(), mainDepth.getDesc())))
        if (!mKeptDepth.create(mainDepth.getDesc()))
            return false;
    // restoreScene takes the validity of the kept depth as the sign that the scene had one, so a
    // stale buffer must not remain.
    if (!depth)
        mKeptDepth.destroy();
    if (!mKeptColor.copyFrom(mainColor) || (depth && !mKeptDepth.copyFrom(mainDepth)))
        return false;
    mKept = true;
    mKeptSceneDepth = mSceneDepth;
    mKeptSceneDepthValid = depth && mSceneDepthValid;
    return true;
}

bool FrameBacking::restoreScene()
{
    if (!mKept || !mainColor.valid(false) || !sameTexture(mKeptColor.getDesc(), mainColor.getDesc()))
        return false;
    const bool depth = mainDepth.valid(false);
    if (depth != mKeptDepth.valid(false) || (depth && !sameBuffer(mKeptDepth.getDesc(), mainDepth.getDesc())))
        return false;
    // Forgotten before copying: if the depth copy fails after the colour copy succeeded, no record
    // may vouch for the mix.
    mSceneDepthValid = false;
    if (!mainColor.copyFrom(mKeptColor) || (depth && !mainDepth.copyFrom(mKeptDepth)))
        return false;
    mSceneDepth = mKeptSceneDepth;
    mSceneDepthValid = mKeptSceneDepthValid;
    return true;
}

void FrameBacking::recordSceneDepth(const View& view, const vec2& jitter, uint64_t sceneChangeCount)
{
    mSceneDepth.view = view;
    mSceneDepth.jitter = jitter;
    mSceneDepth.sceneChangeCount = sceneChangeCount;
    mSceneDepthValid = mainDepth.valid(false);
}

const FrameBacking::SceneDepth* FrameBacking::currentSceneDepth(const matrix& projection, const matrix& viewMatrix,
    uint64_t sceneChangeCount, unsigned width, unsigned height) const
{
    if (!mSceneDepthValid || !mainDepth.valid(false) || sceneChangeCount != mSceneDepth.sceneChangeCount ||
        width != getWidth() || height != getHeight() || mSceneDepth.view.width != width ||
        mSceneDepth.view.height != height)
        return nullptr;
    // The matrices the render drew with, made the way the view makes them, must equal the
    // pass's bit for bit: anything else (another camera, a crop, a moved near plane) means
    // the depth belongs to another picture.
    const int previous = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::PROJECTION);
    // The recorded jitter is not passed in, since the caller's projection is unjittered as well.
    // The result has to be copied out before the pop, and the previous matrix mode is put back for
    // the surrounding code.
    mSceneDepth.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
    matrix drawn;
    std::memcpy(drawn.m, rux::Mat::getProjection(), sizeof(drawn.m));
    rux::Mat::pop();
    rux::Mat::setMode(previous);
    matrix drawnView = mSceneDepth.view.transform;
    drawnView.invertAffine();
    if (std::memcmp(drawn.m, projection.m, sizeof(drawn.m)) != 0 ||
        std::memcmp(drawnView.m, viewMatrix.m, sizeof(drawnView.m)) != 0)
        return nullptr;
    // Points into this object, so a later recordSceneDepth or restoreScene changes what the caller
    // sees through it.
    return &mSceneDepth;
}

rux::TextureDesc FrameBacking::targetDesc(unsigned w, unsigned h, uint8_t format, bool pointSampling)
{
    rux::TextureDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.format = format;
    d.renderTarget = true;
    d.global = rux::Render::getContext().globalResources;
    if (pointSampling) {
        d.sampler.minifyFilter = 0;
        d.sampler.magnifyFilter = 0;
        d.sampler.mipFilter = 0;
    }
    return d;
}

unsigned FrameBacking::getWidth(unsigned divisor) const
{
    // A divisor of 0 counts as 1, and the division rounds down: width 5 by 2 gives 2, while 3 by 8
    // gives 0 and is raised to 1.
    return std::max(1u, unsigned(mainOutput.getWidth()) / std::max(1u, divisor));
}

unsigned FrameBacking::getHeight(unsigned divisor) const
{
    return std::max(1u, unsigned(mainOutput.getHeight()) / std::max(1u, divisor));
}

void FrameBacking::allocateScratchBuffer(const rux::TextureDesc* colorDesc, const rux::RenderBufferDesc* depth)
{
    // A null description leaves an existing scratch target allocated but unattached. With both
    // null, no scratch output exists afterwards.
    scratchOutput.destroy();
    if (colorDesc) {
        scratchColor.create(*colorDesc);
        scratchColor.setDebugName("Frame backing scratch color");
    }
    if (depth)
        scratchDepth.create(*depth);
    rux::OutputDesc d;
    if (colorDesc && scratchColor.valid(false))
        d.attachments[0].texture = &scratchColor;
    if (depth && scratchDepth.valid(false))
        d.attachments[8].renderBuffer = &scratchDepth;
    if (!d.attachments[0].empty() || !d.attachments[8].empty())
        scratchOutput.create(d);
}

void FrameBacking::allocateScratchBuffer(bool withDepth, bool allowCompactFloat) const
{
    // An existing scratch colour takes precedence over the main colour as the template, so a depth
    // buffer added later gets the scratch colour's size.
    rux::TextureDesc desc = mainColor.getDesc();
    if (scratchColor.valid(false)) {
        desc = scratchColor.getDesc();
        if (desc.format == rux::PIXEL_FORMAT_R11G11B10_FLOAT && !allowCompactFloat) {
            desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
            scratchColor.destroy();
        }
    }
    if (!scratchColor.valid(false)) {
        scratchOutput.destroy();
        scratchColor.create(desc);
        scratchColor.setDebugName("Frame backing scratch color");
    }
    if (withDepth && !scratchDepth.valid(false)) {
        scratchOutput.destroy();
        scratchDepth.create(backingDepthDesc(desc.width, desc.height, false));
    }
    if (!scratchOutput.valid(false)) {
        rux::OutputDesc d;
        if (scratchColor.valid(false))
            d.attachments[0].texture = &scratchColor;
        // Attached whenever it exists, even if this call did not ask for depth; an output made
        // earlier with depth is likewise kept as it is.
        if (scratchDepth.valid(false))
            d.attachments[8].renderBuffer = &scratchDepth;
        scratchOutput.create(d);
    }
}

FrameTimer FrameBudget::renderTimer;

void FrameBudget::reset(unsigned rate, unsigned window)
{
    targetRate = rate;
    // For example, rate 50 gives 20 ms, and with window 0 room for 50 samples. Rate and window
    // both 0 give a capacity of 0.
    targetFrameTime = rate ? 1000.0f / float(rate) : 0.0f;
    const unsigned capacity = window ? window : rate;
    mSamples.assign(capacity, Sample{0.0f, 0.0f});
    mCapacity = capacity;
    mFirst = 0;
    mCount = 0;
    average[0] = average[1] = 0.0f;
}

void FrameBudget::update(float quality)
{
    double cpu = renderTimer.getCPUSeconds();
    double gpu = renderTimer.getGPUSeconds();
    for (UIFrame* frame : UIFrame::getFrames()) {
        if (!frame)
            continue;
        cpu += frame->getGPUTimer().getCPUSeconds();
        gpu += frame->getGPUTimer().getGPUSeconds();
    }
    // CPU and GPU work overlap, so the larger total is the cost: 6 ms of CPU and 10 ms of GPU
    // record 10 ms, not 16.
    addSample(float(std::max(cpu, gpu) * 1000.0), quality);
}

void FrameBudget::addSample(float ms, float quality)
{
    if (ms > outlierTime) {
        // One spike (a frame that compiled shaders, say) must not drag the averages.
        mFirst = 0;
        // The averages keep their last values until the next sample; nextAccumulationQuality does
        // not read them before the window has refilled.
        mCount = 0;
        return;
    }
    // A window without room records nothing (adaptive quality resets it first).
    if (mCapacity == 0)
        return;
    // With capacity 3, full and mFirst 0, mFirst becomes 1 and mCount 2, so the new sample lands
    // in slot (1 + 2) % 3 = 0, where the oldest was.
    if (mCount == mCapacity) {
        mFirst = (mFirst + 1) % mCapacity;
        --mCount;
    }
    mSamples[(mFirst + mCount) % mCapacity] = Sample{ms, quality};
    ++mCount;
    double sum[2] = {0.0, 0.0};
    for (unsigned i = 0; i < mCount; ++i) {
        const Sample& s = mSamples[(mFirst + i) % mCapacity];
        sum[0] += s.ms;
        sum[1] += s.quality;
    }
    average[0] = float(sum[0] / mCount);
    average[1] = float(sum[1] / mCount);
}

float FrameBudget::nextAccumulationQuality(bool adaptive, int64_t remaining, float lastQuality, int32_t most)
{
    if (!adaptive || remaining < 1)
        return 1.0f;
    update(lastQuality);
    // One sample per frame while the window fills, which happens again after each outlier. A
    // capacity of 0 passes this test, but its zero averages make samplesForBudget return 1.
    if (getSampleCount() < getCapacity())
        return 1.0f;
    return samplesForBudget(average[0], average[1], targetFrameTime, remaining, most);
}

float FrameBudget::samplesForBudget(float averageMs, float averageQuality, float targetMs, int64_t remaining,
                                    int32_t most)
{
    if (remaining < 1)
        return 1.0f;
    // Samples per millisecond times the target: 4 samples in 10 ms with a 16 ms target give 6.4,
    // rounded to 6 below.
    const float q = averageQuality * targetMs / averageMs;
    // A frame measured at no time says nothing of the cost.
    if (!std::isfinite(q) || !(averageMs > 0.0f))
        return 1.0f;
    // Kept at 1 or more even when most is 0 or negative, because std::clamp requires its upper
    // bound not to be below the lower one.
    const float cap = float(std::max<int64_t>(1, std::min<int64_t>(remaining, most)));
    return std::round(std::clamp(q, 1.0f, cap));
}

void FrameBudget::getSample(unsigned i, float out[2]) const
{
    if (i >= mCount) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const Sample& s = mSamples[(mFirst + i) % mCapacity];
    out[0] = s.ms;
    out[1] = s.quality;
}

}  // namespace qorv
