/*
 * Exports small scenes into a scratch folder and checks the files on disk, the text of the saved
 * scene and the log. The fixture writes tiny pictures and hangs them on materials by name alone,
 * without loading them, which is enough because the copying goes by file name. The tests cover
 * clashing names, odd material names, library textures, an unsupported target type and textures
 * reached only through an object's dependencies. Since an export rebuilds the live scene, pointers
 * into it taken earlier are not used afterwards.
 */
#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"

#include "core/FileStream.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "scene/SceneObjectTypes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

class SceneBundleTest : public ExportSceneTest {
public:
    // Returns the full path, which is what the textures are named by.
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
        // Naming is all that ties the texture to the file; no pixels are loaded.
        Resource::rename(texture.get(), file.c_str());
        EXPECT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
        scene->materials.store(name, m);
        meshObject(scene->root.get(), name, test::makeCube24(), {m});
        // The pointer stays good through the scene's references, so only until the next export
        // clears the scene.
        return m.get();
    }
    // A file that can't be opened reads as empty text.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Two different files share the name "wood.png", so the second must become "wood_1.png" and the
// saved scene must name both.
TEST_F(SceneBundleTest, AssetsAreCopiedWithFreeNamesAndTheLiveSceneKeepsItsPaths)
{
    const std::string first = picture("a/wood.png");
    const std::string second = picture("b/wood.png");
    textured("Oak", first);
    textured("Pine", second);
    // A path unlike the target, to show that the export doesn't leave the bundle's path on the
    // live scene.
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
    // The source's full path must be gone, not just joined by the copy's.
    EXPECT_EQ(saved.find(first), std::string::npos);

    // The live scene is back as it was (its textures are checked on a device, where
    // they load: SceneBundle_gpu_test).
    EXPECT_EQ(scene->getPath(), "/somewhere/live.lqscene");
    EXPECT_TRUE(scene->materials.get("Oak"));

}

// Names that would leave the bundle's folders or break a line become plain file names
// inside them; a bundle path with spaces and UTF-8 is written as it is.
TEST_F(SceneBundleTest, HostileNamesStayInsideTheBundle)
{
    const std::string map = picture("maps/stone.png");
    // Each name gets its own texture object on the same picture, so only the material names differ
    // in kind.
    for (const char* name : {"../x", "a/b", "two\nlines", "\xc3\xa9t\xc3\xa9 dalle"})
        textured(name, map);
    const std::string bundle = folder / "bundle d\xc3\xa9j\xc3\xa0";
    std::filesystem::create_directories(bundle);
    const std::string target = bundle + "/my scene.lqscene";
    ASSERT_TRUE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    EXPECT_TRUE(std::filesystem::exists(target));
    // Nothing outside the bundle but the pictures the test made.
    std::vector<std::string> materials;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/maps/") != std::string::npos)
            continue;
        // Compared with the '/' included, so a sibling folder whose name merely begins like the
        // bundle's wouldn't pass.
        EXPECT_EQ(path.compare(0, bundle.size() + 1, bundle + "/"), 0) << path;
        EXPECT_EQ(path.find('\n'), std::string::npos) << path;
        if (entry.path().extension() == ".lqmat") {
            EXPECT_EQ(entry.path().parent_path().string(), bundle + "/Assets/Materials") << path;
            materials.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no fixed order. Sorting goes by byte value: capitals, then '_', then
    // small letters, then UTF-8 bytes.
    std::sort(materials.begin(), materials.end());
    // "Default.lqmat" comes from the scene's own set, not from the names above.
    EXPECT_EQ(materials, (std::vector<std::string>{"Default.lqmat", "__x.lqmat", "a_b.lqmat", "two_lines.lqmat",
                                                   "\xc3\xa9t\xc3\xa9 dalle.lqmat"}));
}

// Two cases in one run: the library texture must not be copied, and the ".zip" target must fail
// after the assets step, with no file written at the target.
TEST_F(SceneBundleTest, LibraryTexturesStayReferencedAndOtherExtensionsFail)
{
    textured("Library", "%ZARUDIDEDIZ%/Textures/stone.png");
    const std::string target = folder / "out/scene.zip";
    std::filesystem::create_directories(folder / "out");
    LogCapture log(true);
    EXPECT_FALSE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    EXPECT_FALSE(std::filesystem::exists(target));
    // The folder is made even so; it is empty because the library name is turned away before any
    // file is looked for.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "out/Assets/Textures"));
    EXPECT_TRUE(log.contains("Pack Objects failed! unable to write the scene to"));
}

// A stand-in for the texture project object: it reads one texture through its layers.
class BundleTestPainter : public SceneObject {
public:
    explicit BundleTestPainter(Scene* scene) : SceneObject(scene) {}
    // Must equal the type code the export collects texture projects by.
    uint32_t getType() const override { return fourCC("PNTO"); }
    void collectDeps(std::vector<Dependency>& out) const override
    {
        // The pointers are borrowed; sTextures keeps the textures alive.
        for (const SmartReference<TextureResource>& t : sTextures)
            out.push_back(Dependency{t.get(), nullptr});
        // The base class adds its own dependencies to the same list.
        SceneObject::collectDeps(out);
    }
    // Shared by all instances, so the object built by the read back reports the same textures, and
    // the test can look at their names after the live scene was replaced.
    static std::vector<SmartReference<TextureResource>> sTextures;
};
std::vector<SmartReference<TextureResource>> BundleTestPainter::sTextures;

TEST_F(SceneBundleTest, TextureProjectsTakeTheirTexturesAlong)
{
    // Lets the read back create an object for this type code from the snapshot.
    SceneObjectTypes::registerType(fourCC("PNTO"), [](Scene* s) {
        return SmartReference<SceneObject>(new BundleTestPainter(s));
    });
    const std::string stencil = picture("paint/stencil.png");
    const std::string clash = picture("other/stencil.png");
    const std::string library = "%ZARUDIDEDIZ%/brushes/grain.png";
    // Its file is also called "stencil.png", and materials are copied before texture projects.
    textured("Oak", clash);
    BundleTestPainter::sTextures.clear();
    // One texture for each outcome: copied, left in the library, and missing on disk.
    for (const std::string& path : {stencil, library, stencil + ".missing"}) {
        SmartReference<TextureResource> t(new TextureResource());
        Resource::rename(t.get(), path.c_str());
        BundleTestPainter::sTextures.push_back(t);
    }
    SmartReference<BundleTestPainter> painter(new BundleTestPainter(scene.get()));
    painter->name = "Project";
    scene->root->addChild(painter.get(), false);

    const std::string target = folder / "bundle/scene.lqscene";
    std::filesystem::create_directories(folder / "bundle");
    LogCapture log(true);
    // Still true: a texture that can't be found is logged but doesn't fail the export.
    EXPECT_TRUE(ModelWriter::exportSceneBundle(*scene, target.c_str()));
    // The material's file took the plain name first; the project's gets a free one.
    EXPECT_EQ(read(folder / "bundle/Assets/Textures/stencil.png"), read(clash));
    EXPECT_EQ(read(folder / "bundle/Assets/Textures/stencil_1.png"), read(stencil));
    // These textures live outside the scene, so the read back doesn't replace them and the new
    // name shows.
    EXPECT_EQ(std::string(BundleTestPainter::sTextures[0]->getName()), folder / "bundle/Assets/Textures/stencil_1.png");
    // Library textures stay referenced; a missing file is named and left as it was.
    EXPECT_EQ(std::string(BundleTestPainter::sTextures[1]->getName()), library);
    EXPECT_EQ(std::string(BundleTestPainter::sTextures[2]->getName()), stencil + ".missing");
    EXPECT_TRUE(log.contains("Unable to copy Texture from"));
    BundleTestPainter::sTextures.clear();
    // Takes the factory out again, so that it doesn't reach into other tests.
    SceneObjectTypes::registerType(fourCC("PNTO"), nullptr);
}

// Only the last dot starts the extension: ".1001" stays in the stem, and a name without a dot
// simply gets the number at its end.
TEST(SceneBundleNames, UniqueNamesKeepTheExtension)
{
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/tile.1001.png", 0), "/a/b/tile.1001.png");
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/tile.1001.png", 1), "/a/b/tile.1001_1.png");
    EXPECT_EQ(ModelWriter::buildUniqueName("/a/b/noext", 12), "/a/b/noext_12");
}

}  // namespace
}  // namespace qorv
