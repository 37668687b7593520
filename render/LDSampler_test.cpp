/*
 * Checks the sampler in three layers: the pure index and constant arithmetic, the contents of the
 * common table file, and loading plus binding on a device. The first two need no device, since the
 * table is read as a plain image. The device fixture empties the texture cache before the base
 * fixture shuts down.
 */
#include "render/LDSampler.h"

#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "render/RenderState.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

TEST(LDSamplerTest, TileIndexForSampleCounts)
{
    // The counts sit on both sides of the powers of two, where the index steps: 64 still gives 6
    // and 65 gives 7. The last two lie above the clamp at 256.
    const struct {
        uint32_t count;
        int index;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {64, 6}, {65, 7}, {255, 8}, {256, 8}, {257, 8},
                 {0xFFFFFFFFu, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, LDSampler::tileIndex(c.count)) << c.count;
}

// Undoes the bit copy made for the third constant, so a test can compare it as a float.
float floatOf(int32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

TEST(LDSamplerTest, ConstantsCarryTilingIndexAndGoldenOffset)
{
    int32_t c[3];
    LDSampler::rasterConstants(255, 300, c);
    EXPECT_EQ(0, c[0]);
    EXPECT_EQ(255, c[1]);
    // The raster counter wraps at 256 frames: 300 % 256 = 44. Exact equality holds because both
    // sides do the same single float multiplication.
    EXPECT_EQ(44.0f * 0.618034f, floatOf(c[2]));  // the float's bits in an integer
    LDSampler::rasterConstants(256, 3, c);
    EXPECT_EQ(256, c[0]);

    SceneRenderOptions o;
    o.frameCounter = 23;
    // With the counter at 23, a period of 16 leaves 7, while a period of 100 leaves 23. Sample
    // indices 255 and 256 straddle the switch from the requested component to 256.
    const struct {
        uint32_t sampleIndex;
        int32_t first;
        bool forceFull;
        uint32_t period;
        int32_t x;
        float z;
    } cases[] = {
        {10, 7, false, 16, 7, 7.0f * 0.618034f},
        {255, 7, false, 16, 7, 7.0f * 0.618034f},
        {256, 7, false, 16, 256, 7.0f * 0.618034f},  // from sample 256 on, whatever was asked
        {3, 0, true, 100, 256, 23.0f * 0.618034f},
        {3, 5, false, 0, 5, 23.0f * 0.618034f},  // no period: the whole counter, no division by 0
    };
    for (const auto& k : cases) {
        o.forceFullTiling = k.forceFull;
        LDSampler::rtConstants(o, k.sampleIndex, k.first, k.period, c);
        EXPECT_EQ(k.x, c[0]) << k.sampleIndex;
        EXPECT_EQ(int32_t(k.sampleIndex), c[1]);
        EXPECT_EQ(k.z, floatOf(c[2])) << k.sampleIndex;
    }

    // The tiles follow the active method's sample target.
    o.rasterSampleAccumulation = 3;
    o.hAcm = 16;
    o.raytraceAccumFrameCount = 1000;
    const int32_t renderers[] = {0, 1, 2, 3};
    // The target comes back unclamped, so 1000 stays 1000; the cut to 256 happens in tileIndex.
    // Renderer 3 matches no method and gives 0.
    const uint32_t counts[] = {3, 16, 1000, 0};
    for (int i = 0; i < 4; ++i) {
        o.renderer = renderers[i];
        EXPECT_EQ(counts[i], LDSampler::methodSampleCount(o)) << renderers[i];
    }
}

// The generated table holds the unscrambled Sobol sequence: these are the first points
// of dimensions 0-3, 7 and 15 times 256 as scipy's qmc.Sobol(scramble=False) gives them.
TEST(LDSamplerTest, TableMatchesTheReferenceSequence)
{
    SmartReference<Image> image = ImageLoader::readFile("data/texture/noise/sobol256.dds");
    ASSERT_TRUE(image);
    // The size checks must stop the test on failure, because the reads below index raw memory as
    // 16 rows of 256 four-byte floats.
    ASSERT_EQ(256u, image->getWidth());
    ASSERT_EQ(16u, image->getHeight());
    ASSERT_EQ(4u, image->getPixelSize());
    const int samples[] = {0, 1, 2, 3, 5, 17, 100, 129, 200, 255};
    const struct {
        int dimension;
        int values[10];
    } reference[] = {
        {0, {0, 128, 192, 64, 224, 152, 106, 131, 53, 1}},
        {1, {0, 128, 64, 192, 224, 248, 66, 213, 99, 255}},
        {2, {0, 128, 64, 192, 32, 248, 198, 203, 105, 197}},
        {3, {0, 128, 64, 192, 96, 40, 186, 177, 151, 147}},
        {7, {0, 128, 192, 64, 96, 88, 122, 191, 249, 45}},
        {15, {0, 128, 64, 192, 96, 136, 126, 67, 177, 133}},
    };
    // One row holds one dimension, so dimension 1, sample 5 is element 1 * 256 + 5 = 261 and must
    // be 224 / 256 = 0.875. Multiples of 1/256 are exact in a float, so no tolerance is needed.
    const float* data = reinterpret_cast<const float*>(image->getData());
    for (const auto& r : reference)
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(float(r.values[k]) / 256.0f, data[r.dimension * 256 + samples[k]])
                << "dimension " << r.dimension << " sample " << samples[k];

    // Every dimension visits each of the 256 strata exactly once.
    for (int d = 0; d < 16; ++d) {
        // 256 samples that never share a stratum must fill all 256, so looking for repeats is
        // enough.
        bool seen[256] = {};
        for (int i = 0; i < 256; ++i) {
            const int k = int(data[d * 256 + i] * 256.0f);
            // Guards the array index below; a value of 1.0 would give 256, one past the end.
            ASSERT_TRUE(k >= 0 && k < 256);
            EXPECT_FALSE(seen[k]) << "dimension " << d;
            seen[k] = true;
        }
    }
}

// The tables are cached textures: they go before the device does.
class LDSamplerGpuTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The samplers are locals of the test body, so their references are already gone when the
        // cache is cleared.
        Resource::clearCache(TextureResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(LDSamplerGpuTest, LoadsTheTableAndNineTilePairs)
{
    // Mode 1 loads the hybrid table; 2 stands for the other modes, which share the common one.
    for (int mode : {1, 2}) {
        LDSampler sampler(mode);
        ASSERT_NE(nullptr, sampler.getTable()) << mode;
        const rux::TextureDesc& t = sampler.getTable()->getTexture().getDesc();
        EXPECT_EQ(256, t.width);
        EXPECT_EQ(rux::PIXEL_FORMAT_R_FLOAT32, t.format);
        for (int i = 0; i < LDSampler::kTileCount; ++i) {
            ASSERT_NE(nullptr, sampler.getScramble(i)) << i;
            ASSERT_NE(nullptr, sampler.getRank(i)) << i;
            EXPECT_EQ(128, sampler.getScramble(i)->getTexture().getDesc().width);
            // Two different resources are expected for a budget, which catches one path being
            // loaded into both arrays.
            EXPECT_NE(sampler.getScramble(i), sampler.getRank(i));
        }
        // Binding with no shader set names nothing and must not fail.
        sampler.bindLUTs(3);
        sampler.bindRT(SceneRenderOptions(), 0, 0, 256);
    }
}

}  // namespace
}  // namespace qorv
