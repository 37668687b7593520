// The undo handover through the editor: an undo step re-creates the texture-project
// object, and its new project takes the replaced one's G-buffers and averages instead
// of rebuilding them.
#include "texproject/PainterSceneObject.h"

#include "scene/EditorTestSupport.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"
#include "texproject/TexProjectServices.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

class UndoStasisGBuffer : public GBuffer {
public:
    State getState() const override { return kInflated; }
    bool seamlessAvailable(uint32_t) const override { return false; }
    bool inflate() override { return false; }
    void deflate(State) override {}
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }
};

struct UndoStasis : testing::EditorFixture {
    // The scene reads texture-project objects back as the program registers them.
    void beforeEditor() override { registerTexProjectServices(); }
    void afterEditor() override { LayerProject::clearRecompositePile(); }
};

TEST_F(UndoStasis, AnUndoStepKeepsTheProjectsDerivedData)
{
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene);
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene, true));
    painter->name = "Painter";
    scene->addObject(SmartReference<SceneObject>(painter.get()));
    const uint64_t id = painter->id;
    LayerProject* project = painter->getProject();
    ASSERT_TRUE(project);
    project->options.width = project->options.height = 64;
    project->buildPaintingTiles();
    project->initializeAverageBuffers();
    // Gathered once, as a loaded project is: each undo step gathers the meshes again
    // and must find nothing changed.
    project->validateLinkedMeshes();
    SmartReference<GBuffer> gbuffer(new UndoStasisGBuffer());
    project->linkedMeshes.gbuffers = {gbuffer};
    editor->forceHistory();

    painter->name = "Renamed";
    editor->forceHistory();
    editor->historyRevert(-1);

    auto* again = static_cast<PainterSceneObject*>(scene->findObjectByID(id));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "Painter");
    LayerProject* now = again->getProject();
    ASSERT_TRUE(now);
    ASSERT_NE(now, project);
    ASSERT_EQ(now->linkedMeshes.gbuffers.size(), 1u);
    EXPECT_EQ(now->linkedMeshes.gbuffers[0].get(), gbuffer.get());
    EXPECT_NE(now->getAverageBuffer(2, UDIMTile{}), nullptr);
    EXPECT_FALSE(StasisLocker::isEnabled());
}

}  // namespace
}  // namespace qorv
