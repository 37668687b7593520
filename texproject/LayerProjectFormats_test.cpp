/*
 * Checks how LayerProject turns a channel's final format and a use (final, compositing or paint)
 * into components, bit depth and colour flags, and what buffer, texture and thumbnail descriptions
 * follow. Two tests work on the static tables alone; the last builds a project and changes its
 * options between checks, so the order of its statements matters. Expected values stand in case
 * tables walked by a loop, with a trace naming the failing row. The switches that alter the tables
 * are shared by the whole process, so the fixture puts them back after each test.
 */
#include "texproject/LayerProject.h"

#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// These are channel numbers, not final formats, though the ranges overlap: channel 0 has final
// format 7 by default, and format 0 belongs to channels 2 and 3.
constexpr int32_t kFormatsMask = 0, kFormatsNormal = 1, kFormatsAlbedo = 2, kSpecular = 3, kFormatsRoughness = 5, kBump = 12;

// The switches are process-wide: each test starts from the start values and leaves them.
class ProjectFormats : public testing::Test {
protected:
    // A fresh PerfOptions holds the start values, so a test may write any switch and leave early
    // without restoring it.
    void TearDown() override { LayerProject::perf = LayerProject::PerfOptions(); }
};

TEST_F(ProjectFormats, FinalFormatsByUseAndSwitch)
{
    // Use 1 is compositing. Uses 1 and 2 carry one component more than use 0: format 0 goes from 3
    // to 4, format 5 from 1 to 2.
    struct Case {
        uint32_t format, use;
        bool sw6, sw7, sw13;
        int32_t components, bits;
        bool srgb, perceptual;
    } cases[] = {
        // Every format and use with the switches off.
        {0, 0, 0, 0, 0, 3, 8, true, false},   {0, 1, 0, 0, 0, 4, 8, true, false},
        {0, 2, 0, 0, 0, 4, 8, true, false},   {1, 0, 0, 0, 0, 3, 8, false, false},
        {1, 1, 0, 0, 0, 4, 8, false, false},  {1, 2, 0, 0, 0, 4, 8, false, false},
        {2, 0, 0, 0, 0, 3, 16, false, false}, {2, 1, 0, 0, 0, 4, 16, false, true},
        {2, 2, 0, 0, 0, 4, 16, false, false}, {3, 0, 0, 0, 0, 3, 16, false, false},
        {3, 1, 0, 0, 0, 4, 16, false, false}, {3, 2, 0, 0, 0, 4, 16, false, false},
        {4, 0, 0, 0, 0, 1, 16, false, true},  {4, 1, 0, 0, 0, 2, 16, false, true},
        {4, 2, 0, 0, 0, 2, 16, false, true},  {5, 0, 0, 0, 0, 1, 8, false, false},
        {5, 1, 0, 0, 0, 2, 8, false, false},  {5, 2, 0, 0, 0, 2, 8, false, false},
        {6, 0, 0, 0, 0, 1, 16, false, true},  {6, 1, 0, 0, 0, 2, 16, false, true},
        {6, 2, 0, 0, 0, 2, 16, false, true},  {7, 0, 0, 0, 0, 1, 16, false, false},
        {7, 1, 0, 0, 0, 2, 16, false, false}, {7, 2, 0, 0, 0, 2, 16, false, false},
        // Switches 6 and 13 widen perceptual 8-bit colour in compositing only.
        {0, 1, 1, 0, 0, 4, 16, false, true},  {0, 1, 0, 0, 1, 4, 16, false, true},
        {0, 0, 1, 0, 1, 3, 8, true, false},   {0, 2, 1, 1, 1, 4, 8, true, false},
        {1, 1, 1, 0, 1, 4, 8, false, false},  {5, 1, 1, 0, 1, 2, 8, false, false},
        // Switch 7 deepens every 8-bit format in compositing.
        {0, 1, 0, 1, 0, 4, 16, false, true},  {1, 1, 0, 1, 0, 4, 16, false, false},
        {5, 1, 0, 1, 0, 2, 16, false, false}, {5, 0, 0, 1, 0, 1, 8, false, false},
        {2, 2, 0, 1, 0, 4, 16, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " use " << c.use << " switches " << c.sw6
                                        << c.sw7 << c.sw13);
        // All three switches are written for each row, so nothing carries over from the row
        // before.
        LayerProject::perf[6] = c.sw6;
        LayerProject::perf[7] = c.sw7;
        LayerProject::perf[13] = c.sw13;
        const ChannelFormat f = LayerProject::_FFToCF(c.format, c.use);
        EXPECT_EQ(f.components, c.components);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.srgb, c.srgb);
        EXPECT_EQ(f.perceptual, c.perceptual);
        // The static table gives no flipped format; the flip comes from a project's handedness
        // option, tested further down.
        EXPECT_FALSE(f.isFloat || f.flipY);
    }
    // Beyond the eight formats: the default format.
    EXPECT_EQ(LayerProject::_FFToCF(8, 0), ChannelFormat());
}

TEST_F(ProjectFormats, DefaultsPerChannel)
{
    // color is expected when the second argument of getDefaultChannelColor is true, grayColor when
    // it is false. They differ for some single-component channels, where the value then stands in
    // the first component alone: channel 5 gives (0.3, 0.3, 0.3, 1) or (0.3, 1, 1, 1). Channel 99
    // is in no table and falls back to format 5 and white.
    struct Case {
        int32_t channel;
        uint32_t format;
        vec4 color, grayColor;
    } cases[] = {
        {kFormatsMask, 7, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {kFormatsNormal, 1, {0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 1, 1}},
        {kFormatsAlbedo, 0, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {kSpecular, 0, {0.04f, 0.04f, 0.04f, 1}, {0.04f, 0.04f, 0.04f, 1}},
        {kFormatsRoughness, 5, {0.3f, 0.3f, 0.3f, 1}, {0.3f, 1, 1, 1}},
        {6, 5, {0, 0, 0, 1}, {0, 1, 1, 1}},
        {10, 5, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 1, 1, 1}},
        {kBump, 7, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 1, 1, 1}},
        {16, 1, {0.5f, 1, 0.5f, 1}, {0.5f, 1, 0.5f, 1}},
        {21, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {99, 5, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(LayerProject::getDefaultFinalFormat(c.channel), c.format);
        const vec4 kept = LayerProject::getDefaultChannelColor(c.channel, true);
        const vec4 gray = LayerProject::getDefaultChannelColor(c.channel, false);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(kept[i], c.color[i]);
            EXPECT_FLOAT_EQ(gray[i], c.grayColor[i]);
        }
    }
    // This test writes no switch, so the descriptions below are those of the start values.
    const BufferDesc desc = LayerProject::getDefaultChannelDesc(kFormatsAlbedo);
    EXPECT_EQ(desc.width, 4096u);
    EXPECT_EQ(desc.format, LayerProject::getDefaultCompoChannelFormat(kFormatsAlbedo));
    // Switch 13 is on from the start: Albedo composites at 16 bits.
    EXPECT_EQ(desc.format.bits, 16);
    EXPECT_EQ(LayerProject::getDefaultTextureDesc(kFormatsAlbedo).width, 4096);
    // The final format stays at 8 bits and three components: the widening seen above is for
    // compositing.
    EXPECT_EQ(LayerProject::getDefaultFinalChannelFormat(kFormatsAlbedo), ChannelFormat(3, 8, true));
}

TEST_F(ProjectFormats, ProjectChannelFormatsAndDescriptions)
{
    LayerProject project;
    // With thands at 1 the normal channel is flipped in Y for each of the three uses, and Albedo
    // for none.
    project.options.thands = 1;
    for (uint32_t use = 0; use < 3; ++use) {
        EXPECT_TRUE(project.getChannelFormat(kFormatsNormal, use).flipY) << use;
        EXPECT_FALSE(project.getChannelFormat(kFormatsAlbedo, use).flipY) << use;
    }
    project.options.thands = 0;
    EXPECT_FALSE(project.getCompoChannelFormat(kFormatsNormal).flipY);

    // usampP divides the project size for compositing and leaves paint at full size: 4096 / 2 =
    // 2048 against 4096.
    project.options.usampP = 2;
    const BufferDesc compo = project.getChannelBufferDesc(kFormatsRoughness, LayerProject::kUseCompositing);
    const BufferDesc paint = project.getChannelBufferDesc(kFormatsRoughness, LayerProject::kUsePaint);
    EXPECT_EQ(compo.width, 2048u);
    EXPECT_EQ(compo.height, 2048u);
    EXPECT_EQ(paint.width, 4096u);
    EXPECT_EQ(paint.format, project.getPaintChannelFormat(kFormatsRoughness));

    PaintingTileDesc small;
    small.width = 1024;
    small.height = 512;
    small.tile = {1, 0};
    // A listed tile brings its own size, which is already the undersampled one. Final takes
    // 1024x512 as it stands and paint multiplies it by usampP to 2048x1024. Tile (0, 0) is not
    // listed, so it goes by the project size.
    project.paintingTiles.emplace_back(small, false, &project);
    struct Case {
        UDIMTile tile;
        uint32_t use;
        uint16_t width, height;
    } cases[] = {{{1, 0}, LayerProject::kUseFinal, 1024, 512},
                 {{1, 0}, LayerProject::kUsePaint, 2048, 1024},
                 {{0, 0}, LayerProject::kUseCompositing, 2048, 2048},
                 {{0, 0}, LayerProject::kUsePaint, 4096, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tile.toString() << " use " << c.use);
        const rux::TextureDesc desc = project.getChannelTextureDesc(kFormatsAlbedo, c.tile, c.use);
        EXPECT_EQ(desc.width, c.width);
        EXPECT_EQ(desc.height, c.height);
    }

    EXPECT_TRUE(project.channelIsGrayscale(kFormatsRoughness));
    EXPECT_FALSE(project.channelIsGrayscale(kFormatsAlbedo));
    // A final format set in the options outranks the channel's default, so Albedo turns grey for
    // this project. With a null project the query can go by the defaults only, and there Albedo is
    // colour.
    project.options.finalFormats[kFormatsAlbedo] = LayerProject::kGray8Perceptual;
    EXPECT_TRUE(LayerProject::channelIsGrayscale(&project, kFormatsAlbedo));
    EXPECT_FALSE(LayerProject::channelIsGrayscale(nullptr, kFormatsAlbedo));
    EXPECT_TRUE(LayerProject::channelIsGrayscale(nullptr, kFormatsRoughness));

    // The argument asks for a grayscale thumbnail, which has two components in place of four.
    const BufferDesc thumb = project.getThumbnailBufferDesc(false);
    EXPECT_EQ(thumb.width, 128u);
    EXPECT_EQ(thumb.format, ChannelFormat(4, 8, false));
    EXPECT_EQ(project.getThumbnailBufferDesc(true).format.components, 2);
}

}  // namespace
}  // namespace qorv
