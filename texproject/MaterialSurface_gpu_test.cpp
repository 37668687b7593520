// On the device: a surface's textures leave on unload (the ones nothing else holds are
// evicted from the registry) and come back from their descriptor texts on load.
#include "texproject/MaterialSurface.h"

#include "core/Resource.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace
}  // namespace qorv
