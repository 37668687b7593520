// On the device: an input-map image is uploaded from the mip level that fits the wanted
// size (its chain made first when it has none), never enlarged, and the flip flag turns
// the upload upside down while the kept image stays as read.
#include "texproject/InputMapLoader.h"

#include "core/Resource.h"
#include "core/StreamTestFolder_test.h"
#include "image/codecs/ImageLoader.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

class InputMapLoaderGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
};

rux::TextureDesc wanted(uint32_t width, uint32_t height)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sRGB = false;
    desc.mipLevels = 1;
    return desc;
}

TEST_F(InputMapLoaderGpu, TheUploadStartsAtTheLevelThatFits)
{
    struct Case {
        uint32_t imageW, imageH, wantW, wantH;
        uint32_t gotW, gotH;
        bool chainMade;
    };
    const Case cases[] = {
        {64, 64, 16, 16, 16, 16, true},  // two halvings
        {64, 32, 16, 16, 16, 8, true},   // halved until both fit
        {64, 64, 64, 64, 64, 64, false},
        {32, 32, 64, 64, 32, 32, false},  // never enlarged
        {48, 48, 20, 20, 12, 12, true},   // 48 -> 24 -> 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.imageW) + "x" + std::to_string(c.imageH) + " for " + std::to_string(c.wantW) +
                     "x" + std::to_string(c.wantH));
        SmartReference<Image> image = testing::makeImage(c.imageW, c.imageH, ImageFormat::BGRA8);
        const rux::TextureDesc desc = wanted(c.wantW, c.wantH);
        SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        ASSERT_TRUE(texture);
        ASSERT_TRUE(InputMapLoader::load(*texture, desc, image, 0, 1001));
        EXPECT_EQ(texture->getTexture().getDesc().width, c.gotW);
        EXPECT_EQ(texture->getTexture().getDesc().height, c.gotH);
        EXPECT_EQ(image->getMipCount() > 1, c.chainMade);
    }
}

// The map's file saved again at another size: reloading with the texture's old
// description makes the texture at the file's new size (not the old one filled from
// the smaller image's bytes).
TEST_F(InputMapLoaderGpu, AReloadTakesTheFilesNewSize)
{
    testing::StreamTestFolder folder;
    const std::string path = folder.path() + "/curv.png";
    ASSERT_TRUE(ImageLoader::writeFile(testing::makeImage(64, 64, ImageFormat::BGRA8).get(), path.c_str()));
    const rux::TextureDesc desc = wanted(64, 64);
    SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    ASSERT_TRUE(texture);
    Resource::rename(texture.get(), path.c_str());
    ASSERT_TRUE(InputMapLoader::reload(*texture, desc, 0));
    EXPECT_EQ(texture->getTexture().getDesc().width, 64u);

    ASSERT_TRUE(ImageLoader::writeFile(testing::makeImage(16, 8, ImageFormat::BGRA8).get(), path.c_str()));
    ASSERT_TRUE(InputMapLoader::reload(*texture, desc, 0));
    EXPECT_EQ(texture->getTexture().getDesc().width, 16u);
    EXPECT_EQ(texture->getTexture().getDesc().height, 8u);
}

TEST_F(InputMapLoaderGpu, TheFlipFlagTurnsTheUploadNotTheKeptImage)
{
    // A 4 x 4 picture: the first row red, the others blue (BGRA bytes).
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const std::vector<uint8_t> px = y == 0 ? std::vector<uint8_t>{0, 0, 255, 255}
                                                   : std::vector<uint8_t>{255, 0, 0, 255};
            bytes.insert(bytes.end(), px.begin(), px.end());
        }
    struct Case {
        uint32_t flags;
        uint32_t redRow;  // the row of the upload that holds the red
    };
    const Case cases[] = {{0, 0}, {TextureFlags::FlipVertical, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        SmartReference<Image> image = testing::makeImage(4, 4, ImageFormat::BGRA8, bytes);
        const rux::TextureDesc desc = wanted(4, 4);
        SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        ASSERT_TRUE(texture);
        ASSERT_TRUE(InputMapLoader::load(*texture, desc, image, c.flags, 1001));
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture.get(), false);
        ASSERT_TRUE(back);
        for (uint32_t y = 0; y < 4; ++y) {
            const uint8_t* p = back->getData() + y * back->getRowSize();
            EXPECT_EQ(int(p[2]), y == c.redRow ? 255 : 0) << "row " << y;
        }
        EXPECT_EQ(testing::levelBytes(*image), bytes) << "the kept image is left as read";
    }
}

}  // namespace
}  // namespace qorv
