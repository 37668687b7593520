// The canvas's UV picking on the device: a grid mesh drawn in its UV layout into the
// pick image and read back, against what the mesh says on the CPU.
#include "viewport/ViewportCanvas.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/GuiTestSupport.h"
#include "image/Image.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRTexture.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "texproject/LayerPainterSurface.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {
namespace {

constexpr uint32_t kGrid = 4;  // 4 x 4 quads, 32 triangles: two sub-meshes of 16

class CanvasPickTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped())
            return;
        scene = new Scene(nullptr, true);
        object = new MeshSceneObject(scene.get());
        scene->addObject(object);
        ASSERT_TRUE(object->setMesh(testing::gridMesh(kGrid), 0));
        const uint32_t half = object->getMesh()->indexCount / 2;
        for (int i = 0; i < 2; ++i) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
            object->addChild(sub.get(), false);
            sub->setSubMesh(nullptr, i * half, half, 0, object->getMesh()->wireframeIndexCount);
            subs[i] = sub.get();
            canvas.meshes.push_back(sub.get());
        }
        canvas.scene = scene.get();
        canvas.width = canvas.height = 128;
        canvas.canvasRect = {0, 0, 128, 128, 0, 0, 1, 1};
    }
    void TearDown() override
    {
        canvas.meshes.clear();
        object = nullptr;
        scene = nullptr;
        EventQueue::clearEvents();
        rux::Render::setShader(nullptr);
        rux::test::GpuTest::TearDown();
    }

    // The grid triangle under a UV, as the mesh's index order makes them: quad (x, y)
    // holds triangles (a, b, d) then (a, d, c), row by row.
    static uint32_t cpuTriangle(float u, float v)
    {
        const float gx = u * kGrid, gy = v * kGrid;
        const uint32_t x = uint32_t(gx), y = uint32_t(gy);
        const bool lower = (gx - float(x)) > (gy - float(y));
        return (y * kGrid + x) * 2 + (lower ? 0 : 1);
    }

    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SubMeshSceneObject* subs[2] = {};
    CanvasPicker canvas;
};

TEST_F(CanvasPickTest, PixelsNameTheTriangleUnderTheirUV)
{
    ASSERT_TRUE(canvas.updateLookups(true));
    ASSERT_TRUE(canvas.getPickImage());
    int checked = 0, agreed = 0;
    for (int y = 3; y < 128; y += 8)
        for (int x = 5; x < 128; x += 8) {
            const float lx = float(x) + 0.5f, ly = float(y) + 0.5f;
            const ViewportCanvas::Sample s = canvas.samplePixel(lx, ly);
            const float u = s.uv.x, v = s.uv.y;
            // Skip points within a pixel of a triangle edge, where coverage is the rasteriser's.
            const float gx = u * kGrid, gy = v * kGrid;
            const float fx = gx - std::floor(gx), fy = gy - std::floor(gy);
            if (std::fabs(fx - fy) < 0.05f || fx < 0.05f || fx > 0.95f || fy < 0.05f || fy > 0.95f)
                continue;
            ++checked;
            const uint32_t expected = cpuTriangle(u, v);
            ASSERT_TRUE(s.hitObject) << lx << "," << ly;
            EXPECT_EQ(subs[expected < 16 ? 0 : 1], s.hitObject);
            if (uint32_t(s.triangle) == expected)
                ++agreed;
            // The weights are those of the UV against the triangle's corner UVs, and they
            // rebuild the position (the grid's position is UV * 4).
            const Mesh* mesh = object->getMesh().get();
            const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
            const uint32_t* corner = mesh->indices + 3 * expected;
            float wa, wb, wc;
            ASSERT_TRUE(ViewportCanvas::uvToBarycentric(u, v, uvs + 2 * corner[0], uvs + 2 * corner[1],
                                                        uvs + 2 * corner[2], wa, wb, wc));
            const vec4 w = s.barycentric;
            EXPECT_NEAR(wa, w.x, 1e-4);
            EXPECT_NEAR(wb, w.y, 1e-4);
            EXPECT_NEAR(wc, w.z, 1e-4);
            EXPECT_NEAR(1.0f, w.x + w.y + w.z, 1e-4);
            EXPECT_GT(std::fmin(w.x, std::fmin(w.y, w.z)), -1e-4);
            EXPECT_NEAR(u * kGrid, s.position.x, 1e-3);
            EXPECT_NEAR(v * kGrid, s.position.y, 1e-3);
            EXPECT_EQ(vec4(lx, ly, 0, 0), s.point);
        }
    EXPECT_GT(checked, 150);
    EXPECT_EQ(checked, agreed);
}

TEST_F(CanvasPickTest, WeightsMatchTheCornerUVs)
{
    const float a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
    struct Case {
        float u, v, wa, wb, wc;
    };
    const Case cases[] = {{0, 0, 1, 0, 0}, {1, 0, 0, 1, 0}, {0.25f, 0.25f, 0.5f, 0.25f, 0.25f}, {-1, 0, 2, -1, 0}};
    for (const Case& k : cases) {
        float wa, wb, wc;
        ASSERT_TRUE(ViewportCanvas::uvToBarycentric(k.u, k.v, a, b, c, wa, wb, wc));
        EXPECT_NEAR(k.wa, wa, 1e-6);
        EXPECT_NEAR(k.wb, wb, 1e-6);
        EXPECT_NEAR(k.wc, wc, 1e-6);
    }
    const float line[2] = {2, 2};
    float wa, wb, wc;
    EXPECT_FALSE(ViewportCanvas::uvToBarycentric(0.5f, 0.5f, a, line, line, wa, wb, wc));
}

TEST_F(CanvasPickTest, OutsideUVsWrapAndUDIMKeepsThemUnwrapped)
{
    // The same layout shown as the tile right of the first: u 1.25 lies over u 0.25.
    canvas.canvasRect = {0, 0, 128, 128, 1, 0, 2, 1};
    const float lx = 32.0f + 3.0f, ly = 72.0f;
    ViewportCanvas::Sample wrapped = canvas.samplePixel(lx, ly);
    ASSERT_TRUE(wrapped.hitObject);
    EXPECT_NEAR(1.0f + lx / 128.0f, wrapped.uv.x, 1e-5);
    EXPECT_NEAR(lx / 128.0f, wrapped.textureUV.x, 1e-5);
    EXPECT_GT(std::fmin(wrapped.barycentric.x, std::fmin(wrapped.barycentric.y, wrapped.barycentric.z)), -1e-4);

    canvas.udimMode = true;
    ViewportCanvas::Sample udim = canvas.samplePixel(lx, ly);
    ASSERT_TRUE(udim.hitObject);
    EXPECT_NEAR(lx / 128.0f, udim.textureUV.x, 1e-5);
    EXPECT_LT(std::fmin(udim.barycentric.x, std::fmin(udim.barycentric.y, udim.barycentric.z)), -0.5f);
}

TEST_F(CanvasPickTest, IdsSurviveTheSixteenBitHalvesAndStalePicksAreEmpty)
{
    subs[1]->setID(0xFFFF0001ull);
    ASSERT_TRUE(canvas.updateLookups(true));
    uint32_t id = 0, triangle = 0;
    ASSERT_TRUE(canvas.readPick(120, 8, id, triangle));  // top right: the second half's triangles
    EXPECT_EQ(0xFFFF0001u, id);
    EXPECT_GE(triangle, 16u);
    ViewportCanvas::Sample s = canvas.samplePixel(120.5f, 119.5f);
    EXPECT_EQ(subs[1], s.hitObject);

    // Outside the image: uv only.
    for (float x : {-1.0f, 128.0f}) {
        s = canvas.samplePixel(x, 10.0f);
        EXPECT_EQ(nullptr, s.hitObject);
        EXPECT_EQ(vec4(-1, -1, 0, 0), s.point);
        EXPECT_NEAR(x / 128.0f, s.uv.x, 1e-6);
    }

    // A triangle whose UVs became collinear since the render: point and uv only.
    s = canvas.samplePixel(120.5f, 119.5f);
    ASSERT_GE(s.triangle, 0);
    Mesh* mesh = object->getMesh().get();
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (int k = 0; k < 3; ++k) {
        const uint32_t vtx = mesh->indices[3 * s.triangle + k];
        uv[2 * vtx] = 0.1f * float(k);
        uv[2 * vtx + 1] = 0.1f * float(k);
    }
    s = canvas.samplePixel(120.5f, 119.5f);
    EXPECT_EQ(nullptr, s.hitObject);
    EXPECT_EQ(vec4(120.5f, 119.5f, 0, 0), s.point);
    EXPECT_TRUE(std::isfinite(s.barycentric.x));
}

TEST_F(CanvasPickTest, OnlyViewChangesAndSceneChangesRenderAgain)
{
    ASSERT_TRUE(canvas.updateLookups(false));
    // Held, so a new image cannot take the old one's address.
    const SmartReference<Image> first = canvas.getPickImage();
    canvas.samplePixel(10, 10);
    EXPECT_EQ(first.get(), canvas.getPickImage().get());
    canvas.zoom = 2.0f;
    canvas.samplePixel(10, 10);
    const SmartReference<Image> zoomed = canvas.getPickImage();
    EXPECT_NE(first.get(), zoomed.get());
    canvas.meshChanged();
    canvas.samplePixel(10, 10);
    EXPECT_EQ(zoomed.get(), canvas.getPickImage().get());
    canvas.sceneChanged();
    canvas.samplePixel(10, 10);
    EXPECT_NE(zoomed.get(), canvas.getPickImage().get());

    EXPECT_NE(ViewportCanvas::viewKey(128, 128, 0, 0, 1), ViewportCanvas::viewKey(128, 128, 0, 0, 2));
    // FNV-1 of no bytes is the offset basis; one zero byte multiplies by the prime.
    EXPECT_EQ(14695981039346656037ull, ViewportCanvas::fnv1("", 0));
    const uint8_t zero = 0;
    EXPECT_EQ(14695981039346656037ull * 1099511628211ull, ViewportCanvas::fnv1(&zero, 1));
}

// The texture UV of a pick is the wrapped UV through the material's texture transform
// (tiling, rotation about the UV centre, offset), wrapped again.
TEST_F(CanvasPickTest, TextureUVFollowsTheMaterialTextureTransform)
{
    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString("@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* data = dynamic_cast<SRTextureData*>(material->getSubroutine(SlotTexture)->getLayerData(0));
    ASSERT_NE(data, nullptr);
    data->tiling = 2.0f;
    data->rotation = 90.0f;
    data->offsetU = 0.25f;
    subs[0]->setMaterial(material, false);
    int checked = 0;
    for (float y = 4.5f; y < 128.0f; y += 16.0f)
        for (float x = 4.5f; x < 128.0f; x += 16.0f) {
            const ViewportCanvas::Sample s = canvas.samplePixel(x, y);
            if (!s.hitObject)
                continue;
            if (s.hitObject == subs[1]) {
                EXPECT_NEAR(s.textureUV.x, s.uv.x, 1e-5f);
                continue;
            }
            ++checked;
            const float pu = s.uv.x + 0.25f - 0.5f, pv = s.uv.y - 0.5f;
            const float tu = 2.0f * (-pv + 0.5f), tv = 2.0f * (pu + 0.5f);
            EXPECT_NEAR(s.textureUV.x, std::fmod(tu + 1000.0f, 1.0f), 1e-3f);
            EXPECT_NEAR(s.textureUV.y, std::fmod(tv + 1000.0f, 1.0f), 1e-3f);
        }
    EXPECT_GT(checked, 10);
}

// The canvas viewport picks what its surface shows: the selected project's meshes, at
// the surface's pan and zoom, at points in GUI root coordinates.
class CanvasViewportPickTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        object = new MeshSceneObject(scene);
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(kGrid), 0));
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        object->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        this->sub = sub.get();
        project.meshObjectIds = {sub->id};
        LayerProject::selected = &project;
        canvas = new ViewportCanvas();
        // Off the origin, so that root and local coordinates differ.
        canvas->setBounds(GUIRect(10.0f, 20.0f, 138.0f, 148.0f));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            LayerProject::selected = nullptr;
            canvas = nullptr;
            object = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    SmartReference<MeshSceneObject> object;
    SubMeshSceneObject* sub = nullptr;
    LayerProject project;
    SmartReference<ViewportCanvas> canvas;
};

TEST_F(CanvasViewportPickTest, PicksTheProjectMeshUnderARootPointAndRendersAgainOnlyWhenAsked)
{
    // The 128-point canvas shows UV 0 to 1 over the whole viewport.
    Viewport::MouseOverSample s = canvas->samplePixel(10.0f + 40.5f, 20.0f + 90.5f, false);
    ASSERT_EQ(s.hitObject, sub);
    EXPECT_NEAR(s.uv.x, 40.5f / 128.0f, 1e-4f);
    EXPECT_NEAR(s.uv.y, 90.5f / 128.0f, 1e-4f);
    EXPECT_EQ(s.point[0], 50.5f);
    EXPECT_EQ(s.point[1], 110.5f);
    EXPECT_NEAR(s.position.x, 4.0f * 40.5f / 128.0f, 1e-3f);
    const SmartReference<Image> first = canvas->getPicker().getPickImage();
    ASSERT_TRUE(first);

    // The same view answers from the same image; a mesh change does not render either.
    EventMeshChange mesh(sub->id, true);
    canvas->handleEvent(&mesh);
    canvas->samplePixel(30.0f, 30.0f, false);
    EXPECT_EQ(first.get(), canvas->getPicker().getPickImage().get());
    EXPECT_EQ(canvas->getPicker().getMeshChangeCount(), 1u);

    // Zoomed in twice about the centre: the same point shows a UV nearer the middle.
    canvas->getSurface()->setZoom(2.0f);
    s = canvas->samplePixel(10.0f + 40.5f, 20.0f + 90.5f, false);
    EXPECT_NE(first.get(), canvas->getPicker().getPickImage().get());
    ASSERT_EQ(s.hitObject, sub);
    EXPECT_NEAR(s.uv.x, 0.5f + (40.5f - 64.0f) / 256.0f, 1e-4f);

    // A scene change renders again at the next pick.
    const SmartReference<Image> zoomed = canvas->getPicker().getPickImage();
    EventSceneChange change(false, false);
    canvas->handleEvent(&change);
    canvas->samplePixel(30.0f, 30.0f, false);
    EXPECT_NE(zoomed.get(), canvas->getPicker().getPickImage().get());

    // Outside the viewport: uv only.
    s = canvas->samplePixel(5.0f, 30.0f, false);
    EXPECT_EQ(s.hitObject, nullptr);
    EXPECT_EQ(s.point[0], -1.0f);
    EXPECT_NE(s.uv.x, 0.0f);
}

TEST_F(CanvasViewportPickTest, WithoutAProjectNothingIsRenderedAndAnOlderImageStillAnswers)
{
    LayerProject::selected = nullptr;
    Viewport::MouseOverSample s = canvas->samplePixel(50.0f, 50.0f, false);
    EXPECT_EQ(s.hitObject, nullptr);
    EXPECT_FALSE(canvas->getPicker().getPickImage());

    LayerProject::selected = &project;
    ASSERT_EQ(canvas->samplePixel(50.0f, 50.0f, false).hitObject, sub);
    LayerProject::selected = nullptr;
    canvas->getSurface()->setPan(5.0f, 0.0f);
    EXPECT_EQ(canvas->samplePixel(50.0f, 50.0f, false).hitObject, sub);
}

// One texture set a material: each set's meshes lie over the unit square and show in
// their set's cell of the canvas, so a press in the second cell picks the second set's
// mesh (every set was drawn into the first cell).
TEST_F(CanvasViewportPickTest, InOneSetAMaterialModeAPressInASetsCellPicksThatSetsMesh)
{
    Scene* scene = editor->getScene();
    SmartReference<MeshSceneObject> second(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(second.get()));
    ASSERT_TRUE(second->setMesh(testing::gridMesh(kGrid), 0));
    SmartReference<SubMeshSceneObject> other(new SubMeshSceneObject(scene));
    second->addChild(other.get(), false);
    const char* names[2] = {"Set A", "Set B"};
    SubMeshSceneObject* parts[2] = {sub, other.get()};
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    for (int i = 0; i < 2; ++i) {
        SmartReference<Material> material = scene->materials.create(names[i]);
        const Mesh& mesh = *parts[i]->getParentMesh()->getMesh();
        parts[i]->setSubMesh(material, 0, mesh.indexCount, 0, mesh.wireframeIndexCount);
        PaintingTileDesc desc;
        desc.tile = UDIMTile{i, 0};
        desc.matname = names[i];
        project.options.tiles.push_back(desc);
        project.paintingTiles.push_back(PaintingTile(desc, false, &project));
    }
    project.meshObjectIds = {sub->id, other->id};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        float x = 0.0f, y = 0.0f;
        canvas->getSurface()->UVToLocal(float(i) + 0.3f, 0.6f, x, y);
        const Viewport::MouseOverSample s = canvas->samplePixel(10.0f + x, 20.0f + y, true);
        EXPECT_EQ(s.hitObject, parts[i]);
        EXPECT_NEAR(s.textureUV.x, 0.3f, 0.02f) << "the set's own texture coordinates";
    }
    project.meshObjectIds = {sub->id};
}

}  // namespace
}  // namespace qorv
