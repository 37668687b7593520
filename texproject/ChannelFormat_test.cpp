/*
 * Checks how ChannelFormat maps a component count, bit depth and float flag to a pixel format and
 * back, and how that mapping feeds its constructors, equality, hash and texture descriptions. The
 * cases are mostly table rows run in a loop, with SCOPED_TRACE telling which row failed. F::COUNT
 * is the answer for no usable format. The tests share no objects and use no device fixture, so
 * their order does not matter.
 */
#include "image/BufferDesc.h"
#include "image/Image.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace qorv {
namespace {

namespace F = ImageFormat;

TEST(ChannelFormat, PixelFormatTableAndItsInverse)
{
    // The round trip is not an identity for each row: BC6 and BC7 are both described as four
    // 16-bit floats, so they come back as RGBA_FLOAT16. BC4 and BC5 survive because 4 bits per
    // component marks them apart from R8 and RG8.
    struct Case {
        uint8_t format;
        int32_t components, bits;
        bool isFloat;
        uint8_t back;  // what getPixelFormat gives for the result
    } cases[] = {
        {F::R8, 1, 8, false, F::R8},
        {F::RG8, 2, 8, false, F::RG8},
        {F::BGRA8, 4, 8, false, F::BGRA8},
        {F::R16, 1, 16, false, F::R16},
        {F::RG16, 2, 16, false, F::RG16},
        {F::RGBA16, 4, 16, false, F::RGBA16},
        {F::R_FLOAT16, 1, 16, true, F::R_FLOAT16},
        {F::RG_FLOAT16, 2, 16, true, F::RG_FLOAT16},
        {F::RGBA_FLOAT16, 4, 16, true, F::RGBA_FLOAT16},
        {F::R_FLOAT32, 1, 32, true, F::R_FLOAT32},
        {F::RG_FLOAT32, 2, 32, true, F::RG_FLOAT32},
        {F::RGBA_FLOAT32, 4, 32, true, F::RGBA_FLOAT32},
        {F::BC4, 1, 4, false, F::BC4},
        {F::BC5, 2, 4, false, F::BC5},
        {F::BC6, 4, 16, true, F::RGBA_FLOAT16},
        {F::BC7, 4, 16, true, F::RGBA_FLOAT16},
        // Formats no channel is stored in give no layout at all.
        {F::RGBA8, 0, 0, false, F::COUNT},
        {F::DXT1, 0, 0, false, F::COUNT},
        {F::RGB10_A2, 0, 0, false, F::COUNT},
        {F::COUNT, 0, 0, false, F::COUNT},
        {200, 0, 0, false, F::COUNT},
    };
    for (const Case& c : cases) {
        // The row with 200 reaches F::name as well, so that function has to accept values beyond
        // F::COUNT.
        SCOPED_TRACE(F::name(c.format));
        // The start of 2 components, 32 bits and float matches the RG_FLOAT32 row alone; in the
        // other rows a setPixelFormat that left a stale field behind would fail.
        ChannelFormat format(2, 32, true);
        format.perceptual = format.flipY = true;
        format.isFloat = true;
        format.setPixelFormat(c.format);
        EXPECT_EQ(format.components, c.components);
        EXPECT_EQ(format.bits, c.bits);
        EXPECT_EQ(format.isFloat, c.isFloat);
        // The flags are the caller's, not the pixel format's.
        EXPECT_TRUE(format.srgb && format.perceptual && format.flipY);
        EXPECT_EQ(format.getPixelFormat(), c.back);
    }
}

TEST(ChannelFormat, ComponentCombinationsOutsideTheTableHaveNoFormat)
{
    // Three components widen to the four-component format of the same depth, so 3 x 8 gives BGRA8.
    // That stops at 4 bits, where 3 x 4 has no format. Depth and float flag must also agree: 32
    // bits needs float, while 8 and 4 bits refuse it.
    struct Case {
        int32_t components, bits;
        bool isFloat;
        uint8_t expected;
    } cases[] = {
        {3, 8, false, F::BGRA8},          {3, 16, false, F::RGBA16},        {3, 16, true, F::RGBA_FLOAT16},
        {3, 32, true, F::RGBA_FLOAT32},   {5, 8, false, F::COUNT},          {0, 8, false, F::COUNT},
        {-1, 8, false, F::COUNT},         {3, 4, false, F::COUNT},          {1, 32, false, F::COUNT},
        {1, 8, true, F::COUNT},           {1, 4, true, F::COUNT},           {4, 12, false, F::COUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.components << "x" << c.bits << (c.isFloat ? "f" : ""));
        ChannelFormat format(c.components, c.bits, false);
        // The constructor taking components and bits leaves isFloat false, so the flag has to be
        // set before getPixelFormat is asked.
        format.isFloat = c.isFloat;
        EXPECT_EQ(format.getPixelFormat(), c.expected);
    }
}

TEST(ChannelFormat, ConstructorsAndUncompressedReplacements)
{
    const ChannelFormat byDefault;
    EXPECT_TRUE(byDefault.srgb);
    EXPECT_EQ(byDefault.getPixelFormat(), F::BGRA8);
    const ChannelFormat built(4, 8, false);
    EXPECT_FALSE(built.srgb);
    EXPECT_FALSE(built.perceptual || built.flipY || built.isFloat);
    EXPECT_EQ(built.getPixelFormat(), F::BGRA8);

    // The plain column is the result with the last constructor argument false, the uncompressed
    // one with it true. DXT1 shows the difference: no format as it stands, but R8 once replaced.
    // R16 is not block compressed and stays the same in both.
    struct Case {
        uint8_t format;
        uint8_t plain, uncompressed;
    } cases[] = {
        {F::BC7, F::RGBA_FLOAT16, F::RGBA_FLOAT16}, {F::BC6, F::RGBA_FLOAT16, F::RGBA_FLOAT16},
        {F::BC4, F::BC4, F::R8},                    {F::BC5, F::BC5, F::RG8},
        {F::DXT1, F::COUNT, F::R8},                 {F::DXT3, F::COUNT, F::RG8},
        {F::DXT5, F::COUNT, F::BGRA8},              {F::R16, F::R16, F::R16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(F::name(c.format));
        EXPECT_EQ(ChannelFormat(c.format, false, false).getPixelFormat(), c.plain);
        EXPECT_EQ(ChannelFormat(c.format, true, true).getPixelFormat(), c.uncompressed);
        EXPECT_TRUE(ChannelFormat(c.format, true, true).srgb);
    }

    rux::TextureDesc desc;
    desc.format = F::RG_FLOAT32;
    desc.sRGB = true;
    const ChannelFormat fromDesc(desc);
    // Equality covers the flags too, so this also shows that a description sets neither perceptual
    // nor flipY.
    EXPECT_EQ(fromDesc, ChannelFormat(F::RG_FLOAT32, true, false));
    EXPECT_EQ(fromDesc.components, 2);
    EXPECT_TRUE(fromDesc.isFloat);
}

TEST(ChannelFormat, EqualityAndHashSeeEveryField)
{
    // Expected values from texproject/tools/hash_oracle.py.
    EXPECT_EQ(ChannelFormat().getHash(0xcbf29ce484222325ull), 0x0737e2ede9551022ull);
    // Setting flipY moves the expected hash by its lowest bit alone, from a final 22 to 23, so a
    // comparison of the upper bits would miss it.
    ChannelFormat flipped;
    flipped.flipY = true;
    EXPECT_EQ(flipped.getHash(0xcbf29ce484222325ull), 0x0737e2ede9551023ull);
    ChannelFormat r16f(F::R_FLOAT16, false, false);
    r16f.perceptual = true;
    EXPECT_EQ(r16f.getHash(7), 0x881b1dbd0969135aull);

    // Each variant differs from the base in exactly one field, so a field dropped from the
    // comparison or the hash fails at its own index. A field added to ChannelFormat needs its own
    // variant here, and the loop bound raised with it.
    const ChannelFormat base(F::RG16, false, false);
    ChannelFormat variants[6] = {base, base, base, base, base, base};
    variants[0].srgb = true;
    variants[1].perceptual = true;
    variants[2].bits = 8;
    variants[3].components = 1;
    variants[4].flipY = true;
    variants[5].isFloat = true;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(variants[i], base);
        EXPECT_NE(variants[i].getHash(1), base.getHash(1));
    }
    EXPECT_EQ(ChannelFormat(base), base);
    EXPECT_EQ(ChannelFormat(base).getHash(1), base.getHash(1));
}

TEST(ChannelFormat, TextureDescriptions)
{
    // Block-compressed formats can be neither rendered to nor written as storage. The sRGB flag
    // takes away loadStore alone, as the two 4 x 8 rows show.
    struct Case {
        ChannelFormat format;
        bool renderTarget, loadStore;
    } cases[] = {
        {ChannelFormat(F::BC4, false, false), false, false},
        {ChannelFormat(F::BC5, false, false), false, false},
        // sRGB images cannot be storage images on the device.
        {ChannelFormat(4, 8, true), true, false},
        {ChannelFormat(4, 8, false), true, true},
        {ChannelFormat(F::R_FLOAT32, false, false), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(F::name(c.format.getPixelFormat()));
        const rux::TextureDesc desc = c.format.getTextureDesc(512, 256, false, false);
        EXPECT_EQ(desc.format, c.format.getPixelFormat());
        EXPECT_EQ(desc.renderTarget, c.renderTarget);
        EXPECT_EQ(desc.loadStore, c.loadStore);
        EXPECT_EQ(desc.sRGB, c.format.srgb);
        EXPECT_FALSE(desc.global);
        EXPECT_EQ(desc.width, 512);
        EXPECT_EQ(desc.height, 256);
        EXPECT_EQ(desc.mipLevels, 1);
        // The level-of-detail range stays open at both ends, so the sampler itself hides no mip
        // level.
        EXPECT_EQ(desc.sampler.lodMin, -FLT_MAX);
        EXPECT_EQ(desc.sampler.lodMax, FLT_MAX);
        EXPECT_EQ(desc.sampler.wrap[0], 1);
    }
    const rux::TextureDesc mipped = ChannelFormat().getTextureDesc(1024, 64, true, true);
    EXPECT_TRUE(mipped.allowMipGeneration);
    // The longer side sets the count: 1024 halves ten times to reach 1, and the full-size level
    // makes 11. The side of 64 reaches 1 after six halvings.
    EXPECT_EQ(mipped.mipLevels, 11);
    EXPECT_TRUE(mipped.global);
    // The device's sizes are 16-bit: a larger size is clamped, not wrapped to a sliver.
    const rux::TextureDesc huge = ChannelFormat().getTextureDesc(70000, 65536, false, true);
    // Cut to 16 bits, 70000 would become 4464 and 65536 would become 0; 65536 is the smallest size
    // that overflows.
    EXPECT_EQ(huge.width, 65535);
    EXPECT_EQ(huge.height, 65535);
}

TEST(ChannelFormat, PrecisionAndComputeQuestions)
{
    // BC6 and BC7 count as high precision, in line with the 16-bit float layout setPixelFormat
    // gives them. F::COUNT falls on the low side, so a low answer does not prove that the format
    // is usable.
    for (uint8_t format : {F::R16, F::R_FLOAT16, F::RG16, F::RG_FLOAT16, F::RGBA16, F::RGBA_FLOAT16, F::R_FLOAT32,
                           F::RG_FLOAT32, F::RGBA_FLOAT32, F::BC6, F::BC7, F::RGB10_A2, F::R11G11B10_FLOAT})
        EXPECT_FALSE(ChannelFormat::isLowPrecision(format)) << F::name(format);
    for (uint8_t format : {F::R8, F::RGBA8, F::BGRA8, F::BC4, F::DXT1, F::COUNT})
        EXPECT_TRUE(ChannelFormat::isLowPrecision(format)) << F::name(format);

    // True needs both the sRGB flag and a layout that resolves to BGRA8. Three components qualify
    // because they widen to four, one 8-bit component does not even with sRGB, and four without
    // sRGB do not either.
    EXPECT_TRUE(ChannelFormat().DOESNOTCOMPUTE());
    EXPECT_FALSE(ChannelFormat(1, 8, true).DOESNOTCOMPUTE());
    EXPECT_TRUE(ChannelFormat(3, 8, true).DOESNOTCOMPUTE());
    EXPECT_FALSE(ChannelFormat(4, 8, false).DOESNOTCOMPUTE());
}

}  // namespace
}  // namespace qorv
