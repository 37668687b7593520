/*
 * Denoises a rendered frame on the CPU and blends the result over the noisy picture. Either
 * setBuffers form fills mColor and the optional guides, from device textures or from images.
 * denoise then writes into mOutput, or over mColor when there is no separate output, and
 * compositeOutput mixes the result into its target. denoiseAsync stores its arguments for execute,
 * which runs the same denoise on a queue worker. Three atomic flags link the threads: mRunning
 * brackets an async run, mDone marks a finished result, and mCancelled stops work until reset
 * clears it.
 */
#include "render/CPUDenoiseJob.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "render/denoise/DenoiseDevice.h"
#include "render/denoise/DenoiseFilter.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <cmath>
#include <cstring>
#include <string>

namespace qorv {

namespace {

bool cpuDenoiseFormatOk(const SmartReference<Image>& image)
{
    return image && image->getData()
        && (image->getFormat() == ImageFormat::RGBA_FLOAT16 || image->getFormat() == ImageFormat::RGBA_FLOAT32);
}

// Three channels are bound out of four-channel pixels, with the whole pixel as stride (8 bytes for
// half, 16 for float), so the filter steps over alpha and leaves it as it was.
void cpuDenoiseBind(DenoiseFilter& filter, const char* name, Image& image)
{
    const bool half = image.getFormat() == ImageFormat::RGBA_FLOAT16;
    const size_t stride = half ? 8 : 16;
    filter.setImage(name, image.getData(), half ? DenoiseFormat::Half3 : DenoiseFormat::Float3, image.getWidth(),
        image.getHeight(), 0, stride, stride * image.getWidth());
}

// Luminance for the composite; NaN and negative values count as 0.
float cpuDenoiseLuminance(const float* rgb)
{
    const float l = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
    return l > 0.0f ? l : 0.0f;
}

}  // namespace

CPUDenoiseSettings CPUDenoiseSettings::choose(int32_t quality, bool lightmap, bool fast)
{
    CPUDenoiseSettings s;
    s.filter = lightmap ? "RTLightmap" : "RT";
    s.prefilter = !lightmap && quality > 1;
    // Fast wins over the prefilter's choice: outside lightmaps, quality 2 gives 5, or 4 with fast,
    // and prefilters in both cases; quality 1 without fast gives 6.
    s.quality = fast ? 4 : s.prefilter ? 5 : 6;
    if (lightmap) {
        s.inputScale = true;
        s.hdr = false;
        s.cleanAux = false;
    } else {
        s.hdr = true;
        s.cleanAux = s.prefilter;
    }
    return s;
}

CPUDenoiseJob::CPUDenoiseJob(std::shared_ptr<DenoiseDevice> device) : mDevice(std::move(device)) {}

CPUDenoiseJob::~CPUDenoiseJob() = default;

bool CPUDenoiseJob::setBuffers(const rux::Texture* color, const rux::Texture* albedo, const rux::Texture* normal)
{
    mOutput = nullptr;
    // compositeOutput uploads only while this texture is invalid, so keeping it would blend in the
    // previous frame's result.
    mDenoisedTexture.destroy();
    mColor = mAlbedo = mNormal = nullptr;
    // Guides count only as a pair: if either is absent or invalid, both are left out and the
    // colour is denoised alone.
    const bool withGuides = albedo && albedo->valid(false) && normal && normal->valid(false);
    const rux::Texture* textures[3] = { color, withGuides ? albedo : nullptr, withGuides ? normal : nullptr };
    SmartReference<Image>* images[3] = { &mColor, &mAlbedo, &mNormal };
    rux::OutputDesc desc;
    for (int i = 0; i < 3; ++i) {
        const rux::Texture* texture = textures[i];
        if (!texture)
            continue;
        const rux::TextureDesc& t = texture->getDesc();
        uint8_t format = 0;
        // Packed R11G11B10 gets a half-float image of 8 bytes a pixel; the read-back fills its
        // first half and widenPackedRadiance then spreads the pixels out.
        if (t.format == rux::PIXEL_FORMAT_RGBA_FLOAT16 || t.format == rux::PIXEL_FORMAT_R11G11B10_FLOAT)
            format = ImageFormat::RGBA_FLOAT16;
        else if (t.format == rux::PIXEL_FORMAT_RGBA_FLOAT32)
            format = ImageFormat::RGBA_FLOAT32;
        if (!texture->valid(false) || !format || t.width != color->getDesc().width || t.height != color->getDesc().height) {
            Log::error("CPU denoise: cannot read a %s texture for denoising", i == 0 ? "colour" : "guide");
            mColor = mAlbedo = mNormal = nullptr;
            return false;
        }
        *images[i] = Image::create(ImageDesc(t.width, t.height, format), "CPU denoise input");
        if (!*images[i]) {
            mColor = mAlbedo = mNormal = nullptr;
            return false;
        }
        desc.attachments[i].texture = const_cast<rux::Texture*>(texture);
    }
    if (!color) {
        Log::error("CPU denoise: no colour texture");
        return false;
    }
    rux::Output output;
    if (!output.create(desc)) {
        mColor = mAlbedo = mNormal = nullptr;
        return false;
    }
    rux::Render::setOutput(&output);
    bool ok = true;
    for (uint32_t i = 0; i < 3 && ok; ++i) {
        if (!textures[i])
            continue;
        const rux::TextureDesc& t = textures[i]->getDesc();
        ok = rux::Render::copyOutputToMemory(images[i]->get()->getData(), rux::Rect{ 0, 0, t.width, t.height }, i);
        if (ok && t.format == rux::PIXEL_FORMAT_R11G11B10_FLOAT)
            widenPackedRadiance(images[i]->get()->getData(), size_t(t.width) * t.height);
    }
    // Unbound before the local output goes out of scope, after a failed copy too, so that no
    // dangling output stays set.
    rux::Render::setOutput(nullptr);
    if (!ok) {
        Log::error("CPU denoise: reading the frame back failed");
        mColor = mAlbedo = mNormal = nullptr;
    }
    return ok;
}

bool CPUDenoiseJob::compositeOutput(rux::Texture* target, const rux::Texture* noisy, float blend, bool flip)
{
    if (!target || !noisy || !target->valid(false) || !noisy->valid(false))
        return false;
    if (!mDenoisedTexture.valid(false)) {
        SmartReference<Image> result = getResult();
        if (!result) {
            Log::error("CPU denoise: no denoised image to composite");
            return false;
        }
        rux::TextureDesc desc;
        desc.width = uint16_t(result->getWidth());
        desc.height = uint16_t(result->getHeight());
        desc.format = result->getFormat();
        desc.global = false;
        desc.sampler.minifyFilter = 0;
        desc.sampler.magnifyFilter = 0;
        desc.sampler.mipFilter = 0;
        if (!mDenoisedTexture.create(desc, result->getData()))
            return false;
        // The device copy is the result from now on.
        if (mOutput)
            mOutput = nullptr;
        else
            mColor = nullptr;
    }
    // A texture should not be sampled and drawn to in the same pass, so the in-place case attaches
    // it for load/store and runs a compute program; otherwise a draw samples noisy and writes to
    // target.
    const bool inPlace = target == noisy;
    SmartReference<ShaderResource>& program = inPlace ? mCompositeComputeShader : mCompositeShader;
    if (!program)
        program = inPlace ? ShaderResource::create("data/shader/denoise/cpu/composite.comp", ShaderResourceDesc())
                          : ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                "data/shader/denoise/cpu/composite.frag", ShaderResourceDesc());
    if (!program || !program->finalize()) {
        Log::error("CPU denoise: the composite program is not available");
        return false;
    }
    rux::OutputDesc desc;
    if (inPlace)
        desc.loadStoreAttachments[0].texture = target;
    else
        desc.attachments[0].texture = target;
    rux::Output output;
    if (!output.create(desc))
        return false;
    // Scale and bias for the row: with height 1080 a flip gives -1 and 1079, which sends row 0 to
    // 1079 and row 1079 to 0.
    const float flipScaleBias[2] = { flip ? -1.0f : 1.0f, flip ? float(target->getDesc().height) - 1.0f : 0.0f };
    rux::Render::setOutput(&output);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParam1f(RUX_PARAM("uAlpha"), blend);
    rux::Render::setParam2f(RUX_PARAM("uFlipScaleBias"), flipScaleBias);
    rux::Render::setParamTex(RUX_PARAM("tDenoised"), &mDenoisedTexture);
    if (inPlace)
        rux::Render::dispatch((target->getDesc().width + 7u) / 8u, (target->getDesc().height + 7u) / 8u, 1);
    else {
        rux::Render::setParamTex(RUX_PARAM("tColor"), noisy);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::draw(3);
    }
    rux::Render::setOutput(nullptr);
    return true;
}

bool CPUDenoiseJob::setBuffers(const SmartReference<Image>& color, bool separateOutput,
    const SmartReference<Image>& albedo, const SmartReference<Image>& normal)
{
    mOutput = nullptr;
    if (!cpuDenoiseFormatOk(color)) {
        Log::error("CPU denoise: the colour image must be RGBA half or float");
        mColor = mAlbedo = mNormal = nullptr;
        return false;
    }
    for (const SmartReference<Image>* guide : { &albedo, &normal })
        if (*guide
            && (!cpuDenoiseFormatOk(*guide) || (*guide)->getWidth() != color->getWidth()
                || (*guide)->getHeight() != color->getHeight())) {
            Log::error("CPU denoise: a guide image must be RGBA half or float of the colour's size");
            mColor = mAlbedo = mNormal = nullptr;
            return false;
        }
    mColor = color;
    mAlbedo = albedo;
    // denoise binds a normal only together with an albedo, so a lone normal is dropped here.
    mNormal = albedo ? normal : nullptr;
    if (separateOutput) {
        mOutput = Image::create(color->getDesc(), "CPU denoise output");
        if (!mOutput)
            return false;
        // Alpha of the result is the input's.
        std::memcpy(mOutput->getData(), color->getData(), color->getDataSize());
    }
    return true;
}

void CPUDenoiseJob::freeBuffers(bool keepOutput)
{
    mAlbedo = nullptr;
    mNormal = nullptr;
    if (keepOutput) {
        if (mOutput)
            mColor = nullptr;
    } else {
        mColor = nullptr;
        mOutput = nullptr;
    }
}

bool CPUDenoiseJob::runFilter(DenoiseFilter& filter)
{
    if (filter.commit() && filter.execute())
        return true;
    std::string message;
    const DenoiseError error = mDevice->getError(&message);
    if (error != DenoiseError::Cancelled)
        Log::error("CPU denoise failed: %s", message.empty() ? "unknown error" : message.c_str());
    return false;
}

bool CPUDenoiseJob::denoise(int32_t quality, bool lightmap, bool fast)
{
    mDone.store(false);
    // The flag outlasts the run it stopped: until reset is called, each further denoise ends here
    // with mDone false.
    if (mCancelled.load())
        return false;
    if (!mDevice || !mColor) {
        Log::error("CPU denoise failed: %s", !mDevice ? "no denoise device" : "no colour image");
        return false;
    }
    const CPUDenoiseSettings settings = CPUDenoiseSettings::choose(quality, lightmap, fast);
    std::unique_ptr<DenoiseFilter> filter = mDevice->newFilter(settings.filter);
    if (!filter) {
        std::string message;
        mDevice->getError(&message);
        Log::error("CPU denoise failed: %s", message.c_str());
        return false;
    }
    // The lambda reads the flag through this, so a cancel takes effect inside a running filter and
    // not just between filters.
    auto monitor = [this](double) { return !mCancelled.load(); };
    filter->set("quality", settings.quality);
    filter->setProgressMonitor(monitor);
    if (settings.inputScale)
        filter->set("inputScale", 1.0f);
    else {
        filter->set("hdr", settings.hdr);
        filter->set("cleanAux", settings.cleanAux);
    }
    cpuDenoiseBind(*filter, "color", *mColor);
    cpuDenoiseBind(*filter, "output", mOutput ? *mOutput : *mColor);
    if (!lightmap && mAlbedo) {
        cpuDenoiseBind(*filter, "albedo", *mAlbedo);
        if (mNormal)
            cpuDenoiseBind(*filter, "normal", *mNormal);
    }

    // The main filter is already bound but commits only after this loop, so it starts once the
    // guides are done. The images passed to setBuffers are themselves overwritten, so a second run
    // over them would filter the guides again.
    if (settings.prefilter && mAlbedo) {
        // The guides are cleaned in place before the main filter trusts them.
        for (Image* guide : { mAlbedo.get(), mNormal.get() }) {
            if (!guide)
                continue;
            std::unique_ptr<DenoiseFilter> pre = mDevice->newFilter("RT");
            const char* name = guide == mAlbedo.get() ? "albedo" : "normal";
            cpuDenoiseBind(*pre, name, *guide);
            cpuDenoiseBind(*pre, "output", *guide);
            pre->set("quality", settings.quality);
            pre->setProgressMonitor(monitor);
            if (mCancelled.load())
                return false;
            if (!runFilter(*pre))
                return false;
        }
    }
    if (mCancelled.load())
        return false;
    if (!runFilter(*filter))
        return false;
    mDone.store(true);
    return true;
}

void CPUDenoiseJob::denoiseAsync(JobQueue& queue, int32_t quality, bool lightmap, bool fast)
{
    mQuality = quality;
    mLightmap = lightmap;
    mFast = fast;
    // Both flags are set before submit: a worker could finish at once, and setting them afterwards
    // would overwrite its mRunning false and mDone true.
    mRunning.store(true);
    mDone.store(false);
    if (!queue.submit(this))
        mRunning.store(false);
}

void CPUDenoiseJob::execute()
{
    denoise(mQuality, mLightmap, mFast);
    // Cleared last, so that once isRunning is false, mDone already tells the outcome of denoise,
    // whose return value is not used here.
    mRunning.store(false);
}

void CPUDenoiseJob::cancel(JobQueue& queue)
{
    // Raised before the wait so that a running filter stops at its next progress report instead of
    // working to the end. The flag stays set afterwards, so reset must come before the next run.
    mCancelled.store(true);
    queue.wait(this);
    mRunning.store(false);
}

void CPUDenoiseJob::reset()
{
    mDone.store(false);
    mCancelled.store(false);
}

bool CPUDenoiseJob::compositeOutput(const SmartReference<Image>& noisy, float blend) const
{
    // mOutput is read directly, without getResult's fallback to mColor, so a job that denoised in
    // place is refused here.
    const SmartReference<Image>& result = mOutput;
    if (!noisy || !result || noisy->getFormat() != ImageFormat::RGBA_FLOAT32
        || result->getFormat() != ImageFormat::RGBA_FLOAT32 || noisy->getWidth() != result->getWidth()
        || noisy->getHeight() != result->getHeight()) {
        Log::error("CPU denoise: the composite needs a separate float result of the noisy image's size");
        return false;
    }
    float* n = reinterpret_cast<float*>(noisy->getData());
    const float* d = reinterpret_cast<const float*>(result->getData());
    const size_t pixels = size_t(noisy->getWidth()) * noisy->getHeight();
    for (size_t p = 0; p < pixels; ++p, n += 4, d += 4) {
        const float ln = cpuDenoiseLuminance(n), ld = cpuDenoiseLuminance(d);
        const float a = ln < 1.0f ? ln : 1.0f;
        const float b = ld < 1.0f ? ld + 0.1f : 1.1f;
        // With blend 0.5, a noisy luminance of 0.8 against 0.5 denoised gives b 0.6 below a 0.8,
        // so the pixel is replaced; at noisy 0.55 it mixes half and half. A denoised luminance of
        // 0.95 gives b 1.05, above the largest possible a, so such a pixel mixes whatever the
        // noisy one holds.
        const float w = b < a ? 1.0f : blend;
        for (int c = 0; c < 3; ++c)
            n[c] = n[c] * (1.0f - w) + d[c] * w;
    }
    return true;
}

void CPUDenoiseJob::widenPackedRadiance(uint8_t* data, size_t pixels)
{
    for (size_t i = pixels; i-- > 0;) {
        uint32_t p;
        std::memcpy(&p, data + 4 * i, 4);
        // R and G are 11-bit floats and B is a 10-bit one, with the half's 5-bit exponent but only
        // 6, 6 and 5 mantissa bits. Shifting each up to end at bit 14 lines up the exponents and
        // leaves the sign 0: a red field of 0x3c0 becomes 0x3c00, which is 1.0 in both.
        const uint16_t wide[4] = { uint16_t((p << 4) & 0x7FF0u), uint16_t((p >> 7) & 0x7FF0u),
            uint16_t((p >> 17) & 0x7FE0u), 0 };
        // Pixel i writes words 2i and 2i + 1, neither before word i, so only words already read
        // are overwritten. The copy in p matters for pixel 0, where source and destination
        // overlap.
        std::memcpy(data + 8 * i, wide, 8);
    }
}

}  // namespace qorv
