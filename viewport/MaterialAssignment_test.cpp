// Materials dropped in the viewports land in the selected texture project: as a fill
// layer on a mesh the project paints and on its 2D canvas, or on the mesh itself when
// another project (or none) paints it; the content library's loads do the same. Headless.
#include "viewport/MaterialAssignment.h"

#include "gui/DragDrop.h"
#include "material/Material.h"
#include "material/MaterialFiles.h"
#include "scene/EditorTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/TexProjectServices.h"
#include "viewport/VPInputParams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qorv {
namespace {

struct MaterialDrops : testing::EditorFixture {
    void beforeEditor() override { registerTexProjectServices(); }
    void afterEditor() override
    {
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        SceneCommands::applyLibraryMaterial = nullptr;
    }
    void SetUp() override
    {
        testing::EditorFixture::SetUp();
        scene = editor->getScene();
        ASSERT_TRUE(scene);
        painted = scene->materials.create("Painted", nullptr, true);
        mesh = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(mesh.get()));
        subMesh = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene));
        mesh->addChild(subMesh.get(), false);
        subMesh->setSubMesh(painted, 0, 0, 0, 0);
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene, true));
        scene->addObject(SmartReference<SceneObject>(painter.get()));
        ASSERT_TRUE(painter->getProject()->linkMaterial(painted.get(), 0));
        // A library material file in this test's own folder.
        SmartReference<Material> wood = scene->materials.create("Wood", nullptr, false);
        woodPath = std::string(std::getenv("HOME")) + "/Wood.lqmat";
        ASSERT_TRUE(MaterialFiles::exportMaterial(wood.get(), woodPath.c_str()));
        SceneCommands::applyLibraryMaterial = [this](const std::string& path, const std::string& name) {
            applied = path + " as " + name;
        };
    }
    LayerProject& project() { return *painter->getProject(); }
    // The project's one selected layer, which must be a fill of a material named so.
    void expectOneNewFill(const char* materialName, const char* reason)
    {
        const auto& selected = project().getSelectedLayers();
        ASSERT_EQ(selected.size(), 1u);
        // A fill is named after its material (which a file's fill alone holds).
        auto* effect = dynamic_cast<testing::RecordingEffect*>(selected[0]->effect.get());
        ASSERT_TRUE(effect);
        EXPECT_TRUE(effect->material);
        EXPECT_EQ(selected[0]->name, materialName);
        EXPECT_FALSE(selected[0]->maskMode);
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->flags & 0x30u, 0x30u);
        EXPECT_EQ(request->text, reason);
    }
    size_t layerCount() const { return painter->getProject()->getRootLayer()->colorChildren.size(); }

    testing::ScopedRecordingEffects effects;
    Scene* scene = nullptr;
    SmartReference<Material> painted;
    SmartReference<MeshSceneObject> mesh;
    SmartReference<SubMeshSceneObject> subMesh;
    SmartReference<PainterSceneObject> painter;
    std::string woodPath, applied;
};

DragPayloadLibrary woodPayload(const std::string& path)
{
    DragPayloadLibrary payload;
    payload.nodeKind = DragPayloadLibrary::kKindMaterial;
    payload.path = path;
    return payload;
}

TEST_F(MaterialDrops, ALibraryMaterialOnAPaintedMeshBecomesAFillLayerOfTheSelectedProject)
{
    EXPECT_EQ(MaterialAssignment::findLinkedPaintObject(painted.get()), painter.get());
    EXPECT_EQ(MaterialAssignment::findLinkedPaintObject(nullptr), nullptr);

    // Another project selected: the mesh takes the material through the scene's command.
    LayerProject other;
    LayerProject::setSelectedProject(&other);
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    EXPECT_EQ(applied, woodPath + " as Wood");
    EXPECT_EQ(layerCount(), 0u);

    applied.clear();
    LayerProject::setSelectedProject(&project());
    LayerProject::clearRecompositePile();
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(VPInputParams(), woodPayload(woodPath), subMesh.get()));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(layerCount(), 1u);
    expectOneNewFill("Wood", "Material dropped onto project");
    EXPECT_EQ(subMesh->getMaterial(), painted.get()) << "the mesh keeps the project's material";
    EXPECT_EQ(scene->materials.get("Wood"), nullptr) << "the file's material is the layer's alone";
}

TEST_F(MaterialDrops, TheCanvasFillsTheSelectedProjectButNotWithItsOwnMaterial)
{
    SmartReference<Material> brick = scene->materials.create("Brick", nullptr, true);
    const CanvasInputParams canvas;
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, brick.get())) << "no project is selected";
    LayerProject::setSelectedProject(&project());
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, painted.get()));
    EXPECT_FALSE(MaterialAssignment::dragDropMaterial(canvas, nullptr));
    EXPECT_EQ(layerCount(), 0u);

    EXPECT_TRUE(MaterialAssignment::dragDropMaterial(canvas, brick.get()));
    expectOneNewFill("Brick", "Material dropped onto project");
    LayerProject::clearRecompositePile();
    EXPECT_TRUE(MaterialAssignment::dragDropLibrary(canvas, woodPayload(woodPath)));
    expectOneNewFill("Wood", "Material dropped onto project");
    EXPECT_EQ(layerCount(), 2u);

    DragPayloadLibrary sky = woodPayload(woodPath);
    sky.nodeKind = DragPayloadLibrary::kKindSky;
    EXPECT_FALSE(MaterialAssignment::dragDropLibrary(canvas, sky));
    EXPECT_FALSE(MaterialAssignment::dragDropLibrary(canvas, woodPayload(woodPath + ".missing")));
    EXPECT_EQ(layerCount(), 2u);
}

TEST_F(MaterialDrops, TheLibrarysLoadGoesIntoTheSelectedProject)
{
    EXPECT_FALSE(MaterialAssignment::applyMaterial(woodPath));
    LayerProject::setSelectedProject(&project());
    EXPECT_TRUE(MaterialAssignment::applyMaterial(woodPath));
    expectOneNewFill("Wood", "Material applied to project as fill layer");
    EXPECT_FALSE(MaterialAssignment::applyMaterial(woodPath + ".missing"));
    EXPECT_FALSE(MaterialAssignment::applySmartMaterial(woodPath + ".missing"));
    EXPECT_EQ(layerCount(), 1u);
}

}  // namespace
}  // namespace qorv
