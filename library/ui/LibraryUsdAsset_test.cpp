// The scene's selection saved as a USD object asset: the proposed name, the crate file
// with its resources and library dependencies, the previews drawn from the written file.
#include "library/ui/LibraryUsdAsset.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/TarTestSupport.h"
#include "gui/AutoWindow.h"
#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "io/USDExport.h"
#include "io/export/USDExportScene.h"
#include "io/usd/UsdStage.h"
#include "library/Library.h"
#include "library/LibraryHelper.h"
#include "library/ui/CreateAssetWindow.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Runs each test on a GPU editor with the real USD writer installed and the library indexed. The
// tests build small scenes from addBox and material, then check the files below mData.
class LibraryUsdAssetTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested again
        // here before the library is touched.
        if (IsSkipped())
            return;
        USDExport::writeHook = writeUSDScene;
        Library::boot(false);
        Library::setServiceHost("");
        ASSERT_TRUE(Library::get());
        Library::get()->buildIndex();
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(data && *data);
        mData = data;
    }
    void TearDown() override
    {
        // The hook is static and would outlive the test. TearDown also runs after a skipped SetUp,
        // where this reset does no harm.
        USDExport::writeHook = nullptr;
        test::GpuEditorTest::TearDown();
    }

    // A unit box under the scene's root with one sub-mesh of the material.
    MeshSceneObject* addBox(const char* name, const SmartReference<Material>& material)
    {
        Scene* scene = editor->getScene();
        SmartReference<Mesh> mesh = test::makeCube24();
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = name;
        object->setMesh(mesh, 0);
        scene->root->addChild(object.get(), false);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        // The one sub-mesh starts at index 0 and spans the mesh's whole index count, so the entire
        // box takes the material.
        sub->setSubMesh(material, 0, mesh->indexCount, 0, 0);
        sub->name = material->name;
        object->addChild(sub.get(), false);
        // The local reference ends here, so the raw pointer handed back relies on the scene tree
        // keeping the object.
        return object.get();
    }

    // Creates a scene material from the default one; an empty albedoTexture leaves it as created.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value,
    // hence the null test by hand.
    SmartReference<Material> material(const char* name, const std::string& albedoTexture)
    {
        SmartReference<Material> m = editor->getScene()->materials.create(name, MaterialSet::getDefaultMaterial(), true);
        EXPECT_TRUE(m);
        if (!m || albedoTexture.empty())
            return m;
        SmartReference<TextureResource> texture(new TextureResource());
        // The texture is a fresh resource that is merely given a path; no picture is read in this
        // function, so the path may name a file that does not exist.
        Resource::rename(texture.get(), albedoTexture.c_str());
        EXPECT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
        return m;
    }

    std::string mData;
};

// Walks the fallbacks in order: one object, two objects without and with a scene path, then no
// object at all.
TEST_F(LibraryUsdAssetTest, TheNameComesFromTheOneSelectedObjectElseTheSceneFile)
{
    MeshSceneObject* chair = addBox("Chair", material("Plain", ""));
    MeshSceneObject* table = addBox("Table", material("Other", ""));
    editor->selectObject(chair, false);
    EXPECT_EQ(LibraryUsdAsset::defaultName(*editor), "Chair");
    // Passing true adds to the selection, while false, as above, replaces it.
    editor->selectObject(table, true);
    EXPECT_EQ(LibraryUsdAsset::defaultName(*editor), "Object") << "two selected, untitled scene";
    editor->getScene()->setPath("/home/user/rooms/Desk.lqscene");
    EXPECT_EQ(LibraryUsdAsset::defaultName(*editor), "Desk");
    // Clears the selection; having no object falls through to the scene file just as having two
    // does.
    editor->selectObject(nullptr, false);
    EXPECT_EQ(LibraryUsdAsset::defaultName(*editor), "Desk");

    // The window opens for an object asset under that name.
    editor->selectObject(chair, false);
    ASSERT_TRUE(LibraryUsdAsset::open(true));
    auto* window = editor->getWindow<CreateAssetWindow>(CreateAssetWindow::kWindowId);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getText(), "Object Properties");
    EXPECT_EQ(window->details.name, "Chair");
    // Opening clears the path and only an export sets it, so it stays empty until something is
    // saved.
    EXPECT_TRUE(LibraryUsdAsset::writtenPath().empty());
}

// Only the selection is written, as a crate file in the asset's contents; the plain
// texture is copied into Resources, the library one becomes a dependency, and the
// previews are drawn from the written file.
TEST_F(LibraryUsdAssetTest, TheSelectionBecomesACrateFileWithItsResourcesAndDependencies)
{
    const std::string source = mData + "/usdassetsource/";
    fs::create_directories(source);
    tartest::writeFile(source + "grain.png", "not decoded by the export");
    // Chair, the box that gets exported, has the texture with a library path, which yields the
    // dependency checked below. Table has the plain file and stays unselected.
    MeshSceneObject* chair = addBox("Chair", material("Wood", "%ZARUDIDEDIZ%/materials/wood/contents/albedo.png"));
    addBox("Table", material("Grain", source + "grain.png"));
    editor->selectObject(chair, false);

    Library::UserAssetDetails details;
    details.name = "Chair";
    details.assetFolder = "Objects";
    // Goes straight to the library, without the window. The preview callback finds its file
    // through the path the export callback stored. One sample is enough, since only the existence
    // of the preview is checked.
    const Library::Result result = Library::get()->createUserAsset(
        Library::AssetType::Object,
        [](const std::string& contents, const std::string& name, std::vector<std::string>& dependencies) {
            return LibraryUsdAsset::serialize(true, contents, name, dependencies);
        },
        [](int32_t width, int32_t height) { return LibraryUsdAsset::thumbnail(width, height, 1); }, details);
    ASSERT_EQ(result, Library::Result::Success);

    const std::string asset = mData + "/Quorvane Lantrix 5/userlibrary/Objects/Chair/";
    const std::string crate = asset + "contents/Chair.usdc";
    ASSERT_TRUE(fs::is_regular_file(crate));
    EXPECT_TRUE(fs::is_directory(asset + "contents/Resources"));
    EXPECT_TRUE(fs::is_regular_file(asset + "preview256.png")) << "drawn from the written file";
    // The crate is read back to check its prims, as its existence alone would not show which
    // objects were written.
    usd::Layer layer;
    std::string error;
    ASSERT_TRUE(usd::readLayerFile(crate, layer, error)) << error;
    EXPECT_NE(layer.find("/World/Chair"), nullptr);
    EXPECT_EQ(layer.find("/World/Table"), nullptr) << "only the selection";

    const Library::Node* node = Library::get()->getTree()->getNodeFromPath("Objects/Chair", true);
    ASSERT_NE(node, nullptr);
    // The dependency is the folder of the asset, not the texture: "contents/albedo.png" is cut
    // from the path given to the material.
    EXPECT_EQ(node->dependencies, std::vector<std::string>{"%ZARUDIDEDIZ%/materials/wood/"});
    std::string path;
    ASSERT_TRUE(LibraryHelper::getLoadPath(node, path));
    // The load path can still hold a library variable, so it is expanded before the comparison.
    // Comparing as fs::path ignores doubled slashes.
    FileSystem::expandPathVariables(path);
    EXPECT_EQ(fs::path(path), fs::path(crate));
}

// A caller's settings panel goes into the window the program opens for it, under the
// title of its type.
TEST_F(LibraryUsdAssetTest, TheCallersSettingsPanelShowsInTheCreateWindow)
{
    // Stands in for the program's own hook and passes the extra panel on to the window.
    LibraryHelper::openCreateWindow = [](Library::AssetType type, const std::string& name,
                                         const LibraryHelper::Serialize& serialize,
                                         const LibraryHelper::Thumbnail& thumbnail, AutoWindow* extra) {
        return CreateAssetWindow::open(type, name, serialize, thumbnail, extra);
    };
    SmartReference<AutoWindow> settings(new AutoWindow());
    const bool opened = LibraryHelper::createUserAsset(
        int(Library::AssetType::Brush), "Brush",
        [](const std::string&, const std::string&, std::vector<std::string>&) { return true; },
        [](int32_t, int32_t) { return SmartReference<Image>(); }, settings.get());
    // Reset before the assertion, which would leave the function on failure and let the hook leak
    // into later tests.
    LibraryHelper::openCreateWindow = nullptr;
    ASSERT_TRUE(opened);
    auto* window = editor->getWindow<CreateAssetWindow>(CreateAssetWindow::kWindowId);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getText(), "Brush Properties");
    EXPECT_EQ(window->details.name, "Brush");
    // The panel must have become a child of the window, not just have been accepted by the call.
    EXPECT_EQ(settings->getParent(), window);
}

// Makes the export fail at its two write stages, first at the resources folder and then at the USD
// file, and checks the logged message for each.
TEST_F(LibraryUsdAssetTest, AFailedWriteMakesNoAsset)
{
    addBox("Chair", material("Plain", ""));
    const struct {
        const char* name;
        std::string contents;
        std::string error;
    } cases[] = {
        {"no resources folder", mData + "/a file/", "Invalid file path, unable to create resources folder for assets."},
        {"no writer", mData + "/", "cannot write to usd file '" + mData + "/Chair.usdc'"},
    };
    // A regular file takes the place of the first case's contents folder, so "Resources" cannot be
    // created below it.
    tartest::writeFile(mData + "/a file", "in the way");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case uses an existing folder, gets past the resources step and fails in the
        // writer, which has no hook now.
        if (std::string(c.name) == "no writer")
            USDExport::writeHook = nullptr;
        std::vector<std::string> dependencies;
        // Keeps the message of the previous case from being read as this one's.
        Log::clearLastError();
        EXPECT_FALSE(LibraryUsdAsset::serialize(false, c.contents, "Chair", dependencies));
        std::string error;
        Log::getLastError(error);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(dependencies.empty());
    }
    // The failed export still recorded "Chair.usdc" as the written path, so the preview tries to
    // load a missing file and has to return null.
    EXPECT_FALSE(LibraryUsdAsset::thumbnail(64, 64, 1)) << "the file named last was never written";
}

}  // namespace
}  // namespace qorv
