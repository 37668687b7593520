// On the device: a surface's textures leave on unload (the ones nothing else holds are
// evicted from the registry) and come back from their descriptor texts on load.
#include "texproject/MaterialSurface.h"

#include "core/Resource.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

class MaterialSurfaceGpu : public rux::test::GpuTest {};

TEST_F(MaterialSurfaceGpu, UnloadKeepsDescriptorsAndLoadBringsTheTexturesBack)
{
    testing::StreamTestFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("surface-spec.png");
    SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
    std::memset(image->getData(), 200, image->getDataSize());
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));

    MaterialSurface surface;
    surface.channel(3).descriptorText = "@Tex file \"" + path + "\" @EndTex";
    surface.unloaded = true;
    surface.load();
    ASSERT_TRUE(surface.channel(3).hasTextures());
    SmartReference<TextureResource> loaded = surface.channel(3).textures->getEntries().front();
    ASSERT_TRUE(loaded);
    const bool registered = Resource::isCached(loaded.get());
    const uint64_t before = surface.changeCounter(3);
    loaded = nullptr;

    testing::LogCapture log(false);
    surface.unload();
    EXPECT_TRUE(surface.unloaded);
    EXPECT_FALSE(surface.channel(3).textures);
    EXPECT_NE(surface.channel(3).descriptorText.find("surface-spec.png"), std::string::npos)
        << surface.channel(3).descriptorText;
    EXPECT_GT(surface.changeCounter(3), before);
    EXPECT_TRUE(registered) << "the loader registers the file's texture";
    EXPECT_TRUE(log.contains("evicting resource: ")) << log.text();
    EXPECT_FALSE(Resource::get(path.c_str())) << "nothing else held it: out of the registry";
    surface.unload();  // already unloaded: nothing

    surface.load();
    EXPECT_FALSE(surface.unloaded);
    ASSERT_TRUE(surface.channel(3).hasTextures());
    EXPECT_EQ(surface.channel(3).textures->getEntries().front()->getTexture().getDesc().width, 4);
    EXPECT_TRUE(surface.channel(3).descriptorText.empty());
}


// A channel in material mode aims at the mean of what the material paints there: made
// when the mean is first asked for (a surface given a material runs no pass by itself),
// then kept per material content for every channel the pass paints.
TEST_F(MaterialSurfaceGpu, MaterialChannelsAimAtTheMaterialsMeanOnceAsked)
{
    HistogramDB::clear();
    SmartReference<Material> material(new Material());
    material->name = "Magenta";
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 1\n@End\n"
                                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.25\n@End\n"
                                     "@Sub SRMerge = SRMerge\n@End\n"));
    MaterialSurface surface(material);
    const uint64_t albedoKey = HistogramDB::materialChannelKey(2, true, material->getHash());
    vec4 cached;
    EXPECT_FALSE(HistogramDB::findMaterialChannelMean(albedoKey, cached)) << "no pass before a mean is asked for";

    constexpr float kStep = 2.0f / 255.0f;
    const vec4 albedo = surface.channel(2).getGoalColor();
    EXPECT_NEAR(albedo.x, 1.0f, kStep);
    EXPECT_NEAR(albedo.y, 0.0f, kStep);
    EXPECT_NEAR(albedo.z, 1.0f, kStep);
    EXPECT_TRUE(HistogramDB::findMaterialChannelMean(albedoKey, cached));
    const struct {
        int32_t channel;
        float mean;
    } greys[] = {{5, 0.25f}, {4, 0.75f}};
    for (const auto& g : greys) {
        const vec4 mean = surface.channel(g.channel).getHistogramMean();
        EXPECT_NEAR(mean.x, g.mean, kStep) << "channel " << g.channel;
        EXPECT_EQ(mean.x, mean.z) << "a grey channel's mean is grey";
    }
    // The Mask takes its source's mean through the component rule: luminance of magenta.
    surface.channel(0).paramSets[1].srcChan = 2;
    surface.channel(0).paramSets[1].srcCol = MaterialSurface::Channel::kSourceLuminance;
    EXPECT_NEAR(surface.channel(0).getHistogramMean().x, 0.2126f, kStep);
    // A copy reads its own channels; a custom goal still wins over the mean.
    MaterialSurface copy(surface);
    copy.channel(2).setColor(0.1f, 0.2f, 0.3f);
    EXPECT_NEAR(copy.getColor(2).y, 0.2f, 1e-6f);
    EXPECT_NEAR(surface.getColor(2).y, 0.0f, kStep);
    HistogramDB::clear();
}


// A grey picture given to a colour channel is read as grey from then on (its view's
// swizzle); a grey channel keeps reading its one component.
TEST_F(MaterialSurfaceGpu, AGreyPictureOnAColourChannelReadsGrey)
{
    const auto greyTexture = [] {
        std::vector<uint8_t> bytes(16 * 16, 90);
        return TextureResource::create(rux::TextureDesc(), testing::makeImage(16, 16, ImageFormat::R8, bytes), 0,
                                       1001);
    };
    SmartReference<TextureResource> onAlbedo = greyTexture(), onRoughness = greyTexture();
    ASSERT_TRUE(onAlbedo && onRoughness);
    MaterialSurface surface;
    surface.setTexture(2, onAlbedo);
    surface.setTexture(5, onRoughness);
    const uint8_t grey[4] = {0, 0, 0, 5}, plain[4] = {0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(onAlbedo->getDesc().swizzle, grey, 4), 0) << "Albedo reads (r, r, r, 1)";
    EXPECT_EQ(std::memcmp(onRoughness->getDesc().swizzle, plain, 4), 0) << "Roughness reads r as it was";
    EXPECT_EQ(surface.getTextures(2)->getEntries().front().get(), onAlbedo.get()) << "the same texture, in place";
    // The means were measured by the histogram's program, which must go before the device.
    HistogramDB::clear();
}

}  // namespace
}  // namespace qorv
