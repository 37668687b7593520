/*
 * Round-trips small painted images through the GPU sparse image passes and checks the results
 * against the pixels they came from. Most tests paint a CPU image, upload it, cut it into hashed
 * chunks, then either compare two chunk sets or rebuild the full picture and compare it byte for
 * byte. Expected chunk counts and positions follow from integer division of the painted
 * coordinates by the chunk size, so changing a rectangle means working those numbers out again.
 * Two pieces of state outlive a single call: the cached GPU programs, released after each test,
 * and the undo verification flag, which the last test switches back off.
 */
#include "image/texture/SparseImageGpu.h"

#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureTestSupport_test.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/ImageTestSupport.h"

namespace qorv {
namespace {

// Fixture for tests that draw on the GPU; it adds the release of the cached programs to the base
// fixture's cleanup.
class SparseImageGpuTest : public testing::TextureProjectTest {
protected:
    void TearDown() override
    {
        // This must come before the base TearDown: the programs have to be dropped while the
        // device still exists.
        releaseSparseImageGpuPrograms();
        TextureProjectTest::TearDown();
    }
};

// A BGRA8 image (the paint layers' format) of zeros with a rectangle of distinct colours painted into it.
SmartReference<Image> paintedImage(uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    // Pixels outside the rectangle must be zero in all four bytes, since a chunk counts as empty
    // only then. A rectangle with equal corners, as in (0, 0, 0, 0), paints nothing and gives a
    // fully empty image.
    SmartReference<Image> image = Image::create(ImageDesc(w, h, ImageFormat::BGRA8), "test");
    std::memset(image->getData(), 0, image->getDataSize());
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            // Rows are stepped by getRowSize() rather than w * 4, so padding at the end of a row
            // would do no harm.
            uint8_t* p = image->getData() + (uint64_t)y * image->getRowSize() + x * 4;
            // The bytes depend on x and y alone, so two images painted over the same area agree
            // there whatever their rectangles are. Values wrap at 256, for example x = 40 gives
            // 281, stored as 25. As 7 is odd, this byte does not repeat within 256 columns.
            p[0] = (uint8_t)(x * 7 + 1);
            p[1] = (uint8_t)(y * 13 + 2);
            p[2] = (uint8_t)(x ^ y);
            // Full alpha keeps each painted pixel non-zero, whatever its colour bytes come to.
            p[3] = 255;
        }
    return image;
}

// Takes BGRA8 images only, since the format is fixed here; the R8 masks further down create their
// textures directly. A single mip level is enough because the tests compare the full-size pixels.
SmartReference<TextureResource> upload(const SmartReference<Image>& image)
{
    rux::TextureDesc desc;
    desc.format = ImageFormat::BGRA8;
    return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1001);
}

// Follows one image through the map, the encoded chunks, both rebuilds and the diff map. The paint
// spans x 40 to 69 and y 10 to 39, so it crosses the chunk borders at 64 and 32 and fills four
// chunks in part.
TEST_F(SparseImageGpuTest, PaintedTextureKeepsOnlyOccupiedChunksAndRebuildsExactly)
{
    // 100 x 70 with 32-pixel chunks: a 4 x 3 grid with partial last column and row. The
    // paint touches chunks (1, 0), (2, 0), (1, 1), (2, 1) and the partial (3, 2).
    SmartReference<Image> source = paintedImage(100, 70, 40, 10, 70, 40);
    // Sets only the alpha byte of column 98 in the last four rows: 98 / 32 = 3 and 66 / 32 = 2.
    // This makes the corner chunk occupied through alpha alone, with its colour bytes still zero.
    for (uint32_t y = 66; y < 70; ++y)
        source->getData()[(uint64_t)y * source->getRowSize() + 98 * 4 + 3] = 9;
    SmartReference<TextureResource> texture = upload(source);
    ASSERT_TRUE(texture);

    SmartReference<Image> map = getSparseChunkMap(&texture->getTexture(), 32, 32);
    ASSERT_TRUE(map);
    EXPECT_EQ(4u, map->getWidth());
    EXPECT_EQ(3u, map->getHeight());

    SparseImage sparse = sparseImageFromTexture(&texture->getTexture(), 32);
    ASSERT_EQ(5u, sparse.getChunkCount());
    EXPECT_EQ(32u, sparse.getChunkSize());
    EXPECT_EQ(100u, sparse.getDesc().width);
    EXPECT_EQ(70u, sparse.getDesc().height);
    // Records that the corner chunk was met at all; without it the size checks in the loop could
    // be skipped unnoticed.
    bool sawPartial = false;
    for (uint32_t i = 0; i < sparse.getChunkCount(); ++i) {
        SparseImage::SubBlob chunk = sparse.getChunk(i);
        EXPECT_NE(0u, chunk.hash);
        SmartReference<Image> decoded = blob2Img(chunk.blob.get());
        ASSERT_TRUE(decoded);
        // Chunk positions are in pixels, not grid cells: (3 * 32, 2 * 32) = (96, 64). What remains
        // there is 100 - 96 = 4 pixels across and 70 - 64 = 6 down.
        if (chunk.x == 96 && chunk.y == 64) {
            sawPartial = true;
            EXPECT_EQ(4u, decoded->getWidth());
            EXPECT_EQ(6u, decoded->getHeight());
        }
    }
    EXPECT_TRUE(sawPartial);

    // The CPU rebuild and the GPU rebuild both give back the source.
    SmartReference<Image> cpu = sparse.getReconstitutedImage();
    ASSERT_TRUE(cpu);
    EXPECT_EQ(0, std::memcmp(cpu->getData(), source->getData(), source->getDataSize()));

    SmartReference<TextureResource> target;
    ASSERT_TRUE(reconstituteToExistingTexture(sparse, target));
    ASSERT_TRUE(target);
    SmartReference<Image> rebuilt = LayerPaintSupport::downloadTexture(target.get(), false);
    ASSERT_TRUE(rebuilt);
    // Equal sizes are required first, so that memcmp cannot read past the end of the rebuilt
    // image.
    ASSERT_EQ(source->getDataSize(), rebuilt->getDataSize());
    EXPECT_EQ(0, std::memcmp(rebuilt->getData(), source->getData(), source->getDataSize()));

    // The diff map marks exactly the chunks where the rebuild and an empty texture differ.
    SmartReference<TextureResource> empty = upload(paintedImage(100, 70, 0, 0, 0, 0));
    SmartReference<Image> diff = getSparseDiffMap(&target->getTexture(), &empty->getTexture(), 32);
    ASSERT_TRUE(diff);
    uint32_t differing = 0;
    // Walks all 4 x 3 cells as one flat array, which holds as long as the 4-byte rows have no
    // padding. The sum ignores position, so the flipped row order of the map does not matter here.
    for (uint32_t i = 0; i < 12; ++i)
        differing += diff->getData()[i] != 0;
    EXPECT_EQ(5u, differing);
}

// Compares two chunk sets of a fully painted image, before and after one byte changes, for both
// ways of hashing.
TEST_F(SparseImageGpuTest, OneChangedChunkChangesOneHash)
{
    // 32-pixel chunks hash in one pass, 64-pixel chunks in two (16 x 16 blocks first).
    for (const int32_t c : {32, 64}) {
        SCOPED_TRACE(c);
        // Every chunk is painted, so the grid size is also the chunk count: 16 for 32-pixel
        // chunks, 4 for 64-pixel ones.
        const uint32_t n = (128 / c) * (128 / c);
        SmartReference<Image> source = paintedImage(128, 128, 0, 0, 128, 128);
        SmartReference<TextureResource> before = upload(source);
        SparseImage a = sparseImageFromTexture(&before->getTexture(), c);
        ASSERT_EQ(n, a.getChunkCount());

        // XOR with a non-zero value is certain to change the byte; here 25 becomes 76. Alpha stays
        // at 255, so the chunk remains occupied and only its hash may differ.
        source->getData()[(uint64_t)70 * source->getRowSize() + 40 * 4] ^= 0x55;
        SmartReference<TextureResource> after = upload(source);
        SparseImage b = sparseImageFromTexture(&after->getTexture(), c);
        ASSERT_EQ(n, b.getChunkCount());
        uint32_t changed = 0;
        for (uint32_t i = 0; i < n; ++i) {
            SparseImage::SubBlob ca = a.getChunk(i), cb = b.getChunk(i);
            // Chunks are paired by index, which means something only if both sets list the same
            // positions in the same order.
            ASSERT_EQ(ca.x, cb.x);
            ASSERT_EQ(ca.y, cb.y);
            if (ca.hash != cb.hash) {
                ++changed;
                // Dividing and multiplying back rounds down to the chunk's origin: pixel (40, 70)
                // lies in the chunk at (32, 64) for c = 32 and at (0, 64) for c = 64.
                EXPECT_EQ(40 / c * c, cb.x);
                EXPECT_EQ(70 / c * c, cb.y);
            }
        }
        EXPECT_EQ(1u, changed);
    }
}

// Tells kept chunks from re-encoded ones by the address of their blob: a chunk that did not change
// must still hold the very blob it had before the update.
TEST_F(SparseImageGpuTest, UpdateReencodesOnlyChangedChunks)
{
    SmartReference<Image> source = paintedImage(128, 128, 0, 0, 128, 128);
    SmartReference<TextureResource> before = upload(source);
    SparseImage sparse = sparseImageFromTexture(&before->getTexture(), 32);
    ASSERT_EQ(16u, sparse.getChunkCount());
    std::vector<SparseImage::SubBlob> old;
    for (uint32_t i = 0; i < 16; ++i)
        old.push_back(sparse.getChunk(i));

    // One pixel changes in chunk (1, 2) and chunk (3, 0) is cleared.
    source->getData()[(uint64_t)70 * source->getRowSize() + 40 * 4] ^= 0x55;
    for (uint32_t y = 0; y < 32; ++y)
        std::memset(source->getData() + (uint64_t)y * source->getRowSize() + 96 * 4, 0, 32 * 4);
    SmartReference<TextureResource> after = upload(source);
    sparse.updateWithDiff(&after->getTexture());
    ASSERT_EQ(15u, sparse.getChunkCount());
    uint32_t reencoded = 0;
    for (uint32_t i = 0; i < sparse.getChunkCount(); ++i) {
        SparseImage::SubBlob chunk = sparse.getChunk(i);
        // The cleared chunk must disappear from the set, which leaves 16 - 1 = 15, rather than
        // stay as an encoded block of zeros.
        EXPECT_FALSE(chunk.x == 96 && chunk.y == 0);
        bool same = false;
        for (const SparseImage::SubBlob& o : old)
            same |= o.blob.get() == chunk.blob.get();
        // No old blob matches, so this chunk was encoded anew. Only the one holding pixel (40,
        // 70), with its origin at (32, 64), may end up here.
        if (!same) {
            ++reencoded;
            EXPECT_EQ(32, chunk.x);
            EXPECT_EQ(64, chunk.y);
        }
    }
    EXPECT_EQ(1u, reencoded);
    SmartReference<Image> cpu = sparse.getReconstitutedImage();
    ASSERT_TRUE(cpu);
    EXPECT_EQ(0, std::memcmp(cpu->getData(), source->getData(), source->getDataSize()));

    // A texture of another size starts over.
    SmartReference<TextureResource> other = upload(paintedImage(64, 64, 0, 0, 10, 10));
    sparse.updateWithDiff(&other->getTexture());
    EXPECT_EQ(64u, sparse.getDesc().width);
    EXPECT_EQ(1u, sparse.getChunkCount());
}

// Builds the target from one sparse image, then brings it to a second one by way of the difference
// and reads it back.
TEST_F(SparseImageGpuTest, DifferenceRebuildMatchesTheNewSource)
{
    SmartReference<Image> first = paintedImage(96, 64, 0, 0, 70, 40);
    SmartReference<TextureResource> firstTexture = upload(first);
    SparseImage a = sparseImageFromTexture(&firstTexture->getTexture(), 32);
    SmartReference<TextureResource> target;
    ASSERT_TRUE(reconstituteToExistingTexture(a, target));
    // Kept to show later that the same texture object was updated in place; a fallback that made a
    // new target would change the pointer.
    TextureResource* shown = target.get();

    // A chunk changes, one is emptied (0, 0), one is new (2, 1).
    SmartReference<Image> second = paintedImage(96, 64, 32, 0, 90, 60);
    // Chunk (1, 0) is fully painted in both images with the same colours, so without this flip its
    // hash would not change. The paint now starts at x = 32, so old pixels to the left survive in
    // the target unless emptied chunks are really cleared.
    second->getData()[(uint64_t)5 * second->getRowSize() + 40 * 4] ^= 0x0f;
    SmartReference<TextureResource> secondTexture = upload(second);
    SparseImage b = sparseImageFromTexture(&secondTexture->getTexture(), 32);
    ASSERT_TRUE(sparseReconstituteToExistingTexture(b, target, a));
    EXPECT_EQ(shown, target.get());
    SmartReference<Image> rebuilt = LayerPaintSupport::downloadTexture(target.get(), false);
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(second->getDataSize(), rebuilt->getDataSize());
    EXPECT_EQ(0, std::memcmp(rebuilt->getData(), second->getData(), second->getDataSize()));
}

// Covers inputs that must yield nothing, and checks after each refused rebuild that the null
// target is still null.
TEST_F(SparseImageGpuTest, EmptyAndRefusedCases)
{
    // Fully transparent: no chunks. A chunk size above the texture's sides is cut down.
    SmartReference<TextureResource> clear = upload(paintedImage(40, 24, 0, 0, 0, 0));
    // The smaller side of 40 x 24 is 24, so the requested 256 becomes 24.
    SparseImage none = sparseImageFromTexture(&clear->getTexture(), 256);
    EXPECT_EQ(0u, none.getChunkCount());
    EXPECT_EQ(24u, none.getChunkSize());

    EXPECT_FALSE(getSparseChunkMap(nullptr, 16, 16));
    EXPECT_FALSE(getSparseChunkMap(&clear->getTexture(), 0, 16));
    EXPECT_EQ(0u, sparseImageFromTexture(nullptr, 16).getChunkCount());
    // A map of another grid is not used to cut chunks.
    SmartReference<Image> wrong = Image::create(ImageDesc(1, 1, ImageFormat::RG16), "test");
    // The right grid for 8-pixel chunks would be 5 x 3. Filling the single cell with 0xff marks it
    // as occupied, so the empty result must come from the size mismatch and not from an empty map.
    std::memset(wrong->getData(), 0xff, wrong->getDataSize());
    EXPECT_TRUE(getSparseChunks(&clear->getTexture(), 8, wrong.get()).empty());

    // 15 x 17 = 255 pixels is not rebuilt and the target stays untouched.
    SmartReference<TextureResource> small = upload(paintedImage(15, 17, 0, 0, 15, 17));
    SparseImage tiny = sparseImageFromTexture(&small->getTexture(), 8);
    // Shows that there are chunks to draw, so the refusal below is due to the pixel count and not
    // to an empty sparse image.
    EXPECT_GT(tiny.getChunkCount(), 0u);
    SmartReference<TextureResource> target;
    EXPECT_FALSE(reconstituteToExistingTexture(tiny, target));
    EXPECT_FALSE(target);

    // A chunk that does not match the image's format (as a damaged file could give) is
    // refused before the target is made or drawn.
    SparseImage mismatched;
    mismatched.fromChunks({{0, 0, 1, paintedImage(16, 16, 0, 0, 16, 16)}}, ImageDesc(32, 32, ImageFormat::R8));
    // fromChunks accepts the BGRA8 chunk under an R8 description, so it is the rebuild that has to
    // turn it down.
    ASSERT_EQ(1u, mismatched.getChunkCount());
    EXPECT_FALSE(reconstituteToExistingTexture(mismatched, target));
    EXPECT_FALSE(target);
}

// Runs both read-back paths on one map and compares them chunk by chunk, order included. The paint
// at x 250 to 299 straddles the border at 256, which gives chunks (0, 0) and (1, 0); the strip at
// x = 995 gives (3, 2).
TEST_F(SparseImageGpuTest, PackedReadBackGivesTheSameChunksAsTheWholeOne)
{
    // 1000 x 600 with 256-pixel chunks: a 4 x 3 grid, the last column 232 wide and the
    // last row 88 tall. Paint reaches the bottom-right partial chunk and two others.
    SmartReference<Image> source = paintedImage(1000, 600, 250, 100, 300, 140);
    for (uint32_t y = 590; y < 600; ++y)
        source->getData()[(uint64_t)y * source->getRowSize() + 995 * 4 + 3] = 7;
    SmartReference<TextureResource> texture = upload(source);
    SmartReference<Image> map = getSparseChunkMap(&texture->getTexture(), 256, 256);
    ASSERT_TRUE(map);
    ASSERT_EQ(4u, map->getWidth());
    ASSERT_EQ(3u, map->getHeight());
    std::vector<SparseImage::SubImage> whole = getSparseChunks(&texture->getTexture(), 256, map.get());
    std::vector<SparseImage::SubImage> packed = getSparseChunks2(&texture->getTexture(), 256, map.get());
    ASSERT_EQ(3u, whole.size());
    ASSERT_EQ(whole.size(), packed.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(whole[i].x, packed[i].x);
        EXPECT_EQ(whole[i].y, packed[i].y);
        EXPECT_EQ(whole[i].hash, packed[i].hash);
        ASSERT_EQ(whole[i].image->getWidth(), packed[i].image->getWidth());
        ASSERT_EQ(whole[i].image->getHeight(), packed[i].image->getHeight());
        EXPECT_EQ(0, std::memcmp(whole[i].image->getData(), packed[i].image->getData(),
                                 whole[i].image->getDataSize()));
    }
    // Relies on the bottom-right chunk being listed last. Its size is what remains of the image:
    // 1000 - 3 * 256 = 232 and 600 - 2 * 256 = 88.
    EXPECT_EQ(232u, whole.back().image->getWidth());
    EXPECT_EQ(88u, whole.back().image->getHeight());
    // Three of twelve cells: the sparse image takes the packed path and still rebuilds.
    SparseImage sparse = sparseImageFromTexture(&texture->getTexture(), 256);
    SmartReference<Image> cpu = sparse.getReconstitutedImage();
    ASSERT_TRUE(cpu);
    EXPECT_EQ(0, std::memcmp(cpu->getData(), source->getData(), source->getDataSize()));
}

// Checks the measured coverage against a mean worked out by hand, and that measuring it leaves the
// hashes as they were.
TEST_F(SparseImageGpuTest, CoverageIsTheMeanOfTheFirstChannel)
{
    // R8 mask 64 x 64: the left half full (255), a quarter of the right half at 128.
    SmartReference<Image> mask = Image::create(ImageDesc(64, 64, ImageFormat::R8), "mask");
    std::memset(mask->getData(), 0, mask->getDataSize());
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            mask->getData()[(uint64_t)y * mask->getRowSize() + x] = x < 32 ? 255 : (y < 32 && x < 48 ? 128 : 0);
    rux::TextureDesc desc;
    desc.format = ImageFormat::R8;
    SmartReference<TextureResource> texture = TextureResource::create(desc, mask, TextureFlags::MipOneLevel, 1001);
    ASSERT_TRUE(texture);
    // The half at 255 counts as 2048 full pixels and the 16 x 32 patch at 128 as about 257, so the
    // mean is about 2305 / 4096 = 0.563.
    const float expected = (0.5f * 64 * 64 + (128.0f / 255.0f) * 16 * 32) / (64 * 64);
    // 8-pixel chunks in one pass, 32-pixel chunks through 16 x 16 blocks.
    for (uint32_t c : {8u, 32u}) {
        SCOPED_TRACE(c);
        // Starts outside the range 0 to 1, so a call that never writes the result fails the check.
        float coverage = -1.0f;
        SmartReference<Image> withCoverage = getSparseChunkMap(&texture->getTexture(), c, c, &coverage, nullptr);
        SmartReference<Image> plain = getSparseChunkMap(&texture->getTexture(), c, c);
        ASSERT_TRUE(withCoverage && plain);
        EXPECT_NEAR(expected, coverage, 1.0f / 512);
        EXPECT_EQ(0, std::memcmp(withCoverage->getData(), plain->getData(), plain->getDataSize()));
    }
    // An odd-sized image: partial edge blocks are weighted by the pixels they cover.
    SmartReference<Image> full = Image::create(ImageDesc(40, 40, ImageFormat::R8), "mask");
    std::memset(full->getData(), 255, full->getDataSize());
    SmartReference<TextureResource> fullTexture = TextureResource::create(desc, full, TextureFlags::MipOneLevel, 1001);
    float coverage = 0.0f;
    // The 2 x 2 grid of 32-pixel chunks spans 64 x 64, but only 40 x 40 of it is image. Counting
    // the uncovered part as zero would give 1600 / 4096, about 0.39, instead of 1.
    ASSERT_TRUE(getSparseChunkMap(&fullTexture->getTexture(), 32, 32, &coverage, nullptr));
    EXPECT_NEAR(1.0f, coverage, 1.0f / 512);
}

// Checks the properties of an uploaded texture, then the error logged for changed chunks during
// undo verification.
TEST_F(SparseImageGpuTest, UploadAndUndoVerification)
{
    SmartReference<Image> image = paintedImage(20, 12, 0, 0, 20, 12);
    rux::TextureDesc srgb;
    // Only the sRGB choice is set here; size and format must come from the image.
    srgb.sRGB = true;
    SmartReference<TextureResource> texture;
    EXPECT_FALSE(subImageToTexture(nullptr, srgb, texture));
    ASSERT_TRUE(subImageToTexture(image.get(), srgb, texture));
    ASSERT_TRUE(texture);
    EXPECT_EQ(20u, texture->getDesc().width);
    EXPECT_EQ(12u, texture->getDesc().height);
    EXPECT_EQ(ImageFormat::BGRA8, texture->getDesc().format);
    EXPECT_TRUE(texture->getDesc().sRGB);
    EXPECT_EQ(1u, texture->getDesc().mipLevels);
    EXPECT_FALSE(texture->getDesc().renderTarget);

    SmartReference<Image> source = paintedImage(64, 64, 0, 0, 64, 64);
    SmartReference<TextureResource> before = upload(source);
    SparseImage sparse = sparseImageFromTexture(&before->getTexture(), 32);
    // Byte 5 belongs to pixel (1, 0), so exactly one chunk, the one at the origin, gets a new
    // hash.
    source->getData()[5] ^= 1;
    SmartReference<TextureResource> after = upload(source);
    for (bool verifying : {false, true}) {
        // Each round updates a fresh copy, because the update takes in the new chunk and a second
        // one on the same object would find nothing changed.
        SparseImage copy = sparse;
        testing::LogCapture log;
        setUndoVerificationPass(verifying);
        copy.updateWithDiff(&after->getTexture());
        // The flag is not tied to the sparse image, so it is cleared before the check to keep it
        // from reaching later updates.
        setUndoVerificationPass(false);
        EXPECT_EQ(verifying, log.contains("Sparse image delta detected during undo verification"));
    }
}

}  // namespace
}  // namespace qorv
