// On the device: a surface's textures leave on unload (the ones nothing else holds are
// evicted from the registry) and come back from their descriptor texts on load.
#include "texproject/MaterialSurface.h"

#include "core/Resource.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/Histogram.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/MaterialTestSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Drives a surface's textures through a real device in three ways: out to descriptor text and
// back, through the swizzle that setTexture gives them, and into the memory report. The fixture
// adds nothing of its own to GpuTest, so each test builds its surface and textures itself. The
// tests that call setTexture finish with HistogramDB::clear(), while the device still exists.
class MaterialSurfaceGpu : public rux::test::GpuTest {};

TEST_F(MaterialSurfaceGpu, UnloadKeepsDescriptorsAndLoadBringsTheTexturesBack)
{
    // The picture has to stay on disk for the whole test, because both load() calls start from its
    // path and the second one finds no registry entry to fall back on.
    testing::StreamTestFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("surface-spec.png");
    SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
    std::memset(image->getData(), 200, image->getDataSize());
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));

    MaterialSurface surface;
    // A descriptor text together with the unloaded flag is the state that read() leaves behind, so
    // load() can be tried without a stored stream.
    surface.channel(3).descriptorText = "@Tex file \"" + path + "\" @EndTex";
    surface.unloaded = true;
    surface.load();
    ASSERT_TRUE(surface.channel(3).hasTextures());
    SmartReference<TextureResource> loaded = surface.channel(3).textures->getEntries().front();
    ASSERT_TRUE(loaded);
    // Noted while the texture is still loaded, since neither value can be read back after
    // unload(). The check further down then tells a texture that was never registered from one
    // that failed to leave.
    const bool registered = Resource::isCached(loaded.get());
    const uint64_t before = surface.changeCounter(3);
    // This local reference would keep the texture alive through unload(), and the eviction
    // expected below would not happen.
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
    // Text and textures replace each other: a load that succeeds clears the text, and one that
    // fails keeps it for writing back.
    EXPECT_TRUE(surface.channel(3).descriptorText.empty());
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
    // Two separate textures are needed because setTexture changes the swizzle on the texture
    // itself; a shared one could not show both results.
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

// The memory report counts each channel's texture once under "Texture Refs" and the
// material's texture fields under "Material Refs"; an unloaded surface holds nothing.
TEST_F(MaterialSurfaceGpu, MemoryCountsChannelTexturesAndTheMaterialsTextureFields)
{
    // Four bytes per BGRA8 pixel, so sides 16, 8 and 4 give 1024, 256 and 64 bytes of pixels. The
    // different sizes make a missing or doubled texture show in the sums.
    const auto texture = [](uint32_t side) {
        std::vector<uint8_t> bytes(side * side * 4, 90);
        return TextureResource::create(rux::TextureDesc(), testing::makeImage(side, side, ImageFormat::BGRA8, bytes),
                                       0, 1001);
    };
    SmartReference<TextureResource> albedo = texture(16), roughness = texture(8), map = texture(4);
    ASSERT_TRUE(albedo && roughness && map);
    const uint64_t albedoBytes = albedo->getTexture().getDesc().getMemorySize();
    const uint64_t roughnessBytes = roughness->getTexture().getDesc().getMemorySize();
    const uint64_t mapBytes = map->getTexture().getDesc().getMemorySize();

    testing::TestDataClasses dataClasses;
    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString("@Sub SRAlbedo = SRAlbedoMap\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    const MaterialSubroutine* subroutine = nullptr;
    // The slot is not assumed: empty ones are skipped and the search ends at the first match.
    for (uint32_t slot = 0; slot < 16 && !subroutine; ++slot)
        if (material->getSubroutine(slot) && material->getSubroutine(slot)->getClassName() == "SRAlbedoMap")
            subroutine = material->getSubroutine(slot);
    ASSERT_TRUE(subroutine);
    // The cast gives null both for a missing field and for one of another type, and the assertion
    // catches either.
    auto* field = dynamic_cast<MatFieldTextures*>(subroutine->getField("Map", 0));
    ASSERT_TRUE(field);
    field->setTextures(TextureResourceSet::create(map), false);

    MaterialSurface surface;
    surface.setTexture(2, albedo);
    surface.setTexture(5, roughness);
    surface.setTexture(7, albedo);  // the same texture twice: counted once
    // Each measurement gets a new report, so no bytes from an earlier call can enter its sums.
    ProjectVRAMDetails details;
    surface.collectVRAMDetails(&details);
    EXPECT_EQ(details.categoryBytes[0], albedoBytes + roughnessBytes);
    EXPECT_EQ(details.categoryBytes[1], 0u) << "no material";

    surface.setMaterial(material, false);
    ProjectVRAMDetails withMaterial;
    surface.collectVRAMDetails(&withMaterial);
    EXPECT_EQ(withMaterial.categoryBytes[0], albedoBytes + roughnessBytes)
        << "textures of channels in material mode still live on the device";
    EXPECT_EQ(withMaterial.categoryBytes[1], mapBytes);
    EXPECT_EQ(withMaterial.totalBytes, albedoBytes + roughnessBytes + mapBytes);

    // Only the flag changes here. The surface still holds its textures and material, so a total of
    // zero shows that the report goes by the flag.
    surface.unloaded = true;
    ProjectVRAMDetails unloaded;
    surface.collectVRAMDetails(&unloaded);
    EXPECT_EQ(unloaded.totalBytes, 0u);
    surface.collectVRAMDetails(nullptr);  // nothing to fill: nothing happens
    surface.unloaded = false;
    HistogramDB::clear();
}

}  // namespace
}  // namespace qorv
