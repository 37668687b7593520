#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"

#include "core/FileStream.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

class SceneBundleTest : public ExportSceneTest {
public:
    std::string picture(const std::string& relative)
    {
        const std::string path = folder / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        SmartReference<Image> image(new Image(ImageDesc(4, 4, ImageFormat::BGRA8)));
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        return path;
    }
    // A material whose albedo map is the file, added to the scene's set and drawn by a cube.
    Material* textured(const char* name, const std::string& file)
    {
        SmartReference<Material> m = material(name, 1, 1, 1);
        SmartReference<TextureResource> texture(new TextureResource());
        Resource::rename(texture.get(), file.c_str());
        EXPECT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
        scene->materials.store(name, m);
        meshObject(scene->root.get(), name, test::makeCube24(), {m});
        return m.get();
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SceneBundleTest, AssetsAreCopiedWithFreeNamesAndTheLiveSceneKeepsItsPaths)
{
    const std::string first = picture("a/wood.png");
    const std::string second = picture("b/wood.png");
    textured("Oak", first);
    textured("Pine", second);
    scene->setPath("/somewhere/live.lqscene");

    const std::string target = folder / "bundle/scene.lqscene";
    std::filesystem::create_directories(folder / "bundle");
    ASSERT_TRUE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle/Assets/Textures/wood.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle/Assets/Textures/wood_1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle/Assets/Materials/Oak.lqmat"));
    EXPECT_TRUE(std::filesystem::exists(folder / "bundle/Assets/Materials/Pine.lqmat"));
    // The saved scene names the copies, relative to the bundle.
    const std::string saved = read(target);
    EXPECT_NE(saved.find("Assets/Textures/wood.png"), std::string::npos);
    EXPECT_NE(saved.find("Assets/Textures/wood_1.png"), std::string::npos);
    EXPECT_EQ(saved.find(first), std::string::npos);

    // The live scene is back as it was (its textures are checked on a device, where
    // they load: SceneBundle_gpu_test).
    EXPECT_EQ(scene->getPath(), "/somewhere/live.lqscene");
    EXPECT_TRUE(scene->materials.get("Oak"));

}

TEST_F(SceneBundleTest, LibraryTexturesStayReferencedAndOtherExtensionsFail)
{
    textured("Library", "%ZARUDIDEDIZ%/Textures/stone.png");
    const std::string target = folder / "out/scene.zip";
    std::filesystem::create_directories(folder / "out");
    LogCapture log(true);
    EXPECT_FALSE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out/Assets/Textures"));
    EXPECT_TRUE(log.contains("Pack Objects failed! unable to write the scene to"));
}

TEST(SceneBundleNames, UniqueNamesKeepTheExtension)
{
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/tile.1001.png", 0), "/a/b/tile.1001.png");
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/tile.1001.png", 1), "/a/b/tile.1001_1.png");
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/noext", 12), "/a/b/noext_12");
}

}  // namespace
}  // namespace qorv
