// On the device, through the editor: a stroke of the painter on a sphere's paint layer
// is one undo step named "Paint"; undo brings back the layer as it was and redo the
// stroke. With $LANTRIX_TEST_IMAGES set, the scene (before the stroke) is also kept
// there as paint_sphere.lqscene (and, with the model importer's ball for its mesh, as
// paint_ball.lqscene) for looking at the painter in the program.
#include "effects/EffectPaintStroke.h"

#include "app/Preferences.h"
#include "core/FileSystem_testutil.h"
#include "app/WindowSystem.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectPaint.h"
#include "effects/PaintEditorGpuTest.h"
#include "geometry/Mesh.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResourceSet.h"
#include "io/ModelLoader.h"
#include "material/Material.h"
#include "paint/VPToolPaintBase.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/PaintingTile.h"
#include "texproject/TexProjectServices.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kPaintUndoAlbedo = 2;

// A unit UV sphere: u around the equator, v from the south pole (0) to the north (1).
SmartReference<Mesh> paintUndoSphere(uint32_t slices, uint32_t stacks, float uScale = 1.0f)
{
    MeshDesc desc;
    desc.vertexCount = (slices + 1) * (stacks + 1);
    desc.indexCount = slices * stacks * 6;
    desc.wireframeIndexCount = slices * stacks * 4;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float pi = 3.14159265f;
    for (uint32_t j = 0; j <= stacks; ++j)
        for (uint32_t i = 0; i <= slices; ++i) {
            const uint32_t v = j * (slices + 1) + i;
            // The seam's last column repeats the first's positions exactly, as a mesh welded
            // there stores them, so the surface runs on across the UV seam.
            const float a = 2.0f * pi * float(i % slices) / float(slices), b = pi * (float(j) / float(stacks) - 0.5f);
            // u = 0.5 faces +z, where a camera on +z looks.
            const float x = -std::sin(a) * std::cos(b), y = std::sin(b), z = -std::cos(a) * std::cos(b);
            p[3 * v] = n[3 * v] = x;
            p[3 * v + 1] = n[3 * v + 1] = y;
            p[3 * v + 2] = n[3 * v + 2] = z;
            uv[2 * v] = uScale * float(i) / float(slices);
            uv[2 * v + 1] = float(j) / float(stacks);
        }
    uint32_t* index = mesh->indices;
    uint32_t* line = mesh->wireframeIndices;
    for (uint32_t j = 0; j < stacks; ++j)
        for (uint32_t i = 0; i < slices; ++i) {
            const uint32_t a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, d = c + 1;
            const uint32_t corners[6] = {a, b, d, a, d, c};
            for (uint32_t k : corners)
                *index++ = k;
            const uint32_t edges[4] = {a, b, a, c};
            for (uint32_t k : edges)
                *line++ = k;
        }
    return mesh;
}

class PaintUndoGpu : public testing::PaintEditorGpuTest {
protected:
    // The sphere with the material "Painted", and a texture project of side x side
    // texels linked to it with a white ground.
    void buildScene(uint32_t side)
    {
        Scene* scene = editor->getScene();
        SmartReference<Material> material = scene->materials.create("Painted", nullptr, true);
        ASSERT_TRUE(material);
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = "Sphere";
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(paintUndoSphere(32, 16), 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
        object->addChild(part.get(), false);
        part->setSubMesh(material, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        sphereId = part->id;

        ASSERT_NO_FATAL_FAILURE(addPaintProject(material.get(), side, vec4(1.0f, 1.0f, 1.0f, 1.0f)));
    }

    // Alpha of the selected paint layer's Albedo texel (x, y); 0 where the layer holds nothing.
    int alphaAt(int x, int y) const { return alphaOf(paintLayer(), x, y); }
    static int alphaOf(EffectPaint* paint, int x, int y)
    {
        PaintSurfaceData* surface = paint ? paint->getSurfaceOrNull(kPaintUndoAlbedo, UDIMTile{0, 0}) : nullptr;
        if (!surface)
            return 0;
        if (surface->hasSparseArray())
            surface->desparsify(kPaintUndoAlbedo, UDIMTile{0, 0});
        if (!surface->buffer)
            surface->reloadFromCPU();
        SmartReference<Image> image = surface->buffer ? LayerPaintSupport::downloadTexture(surface->buffer.get(), false)
                                                       : nullptr;
        return image ? image->getData()[size_t(y) * image->getRowSize() + size_t(x) * 4 + 3] : 0;
    }

    // A drag along v from u 0.5 to 0.7 with the hard 100 brush (texels x 32..44 of the 64).
    void stroke(float v)
    {
        tool.paintSettings().brush.setValue(BrushSlot::Hardness, 1.0f);
        tool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
        ASSERT_TRUE(testing::paintDragAlongV(tool, mouse, v));
        editor->forceHistory();
    }
    // The project as the window selects it (an undo step or a read makes it anew), ready
    // for the painter.
    LayerProject* selectProject()
    {
        auto* painter = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByName("Texture Project"));
        LayerProject* p = painter ? painter->getProject() : nullptr;
        if (p) {
            painterId = painter->id;
            LayerProject::setSelectedProject(p);
            tool.animate();
        }
        return p;
    }
    // The project's layers bottom up: the fill, then the paint layer.
    static Layer* layerAt(LayerProject* p, size_t i)
    {
        Layer* root = p ? p->getRootLayer() : nullptr;
        return root && i < root->colorChildren.size() ? root->colorChildren[i].get() : nullptr;
    }

    uint64_t sphereId = 0;
};

TEST_F(PaintUndoGpu, AStrokeIsOneUndoStepNamedPaint)
{
    ASSERT_NO_FATAL_FAILURE(buildScene(64));
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        // The program's look at the same scene: a 512-texel project.
        LayerProject::selected->options.width = LayerProject::selected->options.height = 512;
        LayerProject::selected->buildPaintingTiles();
        EXPECT_TRUE(editor->writeScene((std::string(folder) + "/paint_sphere.lqscene").c_str(), Editor::WriteDetached,
                                       true));
        // The same sphere on UDIM tiles: its left half on tile 1001, its right half on
        // 1002, the tiles' edge down the middle of the side the camera sees.
        auto* part = dynamic_cast<SubMeshSceneObject*>(editor->getScene()->findObjectByID(sphereId));
        MeshSceneObject* sphere = part ? part->getParentMesh() : nullptr;
        ASSERT_TRUE(sphere);
        LayerProject& udim = *LayerProject::selected;
        ASSERT_TRUE(sphere->setMesh(paintUndoSphere(32, 16, 2.0f), 0));
        udim.options.tmode = LayerProject::kTileModeUDIM;
        udim.options.tiles.assign(2, PaintingTileDesc());
        for (int u = 0; u < 2; ++u) {
            udim.options.tiles[size_t(u)].tile = UDIMTile{u, 0};
            udim.options.tiles[size_t(u)].width = udim.options.tiles[size_t(u)].height = 512;
        }
        udim.buildPaintingTiles();
        EXPECT_TRUE(editor->writeScene((std::string(folder) + "/paint_sphere_udim.lqscene").c_str(),
                                       Editor::WriteDetached, true));
        udim.options.tmode = LayerProject::kTileModeSingle;
        udim.options.tiles.clear();
        udim.buildPaintingTiles();
        // The same scene with the mesh the model importer reads from the program's
        // built-in ball, so the program paints on an imported mesh.
        ModelLoader::Params import;
        import.scene = editor->getScene();
        SmartReference<SceneObject> root = ModelLoader::readFile("data/mesh/ball.obj", import);
        MeshSceneObject* ball = nullptr;
        for (const auto& child : root ? root->children : std::vector<SmartReference<SceneObject>>())
            if (child->getType() == MeshSceneObject::kType)
                ball = static_cast<MeshSceneObject*>(child.get());
        ASSERT_TRUE(ball && ball->getMesh()) << "the built-in ball imports";
        const SmartReference<Mesh> imported(ball->getMesh());
        ASSERT_TRUE(sphere->setMesh(imported, 0));
        part->setSubMesh(SmartReference<Material>(part->getMaterial()), 0, imported->indexCount, 0, imported->wireframeIndexCount);
        sphere->name = "Ball";
        EXPECT_TRUE(editor->writeScene((std::string(folder) + "/paint_ball.lqscene").c_str(), Editor::WriteDetached,
                                       true));
        sphere->name = "Sphere";
        ASSERT_TRUE(sphere->setMesh(paintUndoSphere(32, 16), 0));
        part->setSubMesh(SmartReference<Material>(part->getMaterial()), 0, sphere->getMesh()->indexCount, 0,
                         sphere->getMesh()->wireframeIndexCount);
        LayerProject::selected->options.width = LayerProject::selected->options.height = 64;
        LayerProject::selected->buildPaintingTiles();
    }
    // A project read from a file knows its materials by name only.
    LayerProject* project = LayerProject::selected;
    project->linkedMaterialNames = {"Painted"};
    project->linkedMaterials.clear();
    EXPECT_TRUE(project->meshObjectIds.empty());
    // The active painter readies the project every frame: it paints the sphere its
    // material names, and has output textures for the composite to show (the project's
    // own, made with its buffers, or made by the painter when it has none).
    tool.animate();
    EXPECT_EQ(project->meshObjectIds, std::vector<uint64_t>{sphereId});
    EXPECT_TRUE(project->getChannelSet(int32_t(kPaintUndoAlbedo)));
    TextureResourceSet* made = project->getChannelSet(int32_t(kPaintUndoAlbedo));
    tool.animate();
    EXPECT_EQ(project->getChannelSet(int32_t(kPaintUndoAlbedo)), made) << "made once";
    EXPECT_EQ(project->meshObjectIds.size(), 1u);
    editor->forceHistory();
    const int32_t before = editor->getHistory()->getCurrentIndex();

    tool.paintSettings().brush.setValue(BrushSlot::Hardness, 1.0f);
    tool.paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
    SurfaceContact at;
    at.uv = vec4(0.5f, 0.5f, 0, 0);
    ASSERT_TRUE(tool.strokePress(&at, mouse));
    at.uv = vec4(0.7f, 0.5f, 0, 0);
    tool.strokeMove(&at, mouse);
    tool.strokeRelease();
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), before + 1);
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Paint");
    EXPECT_EQ(alphaAt(32, 32), 255);
    EXPECT_EQ(alphaAt(44, 32), 255);

    editor->historyRevert(-1);
    ASSERT_TRUE(paintLayer()) << "the paint layer is back after the undo";
    EXPECT_EQ(alphaAt(32, 32), 0) << "undo takes the stroke back";
    EXPECT_EQ(alphaAt(44, 32), 0);
    editor->historyRevert(1);
    EXPECT_EQ(alphaAt(32, 32), 255) << "redo paints it again";
    EXPECT_EQ(alphaAt(10, 32), 0);

    // A second stroke lays into a texture of its own: stepping back and forth over both
    // shows each step's pixels, the first stroke's untouched by the second. (The steps
    // made the project anew; the window selects it again, as here.)
    auto* painter = dynamic_cast<PainterSceneObject*>(editor->getScene()->findObjectByID(painterId));
    ASSERT_TRUE(painter && painter->getProject());
    LayerProject::setSelectedProject(painter->getProject());
    at.uv = vec4(0.5f, 0.25f, 0, 0);
    ASSERT_TRUE(tool.strokePress(&at, mouse));
    at.uv = vec4(0.7f, 0.25f, 0, 0);
    tool.strokeMove(&at, mouse);
    tool.strokeRelease();
    editor->forceHistory();
    struct Step {
        int revert;
        int first, second;  // alpha on the first and the second stroke
    };
    for (const Step& step : {Step{0, 255, 255}, Step{-1, 255, 0}, Step{-1, 0, 0}, Step{1, 255, 0}, Step{1, 255, 255}}) {
        if (step.revert)
            editor->historyRevert(step.revert);
        ASSERT_TRUE(paintLayer());
        EXPECT_EQ(alphaAt(32, 32), step.first) << "after stepping " << step.revert;
        EXPECT_EQ(alphaAt(32, 16), step.second) << "after stepping " << step.revert;
    }
}

// Paint, undo, switch layer, save, load, undo: each step keeps what the one before left.
// Row 32 holds the first stroke, row 16 the one taken back.
TEST_F(PaintUndoGpu, PaintUndoSwitchLayerSaveLoadUndoKeepsEachStepsPixels)
{
    ASSERT_NO_FATAL_FAILURE(buildScene(64));
    LayerProject* p = LayerProject::selected;
    p->linkedMaterialNames = {"Painted"};
    p->linkedMaterials.clear();
    tool.animate();
    editor->forceHistory();
    ASSERT_NO_FATAL_FAILURE(stroke(0.5f));
    ASSERT_NO_FATAL_FAILURE(stroke(0.25f));
    EXPECT_EQ(alphaAt(32, 32), 255);
    EXPECT_EQ(alphaAt(32, 16), 255);

    editor->historyRevert(-1);
    p = selectProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(alphaAt(32, 32), 255) << "the first stroke stays";
    EXPECT_EQ(alphaAt(32, 16), 0) << "undo takes the second back";

    // The fill is selected: the paint layer is no longer the one edited.
    p->clearSelection();
    ASSERT_TRUE(p->select(layerAt(p, 0)));
    editor->forceHistory();
    auto* paint = dynamic_cast<EffectPaint*>(layerAt(p, 1) ? layerAt(p, 1)->effect.get() : nullptr);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paintLayer(), nullptr);
    EXPECT_EQ(alphaOf(paint, 32, 32), 255);

    testing::ScratchFolder folder;
    const std::string path = folder / "sequence.lqscene";
    ASSERT_TRUE(editor->writeScene(path.c_str(), Editor::WriteDetached, true));
    // A new editor, as the program reading the file after a restart (the painting
    // hooks stopEditor cleared are installed again).
    stopEditor();
    registerEffectServices();
    startEditor();
    ASSERT_TRUE(editor->loadScene(path.c_str(), Editor::LoadNormal, false, true));
    p = selectProject();
    ASSERT_TRUE(p);
    paint = dynamic_cast<EffectPaint*>(layerAt(p, 1) ? layerAt(p, 1)->effect.get() : nullptr);
    ASSERT_TRUE(paint);
    EXPECT_EQ(alphaOf(paint, 32, 32), 255) << "read back with the first stroke";
    EXPECT_EQ(alphaOf(paint, 32, 16), 0) << "and without the one taken back";
    ASSERT_EQ(p->getSelectedLayers().size(), 1u);
    EXPECT_EQ(p->getSelectedLayers().front().get(), layerAt(p, 0)) << "the fill is still selected";

    // A read starts the history afresh: undo has nothing to take back.
    editor->historyRevert(-1);
    p = selectProject();
    ASSERT_TRUE(p);
    paint = dynamic_cast<EffectPaint*>(layerAt(p, 1) ? layerAt(p, 1)->effect.get() : nullptr);
    ASSERT_TRUE(paint);
    EXPECT_EQ(alphaOf(paint, 32, 32), 255);
    EXPECT_EQ(alphaOf(paint, 32, 16), 0);

    // The read layer takes strokes and gives them back as before.
    p->clearSelection();
    ASSERT_TRUE(p->select(layerAt(p, 1)));
    editor->forceHistory();
    ASSERT_NO_FATAL_FAILURE(stroke(0.75f));
    EXPECT_EQ(alphaAt(32, 48), 255);
    EXPECT_EQ(alphaAt(32, 32), 255);
    editor->historyRevert(-1);
    ASSERT_TRUE(selectProject());
    ASSERT_TRUE(paintLayer()) << "the paint layer is selected again after the undo";
    EXPECT_EQ(alphaAt(32, 48), 0) << "undo takes the new stroke back";
    EXPECT_EQ(alphaAt(32, 32), 255) << "and keeps what was read";
}

}  // namespace
}  // namespace qorv
