// Neutral textures on the device: the shared ones load with their content, per-tile
// transparent and white tiles carry their UDIM number and are shared by later sets, and
// a sparse set fills only the tiles its own set lacks.
#include "texproject/LayerUtil.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/LayerProject.h"
#include "texproject/UDIMTilesTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class NeutralTexturesGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        useUDIMTiles(project, 16, {UDIMTile{0, 0}, UDIMTile{1, 0}});
    }
    // The first texel's BGRA bytes.
    static std::vector<int> firstNeutralTexel(rux::Texture& texture)
    {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        if (!image || !image->getData())
            return {};
        const uint8_t* p = image->getData();
        return {p[0], p[1], p[2], p[3]};
    }
    LayerProject project;
};

TEST_F(NeutralTexturesGpu, SharedTexturesLoadOnce)
{
    rux::Texture* white = LayerUtil::getWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(LayerUtil::getWhiteTexture(), white);
    for (rux::Texture* t : {LayerUtil::getBlackTexture(), LayerUtil::getFlatNormalTexture(),
                            LayerUtil::getFlatGrayTexture(), LayerUtil::getBlackTransparentTexture()}) {
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t, white);
    }
    EXPECT_EQ(LayerUtil::getBlackTransparentTexture(), LayerUtil::getBlackTransparentTexture());
    EXPECT_EQ(firstNeutralTexel(*white), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(firstNeutralTexel(*LayerUtil::getBlackTexture()), (std::vector<int>{0, 0, 0, 255}));
    // A tile's mask with nothing selected: no texel of it lets a pass through.
    EXPECT_EQ(firstNeutralTexel(*LayerUtil::getBlackTransparentTexture()), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(NeutralTexturesGpu, PerTileSetsShareTheirTiles)
{
    ASSERT_EQ(project.getPaintingTiles().size(), 2u);
    SmartReference<TextureResourceSet> blank = LayerUtil::getBlankTextureSet(project.getPaintingTiles());
    SmartReference<TextureResourceSet> again = LayerUtil::getBlankTextureSet(project.getPaintingTiles());
    SmartReference<TextureResourceSet> white = LayerUtil::getWhiteTextureSet(project.getPaintingTiles());
    ASSERT_TRUE(blank && again && white);
    for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        SCOPED_TRACE(tile.toString());
        ASSERT_NE(blank->at(tile), nullptr);
        EXPECT_EQ(blank->at(tile), again->at(tile));
        EXPECT_EQ(blank->at(tile)->getTile(), tile.toUDIMIndex());
        ASSERT_NE(white->at(tile), nullptr);
        EXPECT_NE(white->at(tile), blank->at(tile));
        EXPECT_EQ(firstNeutralTexel(blank->at(tile)->getTexture()), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(firstNeutralTexel(white->at(tile)->getTexture()), (std::vector<int>{255, 255, 255, 255}));
    }
    EXPECT_NE(blank->at(UDIMTile{0, 0}), blank->at(UDIMTile{1, 0}));

    // A sparse set keeps its own tile and fills the other with a transparent one.
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    SmartReference<TextureResource> own = TextureResource::create(desc, SmartReference<Image>(), 0, 1002);
    SmartReference<TextureResourceSet> ownSet = TextureResourceSet::create(own);
    SmartReference<TextureResourceSet> sparse = LayerUtil::getSparseTextureSet(project.getPaintingTiles(), ownSet.get());
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->at(UDIMTile{1, 0}), own.get());
    ASSERT_NE(sparse->at(UDIMTile{0, 0}), nullptr);
    EXPECT_EQ(sparse->at(UDIMTile{0, 0})->getTile(), 1001u);
    EXPECT_EQ(firstNeutralTexel(sparse->at(UDIMTile{0, 0})->getTexture()), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qorv
