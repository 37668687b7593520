/*
 * Checks how a library node is turned into the path of its main file, which assets the loader
 * refuses, and which sky objects receive a new sky. The fixture tests write small asset folders to
 * disk, index them into a Library that becomes the main one, and then look nodes up by path. The
 * sky test needs no folders and builds its scenes in memory from a table of hidden flags. Refusals
 * are told apart by the last logged error, which is cleared before each step that reads it.
 */
#include "library/ui/LibraryLoad.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include "library/LibraryHelper.h"
#include "library/LibraryTestFolders.h"
#include "render/SkyBoxResource.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// The log fills a string by reference; returning it by value lets a check compare it in one
// expression. The tests take an empty text to mean that nothing was logged since the last clear.
std::string lastLibraryLoadError()
{
    std::string error;
    Log::getLastError(error);
    return error;
}

// Library folders below this process's XDG_DATA_HOME, indexed, as the program's library.
class LibraryLoadTest : public ::testing::Test {
protected:
    // The folders come first because their root decides whether the test can go on. An empty root
    // fails the ASSERT, which leaves SetUp before the library is booted and keeps the test body
    // from running; TearDown still runs.
    void SetUp() override
    {
        mFolders.emplace("load");
        mRoot = mFolders->root();
        ASSERT_FALSE(mRoot.empty()) << "XDG_DATA_HOME is not set";
        Library::boot(false);
        Library::setServiceHost("");
    }
    // mLibrary is a member of the fixture, so the main pointer is cleared here, before the fixture
    // is destroyed and the pointer would be left dangling for the next test.
    void TearDown() override
    {
        Library::setMain(nullptr);
        mFolders.reset();
    }
    // Call this once the asset files are written: node() looks in the tree built here. The loader
    // is static and is handed no library, so the index is also made the program's main library.
    void index()
    {
        mLibrary.buildIndex();
        Library::setMain(&mLibrary);
    }
    // Paths are relative to the library folder, as in "M/New"; user is true for assets written
    // under userlibrary. The result is null when there is no tree yet.
    Library::Node* node(const char* path, bool user = false) const
    {
        return mLibrary.getTree() ? mLibrary.getTree()->getNodeFromPath(path, user) : nullptr;
    }

    // Parent of both the "library" and the "userlibrary" folder that the tests write into.
    std::string mRoot;
    // Optional so that the folders can be made in SetUp and released in TearDown instead of living
    // exactly as long as the fixture.
    std::optional<test::LibraryTestFolders> mFolders;
    Library mLibrary;
};

// The table rows use nodes built by hand with no files behind them, so their paths can only come
// from parent, name, type and extension. Brushes depend on which file exists, so they need real
// files and an index.
TEST_F(LibraryLoadTest, MainFilesByType)
{
    tartest::writeFile(mRoot + "/library/B/Soft/contents/Soft.json", "{}");
    tartest::writeFile(mRoot + "/library/B/Soft/info.json", R"({"name":"Soft","type":"brush"})");
    tartest::writeFile(mRoot + "/library/B/Hard/contents/Hard.lqtool", "x");
    tartest::writeFile(mRoot + "/library/B/Hard/info.json", R"({"name":"Hard","type":"brush"})");
    struct Case {
        Library::AssetType type;
        const char* extension;
        const char* name;
        const char* path;
    };
    // The Oak row carries ".png" and still expects .lqmat, because a material ignores the
    // extension. Textures and objects do use it, and fall back to .qimg and .usdc when it is
    // empty.
    const Case cases[] = {
        {Library::AssetType::Scene, "", "Room", "%ZARUDIDEDIZ%/T/Room/contents/Room.lqscene"},
        {Library::AssetType::Material, ".png", "Oak", "%ZARUDIDEDIZ%/T/Oak/contents/Oak.lqmat"},
        {Library::AssetType::Sky, "", "Dawn", "%ZARUDIDEDIZ%/T/Dawn/contents/Dawn.lqsky"},
        {Library::AssetType::Texture, ".png", "Rock", "%ZARUDIDEDIZ%/T/Rock/contents/Rock.png"},
        {Library::AssetType::Texture, "", "Rock", "%ZARUDIDEDIZ%/T/Rock/contents/Rock.qimg"},
        {Library::AssetType::SmartMaterial, "", "Rust", "%ZARUDIDEDIZ%/T/Rust/contents/Rust.smartmat"},
        {Library::AssetType::SmartMask, "", "Edge", "%ZARUDIDEDIZ%/T/Edge/contents/Edge.smartmask"},
        {Library::AssetType::Object, "", "Chair", "%ZARUDIDEDIZ%/T/Chair/contents/Chair.usdc"},
        {Library::AssetType::Object, ".usda", "Chair", "%ZARUDIDEDIZ%/T/Chair/contents/Chair.usda"},
    };
    // The parent gives the middle of the path: "T" and "Oak" become T/Oak. It is declared outside
    // the loop so that it outlives each asset pointing at it.
    SmartReference<Library::Node> folder(new Library::Node());
    folder->name = "T";
    folder->type = Library::AssetType::Folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SmartReference<Library::Node> asset(new Library::Node());
        asset->name = c.name;
        asset->type = c.type;
        asset->extension = c.extension;
        asset->parent = folder.get();
        std::string path = "unchanged";
        ASSERT_TRUE(LibraryHelper::getLoadPath(asset.get(), path));
        EXPECT_EQ(path, c.path);
    }
    // A marker text: a folder and a null node have no main file, and a refused call must leave the
    // caller's string as it was.
    std::string path = "unchanged";
    EXPECT_FALSE(LibraryHelper::getLoadPath(folder.get(), path));
    EXPECT_FALSE(LibraryHelper::getLoadPath(nullptr, path));
    EXPECT_EQ(path, "unchanged");

    // Brushes: the tool preset when there is one, else the JSON file; user assets keep
    // their own variable.
    tartest::writeFile(mRoot + "/userlibrary/Textures/Mine/info.json", R"({"name":"Mine","type":"img",
                                                                          "extension":".png"})");
    index();
    ASSERT_TRUE(LibraryHelper::getLoadPath(node("B/Soft"), path));
    EXPECT_EQ(path, "%ZARUDIDEDIZ%/B/Soft/contents/Soft.json");
    ASSERT_TRUE(LibraryHelper::getLoadPath(node("B/Hard"), path));
    EXPECT_EQ(path, "%ZARUDIDEDIZ%/B/Hard/contents/Hard.lqtool");
    // The ".png" comes from info.json alone; no Mine.png was written, so the path is formed
    // without looking for the file.
    ASSERT_TRUE(LibraryHelper::getLoadPath(node("Textures/Mine", true), path));
    EXPECT_EQ(path, "%QORVUSERLIBRARY%/Textures/Mine/contents/Mine.png");
}

TEST_F(LibraryLoadTest, OnlyWholeLocalAssetsOfThisProgramLoad)
{
    const std::string local = mRoot + "/library/";
    // 5023 is one above kProgramBuild and 5022 equals it, so this pair pins the gate down: a later
    // build is refused, an equal one accepted.
    tartest::writeFile(local + "M/New/info.json", R"({"name":"New","type":"material","requiredClient":5023})");
    tartest::writeFile(local + "M/New/contents/New.lqmat", "x");
    tartest::writeFile(local + "M/Now/info.json", R"({"name":"Now","type":"material","requiredClient":5022})");
    tartest::writeFile(local + "M/Now/contents/Now.lqmat", "x");
    // Broken has its info.json and a picture but no contents folder. That is enough to be indexed
    // as local and too little to load.
    tartest::writeFile(local + "M/Broken/info.json", R"({"name":"Broken","type":"material"})");
    tartest::writeFile(local + "M/Broken/s.png", "preview");
    // Chair names no type and asks for build 9999, so the last step can watch its type being
    // settled without an object being imported.
    tartest::writeFile(local + "O/Chair/info.json", R"({"name":"Chair","requiredClient":9999})");
    tartest::writeFile(local + "O/Chair/contents/Chair.usdc", "usd");
    tartest::writeFile(mRoot + "/userlibrary/U/Mine/info.json", R"({"name":"Mine","type":"material"})");
    index();

    EXPECT_FALSE(LibraryLoad::load(nullptr));

    // A later program asked for: refused with a message naming both builds.
    Log::clearLastError();
    EXPECT_FALSE(LibraryLoad::load(node("M/New")));
    EXPECT_EQ(lastLibraryLoadError(), "Cannot import asset \"New\", requires program version 5023 (current build is 5022)");
    // The drop of its main file finds the same asset.
    Log::clearLastError();
    // A drop brings a kind and a path instead of a node. The same message shows that it went
    // through the same gate.
    EXPECT_FALSE(LibraryLoad::loadDropped(2, "%ZARUDIDEDIZ%/M/New/contents/New.lqmat"));
    EXPECT_NE(lastLibraryLoadError().find("requires program version 5023"), std::string::npos);
    EXPECT_FALSE(LibraryLoad::loadDropped(2, "%ZARUDIDEDIZ%/M/New"));

    // This build passes the gate (no scene here, so nothing is loaded).
    Log::clearLastError();
    LibraryLoad::load(node("M/Now"));
    EXPECT_EQ(lastLibraryLoadError(), "");

    // An incomplete library asset loses its local copy and shows as not downloaded.
    Library::Node* broken = node("M/Broken");
    // Local is asserted before the load, so that the false afterwards is known to be a change made
    // by the load. The node itself outlives its files and is read again through the same pointer.
    ASSERT_TRUE(broken && broken->isLocal);
    EXPECT_FALSE(LibraryLoad::load(broken));
    EXPECT_FALSE(broken->isLocal);
    EXPECT_FALSE(fs::exists(local + "M/Broken/info.json"));

    // An incomplete user asset is reported and kept.
    Log::clearLastError();
    EXPECT_FALSE(LibraryLoad::load(node("U/Mine", true)));
    EXPECT_NE(lastLibraryLoadError().find("the user asset \"Mine\" is incomplete"), std::string::npos);
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/U/Mine/info.json"));
    EXPECT_TRUE(node("U/Mine", true));

    // Never downloaded: nothing to load.
    SmartReference<Library::Node> remote(new Library::Node());
    // Made by hand and hung below M with no folder on disk, so it is part of the tree without ever
    // having been local.
    remote->name = "Remote";
    remote->type = Library::AssetType::Material;
    remote->parent = node("M");
    node("M")->children.push_back(remote);
    EXPECT_FALSE(LibraryLoad::load(remote.get()));
    EXPECT_FALSE(remote->isLocal);

    // An asset of no known type with a USD file becomes an object, written so.
    Library::Node* chair = node("O/Chair");
    ASSERT_TRUE(chair);
    EXPECT_EQ(chair->type, Library::AssetType::Unknown);
    LibraryLoad::load(chair);
    EXPECT_EQ(chair->type, Library::AssetType::Object);
    // Read back from disk and not from the node, to show that the new type reached info.json.
    SmartReference<Library::Node> written = Library::nodeFromFile((local + "O/Chair/info.json").c_str());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->type, Library::AssetType::Object);
}

TEST(LibraryLoadSky, SkiesAreChangedByWhatShows)
{
    // The two vectors run in parallel, one entry for each sky in the order it joins the root.
    // {false, true} with {true, false} means that the visible first sky gets the new resource and
    // the hidden second one keeps its own.
    struct Case {
        const char* what;
        std::vector<bool> hidden;  // the scene's sky objects
        std::vector<bool> changed;
        bool added;
    };
    const Case cases[] = {
        {"one visible sky", {false}, {true}, false},
        {"one hidden sky: changed and shown", {true}, {true}, false},
        {"no sky: one is added", {}, {}, true},
        {"a visible and a hidden sky", {false, true}, {true, false}, false},
        {"two hidden skies", {true, true}, {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Scene> scene(new Scene());
        SmartReference<SceneObject> root(new DocumentSceneObject(scene.get()));
        std::vector<SmartReference<SkyBoxSceneObject>> skies;
        for (size_t i = 0; i < c.hidden.size(); ++i) {
            skies.emplace_back(new SkyBoxSceneObject(scene.get()));
            skies.back()->name = "Sky " + std::to_string(i);
            skies.back()->setSkyBox(SkyBoxResource::createConstant("old"), false);
            skies.back()->parent = root.get();
            root->children.push_back(skies.back());
        }
        scene->setRoot(root);
        for (size_t i = 0; i < c.hidden.size(); ++i)
            skies[i]->setHidden(c.hidden[i], true);

        SmartReference<SkyBoxResource> fresh(SkyBoxResource::createConstant("fresh"));
        LibraryLoad::applySky(*scene, fresh.get());
        for (size_t i = 0; i < skies.size(); ++i) {
            SCOPED_TRACE(i);
            // Comparing with the expected flag fails both for a sky that was missed and for one
            // that was changed wrongly.
            EXPECT_EQ(skies[i]->getSkyBox() == fresh.get(), c.changed[i]);
        }
        // A single sky must be showing afterwards, whether it began visible or hidden.
        if (c.hidden.size() == 1) {
            EXPECT_FALSE(skies[0]->hidden);
        }
        if (c.added) {
            // This row starts with no sky objects, so the root's one child can only be the sky
            // that was added; the scene must point at that same object.
            ASSERT_EQ(root->children.size(), 1u);
            auto* made = dynamic_cast<SkyBoxSceneObject*>(root->children[0].get());
            ASSERT_TRUE(made);
            EXPECT_EQ(made->name, "Sky");
            EXPECT_EQ(made->getSkyBox(), fresh.get());
            EXPECT_EQ(scene->sky, made);
        }
    }
}

}  // namespace
}  // namespace qorv
