// On the device: output texture sets reuse pooled textures of equal description and
// make new ones for the rest.
#include "texproject/compositor/TextureSetPool.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace qorv {
namespace {

class TextureSetPoolGpu : public rux::test::GpuTest {};

std::vector<PaintingTile> poolTestTiles(std::initializer_list<int32_t> columns, uint32_t size)
{
    std::vector<PaintingTile> tiles;
    for (int32_t u : columns) {
        PaintingTileDesc desc;
        desc.width = desc.height = size;
        desc.tile = UDIMTile{u, 0};
        tiles.emplace_back(desc, true, nullptr);
    }
    return tiles;
}

TEST_F(TextureSetPoolGpu, EqualDescriptionsAreReusedTheRestIsNew)
{
    const ChannelFormat format(4, 16, false);
    SmartReference<TextureResourceSet> old = createTextureSet(poolTestTiles({0, 1}, 64), format, false);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->getEntries().size(), 2u);
    const std::set<const TextureResource*> before{old->getEntries()[0].get(), old->getEntries()[1].get()};
    EXPECT_TRUE(old->getEntries()[0]->getTexture().getDesc().renderTarget);

    // Same size and format on other tiles: both reused, with the new UDIM numbers.
    {
        TextureSetPool pool = recycleTextureSet(*old);
        EXPECT_EQ(pool.size(), 2u);
        SmartReference<TextureResourceSet> again = createTextureSet(poolTestTiles({2, 3}, 64), format, false, pool);
        ASSERT_EQ(again->getEntries().size(), 2u);
        for (const SmartReference<TextureResource>& texture : again->getEntries())
            EXPECT_TRUE(before.count(texture.get()));
        EXPECT_EQ(again->getEntries()[0]->getTile(), 1003u);
        EXPECT_EQ(again->getEntries()[1]->getTile(), 1004u);
        EXPECT_TRUE(pool.empty());
    }
    // Three tiles of the description with two pooled: two reused, one new.
    {
        TextureSetPool pool = recycleTextureSet(*old);
        SmartReference<TextureResourceSet> three = createTextureSet(poolTestTiles({0, 1, 2}, 64), format, false, pool);
        ASSERT_EQ(three->getEntries().size(), 3u);
        int reused = 0;
        for (const SmartReference<TextureResource>& texture : three->getEntries())
            reused += before.count(texture.get()) ? 1 : 0;
        EXPECT_EQ(reused, 2);
    }
    // Another size, or mip levels: new textures; the pooled ones stay in the pool.
    {
        TextureSetPool pool = recycleTextureSet(*old);
        SmartReference<TextureResourceSet> other = createTextureSet(poolTestTiles({0}, 32), format, false, pool);
        EXPECT_FALSE(before.count(other->getEntries()[0].get()));
        SmartReference<TextureResourceSet> mipped = createTextureSet(poolTestTiles({0}, 64), format, true, pool);
        EXPECT_FALSE(before.count(mipped->getEntries()[0].get()));
        EXPECT_GT(mipped->getEntries()[0]->getTexture().getDesc().mipLevels, 1);
        EXPECT_EQ(pool.size(), 2u);
    }
    EXPECT_TRUE(createTextureSet({}, format, false)->getEntries().empty());
}

} // namespace
} // namespace qorv
