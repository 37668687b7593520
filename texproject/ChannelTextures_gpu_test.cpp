// Every channel format a project derives makes a texture the device accepts, the
// memory report counts such a texture once unless asked again, a channel's average
// colour is read back from its texture, and rebuilding the project's buffers gives every
// channel one texture per painting tile.
#include "texproject/Compositor.h"
#include "texproject/LayerProject.h"

#include "geometry/ProjectVRAMDetails.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class ChannelTexturesGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerProject::perf = LayerProject::PerfOptions();
        rux::test::GpuTest::TearDown();
    }
};

TEST_F(ChannelTexturesGpu, EveryFormatAndUseMakesATexture)
{
    for (int switches = 0; switches < 2; ++switches) {
        LayerProject::perf[6] = LayerProject::perf[7] = uint8_t(switches);
        for (uint32_t format = 0; format < 8; ++format)
            for (uint32_t use = 0; use < 3; ++use)
                for (bool mipmapped : {false, true}) {
                    const ChannelFormat channel = LayerProject::_FFToCF(format, use);
                    SCOPED_TRACE(testing::Message() << "format " << format << " use " << use << " switches "
                                                    << switches << " mips " << mipmapped << " "
                                                    << ImageFormat::name(channel.getPixelFormat())
                                                    << (channel.srgb ? " sRGB" : ""));
                    const rux::TextureDesc desc = channel.getTextureDesc(64, 32, mipmapped, false);
                    ASSERT_TRUE(desc.valid(true));
                    rux::Texture texture;
                    EXPECT_TRUE(texture.create(desc));
                }
    }
}

TEST_F(ChannelTexturesGpu, TheMemoryReportCountsATextureOnce)
{
    rux::Texture texture;
    ASSERT_TRUE(texture.create(ChannelFormat(1, 8, false).getTextureDesc(64, 64, false, false)));
    const uint64_t bytes = texture.getDesc().getMemorySize();
    ASSERT_GT(bytes, 0u);
    ProjectVRAMDetails details;
    EXPECT_TRUE(details.countTexture(&texture, ProjectVRAMDetails::kCategoryInputMaps, false));
    EXPECT_FALSE(details.countTexture(&texture, ProjectVRAMDetails::kCategoryInputMaps, false));
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryInputMaps], bytes);
    EXPECT_TRUE(details.countTexture(&texture, ProjectVRAMDetails::kCategoryInputMaps, true));
    EXPECT_EQ(details.categoryBytes[ProjectVRAMDetails::kCategoryInputMaps], 2 * bytes);
    EXPECT_EQ(details.totalBytes, 2 * bytes);
    EXPECT_FALSE(details.countTexture(&texture, ProjectVRAMDetails::kCategories, true));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(ChannelTexturesGpu, TheAverageOfATextureIsTheMeanOfItsTexels)
{
    LayerProject project;
    project.options.width = project.options.height = 4;
    project.buildPaintingTiles();
    project.initializeAverageBuffers();
    // Half the texels 0, half 200 in red; green 100 throughout.
    SmartReference<Image> image(Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "test"));
    uint8_t* p = image->getData();
    for (uint32_t i = 0; i < 16; ++i) {
        p[4 * i + 2] = i < 8 ? 0 : 200;
        p[4 * i + 1] = 100;
        p[4 * i + 0] = 7;
        p[4 * i + 3] = 255;
    }
    const rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(4, 4, false, false);
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(texture);
    project.computeAverageColor(2, {0, 0}, texture.get(), vec4());
    Averager::AverageBuffer* average = project.getAverageBuffer(2, {0, 0});
    ASSERT_NE(average, nullptr);
    const uint8_t* rgba = Averager::readAverageColor(*average);
    EXPECT_EQ(rgba[0], 100);
    EXPECT_EQ(rgba[1], 100);
    EXPECT_EQ(rgba[2], 7);
    EXPECT_TRUE(average->buffer.valid(false));
}

// A project whose channels have no textures yet (nothing painted, nothing restored by an
// undo step) gets them when its buffers are rebuilt: a composite and an export need
// somewhere to write. A second rebuild keeps them; a new size remakes them in place, so
// whoever holds the set sees the new textures; a removed channel lets its set go.
TEST_F(ChannelTexturesGpu, RebuildingTheBuffersGivesEveryChannelATexturePerTile)
{
    LayerProject project;
    project.name = "Crate";
    project.options.width = project.options.height = 64;
    project.channels = ChannelBitmask(0x6u);  // Normal and Albedo
    project.getRootLayer()->channels = project.channels;
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->flags & 0x6B2u, 0x6B2u);
    EXPECT_EQ(request->text, "Channel buffers rebuilt");
    LayerProject::clearRecompositePile();

    ASSERT_EQ(project.getPaintingTiles().size(), 1u);
    TextureResourceSet* albedo = project.getChannelSet(2);
    for (int32_t c : {1, 2}) {
        SCOPED_TRACE(c);
        const TextureResourceSet* set = project.getChannelSet(c);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->getEntries().size(), 1u);
        const TextureResource* texture = set->at(UDIMTile{});
        ASSERT_NE(texture, nullptr);
        const rux::TextureDesc& desc = texture->getTexture().getDesc();
        EXPECT_TRUE(texture->getTexture().valid(false));
        EXPECT_EQ(desc.width, 64u);
        EXPECT_EQ(desc.height, 64u);
        EXPECT_TRUE(desc.renderTarget);
        EXPECT_EQ(desc.format, project.getFinalChannelFormat(c).getTextureDesc(64, 64, true, true).format);
        EXPECT_EQ(texture->getTile(), 1001u);
    }
    EXPECT_EQ(project.getChannelSet(0), nullptr);

    const TextureResource* before = albedo->at(UDIMTile{});
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    const LayerProject::CompositeRequest* again = LayerProject::findRequest(&project);
    EXPECT_TRUE(!again || again->text != "Channel buffers rebuilt") << "nothing changed, nothing to composite";
    LayerProject::clearRecompositePile();
    EXPECT_EQ(project.getChannelSet(2), albedo);
    EXPECT_EQ(albedo->at(UDIMTile{}), before);

    // What the compositors rendered into textures made again is gone: those channels
    // count as never rendered, even to a gather that is not full.
    Compositor* final = project.getFinalCompositor();
    ASSERT_NE(final, nullptr);
    final->syncHashes(project.channels);
    EXPECT_EQ(final->gather(project.channels, false, 0).word(), 0u);
    project.options.width = 128;
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    EXPECT_NE(LayerProject::findRequest(&project), nullptr);
    LayerProject::clearRecompositePile();
    EXPECT_EQ(final->gather(project.channels, false, 0).word(), 0x6u) << "Normal and Albedo were remade";
    ASSERT_EQ(project.getChannelSet(2), albedo) << "the set is kept and its texture remade";
    EXPECT_EQ(albedo->at(UDIMTile{})->getTexture().getDesc().width, 128u);

    project.removeChannel(1);
    LayerProject::clearRecompositePile();
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    EXPECT_EQ(project.getChannelSet(1), nullptr);
    EXPECT_NE(project.getChannelSet(2), nullptr);
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
