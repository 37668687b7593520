// The painting tools' cast on the device: a plane seen face-on through a 3D viewport,
// the surface point under a pixel against the plane's own UVs.
#include "viewport/VPCast.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "paint/Brush.h"
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "paint/VPToolPaintSelect.h"
#include "scene/MeshSceneObject.h"
#include "texproject/Layer.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "texproject/LayerProject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPRaycast.h"
#include "viewport/ViewportScene.h"

#include <cmath>
#include <vector>

namespace qorv {
namespace {

constexpr float kVPCastW = 128.0f, kVPCastH = 128.0f;

class VPCastTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        // The unit plane at z = 0 (UV = x, y), its centre straight ahead of the camera.
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        mesh = testing::gridMesh(1);
        ASSERT_TRUE(object->setMesh(mesh, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene));
        object->addChild(part.get(), false);
        part->setSubMesh(nullptr, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        sub = part.get();
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, kVPCastW, kVPCastH));
        CameraSceneObject* camera = view->getCurrentCamera();
        ASSERT_NE(camera, nullptr);
        matrix m;
        m.m[12] = 0.5f, m.m[13] = 0.5f, m.m[14] = 1.5f;
        camera->setWorldTransform(m);
        view->updateLookups(true, false);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            LayerProject::selected = nullptr;
            VPToolPaintBase::CastHook = nullptr;
            view = nullptr;
            sub = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    SmartReference<ViewportScene> view;
    SmartReference<Mesh> mesh;
    SubMeshSceneObject* sub = nullptr;
};

TEST_F(VPCastTest, ThePixelUnderThePointerNamesItsPointOfTheMesh)
{
    SurfaceContact contact;
    ASSERT_TRUE(VPCast(view.get(), kVPCastW * 0.5f, kVPCastH * 0.5f, contact, nullptr, false));
    EXPECT_NEAR(contact.uv.x, 0.5f, 0.02f);
    EXPECT_NEAR(contact.uv.y, 0.5f, 0.02f);
    EXPECT_NEAR(contact.hitPos.x, 0.5f, 0.02f);
    EXPECT_NEAR(contact.hitPos.z, 0.0f, 1e-4f);
    EXPECT_NEAR(contact.normal.z, 1.0f, 1e-5f);
    EXPECT_GE(contact.triIndex, 0);
    EXPECT_LT(contact.triIndex, 2);
    // Right of the centre is further along u, above it further along v.
    SurfaceContact right, up;
    ASSERT_TRUE(VPCast(view.get(), kVPCastW * 0.6f, kVPCastH * 0.5f, right, nullptr, false));
    ASSERT_TRUE(VPCast(view.get(), kVPCastW * 0.5f, kVPCastH * 0.6f, up, nullptr, false));
    EXPECT_GT(right.uv.x, contact.uv.x + 0.02f);
    EXPECT_GT(up.uv.y, contact.uv.y + 0.02f);

    // Beside the plane, and without a viewport, nothing is hit; the contact is kept.
    SurfaceContact missed;
    missed.uv = vec4(9, 9, 0, 0);
    EXPECT_FALSE(VPCast(view.get(), 1.0f, 1.0f, missed, nullptr, false));
    EXPECT_FALSE(VPCast(nullptr, 64.0f, 64.0f, missed, nullptr, false));
    EXPECT_EQ(missed.uv.x, 9.0f);
}

TEST_F(VPCastTest, ASelectedProjectPaintsOnlyItsMeshesAndWrapsASingleSet)
{
    // The plane's UVs shifted one tile right: u from 1 to 2.
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        uv[2 * v] += 1.0f;
    LayerProject project;
    LayerProject::selected = &project;
    SurfaceContact contact;
    EXPECT_FALSE(VPCast(view.get(), 64.0f, 64.0f, contact, nullptr, false)) << "not the project's mesh";
    // A project read from a file knows its materials by name until they are matched.
    SmartReference<Material> material = editor->getScene()->materials.create("Painted", nullptr, true);
    sub->setMaterial(material, true);
    project.linkedMaterialNames = {"Other"};
    EXPECT_FALSE(VPCast(view.get(), 64.0f, 64.0f, contact, nullptr, false));
    project.linkedMaterialNames = {"Other", "Painted"};
    EXPECT_TRUE(VPCast(view.get(), 64.0f, 64.0f, contact, nullptr, false));
    project.linkedMaterialNames.clear();
    project.meshObjectIds.push_back(sub->id);
    project.options.tmode = LayerProject::kTileModeSingle;
    ASSERT_TRUE(VPCast(view.get(), 64.0f, 64.0f, contact, nullptr, false));
    EXPECT_NEAR(contact.uv.x, 0.5f, 0.02f);
    project.options.tmode = LayerProject::kTileModeUDIM;
    ASSERT_TRUE(VPCast(view.get(), 64.0f, 64.0f, contact, nullptr, false));
    EXPECT_NEAR(contact.uv.x, 1.5f, 0.02f);
}

TEST_F(VPCastTest, ThePaintingToolsCastTheirEventsThroughTheViewport)
{
    registerPaintToolCast();
    ASSERT_TRUE(VPToolPaintBase::CastHook);
    VPInputParams params;
    params.viewport = view.get();
    params.x = 64.0f;
    params.y = 64.0f;
    SurfaceContact contact;
    Input::StylusState stylus;
    stylus.pressure = 0.0f;
    ASSERT_TRUE(VPToolPaintBase::CastHook(params, contact, stylus));
    EXPECT_NEAR(contact.uv.x, 0.5f, 0.02f);
    EXPECT_EQ(stylus.pressure, 1.0f) << "a mouse paints at full pressure";

    // A brush in Screen projection takes the screen's frame: at the pointer in view units
    // when sized on the screen, facing the camera (which looks down -z) on the object.
    Brush& active = VPToolPaintBase::painter().getActiveBrush();
    const Brush kept = active;
    active.projection.projectionMode = uint8_t(BrushProjectionMode::Screen);
    active.projection.sizeMode = 1;
    params.x = 80.0f;
    params.y = 56.0f;
    ASSERT_TRUE(VPToolPaintBase::CastHook(params, contact, stylus));
    const float w = kVPCastW, h = kVPCastH;
    EXPECT_NEAR(contact.frameRow(3).x, (80.0f / w * 2.0f - 1.0f) * w / h, 1e-4f);
    EXPECT_NEAR(contact.frameRow(3).y, 56.0f / h * 2.0f - 1.0f, 1e-4f);
    EXPECT_NEAR(contact.frameRow(0).x, 1.0f, 1e-6f);
    active.projection.sizeMode = 0;
    ASSERT_TRUE(VPToolPaintBase::CastHook(params, contact, stylus));
    EXPECT_GT(contact.frameRow(2).z, 0.9f) << "the normal faces the camera";
    EXPECT_GT(contact.frameRow(0).x, 0.9f) << "u along the camera's right";
    EXPECT_NEAR(contact.hitPos.z, 0.0f, 0.05f) << "still the cast's hit";
    active = kept;

    params.viewport = nullptr;
    EXPECT_FALSE(VPToolPaintBase::CastHook(params, contact, stylus));
}

TEST_F(VPCastTest, TheMarqueeSeesThroughTheCameraAsThePointerDoes)
{
    registerPaintToolCast();
    ASSERT_TRUE(VPToolPaintSelectMarquee::ViewHook);
    VPInputParams params;
    params.viewport = view.get();
    VPToolPaintSelectMarquee::MarqueeView seen;
    ASSERT_TRUE(VPToolPaintSelectMarquee::ViewHook(params, seen));
    EXPECT_FALSE(seen.canvas);
    EXPECT_EQ(seen.width, kVPCastW);
    EXPECT_EQ(seen.height, kVPCastH);
    EXPECT_NEAR(seen.cameraZ.z, 1.0f, 1e-5f);
    // The marquee shader's mapping: clip xy / w, from the lower left, in pixels.
    const vec4 points[] = {vec4(0.5f, 0.5f, 0, 1), vec4(0.2f, 0.8f, 0, 1), vec4(0.9f, 0.1f, 0.2f, 1)};
    for (const vec4& p : points) {
        const float* m = seen.viewProjection.m;
        float c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r] * p.w;
        ASSERT_GT(c[3], 0.0f);
        const vec4 expected = view->worldPosToVPPixelCoords(p);
        EXPECT_NEAR((c[0] / c[3] * 0.5f + 0.5f) * seen.width, expected.x, 0.01f) << p.x << ", " << p.y;
        EXPECT_NEAR((c[1] / c[3] * 0.5f + 0.5f) * seen.height, expected.y, 0.01f) << p.x << ", " << p.y;
    }
    params.viewport = nullptr;
    EXPECT_FALSE(VPToolPaintSelectMarquee::ViewHook(params, seen));
    VPToolPaintSelectMarquee::ViewHook = nullptr;
}

// A ray cast onto the plane from in front of it lands where it points; from behind, or
// beside the plane, it misses and clears only the contact's sub-mesh. The surface normal
// is the mesh's, the face normal the triangle's; a brush orienting by the face takes it.
TEST_F(VPCastTest, ARayLandsOnTheFrontOfThePlaneWhereItPoints)
{
    // Normals leaning towards +x, so the surface and the face normal differ.
    float* normals = mesh->attrib(Mesh::AttribNormal);
    ASSERT_NE(normals, nullptr);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        float* n = normals + size_t(v) * mesh->components(Mesh::AttribNormal);
        n[0] = 0.6f, n[1] = 0.0f, n[2] = 0.8f;
    }
    Brush byFace;
    byFace.projection.refNormal = uint8_t(BrushNormalMode::Face);
    const struct {
        const char* what;
        vec4 origin, direction;
        const Brush* brush;
        bool hit;
    } cases[] = {
        {"from the front", vec4(0.25f, 0.75f, 1.0f, 1.0f), vec4(0, 0, -2, 0), nullptr, true},
        {"by the face", vec4(0.25f, 0.75f, 1.0f, 1.0f), vec4(0, 0, -1, 0), &byFace, true},
        {"from behind", vec4(0.25f, 0.75f, -1.0f, 1.0f), vec4(0, 0, 1, 0), nullptr, false},
        {"beside the plane", vec4(1.5f, 0.5f, 1.0f, 1.0f), vec4(0, 0, -1, 0), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceContact contact;
        contact.uv = vec4(9, 9, 0, 0);
        contact.subMesh = sub;
        ASSERT_EQ(raycast(c.origin, c.direction, contact, c.brush, sub), c.hit);
        if (!c.hit) {
            EXPECT_EQ(contact.subMesh, nullptr);
            EXPECT_EQ(contact.uv.x, 9.0f) << "the rest is kept";
            continue;
        }
        EXPECT_EQ(contact.subMesh, sub);
        EXPECT_NEAR(contact.uv.x, 0.25f, 1e-5f);
        EXPECT_NEAR(contact.uv.y, 0.75f, 1e-5f);
        EXPECT_NEAR(contact.hitPos.x, 0.25f, 1e-5f);
        EXPECT_NEAR(contact.hitPos.z, 0.0f, 1e-5f);
        EXPECT_NEAR(contact.hitRay.z, -1.0f, 1e-5f) << "from the origin to the hit";
        EXPECT_NEAR(contact.normal.x, 0.6f, 1e-5f);
        EXPECT_NEAR(contact.faceN.z, 1.0f, 1e-5f);
        EXPECT_NEAR(contact.hitBary.x + contact.hitBary.y + contact.hitBary.z, 1.0f, 1e-5f);
        EXPECT_GE(contact.triIndex, 0);
        EXPECT_LT(contact.triIndex, 2);
        EXPECT_NEAR(contact.refNorm.x, c.brush ? 0.0f : 0.6f, 1e-5f);
    }
}

// A ray cast's UV is wrapped into the first tile unless the paint target's project paints
// UDIM tiles; without a target it stays as the mesh has it.
TEST_F(VPCastTest, ARayCastsUVIsWrappedUnlessTheTargetPaintsUDIMTiles)
{
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v)
        uv[2 * v] += 1.0f;
    LayerProject project;
    SmartReference<Layer> layer(new Layer());
    layer->project = &project;
    LayerPainter& engine = VPToolPaintBase::painter();
    const struct {
        const char* what;
        bool target;
        int32_t tileMode;
        float u;
    } cases[] = {
        {"no target", false, LayerProject::kTileModeSingle, 1.25f},
        {"one texture set", true, LayerProject::kTileModeSingle, 0.25f},
        {"UDIM tiles", true, LayerProject::kTileModeUDIM, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project.options.tmode = c.tileMode;
        if (c.target) {
            engine.setTarget(16, 16, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
            engine.setTargetOwner(layer);
        }
        SurfaceContact contact;
        const bool hit = raycast(vec4(0.25f, 0.5f, 1.0f, 1.0f), vec4(0, 0, -1, 0), contact, nullptr, sub);
        engine.clearTarget();
        engine.setTargetOwner(SmartReference<Layer>());
        ASSERT_TRUE(hit);
        EXPECT_NEAR(contact.uv.x, c.u, 1e-5f);
        EXPECT_NEAR(contact.uv.y, 0.5f, 1e-5f);
    }
}

// The ray through a pixel starts at the camera and has unit length; whichOne finds the
// listed sub-mesh the ray meets, through the current viewport's pick when there is one
// (a sub-mesh not listed there gives the empty contact) and on the CPU otherwise.
TEST_F(VPCastTest, APixelsRayFindsWhichListedSubMeshItMeets)
{
    vec4 origin(7, 7, 7, 7), direction(7, 7, 7, 7);
    getRayFromLocalPixel(nullptr, 64.0f, 64.0f, origin, direction);
    EXPECT_EQ(origin.x, 7.0f) << "no viewport, nothing written";
    getRayFromLocalPixel(view.get(), kVPCastW * 0.5f, kVPCastH * 0.5f, origin, direction);
    EXPECT_NEAR(origin.x, 0.5f, 1e-3f);
    EXPECT_NEAR(origin.z, 1.5f, 1e-3f);
    EXPECT_NEAR(std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z), 1.0f,
                1e-5f);
    EXPECT_LT(direction.z, -0.99f);

    const struct {
        const char* what;
        bool current;  // the viewport is the editor's current one
        bool listed;
    } cases[] = {
        {"on the CPU", false, true},
        {"on the CPU, not listed", false, false},
        {"through the viewport", true, true},
        {"through the viewport, not listed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor->setCurrentViewport(c.current ? view.get() : nullptr);
        std::vector<SubMeshSceneObject*> list;
        if (c.listed)
            list.push_back(sub);
        const SurfaceContact contact = whichOne(list, origin, direction);
        if (!c.listed) {
            EXPECT_EQ(contact.subMesh, nullptr);
            EXPECT_EQ(contact.triIndex, -1);
            continue;
        }
        EXPECT_EQ(contact.subMesh, sub);
        EXPECT_NEAR(contact.uv.x, 0.5f, 0.02f);
        EXPECT_NEAR(contact.uv.y, 0.5f, 0.02f);
        EXPECT_NEAR(contact.hitPos.z, 0.0f, 1e-4f);
    }
    editor->setCurrentViewport(nullptr);
}

}  // namespace
}  // namespace qorv
