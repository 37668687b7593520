/*
 * Builds small sparse images from hand-made chunks, sends them through the serializer and rebuilds
 * them, checking chunk order, blob kind, pixels and the handling of damaged or odd input. The
 * tests share three helpers: chunkImage makes the pixels, threeChunks a 32 x 32 image with one
 * quarter left empty, and serialize the bytes that a fresh SparseImage then reads back. A reader
 * is given the same hint as its writer.
 */
#include "image/texture/SparseImage.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

using testing::levelBytes;
using testing::makeImage;

// Only bytes at multiples of 7 are set, to seed + i cut to 8 bits, so different seeds give
// different pixels: seed 1 puts 1 in byte 0 and 8 in byte 7.
SmartReference<Image> chunkImage(uint32_t size, uint8_t seed)
{
    SmartReference<Image> image = makeImage(size, size, ImageFormat::BGRA8);
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = (uint8_t)((i % 7) ? 0 : seed + i);
    return image;
}

SparseImage threeChunks()
{
    std::vector<SparseImage::SubImage> subs(3);
    // Not in row order: row by row the chunks are (0, 0), (16, 0), (16, 16), with hashes 101, 102,
    // 100. Nothing covers (0, 16).
    const int32_t positions[3][2] = {{16, 16}, {0, 0}, {16, 0}};
    for (int i = 0; i < 3; ++i) {
        subs[i].x = positions[i][0];
        subs[i].y = positions[i][1];
        subs[i].hash = (uint32_t)(100 + i);
        subs[i].image = chunkImage(16, (uint8_t)(i * 50 + 1));
    }
    SparseImage sparse;
    sparse.fromChunks(subs, ImageDesc(32, 32, ImageFormat::BGRA8));
    return sparse;
}

std::string serialize(SparseImage& sparse, Serializer::Hint hint)
{
    MemoryWriteStream out(0, 4096);
    Serializer serializer(&out, hint);
    sparse.write(serializer);
    // The length is passed explicitly because the data is binary and may hold zero bytes.
    return std::string((const char*)out.data, (size_t)out.length());
}

TEST(SparseImage, ChunksAreSortedAndRebuilt)
{
    SparseImage sparse = threeChunks();
    ASSERT_TRUE(sparse);
    ASSERT_EQ(sparse.getChunkCount(), 3u);
    EXPECT_EQ(sparse.getChunk(0).x, 0);
    EXPECT_EQ(sparse.getChunk(1).x, 16);
    EXPECT_EQ(sparse.getChunk(2).y, 16);
    EXPECT_FALSE(sparse.getChunk(9).blob);
    EXPECT_TRUE(blobIsSIF(sparse.getChunk(0).blob));
    EXPECT_GT(sparse.getMemorySize(), 36u);
    // The arguments are the x and y margins: left is 0 - 1 = -1.
    const SparseImage::Bounds bounds = sparse.getChunkBounds(1, 2);
    EXPECT_EQ(bounds.left, -1.0f);
    EXPECT_EQ(bounds.bottom, 34.0f);  // y 16 + chunk size 16... with margin 2
    SmartReference<Image> whole = sparse.getReconstitutedImage();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getWidth(), 32u);
    SmartReference<Image> first = chunkImage(16, 51);  // the chunk at (0, 0)
    // 64 bytes are one chunk row, 16 pixels of 4 bytes. The chunk's next row starts 128 bytes into
    // the whole image, so a longer compare would run into the neighbour.
    EXPECT_EQ(std::memcmp(whole->getData(), first->getData(), 64), 0);
    // Without chunks the bounds stay inverted, left above right, so no position lies inside them.
    const SparseImage::Bounds empty = SparseImage().getChunkBounds(0, 0);
    EXPECT_EQ(empty.left, 65536.0f);
    EXPECT_EQ(empty.right, 0.0f);
    EXPECT_FALSE(SparseImage());
}

TEST(SparseImage, FileWritesTurnSIFIntoQIMG)
{
    SparseImage sparse = threeChunks();
    // Chunk size comes from the block; give it one.
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        const std::string bytes = serialize(sparse, hint);
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer serializer(&in, hint);
        SparseImage back;
        back.read(serializer);
        ASSERT_EQ(back.getChunkCount(), 3u);
        // After a round trip with the scene file hint the blob is no longer SIF; with the undo
        // hint it still is.
        EXPECT_EQ(blobIsSIF(back.getChunk(0).blob), hint != Serializer::HintSceneFile);
        // Hash 102 was given third but belongs to (16, 0), the second chunk in sorted order.
        EXPECT_EQ(back.getChunk(1).hash, 102u);
        EXPECT_EQ(back.getChunkSize(), 16u);
        SmartReference<Image> a = sparse.getReconstitutedImage(), b = back.getReconstitutedImage();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(levelBytes(*a), levelBytes(*b));
    }
}

TEST(SparseImage, MissingChunksAndHugeCounts)
{
    SparseImage sparse = threeChunks();
    std::string bytes = serialize(sparse, Serializer::HintUndoHistory);
    // Drop the last raw block: read two chunks and report (2/3).
    const size_t last = bytes.rfind("Blob");
    ASSERT_NE(last, std::string::npos);
    testing::LogCapture log;
    {
        // The cut falls at the tag of the last chunk's block, so the header still promises three
        // chunks while two remain.
        const std::string cut = bytes.substr(0, last);
        MemoryReadStream in(cut.data(), (int64_t)cut.size());
        Serializer serializer(&in, Serializer::HintUndoHistory);
        SparseImage back;
        back.read(serializer);
        EXPECT_EQ(back.getChunkCount(), 2u);
        EXPECT_TRUE(log.contains("Failed to read all the required chunks for sparse image (2/3)"));
    }
    // A block claiming four billion chunks is cut down to what the stream can hold.
    MemoryWriteStream out(0, 256);
    Serializer writer(&out);
    WriteBlock block("Spimage", writer);
    block.write("width", 64u);
    block.write("height", 64u);
    block.write("count", 0xFFFFFFFFu);
    block.write("chnksz", 16u);
    block.commit();
    MemoryReadStream in(out.data, out.length());
    Serializer serializer(&in);
    SparseImage huge;
    huge.read(serializer);
    EXPECT_EQ(huge.getChunkCount(), 0u);
}

TEST(SparseImage, DimensionsBeyondTheDeviceAreRepaired)
{
    // Chunks from x 0 to 4096 in an image said to be 16384 wide (limit 8192 here).
    std::vector<SparseImage::SubImage> subs(2);
    subs[0].image = chunkImage(16, 1);
    subs[1].image = chunkImage(16, 2);
    subs[1].x = 4080;
    SparseImage sparse;
    sparse.fromChunks(subs, ImageDesc(16384, 64, ImageFormat::BGRA8));
    const std::string bytes = serialize(sparse, Serializer::HintUndoHistory);
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer serializer(&in, Serializer::HintUndoHistory);
    SparseImage back;
    testing::LogCapture log(false);
    back.read(serializer);
    // The width becomes the right edge of the outermost chunk, 4080 + 16 = 4096; the height stays
    // 64 although the chunks end at y 16.
    EXPECT_EQ(back.getDesc().width, 4096u);
    EXPECT_TRUE(log.contains("SparseImage found invalid dimensions"));
    EXPECT_TRUE(log.contains("Dimensions changed from 16384 x 64 to 4096 x 64"));
}

TEST(SparseImage, BlobKinds)
{
    SmartReference<Image> image = chunkImage(8, 3);
    MemoryWriteStream dds(0, 1024);
    ASSERT_TRUE(ImageLoader::writeStreamDDS(image, dds));
    SmartReference<Blob> raw(new Blob(new uint8_t[(size_t)dds.length()], (uint64_t)dds.length()));
    std::memcpy(raw->data, dds.data, (size_t)dds.length());
    // blob2Img gets no format argument and must tell a DDS file from its bytes.
    SmartReference<Image> fromDDS = blob2Img(raw);
    ASSERT_TRUE(fromDDS);
    EXPECT_EQ(levelBytes(*fromDDS), levelBytes(*image));
    SmartReference<Blob> q = img2Blob(image, 7, true);
    ASSERT_TRUE(q);
    EXPECT_FALSE(blobIsSIF(q));
    EXPECT_TRUE(blob2Img(q));
    EXPECT_FALSE(blob2Img(nullptr));
    SmartReference<Blob> tiny(new Blob(new uint8_t[3]{1, 2, 3}, 3));
    EXPECT_FALSE(blob2Img(tiny));
    EXPECT_FALSE(img2Blob(makeImage(1, 1, ImageFormat::RGBA8), 0, false));
}

TEST(SparseImage, RebuildClipsAndKeepsOneFormat)
{
    std::vector<SparseImage::SubImage> subs(3);
    subs[0].image = chunkImage(4, 9);
    subs[1].image = chunkImage(4, 5);
    // Two pixels hang over the left and top edges, so only the chunk's last 2 x 2 pixels can land
    // in the image.
    subs[1].x = -2;
    subs[1].y = -2;
    subs[2].image = makeImage(4, 4, ImageFormat::R8, std::vector<uint8_t>(16, 1));
    subs[2].x = 4;
    SmartReference<Image> whole = buildImageFromSparseChunks(subs, 8, 4);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getFormat(), ImageFormat::BGRA8);
    // Byte 16 is the first byte of pixel (4, 0), where the R8 chunk begins.
    EXPECT_EQ(whole->getData()[4 * 4], 0);  // the R8 chunk was skipped
    EXPECT_FALSE(buildImageFromSparseChunks({}, 8, 8));
    std::vector<SparseImage::SubImage> far(1);
    far[0].image = chunkImage(4, 1);
    far[0].x = 70000;
    EXPECT_FALSE(buildImageFromSparseChunks(far, 8, 8));
}

}  // namespace
}  // namespace qorv
