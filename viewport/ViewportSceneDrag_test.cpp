// The 3D viewports and a dragged material: which viewport shows the scene preview of a
// drag, the guide that reports it; the surface data of a hit on a sub-mesh; and
// "Select Material" (focus and the material palette). Headless.
#include "viewport/ViewportScene.h"

#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "image/ImageTestSupport.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/DragPayloadMaterial.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorWindows.h"
#include "scene/MaterialWindow.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "viewport/MaterialAssignment.h"
#include "viewport/VPGuideDragMaterial.h"
#include "viewport/ViewportTestSupport.h"

#include <string>

namespace qorv {
namespace {

class ViewportDragTest : public test::ViewportFixture {
protected:
    void beforeEditor() override
    {
        test::ViewportFixture::beforeEditor();
        EditorWindows::setFactory("material", [](Editor&) { return SmartReference<Window>(new MaterialWindow()); });
    }
    void afterEditor() override
    {
        EditorWindows::setFactory("material", nullptr);
        test::ViewportFixture::afterEditor();
    }
    void TearDown() override
    {
        DragDrop::clear();
        MaterialAssignment::clearScenePreview();
        VPGuide::sceneGuides().clear();
        left = right = nullptr;
        if (frame)
            UIFrame::destroy(frame);
        frame = nullptr;
        test::ViewportFixture::TearDown();
    }

    // Two viewports side by side in one frame: left 0..400, right 500..900 (x), both
    // 0..300 (y).
    void makeViewports()
    {
        UIFrameDesc desc;
        desc.width = 1000.0f;
        desc.height = 400.0f;
        desc.frameBar = false;
        frame = UIFrame::create(desc);
        ASSERT_NE(frame, nullptr);
        UIFrame::updateAll();
        left = new ViewportScene();
        right = new ViewportScene();
        frame->getRoot()->add(SmartReference<Control>(left.get()));
        frame->getRoot()->add(SmartReference<Control>(right.get()));
        left->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
        right->setBounds(GUIRect(500.0f, 0.0f, 900.0f, 300.0f));
        ASSERT_TRUE(left->shouldRenderScene());
        ASSERT_TRUE(right->shouldRenderScene());
    }

    UIFrame* frame = nullptr;
    SmartReference<ViewportScene> left, right;
};

TEST_F(ViewportDragTest, DragTargetAndThePreviewItShows)
{
    SmartReference<VPGuideDragMaterial> guide(new VPGuideDragMaterial());
    VPGuide::sceneGuides().emplace_back(guide.get());
    makeViewports();
    ASSERT_EQ(left->getDragMaterialGuide(), guide.get());
    SmartReference<Material> material(new Material());
    const SmartReference<DragPayload> materialDrag(new DragPayloadMaterial(material.get()));
    const SmartReference<DragPayload> layersDrag(new DragPayloadLayers());
    SmartReference<DragPayloadLibrary> smart(new DragPayloadLibrary());
    smart->nodeKind = 5;
    SmartReference<DragPayloadLibrary> sky(new DragPayloadLibrary());
    sky->nodeKind = 3;

    // The selected project paints the material and has a Material ID map: drops that
    // land in the project show it on the meshes.
    LayerProject project;
    project.linkedMaterials = {material.get()};
    const SmartReference<TextureResourceSet> ids = TextureResourceSet::create();
    project.inputMaps[INPUT_MATERIAL_ID].textureSet = ids;
    LayerProject::selected = &project;

    enum Target { None, Left, Right };
    struct Case {
        const char* name;
        SmartReference<DragPayload> payload;
        float x, y;
        Target target, preview;  // preview: the viewport the pending preview names after a tick
        bool showsIDs;
    } cases[] = {
        {"no drag", nullptr, 100.0f, 100.0f, None, None, false},
        {"layers over the left one", layersDrag, 100.0f, 100.0f, Left, None, true},
        {"layers over the right one", layersDrag, 600.0f, 100.0f, Right, None, true},
        {"layers between them", layersDrag, 450.0f, 100.0f, None, None, false},
        {"layers above both", layersDrag, 100.0f, 350.0f, None, None, false},
        {"material over the left one", materialDrag, 100.0f, 100.0f, Left, Left, false},
        {"material over the right one", materialDrag, 600.0f, 100.0f, Right, Right, false},
        // Outside every viewport other payloads still target the last one, whose
        // preview shows nothing while the point is elsewhere.
        {"material between them", materialDrag, 450.0f, 100.0f, Right, None, false},
        {"smart material over the left one", SmartReference<DragPayload>(smart.get()), 100.0f, 100.0f, Left, Left,
         true},
        {"sky over the right one", SmartReference<DragPayload>(sky.get()), 600.0f, 100.0f, Right, None, false},
    };
    const auto viewportOf = [&](Target t) -> ViewportScene* {
        return t == Left ? left.get() : t == Right ? right.get() : nullptr;
    };
    for (const Case& c : cases) {
        DragDrop::clear();
        DragDrop::setPayload(c.payload);
        DragDrop::dragMoved(nullptr, c.x, c.y);
        EXPECT_EQ(ViewportScene::findDragPreviewTarget(), viewportOf(c.target)) << c.name;
        ViewportScene::updateAll(1);
        EXPECT_EQ(guide->isActive(), c.preview != None) << c.name;
        EXPECT_EQ(MaterialAssignment::getScenePreviewViewport(), viewportOf(c.preview)) << c.name;
        EXPECT_EQ(MaterialAssignment::getScenePreviewPayload(), c.preview != None ? c.payload.get() : nullptr)
            << c.name;
        EXPECT_EQ(VPGuide::findFirst<VPGuideDragMaterial>()->getPreviewTextures(), c.showsIDs ? ids.get() : nullptr)
            << c.name;
    }
    LayerProject::selected = nullptr;

    // A hidden viewport is no target.
    DragDrop::setPayload(layersDrag);
    DragDrop::dragMoved(nullptr, 600.0f, 100.0f);
    right->setHidden(true);
    EXPECT_EQ(ViewportScene::findDragPreviewTarget(), nullptr);
    right->setHidden(false);

    // The drag ends: the next tick clears the preview; so does a drop.
    DragDrop::setPayload(materialDrag);
    ViewportScene::updateAll(2);
    ASSERT_TRUE(guide->isActive());
    DragDrop::clear();
    ViewportScene::updateAll(3);
    EXPECT_FALSE(guide->isActive());
    DragDrop::setPayload(materialDrag);
    ViewportScene::updateAll(4);
    ASSERT_TRUE(guide->isActive());
    right->dragDropped(600.0f, 100.0f, materialDrag);
    EXPECT_FALSE(guide->isActive());

    // A viewport that goes takes its pending preview with it.
    ViewportScene::updateAll(5);
    ASSERT_EQ(MaterialAssignment::getScenePreviewViewport(), right.get());
    frame->getRoot()->remove(SmartReference<Control>(right.get()));
    right = nullptr;
    EXPECT_EQ(MaterialAssignment::getScenePreviewViewport(), nullptr);

    // The guide leaves the scene's list: the viewport no longer hands it out.
    VPGuide::sceneGuides().clear();
    EXPECT_EQ(left->getDragMaterialGuide(), nullptr);
}

TEST_F(ViewportDragTest, SurfaceDataOfAHitOnAKnownTriangle)
{
    Scene* scene = editor->getScene();
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(object.get()));
    // One quad (0, 0) .. (1, 1) with UV = position: triangles (a, b, d) and (a, d, c).
    ASSERT_TRUE(object->setMesh(testing::gridMesh(1), 0));
    object->setPosition(vec4(10.0f, 0.0f, -2.0f, 0.0f));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 3, 3, 0, object->getMesh()->wireframeIndexCount);

    MeshEditor::TriangleIntersection hit;
    hit.hit = true;
    hit.triangle = 0;  // the sub-mesh's only triangle: (a, d, c)
    hit.weights[0] = 0.2f, hit.weights[1] = 0.3f, hit.weights[2] = 0.5f;
    const LayerPaintSupport::SurfaceData data = LayerPaintSupport::getSurfaceData(hit, sub.get());
    ASSERT_TRUE(data.valid);
    EXPECT_EQ(data.triangle, 0);
    EXPECT_NEAR(data.uv.x, 0.3f, 1e-6f);
    EXPECT_NEAR(data.uv.y, 0.8f, 1e-6f);
    EXPECT_NEAR(data.localPosition.x, 0.3f, 1e-6f);
    EXPECT_NEAR(data.localPosition.y, 0.8f, 1e-6f);
    EXPECT_NEAR(data.position.x, 10.3f, 1e-5f);
    EXPECT_NEAR(data.position.y, 0.8f, 1e-5f);
    EXPECT_NEAR(data.position.z, -2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(data.position.w, 1.0f);
    EXPECT_FLOAT_EQ(data.weights.z, 0.5f);

    // What is no hit on this sub-mesh gives no data; a face index outside the mesh's
    // indices (a sample record that outlived an edit) is said in the log.
    struct Bad {
        const char* name;
        bool hit;
        uint32_t triangle;
        const SubMeshSceneObject* sub;
        const char* warning;  // null: none
    } bad[] = {
        {"a miss", false, 0, sub.get(), nullptr},
        {"past the sub-mesh", true, 1, sub.get(), "Bad face index in getSurfaceData().  (6 of 6, startIndex = 3)"},
        {"far past everything", true, 0x7fffffffu, sub.get(),
         "Bad face index in getSurfaceData().  (6442450944 of 6, startIndex = 3)"},
        {"no sub-mesh", true, 0, nullptr, nullptr},
    };
    for (const Bad& b : bad) {
        MeshEditor::TriangleIntersection h = hit;
        h.hit = b.hit;
        h.triangle = b.triangle;
        const testing::LogCapture log(false);
        const LayerPaintSupport::SurfaceData d = LayerPaintSupport::getSurfaceData(h, b.sub);
        EXPECT_FALSE(d.valid) << b.name;
        EXPECT_EQ(d.triangle, -1) << b.name;
        if (b.warning)
            EXPECT_TRUE(log.contains(b.warning)) << b.name << ": " << log.text();
        else
            EXPECT_FALSE(log.contains("Bad face index")) << b.name;
    }
}

TEST_F(ViewportDragTest, SelectMaterialFocusesAndSelectsTheSubMeshMaterialByName)
{
    Scene* scene = editor->getScene();
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(object.get()));
    ASSERT_TRUE(object->setMesh(testing::gridMesh(4), 0));
    object->setPosition(vec4(-2.0f, -2.0f, 0.0f, 0.0f));
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    SmartReference<Material> brick(new Material());
    scene->materials.store("Brick", brick);
    sub->setMaterial(brick, false);

    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    CameraSceneObject* camera = view->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    matrix m;
    m.m[14] = 5.0f;  // at (0, 0, 5) looking down -z at the grid
    camera->setWorldTransform(m);
    auto* window = editor->getWindow<MaterialWindow>("material");
    ASSERT_NE(window, nullptr);

    // Over empty space nothing changes.
    const vec4 before = camera->dofFocusPoint;
    view->selectMaterialAt(5.0f, 5.0f);
    EXPECT_EQ(window->getMaterialPalette().getSelected(), nullptr);
    EXPECT_FLOAT_EQ(camera->dofFocusPoint.z, before.z);

    // Over the grid: focus on the hit, the palette selects "Brick".
    view->selectMaterialAt(200.0f, 150.0f);
    EXPECT_EQ(window->getMaterialPalette().getSelected(), brick.get());
    EXPECT_NEAR(camera->dofFocusPoint.z, 0.0f, 1e-4f);
    EXPECT_NEAR(camera->dofFocusDistance, 5.0f, 1e-4f);

    // A material the scene's set does not hold under its name is not selected.
    SmartReference<Material> stray(new Material());
    stray->name = "Stray";
    sub->setMaterial(stray, false);
    view->selectMaterialAt(200.0f, 150.0f);
    EXPECT_EQ(window->getMaterialPalette().getSelected(), brick.get());
    Material* out = nullptr;
    EXPECT_FALSE(window->getMaterialPalette().selectByName(nullptr, out));
    EXPECT_EQ(out, nullptr);

    // Without an active context menu the menu item does nothing.
    view->onSelectMaterial();
    EXPECT_EQ(window->getMaterialPalette().getSelected(), brick.get());
}

}  // namespace
}  // namespace qorv
