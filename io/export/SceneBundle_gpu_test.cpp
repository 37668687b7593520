// The scene bundle on a device, where textures load: after a bundle the live scene's
// materials still read their own files, not the bundle's copies.

#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"

#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/GpuTestSupport.h"

#include <filesystem>

namespace qorv {
namespace {

// Gives each test a device, an empty folder of its own and a new scene.
class SceneBundleGpuTest : public rux::test::GpuTest {
public:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The base may skip the test for want of a device; no scene is made then.
        if (IsSkipped())
            return;
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        // The scene lets go of its textures while the device still exists.
        scene = nullptr;
        rux::test::GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
    testing::ScratchFolder folder;
};

TEST_F(SceneBundleGpuTest, TheLiveSceneKeepsItsTexturePaths)
{
    const std::string file = folder / "a/wood.png";
    std::filesystem::create_directories(folder / "a");
    SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), file.c_str()));
    SmartReference<TextureResourceSet> set = TextureResourceSet::createFromPath(file.c_str(), rux::TextureDesc(), 0);
    ASSERT_TRUE(set && !set->getEntries().empty());
    SmartReference<Material> m(new Material());
    // The default material brings the "Albedo Map" field that the cast below relies on.
    ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
    m->name = "Oak";
    auto* field = dynamic_cast<MatFieldTextures*>(m->getSubroutine(SlotAlbedo)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    // A set loaded from a real file, so its tiles go through copyTextureSet.
    field->setTextures(set, false);
    scene->materials.store("Oak", m);

    const std::string target = folder / "bundle/scene.lqscene";
    std::filesystem::create_directories(folder / "bundle");
    ASSERT_TRUE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle/Assets/Textures/wood.png"));

    // Looked up again by name, because the export rebuilt the scene's materials. The reference m
    // still holds the old one, whose textures were renamed to the copies.
    Material* oak = scene->materials.get("Oak");
    ASSERT_TRUE(oak);
    const std::string text = oak->toString();
    // Both checks matter: the source's full path must be there, and no path into the bundle.
    EXPECT_NE(text.find(file), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("Assets/Textures"), std::string::npos);
}

}  // namespace
}  // namespace qorv
