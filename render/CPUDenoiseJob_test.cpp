// The CPU denoise job: how runs are set up, guide prefiltering in place, the packed
// radiance widening, the CPU composite, failures and cancellation on the job queue.

#include "render/CPUDenoiseJob.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "image/ImagePixels.h"
#include "render/denoise/DenoiseDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace qorv;

namespace {

// The thread count is set before the commit, and the commit has to succeed before a filter can
// run; the failure test below uses a device without one.
std::shared_ptr<DenoiseDevice> cpuJobDevice()
{
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    device->set("numThreads", 2);
    EXPECT_TRUE(device->commit());
    return device;
}

// An RGBA float image filled by `value`(x, y, channel).
template <class F>
SmartReference<Image> cpuJobImage(uint32_t w, uint32_t h, F value)
{
    // `value` is called once per channel, row by row, so a lambda that draws from a seeded
    // generator gives the same image on each run. The single running pointer relies on rows
    // without padding.
    SmartReference<Image> image = Image::create(ImageDesc(w, h, ImageFormat::RGBA_FLOAT32), "test");
    float* p = reinterpret_cast<float*>(image->getData());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                *p++ = value(x, y, c);
    return image;
}

// The 11- or 10-bit unsigned float by its definition (5-bit exponent, bias 15).
float cpuJobSmallFloat(uint32_t bits, uint32_t mantissaBits)
{
    // The exponent sits above the mantissa. For an 11-bit channel (6 mantissa bits) 0x3C0 splits
    // into e = 15, m = 0 and gives 1.0; for the 10-bit one (5 bits) 0x1F0 gives e = 15, m = 16 and
    // so 1.5.
    const uint32_t e = bits >> mantissaBits, m = bits & ((1u << mantissaBits) - 1);
    const float fraction = float(m) / float(1u << mantissaBits);
    // Exponent 0 has no implied leading one, so the smallest 11-bit step is 1/64 * 2^-14. Exponent
    // 31, infinity or NaN, is not treated specially; callers must pass finite channels.
    return e == 0 ? std::ldexp(fraction, -14) : std::ldexp(1.0f + fraction, int(e) - 15);
}

}  // namespace

TEST(CPUDenoiseJob, RunSettingsFollowQualityLightmapAndFast)
{
    struct Case {
        int32_t quality;
        bool lightmap, fast;
        const char* filter;
        int32_t filterQuality;
        bool prefilter, cleanAux, inputScale;
    };
    // Quality 2 and up turns on prefiltering and, with it, clean guides. Fast lowers the filter
    // quality to 4 but leaves that choice alone. Lightmap switches the filter, asks for an input
    // scale and turns prefiltering off even at quality 2.
    const Case cases[] = {
        { 1, false, false, "RT", 6, false, false, false },
        { 2, false, false, "RT", 5, true, true, false },
        { 3, false, false, "RT", 5, true, true, false },
        { 1, false, true, "RT", 4, false, false, false },
        { 2, false, true, "RT", 4, true, true, false },
        { 2, true, false, "RTLightmap", 6, false, false, true },
        { 1, true, true, "RTLightmap", 4, false, false, true },
    };
    for (const Case& c : cases) {
        const CPUDenoiseSettings s = CPUDenoiseSettings::choose(c.quality, c.lightmap, c.fast);
        const std::string label = "quality " + std::to_string(c.quality) + (c.lightmap ? " lightmap" : "") + (c.fast ? " fast" : "");
        EXPECT_STREQ(s.filter, c.filter) << label;
        EXPECT_EQ(s.quality, c.filterQuality) << label;
        EXPECT_EQ(s.prefilter, c.prefilter) << label;
        EXPECT_EQ(s.cleanAux, c.cleanAux) << label;
        EXPECT_EQ(s.inputScale, c.inputScale) << label;
        EXPECT_EQ(s.hdr, !c.lightmap) << label;
    }
}

TEST(CPUDenoiseJob, PrefilteredGuidesAreCleanedInPlaceOnlyAboveQualityOneAndNeverForLightmaps)
{
    const uint32_t size = 48;
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    // Made once and kept as the reference; each run hands the job a duplicate, so guides cleaned
    // by one run cannot leak into the next comparison.
    SmartReference<Image> noisyAlbedo = cpuJobImage(size, size, [&](uint32_t, uint32_t, uint32_t c) { return c < 3 ? 0.5f + noise(rng) : 1.0f; });
    std::shared_ptr<DenoiseDevice> device = cpuJobDevice();
    struct Case {
        int32_t quality;
        bool lightmap;
        bool prefiltered;
    };
    // The lightmap run uses quality 2, where prefiltering would otherwise happen, so an untouched
    // albedo there is down to the lightmap flag alone.
    for (const Case& run : { Case{ 1, false, false }, Case{ 2, false, true }, Case{ 2, true, false } }) {
        const int32_t quality = run.quality;
        SmartReference<Image> color = cpuJobImage(size, size, [&](uint32_t, uint32_t, uint32_t c) { return c < 3 ? 0.5f + noise(rng) : 1.0f; });
        SmartReference<Image> albedo(noisyAlbedo->duplicate());
        SmartReference<Image> normal = cpuJobImage(size, size, [](uint32_t, uint32_t, uint32_t c) { return c == 2 ? 1.0f : 0.0f; });
        SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(device));
        // The `true` asks for a result image of its own, which the last check of the loop relies
        // on.
        ASSERT_TRUE(job->setBuffers(color, true, albedo, normal));
        ASSERT_TRUE(job->denoise(quality, run.lightmap, false));
        EXPECT_TRUE(job->isDone());
        // The job filters the caller's albedo image itself, so prefiltering shows up as changed
        // bytes in `albedo`. Comparing bytes catches even the smallest change.
        const bool changed = std::memcmp(albedo->getData(), noisyAlbedo->getData(), albedo->getDataSize()) != 0;
        EXPECT_EQ(changed, run.prefiltered) << "quality " << quality << (run.lightmap ? " lightmap" : "");
        // The input stays when the result has its own image.
        EXPECT_NE(job->getResult().get(), color.get());
    }
}

TEST(CPUDenoiseJob, PackedRadianceWidensToHalves)
{
    // 1.0 in all three channels: exponent 15, mantissa 0.
    const uint32_t one = (15u << 6) | ((15u << 6) << 11) | ((15u << 5) << 22);
    // Room for one widened pixel: four bytes of packed input, then filler. Since the filler is not
    // zero, a fourth half of 0 proves that the widening wrote it.
    std::vector<uint8_t> data(8, 0xEE);
    std::memcpy(data.data(), &one, 4);
    CPUDenoiseJob::widenPackedRadiance(data.data(), 1);
    uint16_t halves[4];
    std::memcpy(halves, data.data(), 8);
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0x3C00);
    EXPECT_EQ(halves[2], 0x3C00);
    EXPECT_EQ(halves[3], 0);

    // Random words (finite channels) against the format's definition.
    const size_t count = 4096;
    std::vector<uint32_t> words(count);
    std::mt19937 rng(11);
    for (uint32_t& w : words) {
        // Redraws a word while one of its channels has exponent 31: 0x7C0 covers the five exponent
        // bits of an 11-bit channel, 0x3E0 those of the 10-bit one. A NaN would never compare
        // equal to itself.
        do
            w = uint32_t(rng());
        while ((w & 0x7C0u) == 0x7C0u || ((w >> 11) & 0x7C0u) == 0x7C0u || ((w >> 22) & 0x3E0u) == 0x3E0u);
    }
    // The packed words fill the front half of the buffer and are widened over themselves. Pixel i
    // is read at byte 4i and written at 8i, so pixel 1 lands on words 2 and 3; going front to back
    // would destroy words not yet read. The single pixel above cannot show this.
    std::vector<uint8_t> wide(count * 8);
    std::memcpy(wide.data(), words.data(), count * 4);
    CPUDenoiseJob::widenPackedRadiance(wide.data(), count);
    for (size_t i = 0; i < count; ++i) {
        uint16_t h[4];
        std::memcpy(h, wide.data() + 8 * i, 8);
        const uint32_t w = words[i];
        // Halves have the same 5-bit exponent and more mantissa bits, so each finite channel value
        // converts exactly and needs no tolerance.
        ASSERT_EQ(HalfFloat::toFloat(h[0]), cpuJobSmallFloat(w & 0x7FFu, 6)) << i;
        ASSERT_EQ(HalfFloat::toFloat(h[1]), cpuJobSmallFloat((w >> 11) & 0x7FFu, 6)) << i;
        ASSERT_EQ(HalfFloat::toFloat(h[2]), cpuJobSmallFloat(w >> 22, 5)) << i;
        ASSERT_EQ(h[3], 0) << i;
    }
}

TEST(CPUDenoiseJob, CompositeReplacesDarkenedPixelsAndMixesTheRest)
{
    std::shared_ptr<DenoiseDevice> device = cpuJobDevice();
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(device));
    // Pixel 0 denoised to 0.5, pixel 1 to 0.85, pixel 2 a NaN noisy pixel.
    SmartReference<Image> color = cpuJobImage(3, 1, [](uint32_t, uint32_t, uint32_t) { return 0.0f; });
    // Asks for a separate result, which the test then fills by hand instead of running the
    // denoiser, so the composite is checked on known numbers.
    ASSERT_TRUE(job->setBuffers(color, true));
    const float denoised[3] = { 0.5f, 0.85f, 0.3f };
    float* d = reinterpret_cast<float*>(job->getResult()->getData());
    // The result's alpha (0.25) differs from the noisy one (0.75), so the alpha checks below can
    // tell which of the two survives.
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 4; ++c)
            d[4 * p + c] = c < 3 ? denoised[p] : 0.25f;
    SmartReference<Image> noisy = cpuJobImage(3, 1, [](uint32_t x, uint32_t, uint32_t c) { return c == 3 ? 0.75f : x == 2 ? NAN : 0.9f; });
    ASSERT_TRUE(job->compositeOutput(noisy, 0.5f));
    const float* n = reinterpret_cast<const float*>(noisy->getData());
    // Pixel 0 fell from 0.9 to 0.5, dark enough to be replaced outright despite strength 0.5.
    // Pixel 1 fell only to 0.85, so it is mixed: 0.9 + (0.85 - 0.9) * 0.5 = 0.875.
    for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(n[c], 0.5f);
        EXPECT_FLOAT_EQ(n[4 + c], 0.875f);
    }
    EXPECT_FLOAT_EQ(n[3], 0.75f);
    EXPECT_FLOAT_EQ(n[7], 0.75f);
    // NaN luminance counts as 0: nothing darker, so the blend applies (and stays NaN).
    EXPECT_TRUE(std::isnan(n[8]));

    // Without a separate float result there is nothing to composite.
    SmartReference<CPUDenoiseJob> inPlace(new CPUDenoiseJob(device));
    ASSERT_TRUE(inPlace->setBuffers(color, false));
    // Cleared first, so the text found afterwards must come from this composite.
    Log::clearLastError();
    EXPECT_FALSE(inPlace->compositeOutput(noisy, 0.5f));
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("composite"), std::string::npos);
}

TEST(CPUDenoiseJob, DenoiserFailureIsLoggedAndLeavesTheJobNotDone)
{
    // A device never committed fails every filter.
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(DenoiseDevice::create()));
    SmartReference<Image> color = cpuJobImage(8, 8, [](uint32_t, uint32_t, uint32_t) { return 0.5f; });
    ASSERT_TRUE(job->setBuffers(color, false));
    Log::clearLastError();
    EXPECT_FALSE(job->denoise(1, false, false));
    EXPECT_FALSE(job->isDone());
    std::string error;
    Log::getLastError(error);
    // The logged line joins the job's own prefix with the device's reason, so this also checks
    // that the reason reaches the log.
    EXPECT_NE(error.find("CPU denoise failed: the device is not committed"), std::string::npos) << error;

    // Formats the denoiser cannot read are refused up front.
    SmartReference<Image> bytes = Image::create(ImageDesc(8, 8, ImageFormat::BGRA8), "test");
    EXPECT_FALSE(job->setBuffers(bytes, false));
}

TEST(CPUDenoiseJob, RunsOnTheQueueAndCancelsWithoutLog)
{
    JobQueue queue(1);
    std::shared_ptr<DenoiseDevice> device = cpuJobDevice();
    SmartReference<Image> color = cpuJobImage(64, 64, [](uint32_t x, uint32_t y, uint32_t) { return float((x * 7 + y * 3) % 5) * 0.2f; });
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(device));
    ASSERT_TRUE(job->setBuffers(color, true));
    job->denoiseAsync(queue, 1, false, false);
    // The run may still be under way on the queue, so the state is read only after the wait.
    queue.wait(job.get());
    EXPECT_FALSE(job->isRunning());
    EXPECT_TRUE(job->isDone());

    // A cancelled job does not run its filter, logs nothing and is not done.
    job->reset();
    const uint32_t logBefore = Log::getBufferLength(false);
    // Cancelling before the job is queued makes the outcome certain: the filter cannot have
    // started yet, whatever the timing of the queue.
    job->cancel(queue);
    job->denoiseAsync(queue, 2, false, false);
    queue.wait(job.get());
    EXPECT_FALSE(job->isDone());
    EXPECT_FALSE(job->isRunning());
    EXPECT_EQ(Log::getBufferLength(false), logBefore);
    // After a reset it runs again.
    job->reset();
    job->denoiseAsync(queue, 2, false, false);
    // Here the cancel follows the queueing and may find the job waiting, running or finished, so
    // no state is checked in between. Whichever it was, the reset must leave the job fit for a
    // direct run on this thread.
    job->cancel(queue);
    job->reset();
    EXPECT_TRUE(job->denoise(1, false, false));
    EXPECT_TRUE(job->isDone());
}
