// On the device: dabs laid into the GPU stroke buffer match the CPU stroke buffer's
// footprint and accumulation texel for texel.
#include "paint/StrokeBufferGpu.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/StrokeBuffer.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using StrokeBufferGpuTest = rux::test::GpuTest;

StrokePoint strokeGpuDab(float u, float v, float radius, float hardness, float tightness, float flow)
{
    StrokePoint dab;
    dab.uvPosition = vec4(u, v, 0, 0);
    dab.radius = radius;
    dab.hardness = hardness;
    dab.tightness = tightness;
    dab.flow = flow;
    return dab;
}

TEST_F(StrokeBufferGpuTest, DabsMatchTheCpuFootprintAcrossPasses)
{
    // 64 x 32 (aspect 2), fifteen dabs: two passes, overlaps, soft and hard tips, one
    // dab hanging over the edge and one that must be skipped.
    std::vector<StrokePoint> dabs;
    for (int i = 0; i < 14; ++i)
        dabs.push_back(strokeGpuDab(0.1f + 0.05f * i, 0.4f + 0.02f * (i % 3), 0.1f + 0.01f * (i % 4),
                                    0.25f * (i % 5), 0.3f * (i % 4), 0.3f + 0.05f * i));
    dabs.push_back(strokeGpuDab(NAN, 0.5f, 0.1f, 1.0f, 0.5f, 1.0f));
    dabs.push_back(strokeGpuDab(0.98f, 0.02f, 0.15f, 0.6f, 0.5f, 0.9f));

    StrokeBuffer cpu(64, 32);
    for (const StrokePoint& dab : dabs)
        cpu.stampDab(dab, 1);
    // Each format holds the float accumulation within its step (a pass rounds once):
    // 16-bit unorm to 2^-16, half floats near 1 to 2^-11.
    const struct {
        uint8_t format;
        float tolerance;
        int bits;
    } formats[] = {
        {rux::PIXEL_FORMAT_R16, 3e-5f, 16},
        {rux::PIXEL_FORMAT_RGBA16, 3e-5f, 64},
        {rux::PIXEL_FORMAT_RGBA_FLOAT16, 1e-3f, 64},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(int(f.format));
        StrokeBufferGpu gpu;
        ASSERT_TRUE(gpu.create(64, 32, f.format));
        EXPECT_EQ(gpu.format(), f.format);
        EXPECT_EQ(gpu.texture().getDesc().format, f.format);
        EXPECT_EQ(gpu.coverageBits(), f.bits);
        ASSERT_TRUE(gpu.stampDabs(dabs));
        const std::vector<float> coverage = gpu.download();
        ASSERT_EQ(coverage.size(), 64u * 32u);
        int covered = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const float want = cpu.at(x, y);
                const float got = coverage[size_t(y) * 64 + size_t(x)];
                if (want == 0.0f) {
                    ASSERT_EQ(got, 0.0f) << x << "," << y;
                } else {
                    ASSERT_NEAR(got, want, f.tolerance) << x << "," << y;
                }
                covered += want > 0.0f;
            }
        }
        EXPECT_GT(covered, 300);

        ASSERT_TRUE(gpu.clear());
        const std::vector<float> cleared = gpu.download();
        ASSERT_EQ(cleared.size(), 64u * 32u);
        for (float v : cleared)
            ASSERT_EQ(v, 0.0f);
    }

    StrokeBufferGpu tooBig;
    EXPECT_FALSE(tooBig.create(20000, 16));
    EXPECT_FALSE(tooBig.stampDabs(dabs));
    EXPECT_TRUE(tooBig.download().empty());
    EXPECT_EQ(tooBig.coverageBits(), 0);
    StrokeBufferGpu noCoverage;
    EXPECT_FALSE(noCoverage.create(16, 16, rux::PIXEL_FORMAT_RGBA8)) << "a format that cannot hold coverage";
    EXPECT_FALSE(noCoverage.valid());
}

// The stroke mask is the coverage in 8 bits, rounded up: a texel the stroke touched at
// all is not zero (a composite limited by it redraws every such texel), untouched ones are.
TEST_F(StrokeBufferGpuTest, TheCoverageMaskIsZeroExactlyWhereNoPaintLies)
{
    // A soft wide dab whose rim is far below one 8-bit step.
    const std::vector<StrokePoint> dabs = {strokeGpuDab(0.5f, 0.5f, 0.3f, 0.0f, 0.0f, 0.05f)};
    StrokeBufferGpu gpu;
    ASSERT_TRUE(gpu.create(48, 48));
    ASSERT_TRUE(gpu.stampDabs(dabs));
    rux::TextureDesc desc;
    desc.width = desc.height = 48;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.renderTarget = true;
    rux::Texture mask;
    rux::Output output;
    ASSERT_TRUE(mask.create(desc));
    ASSERT_TRUE(output.create(&mask, nullptr));
    ASSERT_TRUE(gpu.drawCoverageMask(output));
    const std::vector<float> coverage = gpu.download();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(mask, false);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getDataSize(), size_t(48 * 48 * 4));
    int faint = 0;
    for (size_t i = 0; i < coverage.size(); ++i) {
        const uint8_t red = back->getData()[i * 4 + 2];  // BGRA in memory
        ASSERT_EQ(red > 0, coverage[i] > 0.0f) << i << ": coverage " << coverage[i];
        ASSERT_GE(float(red) / 255.0f + 1e-6f, coverage[i]) << i;
        faint += coverage[i] > 0.0f && coverage[i] < 0.5f / 255.0f;
    }
    EXPECT_GT(faint, 0) << "the dab's rim rounds to zero in 8 bits";
}

}  // namespace
}  // namespace qorv
