#include "render/CPUDenoiseJob.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "render/denoise/DenoiseDevice.h"
#include "render/denoise/DenoiseFilter.h"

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
    mRunning.store(true);
    mDone.store(false);
    if (!queue.submit(this))
        mRunning.store(false);
}

void CPUDenoiseJob::execute()
{
    denoise(mQuality, mLightmap, mFast);
    mRunning.store(false);
}

void CPUDenoiseJob::cancel(JobQueue& queue)
{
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
        const uint16_t wide[4] = { uint16_t((p << 4) & 0x7FF0u), uint16_t((p >> 7) & 0x7FF0u),
            uint16_t((p >> 17) & 0x7FE0u), 0 };
        std::memcpy(data + 8 * i, wide, 8);
    }
}

}  // namespace qorv
