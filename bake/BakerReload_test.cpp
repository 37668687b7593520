#include "bake/BakerSceneObjects.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/texture/ResourceLocator.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <utime.h>

namespace qorv {
namespace {

TEST(BakerReloadTest, MeshNamesArePlacedBySuffix) {
    using Role = BakerSceneObject::MeshRole;
    const struct {
        const char* name;
        uint32_t mode;
        Role role;
        const char* group;
    } cases[] = {
        {"Rock_high", 0, Role::High, "Rock"},
        {"Rock high", 0, Role::High, "Rock"},
        {"Rock_lo", 0, Role::Low, "Rock"},
        {"Rock lo", 0, Role::Low, "Rock"},
        {"rock_LOW", 0, Role::Low, "rock"},
        {"Rock_cage", 0, Role::Cage, "Rock"},
        {"Rockoffset", 0, Role::Cage, "Rock"},
        {"Wall_high_low", 0, Role::High, "Wall"},
        {"Wall_low_cage", 0, Role::None, ""},
        {"Crate", 0, Role::None, ""},
        {"Pipe_high_detail_high", 0, Role::High, "Pipe_high_detail"},
        {"offsetBox", 0, Role::Cage, ""},
        {"Door_A_low", 1, Role::Low, "Door"},
        {"Door", 1, Role::None, ""},
        {"Door_high", 2, Role::High, "Door"},
    };
    for (const auto& c : cases) {
        std::string group = "unchanged";
        EXPECT_EQ(BakerSceneObject::categorizeMeshName(c.name, c.mode, group), c.role) << c.name;
        EXPECT_EQ(group, c.group) << c.name;
    }
}

// The model reader of these tests: a text file naming one mesh a line, each with one
// sub-mesh; lines are read into a root group the way a model file's objects are.
SmartReference<SceneObject> bakerReloadReadNames(Scene& scene, const char* path, const char* name, std::string* reason) {
    std::ifstream in(path);
    if (!in) {
        *reason = "cannot open";
        return nullptr;
    }
    SmartReference<GroupSceneObject> root(new GroupSceneObject(&scene));
    root->name = name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        SmartReference<MeshSceneObject> mesh(new MeshSceneObject(&scene));
        mesh->name = line;
        root->addChild(mesh.get(), false);
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
        mesh->addChild(part.get(), false);
    }
    return SmartReference<SceneObject>(root.get());
}

class BakerReloadScene : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedHook = Editor::ReadModelHook;
        Editor::ReadModelHook = &bakerReloadReadNames;
        mFolder = std::getenv("HOME");
        scene = SmartReference<Scene>(new Scene());
        project = SmartReference<BakerSceneObject>(new BakerSceneObject(scene.get()));
        scene->addObject(SmartReference<SceneObject>(project.get()));
    }
    void TearDown() override { Editor::ReadModelHook = mSavedHook; }

    std::string writeNames(const char* file, std::initializer_list<const char*> names) const {
        const std::string path = mFolder + "/" + file;
        std::ofstream out(path);
        for (const char* name : names)
            out << name << "\n";
        return path;
    }
    // "<group>: <member>(<meshes> [<cage> <cage meshes>])..." per group.
    std::string tree() const {
        std::ostringstream out;
        for (const SmartReference<SceneObject>& group : project->children) {
            out << group->name << ":";
            for (const SmartReference<SceneObject>& member : group->children) {
                out << " " << member->name << "(";
                for (const SmartReference<SceneObject>& mesh : member->children) {
                    if (mesh->getType() == BakerDestinationCageSceneObject::kType) {
                        out << " [" << mesh->name << (mesh->hidden ? " hidden" : "");
                        for (const SmartReference<SceneObject>& cageMesh : mesh->children)
                            out << " " << cageMesh->name;
                        out << "]";
                    } else {
                        out << " " << mesh->name;
                    }
                }
                out << " )";
            }
            out << ";";
        }
        return out.str();
    }

    SmartReference<Scene> scene;
    SmartReference<BakerSceneObject> project;
    std::string mFolder;

private:
    SmartReference<SceneObject> (*mSavedHook)(Scene&, const char*, const char*, std::string*) = nullptr;
};

// Two files sort into groups in name order; reloading one keeps the other's groups and
// the reloaded groups' own source and destination objects (with their settings).
TEST_F(BakerReloadScene, ReloadingOneFileKeepsGroupsAndTheirSettings) {
    const std::string rocks = writeNames("rocks.txt", {"Rock_low", "Crate", "Rock_high", "Rock_cage", "Moss_high"});
    const std::string walls = writeNames("walls.txt", {"Wall_low", "Wall_high"});
    const uint32_t logStart = Log::getBufferLength(false);
    ASSERT_TRUE(project->importModel(rocks));
    ASSERT_TRUE(project->importModel(walls));
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("baker autoload: object \"Crate\" could not be categorized", logStart), std::string::npos);
    // The second file's load keeps the first file's groups as they were, after its own.
    EXPECT_EQ(tree(), "Wall: High( Wall_high ) Low( Wall_low );Moss: High( Moss_high ) Low( );"
                      "Rock: High( Rock_high ) Low( [Cage hidden Rock_cage] Rock_low );");
    EXPECT_EQ(project->modelFiles.size(), 2u);

    SceneObject* rock = project->findBakeGroup("rock");
    ASSERT_NE(rock, nullptr);
    auto* destination = static_cast<BakerDestinationSceneObject*>(rock->children[1].get());
    destination->bakeOffsetMax = 0.3f;
    const SceneObject* oldLowMesh = destination->children[1].get();

    writeNames("rocks.txt", {"Rock_low", "Rock_high"});
    ASSERT_TRUE(project->reloadMeshes(0));
    // Moss is no longer in the file: a single file's reload keeps the group, emptied.
    EXPECT_EQ(tree(), "Rock: High( Rock_high ) Low( [Cage hidden] Rock_low );Wall: High( Wall_high ) Low( Wall_low );"
                      "Moss: High( ) Low( );");
    rock = project->findBakeGroup("Rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->children[1].get(), destination) << "the same destination, with its settings";
    EXPECT_FLOAT_EQ(destination->bakeOffsetMax, 0.3f);
    EXPECT_NE(destination->children[1].get(), oldLowMesh) << "a new mesh inside";

    // Everything reloaded: a group the files no longer name is gone.
    ASSERT_TRUE(project->reloadMeshes(-1));
    EXPECT_EQ(tree(), "Rock: High( Rock_high ) Low( [Cage hidden] Rock_low );Wall: High( Wall_high ) Low( Wall_low );");
}

// A reload that reads nothing changes nothing and says so.
TEST_F(BakerReloadScene, UnreadableFilesLeaveTheGroups) {
    const std::string rocks = writeNames("only.txt", {"Rock_low", "Rock_high"});
    ASSERT_TRUE(project->importModel(rocks));
    const std::string before = tree();
    std::remove(rocks.c_str());
    const uint32_t logStart = Log::getBufferLength(false);
    EXPECT_FALSE(project->reloadMeshes(-1));
    EXPECT_FALSE(project->reloadMeshes(5)) << "past the end";
    EXPECT_FALSE(project->importModel(mFolder + "/missing.txt"));
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("aborting baker mesh reload - some mesh files could not be opened", logStart), std::string::npos);
    EXPECT_EQ(tree(), before);
}

// The first mesh object of the named group's destination.
SceneObject* bakerReloadLowMesh(const BakerSceneObject& project, const char* group) {
    SceneObject* found = project.findBakeGroup(group);
    if (!found)
        return nullptr;
    for (const SmartReference<SceneObject>& member : found->children)
        if (member->getType() == BakerDestinationSceneObject::kType)
            for (const SmartReference<SceneObject>& mesh : member->children)
                if (mesh->getType() == MeshSceneObject::kType)
                    return mesh.get();
    return nullptr;
}

// With Auto-Reload, a check reloads only the entries whose files changed since the last
// one; without it nothing.
TEST_F(BakerReloadScene, ChangedFilesReloadOnTheirOwn) {
    const std::string rocks = writeNames("auto_rocks.txt", {"Rock_low", "Rock_high"});
    const std::string walls = writeNames("auto_walls.txt", {"Wall_low", "Wall_high"});
    ASSERT_TRUE(project->importModel(rocks));
    ASSERT_TRUE(project->importModel(walls));
    project->modelsModified = (uint64_t)project->externalModificationDate();
    EXPECT_FALSE(project->checkExternalsReload()) << "nothing changed since";

    const SceneObject* rock = bakerReloadLowMesh(*project, "Rock");
    const SceneObject* wall = bakerReloadLowMesh(*project, "Wall");
    struct utimbuf later{};
    later.actime = later.modtime = std::time(nullptr) + 100;
    ASSERT_EQ(utime(walls.c_str(), &later), 0);
    project->autoReloadModels = false;
    EXPECT_FALSE(project->checkExternalsReload());
    EXPECT_EQ(bakerReloadLowMesh(*project, "Wall"), wall);

    project->autoReloadModels = true;
    EXPECT_TRUE(project->checkExternalsReload());
    EXPECT_EQ(bakerReloadLowMesh(*project, "Rock"), rock) << "its file did not change";
    EXPECT_NE(bakerReloadLowMesh(*project, "Wall"), wall);
    EXPECT_FALSE(project->checkExternalsReload()) << "seen already";
}

// A row's new path re-points the objects that came from the old one; deleting an entry
// takes its file's sources and destinations out, and the groups left empty.
TEST_F(BakerReloadScene, RepointingAndDeletingEntries) {
    const std::string a = writeNames("entry_a.txt", {"A_low", "A_high"});
    const std::string b = writeNames("entry_b.txt", {"B_low", "B_high"});
    const std::string c = writeNames("entry_c.txt", {"C_low", "C_high"});
    for (const std::string& path : {a, b, c})
        ASSERT_TRUE(project->importModel(path));
    const std::string oldB = project->modelFiles[1].storedPath;
    auto* bLow = static_cast<BakerDestinationSceneObject*>(project->findBakeGroup("B")->children[1].get());
    EXPECT_EQ(bLow->externalMesh, oldB);
    project->setExternalMesh(1, "moved_b.txt");
    EXPECT_EQ(bLow->externalMesh, "moved_b.txt");
    EXPECT_NE(bakerReloadLowMesh(*project, "B"), nullptr) << "nothing is loaded";

    project->onSmartMeshDelete(1);
    ASSERT_EQ(project->modelFiles.size(), 2u);
    EXPECT_EQ(project->modelFiles[1].path, c);
    EXPECT_EQ(project->findBakeGroup("B"), nullptr);
    EXPECT_NE(project->findBakeGroup("C"), nullptr);

    // Entries whose files are gone leave after a scene is read, with one warning.
    std::remove(a.c_str());
    std::remove(c.c_str());
    const uint32_t logStart = Log::getBufferLength(false);
    project->cleanupExternalMeshes();
    EXPECT_TRUE(project->modelFiles.empty());
    std::string log;
    Log::getBuffer(log, false);
    const size_t first = log.find("Some of the quick Loader files in the Baker could not be found", logStart);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Some of the quick Loader files", first + 1), std::string::npos);
}

// A model file that moved to where the locator looks is found again on reload: one
// warning names both paths, the entry and the groups' objects take the new path, and the
// groups come back from it. A file found nowhere leaves the groups as they were.
TEST_F(BakerReloadScene, AMovedModelFileIsFoundAgainOnReload) {
    const std::string before = writeNames("moving.txt", {"M_low", "M_high"});
    ASSERT_TRUE(project->importModel(before));
    const std::string elsewhere = mFolder + "/elsewhere/";
    ASSERT_TRUE(FileSystem::createFolder(elsewhere.c_str()));
    const std::string after = elsewhere + "moving.txt";
    ASSERT_EQ(std::rename(before.c_str(), after.c_str()), 0);
    ResourceLocator::registerAlternatePath(elsewhere.c_str());

    const uint32_t logStart = Log::getBufferLength(false);
    ASSERT_TRUE(project->reloadMeshes(-1));
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.find("Quick loader path changed from " + before + " to " + after + ".", logStart), std::string::npos)
        << log.substr(logStart);
    ASSERT_EQ(project->modelFiles.size(), 1u);
    EXPECT_EQ(project->modelFiles[0].storedPath, after);
    auto* low = static_cast<BakerDestinationSceneObject*>(project->findBakeGroup("M")->children[1].get());
    EXPECT_EQ(low->externalMesh, after);
    EXPECT_EQ(tree(), "M: High( M_high ) Low( M_low );");

    std::remove(after.c_str());
    EXPECT_FALSE(project->reloadMeshes(-1)) << "found nowhere";
    EXPECT_EQ(tree(), "M: High( M_high ) Low( M_low );");
}

}  // namespace
}  // namespace qorv
