// The CPU denoise job's device side: frames read back into the job's images (packed
// radiance widened), and the result laid over the noisy frame by draw and in place.

#include "render/CPUDenoiseJob.h"

#include "image/ImagePixels.h"
#include "render/PassTestSupport.h"
#include "render/denoise/DenoiseDevice.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using CPUDenoiseJobGpuTest = rux::test::GpuTest;

// Shared by the textures, the read-backs and the image copies, so they agree on 16 * 8 * 4 = 512
// halves, or 1024 bytes.
constexpr uint32_t kJobGpuWidth = 16, kJobGpuHeight = 8;

rux::TextureDesc jobGpuDesc(uint8_t format)
{
    rux::TextureDesc d;
    d.width = kJobGpuWidth;
    d.height = kJobGpuHeight;
    d.format = format;
    d.renderTarget = true;
    d.loadStore = format != rux::PIXEL_FORMAT_R11G11B10_FLOAT;
    d.global = false;
    return d;
}

// Half-float RGBA pixels of the texture, read-back order.
std::vector<uint16_t> jobGpuRead(rux::Texture& texture)
{
    rux::Output output;
    rux::OutputDesc desc;
    desc.attachments[0].texture = &texture;
    EXPECT_TRUE(output.create(desc));
    return passtest::readBack<uint16_t>(output, kJobGpuWidth, kJobGpuHeight, 4);
}

// Copies 1024 bytes without looking at the image's size or format, so the image must hold at least
// 16 x 8 tightly packed RGBA half pixels. The format check in the packed test comes before this
// call for that reason.
std::vector<uint16_t> jobGpuImageHalves(const Image& image)
{
    std::vector<uint16_t> out(size_t(kJobGpuWidth) * kJobGpuHeight * 4);
    std::memcpy(out.data(), image.getData(), out.size() * 2);
    return out;
}

TEST_F(CPUDenoiseJobGpuTest, ResultIsLaidOverTheFrameByDrawAndInPlace)
{
    // A grey ramp with a four-step jitter for the filter to smooth: pixel (3, 2) gets 0.15 + 0.2 +
    // (21 % 4) * 0.1 = 0.45. Pixel (15, 7) gets 1.45, so part of the frame lies above 1, where the
    // clamping in the strength 0 check matters.
    std::vector<uint16_t> pixels(size_t(kJobGpuWidth) * kJobGpuHeight * 4);
    for (uint32_t y = 0; y < kJobGpuHeight; ++y)
        for (uint32_t x = 0; x < kJobGpuWidth; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                pixels[(size_t(y) * kJobGpuWidth + x) * 4 + c] =
                    HalfFloat::fromFloat(c == 3 ? 1.0f : 0.05f * float(x) + 0.1f * float(y) + ((x * 5 + y * 3) % 4) * 0.1f);
    rux::Texture noisy;
    ASSERT_TRUE(noisy.create(jobGpuDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data()));

    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    device->set("numThreads", 2);
    ASSERT_TRUE(device->commit());
    for (bool inPlace : { false, true }) {
        // A new job per variant, because compositing drops the CPU result that the checks below
        // start from.
        SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(device));
        ASSERT_TRUE(job->setBuffers(&noisy, nullptr, nullptr));
        ASSERT_TRUE(job->getResult());
        EXPECT_EQ(jobGpuImageHalves(*job->getResult()), jobGpuRead(noisy)) << "the image holds the read-back";
        ASSERT_TRUE(job->denoise(1, false, false));
        const std::vector<uint16_t> denoised = jobGpuImageHalves(*job->getResult());
        // Guards the comparisons that follow: if the filter changed nothing, a composite that did
        // nothing would pass them as well.
        ASSERT_NE(denoised, jobGpuRead(noisy));

        // Strength 1 shows the result: read back, it matches the job's image when the
        // result is read upside down (it was read back bottom-up).
        rux::Texture target;
        // The target starts as a copy of the noisy frame. The in-place overload reads and writes
        // this one texture, while the draw takes the noisy frame as a separate source.
        ASSERT_TRUE(target.create(jobGpuDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data()));
        rux::Texture* into = &target;
        ASSERT_TRUE(inPlace ? job->compositeOutput(into, 1.0f, true) : job->compositeOutput(into, &noisy, 1.0f, true));
        EXPECT_FALSE(job->getResult()) << "the CPU copy is dropped once uploaded";
        const std::vector<uint16_t> shown = jobGpuRead(target);
        for (size_t p = 0; p < shown.size(); p += 4)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(shown[p + c], denoised[p + c]) << (inPlace ? "in place" : "draw") << " pixel " << p / 4;

        // Strength 0 leaves the frame unless the result is much darker.
        ASSERT_TRUE(target.create(jobGpuDesc(rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data()));
        // The CPU copy is already gone here, so a second composite has to work from what the first
        // one uploaded.
        ASSERT_TRUE(inPlace ? job->compositeOutput(into, 0.0f, true) : job->compositeOutput(into, &noisy, 0.0f, true));
        const std::vector<uint16_t> kept = jobGpuRead(target), original = jobGpuRead(noisy);
        for (size_t p = 0; p < kept.size(); p += 4) {
            const float n = HalfFloat::toFloat(original[p + 1]);
            const float d = HalfFloat::toFloat(denoised[p + 1]);
            // Both sides are clamped to 1 before the 0.1 margin is applied. Noisy 0.9 against
            // denoised 0.7 gives 0.8 < 0.9 and is replaced; noisy 1.45 against 0.95 gives 1.05 < 1
            // and is kept.
            const bool replaced = std::min(d, 1.0f) + 0.1f < std::min(n, 1.0f);
            ASSERT_EQ(kept[p + 1], replaced ? denoised[p + 1] : original[p + 1]) << "pixel " << p / 4;
        }
    }
}

TEST_F(CPUDenoiseJobGpuTest, PackedRadianceIsReadAsHalves)
{
    const float one[3] = { 1.0f, 0.5f, 2.0f };
    // Powers of two are exact in the packed format and in halves, so the bits can be compared
    // without a tolerance.
    std::vector<uint32_t> packed(size_t(kJobGpuWidth) * kJobGpuHeight, HalfFloat::toPacked(one));
    rux::Texture texture;
    ASSERT_TRUE(texture.create(jobGpuDesc(rux::PIXEL_FORMAT_R11G11B10_FLOAT), packed.data()));
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    // The device is not committed in this test: setBuffers does the reading back and widening, and
    // no filter runs.
    SmartReference<CPUDenoiseJob> job(new CPUDenoiseJob(device));
    ASSERT_TRUE(job->setBuffers(&texture, nullptr, nullptr));
    ASSERT_EQ(job->getResult()->getFormat(), ImageFormat::RGBA_FLOAT16);
    const std::vector<uint16_t> halves = jobGpuImageHalves(*job->getResult());
    for (size_t p = 0; p < halves.size(); p += 4) {
        // With a zero mantissa the half is just its exponent: 15 gives 0x3C00 (1.0), 14 gives
        // 0x3800 (0.5) and 16 gives 0x4000 (2.0). The packed format has no alpha, and the fourth
        // half comes out as 0.
        ASSERT_EQ(halves[p], 0x3C00);
        ASSERT_EQ(halves[p + 1], 0x3800);
        ASSERT_EQ(halves[p + 2], 0x4000);
        ASSERT_EQ(halves[p + 3], 0);
    }
}

}  // namespace
}  // namespace qorv
