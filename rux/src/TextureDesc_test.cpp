/*
 * Tests the validation and size arithmetic of texture and sampler descriptions without a device.
 * The fixture replaces the shared render context with made-up limits and format capabilities and
 * puts the old one back after each test, so a test may change the context freely. Error texts are
 * caught with a report capture and compared by fragment, which ties these tests to the wording of
 * the messages.
 */
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

namespace rux {
namespace {

// A device-free context with every format usable unless a test says otherwise.
class TextureDescTest : public ::testing::Test {
protected:
    // Saves the whole context before touching it. The fill leaves sRGB off, so RGBA8 gets it by
    // hand while R16 stays without and serves the sRGB failure case. Mip generation is switched
    // off for one integer and one depth format for the same reason.
    void SetUp() override
    {
        mSaved = Render::context();
        Context& c = Render::context();
        for (FormatSupport& f : c.formats)
            f = {true, false, true, true, true, false};
        c.formats[PIXEL_FORMAT_RGBA8].srgb = true;
        c.formats[PIXEL_FORMAT_R8_UINT].mipGeneration = false;
        c.formats[PIXEL_FORMAT_DEPTH32].mipGeneration = false;
        c.maxTextureDimension = 16384;
        // Needed by nearly every test here, because descriptions are global by default and would
        // otherwise fail validation.
        c.globalResources = true;
    }
    void TearDown() override { Render::context() = mSaved; }

    Context mSaved;
};

// Pins the defaults that the other tests start from: a 1x1 texture with a single level must pass
// untouched.
TEST_F(TextureDescTest, DefaultIsAValidGlobalBgraTexture)
{
    TextureDesc d;
    EXPECT_TRUE(d.valid(true));
    EXPECT_EQ(PIXEL_FORMAT_BGRA8, d.format);
    EXPECT_TRUE(d.global);
    EXPECT_EQ(1, d.mipLevels);
}

// Each case edits a fresh default description so that the named rule is the first one broken. Some
// need a second edit to get past an earlier check: the depth array is made a render target, or it
// would stop at the render-target-only message.
TEST_F(TextureDescTest, ValidationMessagesInOrder)
{
    struct Case {
        const char* name;
        void (*edit)(TextureDesc&);
        const char* message;
    };
    // Values sit just past a limit where there is one: 16385 against 16384, 16 levels against 15,
    // format 45 and type 4 as the first invalid codes, swizzle 6 after the last code 5.
    const Case cases[] = {
        {"zero area", [](TextureDesc& d) { d.width = 0; }, "texture has zero area, dimensions must be nonzero"},
        {"zero layers", [](TextureDesc& d) { d.type = TEXTURE_2D_ARRAY; d.depth = 0; }, "texture has zero area"},
        {"too wide", [](TextureDesc& d) { d.width = 16385; }, "width or height too large, platform limit is 16384"},
        {"too deep", [](TextureDesc& d) { d.type = TEXTURE_3D; d.depth = 20000; }, "depth too large, platform limit is 16384"},
        {"no mips", [](TextureDesc& d) { d.mipLevels = 0; }, "mipLevels must be at least 1"},
        {"16 mips", [](TextureDesc& d) { d.mipLevels = 16; }, "mipLevels is too high (maximum is 15)"},
        {"cube not square", [](TextureDesc& d) { d.type = TEXTURE_CUBE; d.width = 4; }, "cube map faces must be square"},
        {"bad type", [](TextureDesc& d) { d.type = 4; }, "type is invalid"},
        {"bad format", [](TextureDesc& d) { d.format = 45; }, "pixel format is invalid"},
        {"no srgb", [](TextureDesc& d) { d.format = PIXEL_FORMAT_R16; d.sRGB = true; }, "pixel format does not support sRGB"},
        {"bad swizzle", [](TextureDesc& d) { d.swizzle[2] = 6; }, "swizzle at [2] is invalid"},
        {"swizzled target", [](TextureDesc& d) { d.swizzle[0] = 1; d.renderTarget = true; },
         "custom texture swizzles are not supported"},
        {"dxt 6x8", [](TextureDesc& d) { d.format = PIXEL_FORMAT_DXT1; d.width = 6; d.height = 8; },
         "compressed pixel formats must have width and height evenly divisible by 4"},
        {"depth not target", [](TextureDesc& d) { d.format = PIXEL_FORMAT_DEPTH32; },
         "render-target-only pixel format chosen for non render target texture"},
        {"depth array", [](TextureDesc& d) { d.format = PIXEL_FORMAT_DEPTH32; d.renderTarget = true; d.type = TEXTURE_2D_ARRAY; },
         "depth/stencil formats not supported for 3D textures"},
        {"mips need target", [](TextureDesc& d) { d.allowMipGeneration = true; },
         "mip map generation requires a texture also be a render target"},
        {"integer mips", [](TextureDesc& d) { d.format = PIXEL_FORMAT_R8_UINT; d.allowMipGeneration = true; d.renderTarget = true; },
         "mip map generation is not compatible with this pixel format"},
        {"bad sampler", [](TextureDesc& d) { d.sampler.maxAnisotropy = 0; }, "invalid anisotropic filtering value"},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        TextureDesc d;
        c.edit(d);
        EXPECT_FALSE(d.valid(true)) << c.name;
        EXPECT_TRUE(capture.contains(c.message)) << c.name << ": " << capture.all();
        // The same description checked quietly must fail as well but leave no message.
        test::ReportCapture quiet;
        EXPECT_FALSE(d.valid(false)) << c.name;
        EXPECT_TRUE(quiet.messages.empty()) << c.name;
    }
}

// A side equal to the limit is accepted. Lowering the limit then makes the same description fail,
// which shows that validation reads the context at each call and keeps no copy.
TEST_F(TextureDescTest, LimitsFollowTheContext)
{
    TextureDesc d;
    d.width = 16384;
    d.mipLevels = 15;
    EXPECT_TRUE(d.valid(false));
    Render::context().maxTextureDimension = 8192;
    EXPECT_FALSE(d.valid(false));
    Render::context().globalResources = false;
    // A fresh 1x1 description is unaffected by the lowered size limit, so the missing global
    // resources are all that can fail it.
    TextureDesc global;
    test::ReportCapture capture;
    EXPECT_FALSE(global.valid(true));
    EXPECT_TRUE(capture.contains("global resource binding is not supported on this device"));
}

TEST_F(TextureDescTest, MipLevelsFromSizeCountDepthToo)
{
    struct Case { uint16_t w, h, d; uint8_t levels; };
    // The longest side decides: depth 8 goes 8, 4, 2, 1 for 4 levels, 256 gives 9, and 5x3 rounds
    // down through 2x1 to 1x1 for 3. A side of 16384 gives 15, exactly kMaxMipLevels.
    const Case cases[] = {{1, 1, 1, 1}, {1, 1, 8, 4}, {256, 1, 1, 9}, {5, 3, 1, 3}, {16384, 16384, 1, 15}};
    for (const Case& c : cases) {
        TextureDesc d;
        d.width = c.w; d.height = c.h; d.depth = c.d;
        d.determineMipLevelsFromSize();
        EXPECT_EQ(c.levels, d.mipLevels) << c.w << "x" << c.h << "x" << c.d;
    }
}

TEST_F(TextureDescTest, MemorySizeAndPitches)
{
    TextureDesc cube;
    cube.type = TEXTURE_CUBE;
    cube.width = cube.height = 4;
    cube.format = PIXEL_FORMAT_RGBA8;
    cube.mipLevels = 3;
    // One face takes 64 + 16 + 4 = 84 bytes over its three levels, times 6 faces.
    EXPECT_EQ(504u, cube.getMemorySize());

    TextureDesc block;
    block.format = PIXEL_FORMAT_DXT1;
    block.width = 8;
    block.height = 4;
    block.mipLevels = 2; // 8x4 then 4x2 counted as whole 4x4 blocks: 16 + 8 bytes
    EXPECT_EQ(24u, block.getMemorySize());

    TextureData data;
    data.rowPitch[1] = 100; // a caller's larger pitch stays
    TextureDesc rgba;
    rgba.format = PIXEL_FORMAT_RGBA8;
    rgba.width = 6;
    rgba.height = 2;
    // mipLevels is still 1 here, yet levels 1 and 2 are filled in too, because the walk follows
    // the size and not the level count.
    rgba.determinePitches(data);
    // Six pixels of 4 bytes make 24 bytes a row, and two rows make 48.
    EXPECT_EQ(24u, data.rowPitch[0]);
    EXPECT_EQ(48u, data.slicePitch[0]);
    EXPECT_EQ(100u, data.rowPitch[1]);
    // Level 1 is 3x1 and needs 12 bytes, but the slice follows the caller's row pitch of 100.
    EXPECT_EQ(100u, data.slicePitch[1]);
    EXPECT_EQ(4u, data.rowPitch[2]); // 1x1
    EXPECT_EQ(0u, data.rowPitch[3]); // beyond the chain
}

TEST_F(TextureDescTest, PixelFormatFunctions)
{
    // Code 45 is treated differently by the two lookups: the bit size is 0, while the channel
    // count falls back to 4 and reports an error.
    EXPECT_EQ(0u, TextureDesc::getPixelFormatBitSize(45));
    EXPECT_EQ(128u, TextureDesc::getPixelFormatBitSize(PIXEL_FORMAT_RGBA_FLOAT32));
    test::ReportCapture capture;
    EXPECT_EQ(4u, TextureDesc::getPixelFormatChannelCount(45));
    EXPECT_TRUE(capture.contains("Unsupported Pixel Format"));
    EXPECT_TRUE(TextureDesc::pixelFormatIsDualChannel(PIXEL_FORMAT_BC5));
    EXPECT_TRUE(TextureDesc::pixelFormatIsSingleChannel(PIXEL_FORMAT_DEPTH32));
    // Includes both ends of the refused range, 19 and 30. Their neighbours 18 and 31 are in the
    // normalized list below.
    const uint8_t notNormalized[] = {1, 2, 4, 5, 7, 8, 11, 12, 13, 15, 16, 17, 19, 24, 30, 44};
    for (uint8_t f : notNormalized)
        EXPECT_FALSE(TextureDesc::pixelFormatisNormalized(f)) << (int)f;
    const uint8_t normalized[] = {0, 3, 6, 9, 10, 14, 18, 31, 34, 35, 41, 42, 43};
    for (uint8_t f : normalized)
        EXPECT_TRUE(TextureDesc::pixelFormatisNormalized(f)) << (int)f;
}

TEST_F(TextureDescTest, DataChecks)
{
    TextureDesc d;
    d.mipLevels = 3;
    TextureData data;
    test::ReportCapture capture;
    EXPECT_FALSE(data.valid(d, true));
    EXPECT_TRUE(capture.contains("texture data for mip 0 is null"));
    // The same missing data becomes acceptable once the texture is a render target.
    d.renderTarget = true;
    EXPECT_TRUE(data.valid(d, false));
    const uint8_t pixel[4] = {};
    // Level 2 stays null. Being a render target no longer helps, since giving level 0 makes the
    // remaining levels required. One pixel can stand in for each level because just the pointers
    // are checked.
    data.mips[0] = data.mips[1] = pixel;
    EXPECT_FALSE(data.valid(d, true));
    EXPECT_TRUE(capture.contains("mip map level 2 not specified"));
}

// Uses no fixture, so it runs against whatever context is there. Each case breaks one rule of a
// default sampler and must name it in the message.
TEST(SamplerDesc, ValidationAndEquality)
{
    SamplerDesc d;
    EXPECT_TRUE(d.valid(true));
    struct Case { void (*edit)(SamplerDesc&); const char* message; };
    const Case cases[] = {
        {[](SamplerDesc& s) { s.minifyFilter = 2; }, "minifyFilter is invalid"},
        {[](SamplerDesc& s) { s.mipFilter = 2; }, "mipFilter is invalid"},
        {[](SamplerDesc& s) { s.wrap[2] = 4; }, "invalid wrap mode for dimension 2"},
        {[](SamplerDesc& s) { s.maxAnisotropy = 17; }, "invalid anisotropic filtering value of 17 (must be between 1 and 16)"},
        {[](SamplerDesc& s) { s.lodMin = 2; s.lodMax = 1; }, "lodMin (2.000000) may not be greater than lodMax (1.000000)"},
    };
    for (const Case& c : cases) {
        test::ReportCapture capture;
        SamplerDesc s;
        c.edit(s);
        EXPECT_FALSE(s.valid(true)) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.all();
    }
    SamplerDesc equalLod;
    // Both bounds are inclusive: equal lodMin and lodMax form a valid range, and 16 is the highest
    // anisotropy accepted.
    equalLod.lodMin = equalLod.lodMax = 3;
    equalLod.maxAnisotropy = 16;
    EXPECT_TRUE(equalLod.valid(false));
    SamplerDesc nan;
    nan.lodBias = std::numeric_limits<float>::quiet_NaN();
    // Equality compares floats by value, so NaN differs from itself. Code that looks for an equal
    // sampler would not find this one again.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(SamplerDesc() == SamplerDesc());
}

} // namespace
} // namespace rux
