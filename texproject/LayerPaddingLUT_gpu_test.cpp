// The padding lookup's device side: record buffers of the sizes the padding pass reads,
// the index map, the distance field dropped and remade from its CPU copy, and levels
// that get no seam data (no skirt, record buffers past the storage range).
#include "texproject/LayerPaddingLUT.h"

#include "image/ImageTestSupport.h"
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

}  // namespace
}  // namespace qorv
