// One texel of a texture set read back on the device: tiles, filtering and the tables.
#include "render/VPToolSingleSample.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"

#include <cmath>

namespace qorv {
namespace {

// Builds small textures on the device whose texel colours tell which tile and which texel a sample
// came from.
class SingleSampleGpuTest : public rux::test::GpuTest {
protected:
    // A w x 1 texture of the given RGBA texels on a UDIM tile (0: none).
    static SmartReference<TextureResource> texelRow(const std::vector<std::array<uint8_t, 4>>& texels, uint32_t tile)
    {
        const uint32_t w = uint32_t(texels.size());
        SmartReference<Image> image(new Image(ImageDesc(w, 1, ImageFormat::RGBA8)));
        // One texel takes 4 bytes, so texel i starts at byte 4 * i of the single row.
        for (uint32_t i = 0; i < w; ++i)
            std::memcpy(image->getData() + 4 * i, texels[i].data(), 4);
        rux::TextureDesc desc;
        desc.width = uint16_t(w);
        desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_RGBA8;
        desc.global = true;
        return TextureResource::create(desc, image, TextureFlags::MipOneLevel, tile);
    }
};

TEST_F(SingleSampleGpuTest, TilesFilteringAndEmptySlots)
{
    // Two tiles side by side, each two texels wide. At u = 1.25 the second tile is read at 0.25,
    // the centre of its left texel, and 1.75 gives the centre of the right one. At 1.5 the point
    // lies on their border, so linear filtering takes half of each.
    SmartReference<TextureResourceSet> set = TextureResourceSet::create(TextureResourceSet::TextureList{
        texelRow({{255, 0, 0, 255}, {255, 0, 0, 255}}, 1001),
        texelRow({{0, 255, 0, 255}, {0, 0, 255, 255}}, 1002),
    });
    ASSERT_EQ(set->getColumns(), 2);
    struct Case {
        const char* what;
        float uv[2];
        bool nearest;
        bool intoSecondTile;
        float expected[4];
    };
    const Case cases[] = {
        {"tile 1001 is red", {0.5f, 0.5f}, true, false, {1, 0, 0, 1}},
        {"tile 1002, left texel green", {1.25f, 0.5f}, true, false, {0, 1, 0, 1}},
        {"tile 1002, right texel blue", {1.75f, 0.5f}, true, false, {0, 0, 1, 1}},
        {"linear between the two texels", {1.5f, 0.5f}, false, false, {0, 0.5f, 0.5f, 1}},
        {"a point moved into tile 2 reads it", {0.25f, 0.5f}, true, true, {0, 1, 0, 1}},
        {"a negative point moved into tile 2", {-0.75f, 0.5f}, true, true, {0, 1, 0, 1}},
        {"no texture on tile 1003", {2.5f, 0.5f}, true, false, {0, 0, 0, 0}},
        {"no tile left of the first", {-0.5f, 0.5f}, true, false, {0, 0, 0, 0}},
    };
    util::SingleSample sampler;
    // Column 1 of row 0, which is tile 1002. Moving a point there keeps its place within the tile:
    // both 0.25 and -0.75 land at 0.25 and read green.
    const UDIMTile second{1, 0};
    for (const Case& c : cases) {
        ASSERT_TRUE(sampler.execute(c.uv, set.get(), c.nearest, c.intoSecondTile ? &second : nullptr)) << c.what;
        // Starts at -1, a value no case expects, so a read that wrote nothing would not pass as
        // the transparent black of an empty tile.
        float value[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(sampler.read(value)) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(value[i], c.expected[i], 0.01f) << c.what << " channel " << i;
    }
}

TEST_F(SingleSampleGpuTest, NothingToReadBeforeASampleOrFromAnEmptySet)
{
    util::SingleSample sampler;
    float value[4];
    EXPECT_FALSE(sampler.read(value));
    const float uv[2] = {0.5f, 0.5f};
    EXPECT_FALSE(sampler.execute(uv, nullptr, true));
    SmartReference<TextureResourceSet> empty = TextureResourceSet::create();
    EXPECT_FALSE(sampler.execute(uv, empty.get(), true));
    // The two refused samples above must not leave a result behind.
    EXPECT_FALSE(sampler.read(value));
}

TEST_F(SingleSampleGpuTest, TablesMarkEveryTextureEvenAtGlobalIndexZero)
{
    SmartReference<TextureResource> first = texelRow({{9, 9, 9, 255}}, 0);
    SmartReference<TextureResource> fifth = texelRow({{9, 9, 9, 255}}, 1005);
    // Index 0 is the hard case: stored unchanged, it would look the same as a slot without a
    // texture.
    ASSERT_TRUE(first->getTexture().setGlobalResourceIndex(0));
    SmartReference<TextureResourceSet> set = TextureResourceSet::create(TextureResourceSet::TextureList{first, fifth});
    const util::SingleSample::Tables tables = util::SingleSample::makeTables(*set);
    // The low 30 bits hold the index plus one, which leaves 0 for an empty slot.
    EXPECT_EQ(tables.entries[0] & 0x3FFFFFFFu, 1u);  // global index 0, stored as 1
    EXPECT_EQ(tables.entries[0] >> 30, 3u);          // four channels
    // Tile 1005 belongs in slot 4, counted from 1001, while the texture without a tile takes slot
    // 0.
    EXPECT_EQ(tables.entries[4] & 0x3FFFFFFFu, uint32_t(fifth->getTexture().getGlobalResourceIndex()) + 1u);
    for (int slot : {1, 2, 3, 5})
        EXPECT_EQ(tables.entries[size_t(slot)], 0u) << slot;
}

}  // namespace
}  // namespace qorv
