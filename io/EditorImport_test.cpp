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
