// The editor's model import: both modes, the undo step it names, and a failed
// import that leaves scene and history alone.
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "io/ExternalSceneObject.h"
#include "scene/CameraSceneObject.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qorv {
namespace {

class EditorImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->init(3);
        UIFrame::updateAll();
        std::ofstream(folder / "tri.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    void TearDown() override
    {
        editor.reset();
        Editor::Main = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
    }

    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
    testing::ScratchFolder folder;
};

TEST_F(EditorImportTest, BothModesNameTheUndoStep)
{
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        const uint32_t states = editor->getHistory()->getStateCount();
        SmartReference<SceneObject> root = editor->importModel((folder / "tri.obj").c_str());
        ASSERT_NE(root, nullptr) << asReference;
        EXPECT_EQ(root->getType(), asReference ? ExternalSceneObject::kType : GroupSceneObject::kType);
        EXPECT_EQ(root->name, "tri");
        EXPECT_EQ(root->parent, editor->getScene()->root.get());
        ASSERT_EQ(root->children.size(), 1u);
        EXPECT_EQ(root->children[0]->getType(), MeshSceneObject::kType);
        EXPECT_EQ(editor->getHistory()->getStateCount(), states + 1);
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Import Model: tri");
    }
}

TEST_F(EditorImportTest, FBXFileInBothModes)
{
    std::ofstream(folder / "rig.fbx")
        << "; FBX 7.4.0 project file\nObjects: {\n"
           "Geometry: 2, \"Geometry::G\", \"Mesh\" {\n Vertices: *9 {\n  a: 0,0,0,1,0,0,0,1,0\n }\n"
           " PolygonVertexIndex: *3 {\n  a: 0,1,-3\n }\n}\n"
           "Model: 1, \"Model::Tri\", \"Mesh\" {\n}\n"
           "NodeAttribute: 4, \"NodeAttribute::Cam\", \"Camera\" {\n}\n"
           "Model: 3, \"Model::Cam\", \"Camera\" {\n}\n}\n"
           "Connections: {\nC: \"OO\",2,1\nC: \"OO\",1,0\nC: \"OO\",4,3\nC: \"OO\",3,0\n}\n";
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        SmartReference<SceneObject> root = editor->importModel((folder / "rig.fbx").c_str());
        ASSERT_NE(root, nullptr) << asReference;
        EXPECT_EQ(root->getType(), asReference ? ExternalSceneObject::kType : GroupSceneObject::kType);
        EXPECT_EQ(root->name, "rig");
        EXPECT_EQ(root->parent, editor->getScene()->root.get());
        SceneObject* tri = root->findChild("Tri");
        ASSERT_TRUE(tri) << asReference;
        EXPECT_EQ(tri->getType(), MeshSceneObject::kType);
        ASSERT_TRUE(static_cast<MeshSceneObject*>(tri)->getMesh());
        EXPECT_EQ(static_cast<MeshSceneObject*>(tri)->getMesh()->indexCount, 3u);
        ASSERT_TRUE(root->findChild("Cam"));
        EXPECT_EQ(root->findChild("Cam")->getType(), CameraSceneObject::kType);
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Import Model: rig");
    }
}

TEST_F(EditorImportTest, FailedImportChangesNothing)
{
    const size_t children = editor->getScene()->root->children.size();
    const uint32_t states = editor->getHistory()->getStateCount();
    for (bool asReference : {true, false}) {
        Preferences::Global.importModelsAsReferences = asReference;
        EXPECT_EQ(editor->importModel((folder / "absent.obj").c_str()), nullptr);
        EXPECT_EQ(editor->importModel(""), nullptr);
        EXPECT_EQ(editor->importModel(nullptr), nullptr);
    }
    EXPECT_EQ(editor->getScene()->root->children.size(), children);
    EXPECT_EQ(editor->getHistory()->getStateCount(), states);
}

}  // namespace
}  // namespace qorv
