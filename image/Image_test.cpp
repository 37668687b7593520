/*
 * Checks how Image and ImageDesc turn a requested size, format, face count and mip count into
 * levels in memory, and how BufferDesc and ispc::Image are derived from such values. The
 * constructor corrects bad input, Image::create refuses it, and createImageForReader refuses sizes
 * that are too large and logs the reason. Levels are addressed either by face and mip or by one
 * flat index, and several tests depend on both leading to the same object. Each test builds its
 * own images, but the log that LogCapture reads is shared by the process.
 */
#include "image/Image.h"

#include "image/ImageTestSupport.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::makeImage;

TEST(Image, DefaultDescriptionIsOneBGRA8Pixel)
{
    SmartReference<Image> image(new Image(ImageDesc()));
    EXPECT_EQ(image->getLevelCount(), 1u);
    EXPECT_EQ(image->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(image->getLevel(0).size, 4u);
}

TEST(Image, CorrectsZeroSizesAndUnknownFormats)
{
    // The constructor gives no sign that it changed the description, so code that must reject bad
    // input has to use the factory.
    ImageDesc desc;
    desc.width = 0;
    desc.height = 0;
    desc.depth = 0;
    desc.format = 200;
    SmartReference<Image> image(new Image(desc));
    EXPECT_EQ(image->getWidth(), 1u);
    EXPECT_EQ(image->getHeight(), 1u);
    EXPECT_EQ(image->getDepth(), 1u);
    EXPECT_EQ(image->getFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(Image::create(desc), nullptr);  // the checked factory refuses instead
}

TEST(Image, MipCountOtherThanOneAllocatesTheFullChain)
{
    // The count is not a length here: 1 means a single level, and the other tested values give the
    // full chain, 256 down to 1, which is 9 levels.
    for (uint8_t mips : {0, 2, 20}) {
        ImageDesc desc(256, 256, ImageFormat::R8);
        desc.mipCount = mips;
        SmartReference<Image> image(new Image(desc));
        EXPECT_EQ(image->getMipCount(), 9u) << int(mips);
    }
    ImageDesc wide(1024, 512, ImageFormat::R8);
    // The longer side decides: 1024 is 2^10, so 11 levels.
    EXPECT_EQ(wide.fullChainLength(), 11u);
}

TEST(Image, BlockFormatSizesRoundUpToWholeBlocks)
{
    SmartReference<Image> image(new Image(ImageDesc(1000, 3, ImageFormat::DXT1)));
    image->allocateChain(2);
    ASSERT_EQ(image->getMipCount(), 2u);
    // 1000 x 3 pixels are 250 x 1 blocks of 8 bytes, or 2000 bytes. The next level, 500 x 1, takes
    // 125 blocks, or 1000 bytes.
    EXPECT_EQ(image->getLevel(0, 0).size, 2000u);
    EXPECT_EQ(image->getLevel(0, 1).width, 500u);
    EXPECT_EQ(image->getLevel(0, 1).height, 1u);
    EXPECT_EQ(image->getLevel(0, 1).size, 1000u);
}

TEST(Image, CubeLevelsAreFaceMajor)
{
    ImageDesc desc(8, 8, ImageFormat::RGBA8);
    desc.faceCount = 6;
    SmartReference<Image> single(new Image(desc));
    EXPECT_EQ(single->getLevelCount(), 6u);
    // With one level per face the flat index equals the face.
    EXPECT_EQ(&single->getLevel(3, 0), &single->getLevel(3));
    desc.mipCount = 3;
    SmartReference<Image> image(new Image(desc));
    // A mip count of 3 alone would allocate the full chain of 4 levels for 8 x 8, so the chain is
    // cut to 3. The flat index is face * mips + mip: 1 * 3 + 2 = 5.
    image->allocateChain(3);
    EXPECT_EQ(&image->getLevel(1, 2), &image->getLevel(5));
    EXPECT_EQ(image->getLevel(5).width, 2u);
}

TEST(Image, AllocateMipmapsKeepsLevelZeroAndStartsNewLevelsZeroed)
{
    SmartReference<Image> image = makeImage(64, 64, ImageFormat::R8);
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = (uint8_t)(i * 7);
    const std::vector<uint8_t> before = testing::levelBytes(*image);
    // The returned count includes level zero: 64 down to 1 makes 7.
    EXPECT_EQ(image->allocateMipmaps(), 7u);
    EXPECT_EQ(testing::levelBytes(*image), before);
    for (uint32_t m = 1; m < 7; ++m)
        for (uint8_t b : testing::levelBytes(*image, m))
            ASSERT_EQ(b, 0);
}

TEST(Image, DuplicateCopiesEveryFaceAndLevel)
{
    ImageDesc desc(4, 4, ImageFormat::RGBA16);
    desc.faceCount = 6;
    desc.mipCount = 0;
    SmartReference<Image> image(new Image(desc));
    // Levels start with different bytes (31 * i stays distinct modulo 256 for 18 levels), so a
    // swapped face or mip would be noticed. 4 x 4 has 3 levels, times 6 faces.
    for (uint32_t i = 0; i < image->getLevelCount(); ++i)
        for (uint64_t k = 0; k < image->getLevel(i).size; ++k)
            image->getLevel(i).data[k] = (uint8_t)(i * 31 + k);
    SmartReference<Image> copy(image->duplicate());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->getLevelCount(), 18u);
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(testing::levelBytes(*copy, i), testing::levelBytes(*image, i));
}

TEST(Image, DescriptionFromTexture)
{
    rux::TextureDesc texture;
    texture.width = 32;
    texture.height = 16;
    texture.mipLevels = 3;
    texture.type = rux::TEXTURE_CUBE;
    texture.format = ImageFormat::RGBA_FLOAT16;
    const ImageDesc desc(texture);
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    // The cube type, not a count in the texture, yields the six faces.
    EXPECT_EQ(desc.faceCount, 6);
    EXPECT_EQ(desc.mipCount, 3);
    EXPECT_EQ(desc.format, ImageFormat::RGBA_FLOAT16);
}

TEST(Image, ReaderAllocationRefusesHugeOrOverflowingSizes)
{
    // Must be created before the failing calls, since it reports just the text logged after its
    // construction.
    testing::LogCapture log;
    // This size times 16 bytes per pixel exceeds 64 bits. The next one, 19.6 billion bytes, fits
    // the arithmetic and is refused for its size.
    EXPECT_FALSE(createImageForReader(ImageDesc(0xffffffffu, 0xffffffffu, ImageFormat::RGBA_FLOAT32), "test"));
    EXPECT_FALSE(createImageForReader(ImageDesc(70000, 70000, ImageFormat::RGBA8), "test"));
    EXPECT_TRUE(log.contains("test: image too large or invalid (70000 x 70000)"));
    SmartReference<Image> ok = createImageForReader(ImageDesc(3, 2, ImageFormat::RGBA8), "test");
    ASSERT_TRUE(ok);
    for (uint8_t b : testing::levelBytes(*ok))
        EXPECT_EQ(b, 0);
}

TEST(Image, FlatViewOfFloatLevels)
{
    SmartReference<Image> image = makeImage(8, 2, ImageFormat::RG_FLOAT32);
    const ispc::Image view(image, ispc::WRAP_REPEAT, 0);
    EXPECT_EQ(view.channelCount, 2u);
    EXPECT_EQ(view.width, 8u);
    EXPECT_FLOAT_EQ(view.recipHeight, 0.5f);
    // The view points at the image's pixels without copying them.
    EXPECT_EQ(view.data, image->getData());
    EXPECT_EQ(ispc::Image().data, nullptr);
}

}  // namespace
}  // namespace qorv

#include "image/BufferDesc.h"
#include "core/Hash.h"

namespace qorv {
namespace {

TEST(BufferDesc, HashAndTextureDesc)
{
    BufferDesc a(256, 128, ChannelFormat(ImageFormat::RGBA16, false, false));
    BufferDesc b = a;
    // The mip flag has to enter the hash, as it changes the texture: 256 x 128 then gets 9 levels,
    // counted from the longer side.
    b.mipmap = true;
    EXPECT_NE(a.getHash(Hash::Basis), b.getHash(Hash::Basis));
    EXPECT_EQ(a.getHash(Hash::Basis), BufferDesc(a).getHash(Hash::Basis));
    EXPECT_TRUE(a.renderTarget);
    const rux::TextureDesc texture = b.getTextureDesc();
    EXPECT_EQ(texture.format, ImageFormat::RGBA16);
    EXPECT_EQ(texture.mipLevels, 9);
    EXPECT_TRUE(texture.renderTarget);
    EXPECT_EQ(ChannelFormat().getPixelFormat(), ImageFormat::BGRA8);
    EXPECT_EQ(ChannelFormat(ImageFormat::R_FLOAT32, false, false).getPixelFormat(), ImageFormat::R_FLOAT32);
    EXPECT_NE(ChannelFormat(ImageFormat::RGBA16, false, false).getHash(1),
              ChannelFormat(ImageFormat::RGBA16, true, false).getHash(1));
}

}  // namespace
}  // namespace qorv
