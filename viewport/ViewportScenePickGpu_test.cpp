// The 3D viewport's pick image on the device: ids and triangles read back from a render
// of two meshes at 256 x 192, against a ray cast on the CPU.
#include "viewport/ViewportScene.h"

#include "app/WindowSystem.h"
#include "app/Preferences.h"
#include "geometry/MeshEditor.h"
#include "gui/GuiTestSupport.h"
#include "image/Image.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SceneOutline.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "material/DragPayloadMaterial.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRTexture.h"
#include "texproject/DragPayloadLayers.h"
#include "texproject/LayerProject.h"

#include <cmath>
#include <memory>
#include <random>

namespace qorv {
namespace {

constexpr float kW = 256.0f, kH = 192.0f;

class ScenePickTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        // A 4 x 4 grid in two sub-meshes at z = 0, and an 8 x 8 grid of one sub-mesh
        // behind it at z = -1, shifted so that it shows beside the first.
        addGrid(scene, 4, 2, vec4(0, 0, 0, 0));
        addGrid(scene, 8, 1, vec4(-3.0f, -2.0f, -1.0f, 0));
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, kW, kH));
        CameraSceneObject* camera = view->getCurrentCamera();
        ASSERT_NE(camera, nullptr);
        matrix m;
        m.m[12] = 2.0f, m.m[13] = 2.0f, m.m[14] = 6.0f;
        camera->setWorldTransform(m);
        camera->pitch(10.0f);
        camera->yaw(-8.0f);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            view = nullptr;
            subs.clear();
        }
        test::GpuEditorTest::TearDown();
    }

    void addGrid(Scene* scene, uint32_t n, uint32_t parts, const vec4& at)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(n), 0));
        object->setPosition(at);
        const uint32_t part = object->getMesh()->indexCount / parts;
        for (uint32_t i = 0; i < parts; ++i) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
            object->addChild(sub.get(), false);
            sub->setSubMesh(nullptr, i * part, part, 0, object->getMesh()->wireframeIndexCount);
            subs.push_back(sub.get());
        }
    }

    // The nearest sub-mesh and whole-mesh triangle along the viewport's ray at (x, y).
    bool cpuCast(float x, float y, SubMeshSceneObject*& hitSub, uint32_t& triangle, vec4& position) const
    {
        const vec4 origin = view->screenCoordsToRayOrigin(x, y);
        const vec4 direction = view->screenCoordsToRayDirection(x, y, true);
        float best = INFINITY;
        for (SubMeshSceneObject* sub : subs) {
            matrix inverse = sub->getWorldTransform();
            inverse.invertAffine();
            const vec4 o = inverse.mulPoint(vec4(origin.x, origin.y, origin.z, 1.0f));
            const vec4 d = inverse.mulVector(direction);
            const SubMeshIndexRange& r = sub->getIndexRange();
            const MeshEditor::TriangleIntersection hit =
                MeshEditor::rayIntersect(sub->getMesh(), o, d, true, r.firstIndex, r.indexCount);
            if (hit.hit && hit.distance < best) {
                best = hit.distance;
                hitSub = sub;
                triangle = hit.triangle + r.firstIndex / 3;
                position = origin + direction * hit.distance;
            }
        }
        return best < INFINITY;
    }

    SmartReference<ViewportScene> view;
    std::vector<SubMeshSceneObject*> subs;
};

TEST_F(ScenePickTest, InteriorPointsAgreeWithTheCpuRayCast)
{
    view->updateLookups(true, false);
    const Image* image = view->getPickImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 256u);
    EXPECT_EQ(image->getHeight(), 192u);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> ux(1.0f, kW - 1.0f), uy(1.0f, kH - 1.0f);
    int agreed = 0, hits = 0, subsSeen[3] = {};
    for (int i = 0; i < 500; ++i) {
        // Pixel centres: where the rasteriser decides coverage.
        const float x = std::floor(ux(random)) + 0.5f, y = std::floor(uy(random)) + 0.5f;
        SubMeshSceneObject* cpuSub = nullptr;
        uint32_t cpuTriangle = 0;
        vec4 cpuPosition;
        const bool cpuHit = cpuCast(x, y, cpuSub, cpuTriangle, cpuPosition);
        const Viewport::MouseOverSample s = view->samplePixel(x, y, false);
        if (!cpuHit) {
            agreed += s.hitObject == nullptr;
            continue;
        }
        ++hits;
        if (s.hitObject != cpuSub)
            continue;
        const uint32_t first = cpuSub->getIndexRange().firstIndex / 3;
        if (uint32_t(s.triangle) + first != cpuTriangle)
            continue;
        const vec4 origin = view->screenCoordsToRayOrigin(x, y);
        const vec4 gap = s.position - cpuPosition, toHit = cpuPosition - origin;
        const float distance = std::sqrt(toHit.x * toHit.x + toHit.y * toHit.y + toHit.z * toHit.z);
        if (std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z) <= 1e-3f * distance) {
            ++agreed;
            for (int k = 0; k < 3; ++k)
                subsSeen[k] += cpuSub == subs[k];
        }
    }
    EXPECT_GE(agreed, 495);
    EXPECT_GT(hits, 250);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(subsSeen[k], 0) << "sub-mesh " << k;
}

TEST_F(ScenePickTest, EdgesOfTheImageStalePicksAndForeignRays)
{
    // The camera looks at the grid from the right edge's middle row too.
    CameraSceneObject* camera = view->getCurrentCamera();
    matrix m;
    m.m[12] = 0.5f, m.m[13] = 2.0f, m.m[14] = 3.0f;
    camera->setWorldTransform(m);
    view->updateLookups(true, false);
    const Viewport::MouseOverSample last = view->samplePixel(kW - 0.5f, kH * 0.5f, false);
    ASSERT_NE(last.hitObject, nullptr);
    EXPECT_EQ(view->samplePixel(kW, kH * 0.5f, false).hitObject, nullptr);
    EXPECT_EQ(view->samplePixel(kW * 0.5f, kH, false).hitObject, nullptr);
    EXPECT_EQ(view->samplePixel(-0.01f, kH * 0.5f, false).hitObject, nullptr);

    // A ray that is the view ray of a pixel reuses the image; one 0.2 beside it does not.
    const vec4 origin = view->screenCoordsToRayOrigin(100.5f, 90.5f);
    const vec4 direction = view->screenCoordsToRayDirection(100.5f, 90.5f, true);
    Viewport::MouseOverSample s;
    EXPECT_TRUE(view->tryRaycast(origin, direction, s, true));
    EXPECT_NE(s.hitObject, nullptr);
    EXPECT_FALSE(view->tryRaycast(origin + vec4(0.2f, 0.0f, 0.0f, 0.0f), direction, s, true));

    // The mesh shrinks to two triangles after the pick: a kept (scene-ignoring) image
    // names triangles that are gone, and sampling them finds nothing.
    auto* object = static_cast<MeshSceneObject*>(subs[0]->getParentMesh());
    ASSERT_TRUE(object->setMesh(testing::gridMesh(1), 0));
    int empty = 0;
    for (float x = 20.5f; x < kW; x += 16.0f)
        for (float y = 20.5f; y < kH; y += 16.0f) {
            const Viewport::MouseOverSample t = view->samplePixel(x, y, true);
            if (t.hitObject == subs[0] || t.hitObject == subs[1]) {
                EXPECT_LE(uint32_t(t.triangle) * 3 + 3 + subs[0]->getIndexRange().firstIndex, 6u);
            }
            empty += t.hitObject == nullptr;
        }
    EXPECT_GT(empty, 0);
}

TEST_F(ScenePickTest, OrbitAtPointKeepsTheDistanceAndCentresTheClick)
{
    CameraSceneObject* camera = view->getCurrentCamera();
    const float x = 120.5f, y = 100.5f;
    const Viewport::MouseOverSample s = view->samplePixel(x, y, true);
    ASSERT_NE(s.hitObject, nullptr);
    const matrix before = camera->getWorldTransform();
    const vec4 c(before.m[12], before.m[13], before.m[14], 0.0f), gap = s.position - c;
    const float d = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    // Middle press with Shift + Control.
    view->onMouseDown(2, x, y, 1 | 2);
    const matrix after = camera->getWorldTransform();
    const vec4 p(after.m[12], after.m[13], after.m[14], 0.0f), to = s.position - p;
    EXPECT_NEAR(std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z), d, 1e-3f * d);
    EXPECT_NEAR(camera->getOrbitRadius(), d, 1e-3f * d);
    // The pivot (position minus the view axis times the orbit distance) is the point.
    const vec4 pivot = camera->getPivotPoint();
    EXPECT_NEAR(pivot.x, s.position.x, 1e-2f);
    EXPECT_NEAR(pivot.y, s.position.y, 1e-2f);
    EXPECT_NEAR(pivot.z, s.position.z, 1e-2f);
}

// The texture UV of a sample is the mesh UV through the material's texture transform:
// tiling, rotation about the UV centre, offset.
TEST_F(ScenePickTest, TextureUVFollowsTheMaterialTextureTransform)
{
    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString("@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* data = dynamic_cast<SRTextureData*>(material->getSubroutine(SlotTexture)->getLayerData(0));
    ASSERT_NE(data, nullptr);
    data->tiling = 2.0f;
    data->tileV = 0.5f;
    data->rotation = 90.0f;
    data->offsetU = 0.25f;
    data->offsetV = -0.1f;
    subs[0]->setMaterial(material, false);
    view->updateLookups(true, false);
    int checked = 0;
    for (float y = 4.5f; y < kH; y += 8.0f)
        for (float x = 4.5f; x < kW; x += 8.0f) {
            const Viewport::MouseOverSample s = view->samplePixel(x, y, true);
            if (s.hitObject != subs[0] && s.hitObject != subs[1])
                continue;
            // The mesh UV is where the hit lies on the grid (4 x 4 units, UV = position / 4).
            const vec4 local = s.position - vec4(0, 0, 0, 1);
            EXPECT_NEAR(s.uv.x, local.x / 4.0f, 1e-3f);
            EXPECT_NEAR(s.uv.y, local.y / 4.0f, 1e-3f);
            if (s.hitObject == subs[1]) {
                EXPECT_NEAR(s.textureUV.x, s.uv.x, 1e-6f);
                EXPECT_NEAR(s.textureUV.y, s.uv.y, 1e-6f);
                continue;
            }
            // (u, v) + offset - 0.5, turned a quarter (x, y) -> (-y, x), + 0.5, times (2, 1).
            const float pu = s.uv.x + 0.25f - 0.5f, pv = s.uv.y - 0.1f - 0.5f;
            EXPECT_NEAR(s.textureUV.x, 2.0f * (-pv + 0.5f), 1e-4f);
            EXPECT_NEAR(s.textureUV.y, pu + 0.5f, 1e-4f);
            EXPECT_FLOAT_EQ(s.textureUV.z, 0.0f);
            EXPECT_FLOAT_EQ(s.textureUV.w, 0.0f);
            ++checked;
        }
    EXPECT_GT(checked, 10);
}

TEST_F(ScenePickTest, DropsLandOnTheSubMeshUnderThePoint)
{
    view->updateLookups(true, false);
    // A point over the first sub-mesh, one over the second mesh and one over nothing.
    float onFirst[2] = {-1, -1}, onOther[2] = {-1, -1}, onNothing[2] = {-1, -1};
    for (float y = 4.5f; y < kH; y += 8.0f)
        for (float x = 4.5f; x < kW; x += 8.0f) {
            const SceneObject* hit = view->samplePixel(x, y, false).hitObject;
            float* slot = hit == subs[0] ? onFirst : hit == subs[2] ? onOther : hit ? nullptr : onNothing;
            if (slot && slot[0] < 0.0f)
                slot[0] = x, slot[1] = y;
        }
    ASSERT_GE(onFirst[0], 0.0f);
    ASSERT_GE(onOther[0], 0.0f);
    ASSERT_GE(onNothing[0], 0.0f);
    // The object under a point is found by the scene's own ray test, without the image.
    EXPECT_NE(view->getObjectUnder(onFirst[0], onFirst[1]).get(), nullptr);
    EXPECT_EQ(view->getObjectUnder(onNothing[0], onNothing[1]).get(), nullptr);

    const auto library = [](int32_t kind) {
        SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
        payload->nodeKind = kind;
        payload->path = "/library/item.file";
        return SmartReference<DragPayload>(payload.get());
    };
    // What a drop would take, by kind and place.
    struct HoverCase {
        int32_t kind;
        const float* at;
        bool accepted;
    } hovers[] = {
        {2, onFirst, true}, {2, onNothing, false}, {7, onOther, true}, {7, onNothing, false},
        {3, onNothing, true}, {8, onFirst, true}, {4, onFirst, false}, {6, onFirst, false},
        {5, onFirst, false},  // no texture project selected
    };
    for (const HoverCase& c : hovers)
        EXPECT_EQ(view->dragHover(c.at[0], c.at[1], library(c.kind)), c.accepted)
            << "kind " << c.kind << " at " << c.at[0] << ", " << c.at[1];
    EXPECT_FALSE(view->dragHover(onFirst[0], onFirst[1], SmartReference<DragPayload>(new DragPayloadMaterial())));

    // Smart materials go only onto the selected project's meshes.
    LayerProject project;
    project.meshObjectIds.push_back(subs[0]->id);
    LayerProject::selected = &project;
    view->dragEnter(onFirst[0], onFirst[1], library(5));
    EXPECT_TRUE(view->dragHover(onFirst[0], onFirst[1], library(5)));
    EXPECT_FALSE(view->dragHover(onOther[0], onOther[1], library(5)));
    LayerProject::selected = nullptr;

    // A material lands on the sub-mesh under the point and nowhere else; on empty space
    // the drop is taken without effect; outside the viewport it is refused.
    SmartReference<Material> material(new Material());
    const SmartReference<DragPayload> dragged(new DragPayloadMaterial(material.get()));
    History::getAndClearHint();
    EXPECT_TRUE(view->dragDropped(onFirst[0], onFirst[1], dragged));
    EXPECT_EQ(subs[0]->getMaterial(), material.get());
    EXPECT_NE(subs[1]->getMaterial(), material.get());
    EXPECT_NE(subs[2]->getMaterial(), material.get());
    EXPECT_EQ(History::getAndClearHint(), "Assign Material");
    EXPECT_TRUE(view->dragDropped(onNothing[0], onNothing[1], dragged));
    EXPECT_NE(subs[2]->getMaterial(), material.get());
    EXPECT_FALSE(view->dragDropped(kW + 5.0f, onFirst[1], dragged));
    EXPECT_FALSE(view->dragDropped(onFirst[0], -1.0f, dragged));

    // Skies and objects load wherever they land; layers have nothing to place yet.
    std::vector<std::pair<int32_t, std::string>> loaded;
    SceneCommands::loadLibraryAsset = [&](int32_t kind, const std::string& path) {
        loaded.emplace_back(kind, path);
        return true;
    };
    EXPECT_TRUE(view->dragDropped(onNothing[0], onNothing[1], library(3)));
    EXPECT_TRUE(view->dragDropped(onFirst[0], onFirst[1], library(8)));
    EXPECT_EQ(loaded, (std::vector<std::pair<int32_t, std::string>>{{3, "/library/item.file"}, {8, "/library/item.file"}}));
    SceneCommands::reset();
    EXPECT_FALSE(view->dragDropped(onFirst[0], onFirst[1], SmartReference<DragPayload>(new DragPayloadLayers())));
    EXPECT_TRUE(view->dragDropped(onNothing[0], onNothing[1], SmartReference<DragPayload>(new DragPayloadLayers())));
    // A texture is no library item a mesh takes.
    EXPECT_FALSE(view->dragDropped(onFirst[0], onFirst[1], library(4)));
    // A library material goes to the scene's command with the sub-mesh selected.
    std::vector<std::string> applied;
    SceneCommands::applyLibraryMaterial = [&](const std::string& path, const std::string& name) {
        applied.push_back(path + " " + name);
    };
    EXPECT_TRUE(view->dragDropped(onOther[0], onOther[1], library(2)));
    EXPECT_EQ(applied, std::vector<std::string>{"/library/item.file item"});
    ASSERT_EQ(editor->getSelectedObjects().size(), 1u);
    EXPECT_EQ(editor->getSelectedObjects()[0], subs[2]);
    SceneCommands::reset();
}

}  // namespace
}  // namespace qorv
