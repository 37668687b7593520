// The project's shared stroke previewer: made once, on the first request from inside the
// editor's scene, with the project's channels; never made for a project outside it.

#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/StrokePreviewer.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv {
namespace {

// Draws nothing and keeps the constructor's arguments, so a test can compare what the factory was
// handed with what the project should have passed.
class CountedPreviewer : public StrokePreviewer {
public:
    CountedPreviewer(uint32_t w, uint32_t h, ChannelBitmask c) : width(w), height(h), channels(c) {}
    void resize(uint32_t, uint32_t) override {}
    void preview(const LayerEffect*) override {}
    TextureResource* previewTexture() const override { return nullptr; }
    uint32_t width, height;
    ChannelBitmask channels;
};

class LayerProjectPreviewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        editor->newScene(false);
        // The factory is a static member while the lambda captures this fixture, so it is valid
        // only until TearDown.
        LayerProject::splinePreviewerFactory = [this](uint32_t w, uint32_t h, ChannelBitmask c) {
            ++made;
            return SmartReference<StrokePreviewer>(new CountedPreviewer(w, h, c));
        };
    }
    void TearDown() override
    {
        // Left in place, the static factory would keep a pointer to a fixture that no longer
        // exists.
        LayerProject::splinePreviewerFactory = nullptr;
        // The global pointer is cleared before the editor is destroyed, so it never points at a
        // dead one.
        Editor::Main = nullptr;
        editor.reset();
    }
    std::unique_ptr<Editor> editor;
    int made = 0;
};

TEST_F(LayerProjectPreviewerTest, OnlyAProjectInTheEditorsSceneGetsItsPreviewerAndKeepsIt)
{
    SmartReference<Scene> elsewhere(new Scene(nullptr, true));
    SmartReference<SceneObject> inScene(new MeshSceneObject(editor->getScene()));
    SmartReference<SceneObject> outside(new MeshSceneObject(elsewhere.get()));

    // Declared after the owners, so the project is destroyed before the objects its owner pointer
    // may refer to.
    LayerProject project;
    // Set before the first request that succeeds, since the factory receives the channels at that
    // moment.
    project.channels = ChannelBitmask(0x25u);
    EXPECT_EQ(project.getSplinePreviewer(), nullptr) << "no owner";
    project.owner = outside.get();
    EXPECT_EQ(project.getSplinePreviewer(), nullptr) << "an owner in another scene";
    EXPECT_EQ(made, 0) << "nothing is made for a project outside the editor's scene";

    project.owner = inScene.get();
    StrokePreviewer* first = project.getSplinePreviewer();
    ASSERT_NE(first, nullptr);
    // The cast both reaches the recorded arguments and proves that the previewer came from this
    // fixture's factory.
    const auto* counted = dynamic_cast<CountedPreviewer*>(first);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->width, 512u);
    EXPECT_EQ(counted->height, 256u);
    EXPECT_EQ(counted->channels.word(), 0x25u);
    EXPECT_EQ(project.getSplinePreviewer(), first) << "kept, not made again";

    // Outside the scene again the panels get none, but the previewer stays for later.
    project.owner = outside.get();
    // The scene check comes before the stored previewer is looked at, so the answer is null while
    // the previewer itself stays with the project.
    EXPECT_EQ(project.getSplinePreviewer(), nullptr);
    project.owner = inScene.get();
    EXPECT_EQ(project.getSplinePreviewer(), first);
    // Six requests were made in all: three outside the scene gave null, and the three inside
    // shared one previewer.
    EXPECT_EQ(made, 1);
}

// Preview projects are those outside the editor's scene; a project is locked with its
// owner.
TEST_F(LayerProjectPreviewerTest, APreviewProjectLiesOutsideTheEditorsSceneAndLocksWithItsOwner)
{
    SmartReference<Scene> elsewhere(new Scene(nullptr, true));
    SmartReference<SceneObject> inScene(new MeshSceneObject(editor->getScene()));
    SmartReference<SceneObject> outside(new MeshSceneObject(elsewhere.get()));
    SmartReference<SceneObject> locked(new MeshSceneObject(editor->getScene()));
    locked->flags |= SceneObject::FlagLocked;
    // The two answers are independent: being a preview depends on the owner's scene, being locked
    // on the owner's flag. With no owner a project counts as a preview and is not locked.
    const struct {
        const char* what;
        SceneObject* owner;
        bool preview, isLocked;
    } cases[] = {
        {"no owner", nullptr, true, false},
        {"in the editor's scene", inScene.get(), false, false},
        {"in another scene", outside.get(), true, false},
        {"a locked owner", locked.get(), false, true},
    };
    for (const auto& c : cases) {
        LayerProject project;
        project.owner = c.owner;
        EXPECT_EQ(project.isPreviewProject(), c.preview) << c.what;
        EXPECT_EQ(project.isLocked(), c.isLocked) << c.what;
    }
}

TEST_F(LayerProjectPreviewerTest, WithoutAFactoryThereIsNoPreviewer)
{
    // Undoes what SetUp installed. The owner is in the editor's scene, so the missing factory is
    // the only reason left for a null result.
    LayerProject::splinePreviewerFactory = nullptr;
    SmartReference<SceneObject> inScene(new MeshSceneObject(editor->getScene()));
    LayerProject project;
    project.owner = inScene.get();
    EXPECT_EQ(project.getSplinePreviewer(), nullptr);
}

}  // namespace
}  // namespace qorv
