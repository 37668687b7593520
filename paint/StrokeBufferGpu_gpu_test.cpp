// On the device: dabs laid into the GPU stroke buffer match the CPU stroke buffer's
// footprint and accumulation texel for texel.
#include "paint/StrokeBufferGpu.h"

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
    StrokeBufferGpu gpu;
    ASSERT_TRUE(gpu.create(64, 32));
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
                ASSERT_NEAR(got, want, 2e-4f) << x << "," << y;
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

    StrokeBufferGpu tooBig;
    EXPECT_FALSE(tooBig.create(20000, 16));
    EXPECT_FALSE(tooBig.stampDabs(dabs));
    EXPECT_TRUE(tooBig.download().empty());
}

}  // namespace
}  // namespace qorv
