// The padding lookup's device side: record buffers of the sizes the padding pass reads,
// the index map, the distance field dropped and remade from its CPU copy, and levels
// that get no seam data (no skirt, record buffers past the storage range), and the device
// smear's alternating maps and its counter.
#include "texproject/LayerPaddingLUT.h"

#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

class LayerPaddingLUTGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerPaddingLUT::storageBufferRange = 128ull << 20;
        LayerPaddingLUT::keepSmearCounts = false;
        GpuTest::TearDown();
    }
    // Two rectangular islands, as an OBJ plane cut in two would give.
    static std::vector<PaddingUVTriangle> twoPaddingIslands()
    {
        std::vector<PaddingUVTriangle> t;
        const float r[2][4] = {{0.1f, 0.1f, 0.4f, 0.3f}, {0.6f, 0.55f, 0.9f, 0.9f}};
        for (uint32_t i = 0; i < 2; ++i) {
            const float* q = r[i];
            t.push_back({{vec2(q[0], q[1]), vec2(q[2], q[1]), vec2(q[2], q[3])}, 1 + 2 * i});
            t.push_back({{vec2(q[0], q[1]), vec2(q[2], q[3]), vec2(q[0], q[3])}, 2 + 2 * i});
        }
        return t;
    }
    template <typename T>
    static std::vector<T> readPaddingBuffer(rux::Buffer& buffer)
    {
        std::vector<T> out(buffer.getDesc().size / sizeof(T));
        const void* data = buffer.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(data, nullptr);
        if (data)
            std::memcpy(out.data(), data, out.size() * sizeof(T));
        buffer.unmap();
        return out;
    }
};

TEST_F(LayerPaddingLUTGpu, BuffersHoldTheRecordsOfBothIslands)
{
    SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
    ASSERT_TRUE(lut->generate(256, 256, UDIMTile{0, 0}, 0, twoPaddingIslands()));
    EXPECT_EQ(lut->paddingLimit, 4u);
    EXPECT_TRUE(lut->seamlessAvailable());
    EXPECT_EQ(lut->islandPixelCount, lut->raster.islandPixels.size());
    EXPECT_EQ(lut->skirtPixelCount, lut->raster.skirtPixels.size());
    EXPECT_EQ(lut->islandPixelsBuffer.getDesc().size, 8ull * lut->islandPixelCount);
    EXPECT_EQ(lut->skirtPixelsBuffer.getDesc().size, 32ull * lut->skirtPixelCount);
    EXPECT_EQ(lut->skirtReorientationBuffer.getDesc().size, 36ull * lut->skirtPixelCount);
    ASSERT_TRUE(lut->indexMap);
    EXPECT_EQ(lut->indexMap->getTexture().getDesc().width, 256);

    const auto skirts = readPaddingBuffer<PaddingSkirtPixel>(lut->skirtPixelsBuffer);
    ASSERT_EQ(skirts.size(), lut->raster.skirtPixels.size());
    EXPECT_EQ(std::memcmp(skirts.data(), lut->raster.skirtPixels.data(), skirts.size() * sizeof(PaddingSkirtPixel)),
              0);
    const auto islands = readPaddingBuffer<PaddingIslandPixel>(lut->islandPixelsBuffer);
    ASSERT_EQ(islands.size(), lut->raster.islandPixels.size());
    EXPECT_EQ(islands.back().triangle, lut->raster.islandPixels.back().triangle);

    // The distance field leaves the device and comes back from its CPU copy.
    lut->unloadSDFBuffer();
    EXPECT_FALSE(lut->skirtSDFBuffer.valid(false));
    rux::Buffer* sdf = lut->getSkirtSDFBuffer();
    ASSERT_NE(sdf, nullptr);
    EXPECT_EQ(readPaddingBuffer<float>(*sdf), lut->skirtSDF);

    lut->releaseSeamlessData();
    EXPECT_FALSE(lut->seamlessAvailable());
    EXPECT_FALSE(lut->indexMap);
    EXPECT_EQ(lut->paddingLimit, 0u);
    EXPECT_TRUE(lut->skirtSDF.empty());
    EXPECT_TRUE(lut->skirtReorientationBuffer.valid(false));  // stays until remade
    testing::LogCapture log(false);
    EXPECT_EQ(lut->getSkirtSDFBuffer(), nullptr);
    EXPECT_TRUE(log.contains("LayerPaddingLUT::getSkirtSDFBuffer - !loadSDFBuffer"));
}

TEST_F(LayerPaddingLUTGpu, LevelsWithoutSeamData)
{
    rux::test::ReportCapture reports;
    {
        // UVs that fill the tile leave no skirt texel.
        SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
        std::vector<PaddingUVTriangle> whole = {{{vec2(0, 0), vec2(1, 0), vec2(1, 1)}, 1},
                                                {{vec2(0, 0), vec2(1, 1), vec2(0, 1)}, 2}};
        EXPECT_FALSE(lut->generate(64, 64, UDIMTile{0, 0}, 0, whole));
        EXPECT_FALSE(lut->seamlessAvailable());
        EXPECT_EQ(lut->skirtPixelCount, 0u);
    }
    {
        // Records past the storage range: a warning, no seam data, nothing bound.
        LayerPaddingLUT::storageBufferRange = 1ull << 20;
        SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
        testing::LogCapture log(false);
        // 16 x 16 small islands: few island texels, a wide skirt (about 6 MiB of records).
        std::vector<PaddingUVTriangle> grid;
        for (uint32_t j = 0; j < 16; ++j)
            for (uint32_t i = 0; i < 16; ++i) {
                const float u0 = i / 16.0f + 0.02f, v0 = j / 16.0f + 0.02f, u1 = u0 + 0.02f, v1 = v0 + 0.02f;
                grid.push_back({{vec2(u0, v0), vec2(u1, v0), vec2(u1, v1)}, 1 + 2 * (j * 16 + i)});
                grid.push_back({{vec2(u0, v0), vec2(u1, v1), vec2(u0, v1)}, 2 + 2 * (j * 16 + i)});
            }
        EXPECT_FALSE(lut->generate(512, 512, UDIMTile{0, 0}, 0, grid));
        EXPECT_TRUE(log.contains("!rasterSkirtPixelsBuffer.valid()")) << log.text();
        EXPECT_FALSE(lut->seamlessAvailable());
        EXPECT_FALSE(lut->islandPixelsBuffer.valid(false));
        EXPECT_FALSE(lut->skirtPixelsBuffer.valid(false));
        EXPECT_FALSE(lut->skirtReorientationBuffer.valid(false));
        EXPECT_FALSE(lut->indexMap);
        EXPECT_EQ(lut->skirtPixelCount, 0u);
    }
    EXPECT_TRUE(reports.messages.empty()) << reports.all();
}

// The device smear of the two islands' triangle map (each island texel naming itself):
// round j reads what round j - 1 wrote, so the result is the second map after an odd
// number of rounds and the input map after an even one; either way every texel names
// the source the CPU smear gives it, island texels keep their triangle and stamp 1,
// skirt texels carry no triangle and the stamp of the round that reached them. The
// counter ends zeroed; without its last pass it shows the smear's count: one on every
// texel a round gave a source, none elsewhere.
TEST_F(LayerPaddingLUTGpu, TheDeviceSmearAlternatesItsMapsAndCountsTheTexelsItFills)
{
    constexpr uint32_t w = 40, h = 24;
    LayerPaddingRaster islands;
    ASSERT_TRUE(islands.rasterTriangles(w, h, 0, 0, 0, twoPaddingIslands()));
    std::vector<float> texels(size_t(w) * h * 4, 0.0f);
    for (size_t i = 0; i < islands.triangleMap.size(); ++i)
        if (islands.triangleMap[i]) {
            const float t[4] = {float(islands.triangleMap[i]), float(i % w + 1), float(i / w + 1), 1.0f};
            std::memcpy(&texels[4 * i], t, sizeof(t));
        }
    rux::TextureDesc desc;
    desc.width = uint16_t(w);
    desc.height = uint16_t(h);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.renderTarget = desc.loadStore = true;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    const struct {
        uint32_t limit;      // paddingLimit: limit + 1 rounds
        bool secondMap;      // the result is the second map
        bool counter;        // a counter is given
        bool keepCounts;     // its clearing pass is left out
    } cases[] = {
        {3, false, true, false}, {4, true, true, false}, {0, true, true, false},
        {4, true, true, true},   {3, false, true, true}, {2, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit << (c.counter ? " counted" : " no counter")
                                          << (c.keepCounts ? ", counts kept" : ""));
        rux::TextureData data;
        data.mips[0] = texels.data();
        data.rowPitch[0] = w * 16u;
        data.slicePitch[0] = w * h * 16u;
        const rux::TextureData levels[1] = {data};
        SmartReference<TextureResource> map =
            TextureResource::createFromData(desc, Slice<const rux::TextureData>(levels, 1), 0, 0);
        ASSERT_TRUE(map);
        rux::Buffer counter;
        if (c.counter)
            ASSERT_TRUE(LayerPaddingLUT::makePadCounter(counter, w, h));
        LayerPaddingLUT::keepSmearCounts = c.keepCounts;
        SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
        lut->paddingLimit = c.limit;
        SmartReference<TextureResource> smeared = lut->smearUVTriangleMap(map, c.counter ? &counter : nullptr);
        ASSERT_TRUE(smeared);
        EXPECT_EQ(smeared.get() != map.get(), c.secondMap);
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(smeared->getTexture(), false);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getDataSize(), texels.size() * sizeof(float));
        const float* got = reinterpret_cast<const float*>(image->getData());

        LayerPaddingRaster cpu = islands;
        cpu.smear(c.limit + 1);
        uint32_t wrong = 0, skirt = 0;
        for (size_t i = 0; i < cpu.source.size(); ++i) {
            const float* t = &got[4 * i];
            const bool island = islands.triangleMap[i] != 0, filled = cpu.source[i] >= 0;
            bool ok = (t[3] > 0.5f) == filled;
            if (filled) {
                const int32_t named = int32_t(t[2] - 0.5f) * int32_t(w) + int32_t(t[1] - 0.5f);
                ok = ok && named == cpu.source[i];
                ok = ok && t[0] == (island ? float(islands.triangleMap[i]) : 0.0f);
                ok = ok && (island ? t[3] == 1.0f : t[3] >= 2.0f && t[3] <= float(c.limit) + 2.0f);
            }
            skirt += filled && !island ? 1 : 0;
            if (!ok && wrong++ < 4)
                ADD_FAILURE() << "texel (" << i % w << ", " << i / w << "): " << t[0] << ", " << t[1] << ", " << t[2]
                              << ", " << t[3] << "; the CPU names " << cpu.source[i];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(skirt, 0u);
        if (!c.counter)
            continue;
        const std::vector<uint32_t> counts = readPaddingBuffer<uint32_t>(counter);
        ASSERT_EQ(counts.size(), size_t(w) * h);
        uint32_t miscounted = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            const bool reached = cpu.source[i] >= 0 && islands.triangleMap[i] == 0;
            miscounted += counts[i] != (c.keepCounts && reached ? 1u : 0u) ? 1 : 0;
        }
        EXPECT_EQ(miscounted, 0u);
    }
}

}  // namespace
}  // namespace qorv
