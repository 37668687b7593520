/*
 * Builds the surface buffers for a small grid on a device, reads them back as 32-bit words and
 * compares them with the same records packed on the CPU. The comparison runs once without and once
 * with tile offsets. A last step checks what a call for a tile without triangles does to buffers
 * that already exist.
 */
#include "paint/surface/SurfaceCrawler.h"

#include "paint/surface/SurfaceTestShapes.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed map
// the words stay zero, so the caller's comparison still runs.
std::vector<uint32_t> crawlGpuWords(rux::Buffer& buffer)
{
    std::vector<uint32_t> words(buffer.getDesc().size / 4);
    void* p = buffer.map(rux::BUFFER_MAP_READ);
    EXPECT_NE(p, nullptr);
    if (p) {
        std::memcpy(words.data(), p, 4 * words.size());
        buffer.unmap();
    }
    return words;
}

class SurfaceCrawlerGpu : public rux::test::GpuTest {};

// The uploaded buffers hold exactly the packed records, with tile offsets
// added to the texture coordinates when asked.
TEST_F(SurfaceCrawlerGpu, BuffersHoldThePackedRecords)
{
    SmartReference<Mesh> grid = test::surfaceGrid(3, 1.0f);
    SurfaceCrawler::TileMap tiles;
    tiles[UDIMTile{2, 1}].push_back({7, grid, 0, grid->indexCount});
    for (bool offsets : {false, true}) {
        SCOPED_TRACE(offsets);
        SmartReference<SurfaceCrawler> crawler = new SurfaceCrawler();
        crawler->generateData(tiles, UDIMTile{2, 1}, offsets);
        std::vector<SurfaceCrawler::TrianglePatchShaderInfo> records;
        SurfaceCrawler check;
        check.generateTrianglePatches(tiles, records, UDIMTile{2, 1});
        std::vector<uint32_t> uvWords, posWords, islandWords;
        SurfaceCrawler::packRecords(records, offsets, uvWords, posWords, islandWords);
        // The grid gives 18 triangles, and 48 bytes each make 12 words per triangle, 864 bytes in
        // all.
        ASSERT_EQ(crawler->triangleUVsBuffer.getDesc().size, 18u * 48u);
        EXPECT_EQ(crawlGpuWords(crawler->triangleUVsBuffer), uvWords);
        EXPECT_EQ(crawlGpuWords(crawler->trianglePosNeighborsBuffer), posWords);
        EXPECT_EQ(crawlGpuWords(crawler->trislandIDsBuffer), islandWords);
        float u = 0;
        std::memcpy(&u, &uvWords[0], 4);
        // The first word holds the bits of a float u, which tile 2 moves from 0..1 to 2..3.
        EXPECT_GE(u, offsets ? 2.0f : 0.0f);
        EXPECT_LE(u, offsets ? 3.0f : 1.0f);
    }
    // No triangles on the tile: the previous buffers stay.
    SmartReference<SurfaceCrawler> crawler = new SurfaceCrawler();
    crawler->generateData(tiles, UDIMTile{2, 1}, false);
    crawler->generateData(tiles, UDIMTile{0, 0}, false);
    EXPECT_EQ(crawler->trislandIDsBuffer.getDesc().size, 18u * 4u);
}

} // namespace
} // namespace qorv
