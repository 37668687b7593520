// The radiance cache's two passes on the device, over a small table: samples land in
// their cells, a cell's radiance is the running mean of its frames, and cells age out
// after the decay value's frames without samples.
#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/RadianceCache.h"
#include "render/hybrid/RenderStateHybrid.h"

#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// Shared-exponent RGB (9-bit mantissas, 5-bit exponent), as the shading passes submit.
uint32_t cacheTestRGB9E5(float r, float g, float b)
{
    const float m = std::max({r, g, b, 1e-20f});
    int e = std::max(-16, int(std::floor(std::log2(m)))) + 1 + 15;
    float scale = std::ldexp(1.0f, e - 15 - 9);
    if (std::lround(m / scale) > 511) {
        ++e;
        scale *= 2.0f;
    }
    const auto q = [&](float v) { return uint32_t(std::lround(v / scale)) & 511u; };
    return q(r) | (q(g) << 9) | (q(b) << 18) | (uint32_t(e) << 27);
}

struct CacheTestEntry {
    float radiance[3];
    float history;
    uint32_t age;
};

class RadianceCacheTest : public passtest::PassGpuTest {
protected:
    static constexpr uint32_t kWidth = 8, kHeight = 4, kEntries = 64;

    void prepare() override
    {
        FrameBackingHybrid::Options o;
        o.radianceCacheEntries = kEntries;
        ASSERT_TRUE(backing->resize(kWidth, kHeight, o));
        state = std::make_unique<RenderStateHybrid>(options, *backing);
        state->sceneRadius = 256.0f;  // cells one unit wide
        cache = std::make_unique<RadianceCache>();
    }
    void TearDown() override
    {
        state = nullptr;
        cache = nullptr;
        backing = nullptr;
        passtest::PassGpuTest::TearDown();
    }
    // Pixels 0-15 submit `a` at (0.5, 0.5, 0.5), 16-23 `b` at (50.5, 0.5, 0.5), the rest
    // nothing.
    void submit(const float a[3], const float b[3])
    {
        std::vector<float> records(size_t(kWidth) * kHeight * 4, 0.0f);
        for (uint32_t p = 0; p < kWidth * kHeight; ++p) {
            float* r = &records[p * 4];
            const uint32_t packed = p < 16 ? cacheTestRGB9E5(a[0], a[1], a[2]) : cacheTestRGB9E5(b[0], b[1], b[2]);
            r[0] = p < 16 ? 0.5f : p < 24 ? 50.5f : NAN;
            r[1] = r[2] = 0.5f;
            std::memcpy(&r[3], &packed, 4);
        }
        void* mapped = backing->hashIndirectSubmission.map(rux::BUFFER_MAP_WRITE);
        ASSERT_NE(mapped, nullptr);
        std::memcpy(mapped, records.data(), records.size() * 4);
        backing->hashIndirectSubmission.unmap();
    }
    std::vector<uint32_t> read(rux::Buffer& buffer)
    {
        std::vector<uint32_t> words(buffer.getDesc().size / 4);
        const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(mapped, nullptr);
        if (mapped)
            std::memcpy(words.data(), mapped, words.size() * 4);
        buffer.unmap();
        return words;
    }
    // The live cells, brightest first.
    std::vector<CacheTestEntry> live()
    {
        const std::vector<uint32_t> checksum = read(backing->hashChecksum), age = read(backing->hashAge),
                                    cache = read(backing->hashRadianceCache);
        std::vector<CacheTestEntry> out;
        for (uint32_t e = 0; e < kEntries; ++e) {
            if (checksum[4 * e] == 0)
                continue;
            CacheTestEntry c;
            std::memcpy(c.radiance, &cache[16 * e + 4], 12);
            std::memcpy(&c.history, &cache[16 * e + 7], 4);
            c.age = age[4 * e];
            out.push_back(c);
        }
        std::sort(out.begin(), out.end(),
                  [](const CacheTestEntry& x, const CacheTestEntry& y) { return x.radiance[0] > y.radiance[0]; });
        return out;
    }

    std::unique_ptr<FrameBackingHybrid> backing = std::make_unique<FrameBackingHybrid>();
    SceneRenderOptions options;
    std::unique_ptr<RenderStateHybrid> state;
    std::unique_ptr<RadianceCache> cache;
};

TEST_F(RadianceCacheTest, SamplesFillTheirCellsAndTheCellsAverageTheirFrames)
{
    const float a[3] = {1.0f, 2.0f, 4.0f}, b[3] = {0.5f, 0.5f, 0.5f};
    submit(a, b);
    ASSERT_TRUE(cache->fill(*backing, *state));
    ASSERT_TRUE(cache->decay(*backing, *state, 30));
    std::vector<CacheTestEntry> cells = live();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(std::vector<float>(cells[0].radiance, cells[0].radiance + 3), std::vector<float>(a, a + 3));
    EXPECT_EQ(std::vector<float>(cells[1].radiance, cells[1].radiance + 3), std::vector<float>(b, b + 3));
    EXPECT_EQ(cells[0].history, 1.0f);

    // The second frame's samples of the first cell, filled twice as a frame does: the
    // cell keeps the mean of its two frames, whatever each frame's sample count.
    const float c[3] = {3.0f, 3.0f, 3.0f};
    submit(c, b);
    ASSERT_TRUE(cache->fill(*backing, *state));
    ASSERT_TRUE(cache->fill(*backing, *state));
    ASSERT_TRUE(cache->decay(*backing, *state, 30));
    cells = live();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(std::vector<float>(cells[0].radiance, cells[0].radiance + 3), std::vector<float>({2.0f, 2.5f, 3.5f}));
    EXPECT_EQ(cells[0].history, 2.0f);
    EXPECT_EQ(cells[1].radiance[0], 0.5f);
}

// A cell lives through the decay value's frames without samples and is freed on the
// next; a cell that gets a sample starts its count again.
TEST_F(RadianceCacheTest, CellsWithoutSamplesAgeOut)
{
    const float a[3] = {1.0f, 1.0f, 1.0f};
    submit(a, a);
    ASSERT_TRUE(cache->fill(*backing, *state));
    ASSERT_TRUE(cache->decay(*backing, *state, 3));
    for (uint32_t f = 0; f < 3; ++f)
        ASSERT_TRUE(cache->decay(*backing, *state, 3));
    std::vector<CacheTestEntry> cells = live();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].age, 3u);
    ASSERT_TRUE(cache->fill(*backing, *state));
    ASSERT_TRUE(cache->decay(*backing, *state, 3));
    EXPECT_EQ(live().at(0).age, 0u);
    for (uint32_t f = 0; f < 4; ++f)
        ASSERT_TRUE(cache->decay(*backing, *state, 3));
    EXPECT_TRUE(live().empty());
}

}  // namespace
}  // namespace qorv
