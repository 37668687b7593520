// The coverage map and cell identities of a paint surface's CPU copy.
#include "texproject/PaintSurfaceData.h"

#include "image/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

TEST(PaintChunkedImage, CoverageMapFoldsChunkHashesPerCell)
{
    // 4096 x 4096 with 128 chunks: each chunk lies inside one 256 x 256 cell. Four chunks
    // share cell (0, 0); one sits in cell (15, 0). Stored row order is reversed.
    std::vector<SparseImage::SubImage> chunks;
    const int32_t origins[5][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}, {3968, 0}};
    for (uint32_t i = 0; i < 5; ++i) {
        SparseImage::SubImage chunk;
        chunk.x = origins[i][0];
        chunk.y = origins[i][1];
        chunk.hash = 1000u + i;
        chunk.image = Image::create(ImageDesc(128, 128, ImageFormat::R8), "chunk");
        std::memset(chunk.image->getData(), int(i + 1), size_t(chunk.image->getDataSize()));
        chunks.push_back(chunk);
    }
    PaintChunkedImage cpu;
    cpu.image.fromChunks(chunks, ImageDesc(4096, 4096, ImageFormat::R8));
    ASSERT_EQ(cpu.image.getChunkCount(), 5u);
    ASSERT_EQ(cpu.image.getChunkSize(), 128u);
    cpu.calcSparseMap();

    uint32_t expected = 5381u;
    for (uint32_t i = 0; i < 4; ++i)  // chunk order: rows first, then columns
        expected = (expected * 33u + 1000u + i) * 33u + 1u;
    EXPECT_EQ(cpu.cellHash[240], expected);
    EXPECT_EQ(cpu.cellHash[255], (5381u * 33u + 1004u) * 33u + 1u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(cpu.map.mask[i], (i == 240 || i == 255) ? 1 : 0) << "cell " << i;
    EXPECT_TRUE(cpu.map.partial);
    EXPECT_FLOAT_EQ(cpu.map.coverage, 2.0f / 256.0f);

    // A chunk spanning several cells: 512 x 512 (32-texel cells), chunk at (128, 256)
    // covers columns 4..7 and rows 8..11; the position term counts from its corner.
    PaintChunkedImage wide;
    chunks.resize(1);
    chunks[0].x = 128;
    chunks[0].y = 256;
    wide.image.fromChunks(chunks, ImageDesc(512, 512, ImageFormat::R8));
    wide.calcSparseMap();
    EXPECT_EQ(wide.cellHash[(15 - 8) * 16 + 4], (5381u * 33u + 1000u) * 33u + 4u);
    EXPECT_EQ(wide.cellHash[(15 - 9) * 16 + 5], (5381u * 33u + 1000u) * 33u + 1u);
    EXPECT_FLOAT_EQ(wide.map.coverage, 16.0f / 256.0f);

    // A 100 x 100 image has 6-texel cells: one 128 chunk reaches far past the grid and
    // marks every cell, nothing beyond.
    PaintChunkedImage small;
    chunks[0].x = chunks[0].y = 0;
    small.image.fromChunks(chunks, ImageDesc(100, 100, ImageFormat::R8));
    small.calcSparseMap();
    EXPECT_TRUE(small.map.isFull());

    // No chunks: mask and hashes cleared, the summary kept; reset gives "full".
    PaintChunkedImage empty;
    empty.map.setEmpty();
    empty.map.mask[3] = 1;
    empty.cellHash[3] = 9;
    empty.calcSparseMap();
    EXPECT_EQ(empty.map.mask[3], 0);
    EXPECT_EQ(empty.cellHash[3], 0u);
    EXPECT_TRUE(empty.map.isEmpty());
    empty.map.mask[4] = 1;
    empty.cellHash[4] = 9;
    empty.resetSparseMap();
    EXPECT_TRUE(empty.map.isFull());
    EXPECT_EQ(empty.map.hash, 1u);
    EXPECT_EQ(empty.map.mask[4], 1);
    EXPECT_EQ(empty.cellHash[4], 0u);
}

} // namespace
} // namespace qorv
