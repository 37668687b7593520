/*
 * Builds sparse arrays from masks, coverage maps and hashes and checks the table, the layer count
 * and the chunks drawn back. The fixture makes a 64 x 64 image of 16 patterned chunks, uploads it
 * and cuts single chunks out of a downloaded result, so that source and result can be compared
 * chunk by chunk. Tests change the static reserveEmptyLayer and fill shared GPU caches, which
 * TearDown() resets before the base class runs its own.
 */
#include "image/texture/SparseTextureArray.h"

#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureTestSupport_test.h"

#include "geometry/SparseData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace qorv {
namespace {

// kGrid must stay kSize / kChunk, here 64 / 16 = 4: the tests pass lists of 16 entries written out
// for this grid.
constexpr uint32_t kSize = 64, kChunk = 16, kGrid = 4;

class SparseTextureArrayTest : public testing::TextureProjectTest {
protected:
    // The mask test ends with the static flag set to true, so without this reset the next test
    // would get an extra layer. Shared GPU objects go before the base class tears down.
    void TearDown() override
    {
        SparseTextureArray::reserveEmptyLayer = false;
        SparseTextureArray::releaseShared();
        releaseSparseImageGpuPrograms();
        TextureProjectTest::TearDown();
    }
    // Each chunk (j, g) filled with a pattern of `seeds[g * 4 + j]`; seed 0 leaves it zero.
    // Chunks with equal seeds have equal content.
    SmartReference<Image> chunkImage(const std::vector<uint32_t>& seeds, uint8_t format)
    {
        SmartReference<Image> image = Image::create(ImageDesc(kSize, kSize, format), "test");
        std::memset(image->getData(), 0, image->getDataSize());
        const uint32_t px = image->getPixelSize();
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x) {
                // Pixel (20, 5) lies in chunk column 20 / 16 = 1, row 5 / 16 = 0, and takes
                // seeds[1].
                const uint32_t seed = seeds[(y / kChunk) * kGrid + x / kChunk];
                if (!seed)
                    continue;
                uint8_t* p = image->getData() + (uint64_t)y * image->getRowSize() + x * px;
                // Coordinates are taken within the chunk, so equal seeds give equal bytes anywhere
                // in the image. Setting the lowest bit keeps every byte of a seeded chunk nonzero,
                // so none of it can pass for a cleared chunk.
                for (uint32_t c = 0; c < px; ++c)
                    p[c] = uint8_t(seed * 31 + (x % kChunk) * 5 + (y % kChunk) * 3 + c * 17) | 1;
            }
        return image;
    }
    SmartReference<TextureResource> upload(const SmartReference<Image>& image)
    {
        // renderTarget is not set here, and the refusal test relies on that. The size comes from
        // the image.
        rux::TextureDesc d;
        d.format = image->getFormat();
        return TextureResource::create(d, image, TextureFlags::MipOneLevel, 1001);
    }
    // The chunk (j, g) of an image as bytes.
    static std::vector<uint8_t> chunkBytes(const Image& image, uint32_t j, uint32_t g)
    {
        std::vector<uint8_t> out;
        const uint32_t px = image.getPixelSize();
        // A chunk's rows lie a full image row apart, so they are collected one by one: 16 rows of
        // 16 * 4 = 64 bytes for BGRA8, 1024 in all.
        for (uint32_t y = g * kChunk; y < (g + 1) * kChunk; ++y) {
            const uint8_t* row = image.getData() + (uint64_t)y * image.getRowSize() + j * kChunk * px;
            out.insert(out.end(), row, row + kChunk * px);
        }
        return out;
    }
};

TEST_F(SparseTextureArrayTest, MaskKeepsMarkedChunksInTheirOwnLayers)
{
    // Seeds 1 to 16 leave no chunk empty, so zeros in the rebuilt image can only come from a
    // dropped chunk.
    std::vector<uint32_t> seeds(16);
    for (uint32_t i = 0; i < 16; ++i)
        seeds[i] = i + 1;
    SmartReference<Image> source = chunkImage(seeds, ImageFormat::BGRA8);
    SmartReference<TextureResource> texture = upload(source);
    std::vector<uint8_t> mask(16, 0);
    mask[1] = mask[6] = mask[15] = 1;  // (1, 0), (2, 1), (3, 3)

    for (bool reserve : {false, true}) {
        SCOPED_TRACE(reserve);
        SparseTextureArray::reserveEmptyLayer = reserve;
        SparseTextureArray array;
        array.fromMask(&texture->getTexture(), mask.data(), kGrid, kGrid, SparseTextureArray::kKeepFormat);
        ASSERT_TRUE(array.getArrayTexture());
        EXPECT_EQ(reserve ? 4u : 3u, array.getArrayTexture()->getDesc().depth);
        EXPECT_EQ(ImageFormat::BGRA8, array.getSourceDesc().format);
        // Unmarked chunks point to the reserved layer, which sits behind the three kept layers 0
        // to 2.
        const int32_t off = reserve ? 3 : -1;
        EXPECT_EQ((std::vector<int32_t>{off, 0, off, off, off, off, 1, off, off, off, off, off, off, off, off, 2}),
                  array.getTable());
        ASSERT_TRUE(array.getAtlas());
        SmartReference<Image> atlas = LayerPaintSupport::downloadTexture(array.getAtlas(), false);
        ASSERT_TRUE(atlas);
        const uint16_t* cells = (const uint16_t*)atlas->getData();
        EXPECT_EQ(0u, cells[3 * kGrid + 1]);  // atlas rows are stored last row first
        EXPECT_EQ(2u, cells[0 * kGrid + 3]);
        // Cell 0 belongs to the unmarked chunk (0, 3). It is 0xFFFF in both passes, even when the
        // table sends that chunk to layer 3.
        EXPECT_EQ(0xFFFFu, cells[0]);

        SmartReference<TextureResource> rebuilt = array.reconstitute();
        ASSERT_TRUE(rebuilt);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(rebuilt.get(), false);
        ASSERT_TRUE(back);
        for (uint32_t g = 0; g < kGrid; ++g)
            for (uint32_t j = 0; j < kGrid; ++j) {
                const bool kept = mask[g * kGrid + j] != 0;
                std::vector<uint8_t> got = chunkBytes(*back, j, g);
                if (kept) {
                    EXPECT_EQ(chunkBytes(*source, j, g), got) << j << "," << g;
                } else if (!reserve) {
                    EXPECT_EQ(std::vector<uint8_t>(got.size(), 0), got) << j << "," << g;
                }
            }
        if (reserve) {  // unmarked chunks show the cleared reserved layer
            EXPECT_EQ(std::vector<uint8_t>(kChunk * kChunk * 4, 0), chunkBytes(*back, 0, 0));
        }
    }
}

// A 16 x 16 coverage map picks the layers: full keeps every block whatever its bytes,
// empty none, partial the marked ones.
TEST_F(SparseTextureArrayTest, CoverageMapsPickTheirBlocks)
{
    // A 256 x 256 texture gives 16 x 16 pixels a block. It is created without data because the
    // test looks at layers and table, not at pixels.
    rux::TextureDesc desc;
    desc.width = desc.height = 256;
    desc.format = ImageFormat::R8;
    desc.renderTarget = true;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, TextureFlags::MipOneLevel, 1001);
    ASSERT_TRUE(texture);
    std::vector<uint32_t> values(256, 0);
    // Block 17 is row 1, column 1. In row order the three blocks get layers 0, 1 and 2.
    values[0] = values[17] = values[255] = 9;
    SparseData_t<16, 16> partial(values.data(), 16, 16);
    SparseData_t<16, 16> full;
    full.setFull(); // its bytes are all 0
    SparseData_t<16, 16> empty(std::vector<uint32_t>(256, 0).data(), 16, 16);
    empty.mask[40] = 1; // a stale byte the state overrides

    struct CoverageArrayCase {
        const char* name;
        SparseData_t<16, 16> coverage;
        uint32_t layers;
        uint32_t kept;
    };
    // The empty map still has one layer, the minimum that fromMask() creates, though no table
    // entry points to it.
    const CoverageArrayCase cases[] = {{"partial", partial, 3, 3}, {"full", full, 256, 256}, {"empty", empty, 1, 0}};
    for (const CoverageArrayCase& c : cases) {
        SCOPED_TRACE(c.name);
        SparseTextureArray array(&texture->getTexture(), c.coverage, SparseTextureArray::kKeepFormat);
        ASSERT_TRUE(array.getArrayTexture());
        EXPECT_EQ(array.getArrayTexture()->getDesc().depth, c.layers);
        // Counting entries of 0 or more works only while reserveEmptyLayer is off; otherwise
        // unmarked blocks would hold a layer number too.
        uint32_t kept = 0;
        for (int32_t layer : array.getTable())
            kept += layer >= 0;
        EXPECT_EQ(kept, c.kept);
        if (c.kept == 3) {
            EXPECT_EQ(array.getTable()[0], 0);
            EXPECT_EQ(array.getTable()[17], 1);
            EXPECT_EQ(array.getTable()[255], 2);
        }
    }
    EXPECT_EQ(full.mask[0], 0u) << "the map is taken by value";
    EXPECT_FALSE(SparseTextureArray().getArrayTexture());
}

TEST_F(SparseTextureArrayTest, EmptyMasksAndRefusals)
{
    SmartReference<TextureResource> texture = upload(chunkImage(std::vector<uint32_t>(16, 1), ImageFormat::BGRA8));
    std::vector<uint8_t> none(16, 0);
    SparseTextureArray array;
    array.fromMask(&texture->getTexture(), none.data(), kGrid, kGrid, SparseTextureArray::kKeepFormat);
    ASSERT_TRUE(array.getArrayTexture());
    EXPECT_EQ(1u, array.getArrayTexture()->getDesc().depth);
    EXPECT_EQ(std::vector<int32_t>(16, -1), array.getTable());

    // Invalid input empties the object.
    for (auto build : {+[](SparseTextureArray& a, rux::Texture*, const uint8_t* m) { a.fromMask(nullptr, m, 4, 4, 45); },
                       +[](SparseTextureArray& a, rux::Texture* t, const uint8_t*) { a.fromMask(t, nullptr, 4, 4, 45); },
                       +[](SparseTextureArray& a, rux::Texture* t, const uint8_t* m) { a.fromMask(t, m, 0, 4, 45); },
                       +[](SparseTextureArray& a, rux::Texture* t, const uint8_t* m) { a.fromMask(t, m, 4, 4, 38); },
                       +[](SparseTextureArray& a, rux::Texture* t, const uint8_t* m) { a.fromMask(t, m, 65, 1, 45); }}) {
        // Starts from a finished build, so the checks below show that the refused call emptied the
        // object.
        SparseTextureArray emptied;
        emptied.fromMask(&texture->getTexture(), none.data(), kGrid, kGrid, SparseTextureArray::kKeepFormat);
        // The unary plus turns each lambda into a function pointer, which gives the list one
        // element type. The last entry asks for 65 columns in 64 pixels, which would make chunks 0
        // pixels wide.
        build(emptied, &texture->getTexture(), none.data());
        EXPECT_EQ(0u, emptied.getColumns());
        EXPECT_FALSE(emptied.getArrayTexture());
        EXPECT_FALSE(emptied.reconstitute());
    }

    // Reconstitution into a texture that is not a render target is refused.
    testing::LogCapture log(false);
    // array still holds its one layer from the empty mask, so the refusal is due to the target
    // alone.
    EXPECT_FALSE(array.reconstitute(&texture->getTexture()));
    EXPECT_TRUE(log.contains("Can't reconstitute SparseTextureArray to a non-render target"));
    EXPECT_FALSE(array.reconstitute(nullptr));
}

TEST_F(SparseTextureArrayTest, EqualHashesShareOneLayerAndHashZeroIsCleared)
{
    // Seeds double as hashes: equal hashes, equal content; seed 0 is an empty chunk.
    const std::vector<uint32_t> seeds = {7, 7, 0, 3, 3, 9, 0, 7, 0, 0, 0, 0, 9, 9, 3, 7};
    SmartReference<Image> source = chunkImage(seeds, ImageFormat::BGRA8);
    SmartReference<TextureResource> texture = upload(source);
    SparseTextureArray array;
    // The seeds can serve as hashes because equal seeds give equal chunks; fromHashes() copies the
    // first chunk of each hash and leaves the others unread.
    array.fromHashes(&texture->getTexture(), seeds.data(), kGrid, kGrid, SparseTextureArray::kKeepFormat);
    ASSERT_TRUE(array.getArrayTexture());
    EXPECT_EQ(4u, array.getArrayTexture()->getDesc().depth);  // 0, 3, 7, 9
    // Layers follow ascending hash order.
    const std::vector<int32_t> expected = {2, 2, 0, 1, 1, 3, 0, 2, 0, 0, 0, 0, 3, 3, 1, 2};
    EXPECT_EQ(expected, array.getTable());
    SmartReference<TextureResource> rebuilt = array.reconstitute();
    ASSERT_TRUE(rebuilt);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(rebuilt.get(), false);
    ASSERT_TRUE(back);
    // The full compare covers shared layers too: chunk 15 is drawn from the layer that was filled
    // from chunk 0.
    EXPECT_EQ(0, std::memcmp(back->getData(), source->getData(), source->getDataSize()));

    // The chunks differ in content here, yet share a layer: the hashes alone decide.
    std::vector<uint32_t> same(16, 42);
    SparseTextureArray one;
    one.fromHashes(&texture->getTexture(), same.data(), kGrid, kGrid, SparseTextureArray::kKeepFormat);
    ASSERT_TRUE(one.getArrayTexture());
    EXPECT_EQ(1u, one.getArrayTexture()->getDesc().depth);
    EXPECT_EQ(std::vector<int32_t>(16, 0), one.getTable());
}

TEST_F(SparseTextureArrayTest, Bc4LayersComeBackAsOneEightBitChannel)
{
    const std::vector<uint32_t> seeds = {5, 0, 5, 2, 0, 0, 2, 2, 5, 5, 0, 0, 2, 0, 5, 0};
    SmartReference<Image> source = chunkImage(seeds, ImageFormat::R8);
    SmartReference<TextureResource> texture = upload(source);
    SparseTextureArray array;
    // The requested BC4 replaces the texture's own R8, so chunks go through the compressor and
    // hash 0 is compressed from the shared zero texture.
    array.fromHashes(&texture->getTexture(), seeds.data(), kGrid, kGrid, rux::PIXEL_FORMAT_BC4);
    ASSERT_TRUE(array.getArrayTexture());
    EXPECT_EQ(rux::PIXEL_FORMAT_BC4, array.getArrayTexture()->getDesc().format);
    EXPECT_EQ(3u, array.getArrayTexture()->getDesc().depth);
    SmartReference<TextureResource> rebuilt = array.reconstitute();
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(ImageFormat::R8, rebuilt->getDesc().format);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(rebuilt.get(), false);
    ASSERT_TRUE(back);
    int worst = 0;
    for (uint32_t g = 0; g < kGrid; ++g)
        for (uint32_t j = 0; j < kGrid; ++j) {
            std::vector<uint8_t> want = chunkBytes(*source, j, g), got = chunkBytes(*back, j, g);
            for (size_t i = 0; i < want.size(); ++i) {
                if (seeds[g * kGrid + j] == 0) {
                    ASSERT_EQ(0, got[i]) << j << "," << g;  // the zero chunk stays exactly zero
                worst = std::max(worst, std::abs(int(want[i]) - int(got[i])));
                }
            }
        }
    EXPECT_LE(worst, 24);  // BC4 keeps 8 levels between two end points per 4 x 4 block
}

}  // namespace
}  // namespace qorv
