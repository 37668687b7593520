// Paintable sub-meshes: bad UVs reported once and left unpainted.
#include "paint/PaintableMeshes.h"

#include "geometry/Mesh.h"
#include "image/ImageTestSupport.h"
#include "material/Material.h"
#include "paint/LayerPainter.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace qorv {
namespace {

// The tail of the line that refresh logs. It must match word for word: if it drifted, the check
// that nothing is reported again would pass without testing anything.
constexpr const char* kPaintableBadUVs = "Detected bad UVs.  Painting will be unavailable.";

class PaintableMeshesTest : public ::testing::Test {
protected:
    void SetUp() override { scene = SmartReference<Scene>(new Scene(nullptr, true)); }

    // A 2 x 2 grid whose UVs (0..1 by default) are scaled by (su, sv).
    SubMeshSceneObject* grid(const char* name, float su, float sv)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = testing::gridMesh(2);
        // Texture coordinates are interleaved by this stride. The loop's v is a vertex number; its
        // u coordinate sits at v * stride and its v coordinate right after.
        const uint32_t stride = mesh->attribComponents[Mesh::AttribTexCoord];
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            mesh->attribs[Mesh::AttribTexCoord][v * stride] *= su;
            mesh->attribs[Mesh::AttribTexCoord][v * stride + 1] *= sv;
        }
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> s(new SubMeshSceneObject(scene.get()));
        object->addChild(s.get(), false);
        // The range covers the whole index buffer, so the sub-mesh stands for the entire grid.
        s->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        s->name = name;
        // The local references end here. The returned pointer stays usable through the scene,
        // which keeps the object and its child.
        return s.get();
    }

    SmartReference<Scene> scene;
};

TEST_F(PaintableMeshesTest, LongUVDiagonalsAreReportedOnceAndLeftOut)
{
    struct Case {
        const char* name;
        float su, sv;
        bool good;
    };
    // The default UVs run from 0 to 1, so the scales are the sides of the bounds. 10 by 0 has a
    // diagonal of exactly 10 and shows that the limit is inclusive.
    const Case cases[] = {
        {"unit", 1, 1, true},
        {"exactly ten", 10, 0, true},
        {"twenty", 20, 1, false},
    };
    std::vector<SubMeshSceneObject*> list;
    for (const Case& c : cases)
        list.push_back(grid(c.name, c.su, c.sv));
    PaintableMeshes meshes;
    testing::LogCapture log;
    EXPECT_TRUE(meshes.refresh(list));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(meshes.hasGoodUVs(list[i]), cases[i].good) << cases[i].name;
        // The message is looked for under each mesh's own name, so a report against the wrong mesh
        // fails too.
        EXPECT_EQ(log.contains((std::string("Mesh ") + cases[i].name + ":  " + kPaintableBadUVs).c_str()),
                  !cases[i].good)
            << cases[i].name;
    }
    // Scaling v by 0 flattens the bounds to a line, yet they are kept. The bad mesh answers with
    // zeros instead of its real extent.
    EXPECT_EQ(meshes.uvBounds(list[1]), vec4(0, 0, 10, 0));
    EXPECT_EQ(meshes.uvBounds(list[2]), vec4(0, 0, 0, 0));
    EXPECT_TRUE(meshes.anyGoodUVs());

    // The same list again: kept, not reported again.
    testing::LogCapture again;
    // A second capture is needed because the first already holds the bad mesh's report.
    EXPECT_FALSE(meshes.refresh(list));
    EXPECT_FALSE(again.contains(kPaintableBadUVs));
    // One entry differs from the kept three, so the list is taken anew, now with the bad mesh
    // alone.
    EXPECT_TRUE(meshes.refresh({list[2]}));
    EXPECT_FALSE(meshes.anyGoodUVs());
}

TEST_F(PaintableMeshesTest, StrokesOnBadUVsWalkButPaintNothing)
{
    SubMeshSceneObject* good = grid("good", 1, 1);
    SubMeshSceneObject* bad = grid("bad", 20, 20);
    struct Case {
        const char* name;
        std::vector<SubMeshSceneObject*> list;
        SubMeshSceneObject* hit;
        bool paints;
    };
    // An empty list sets no limit, so that stroke paints. With only the bad mesh listed nothing is
    // painted, even though the contact names no sub-mesh.
    const Case cases[] = {
        {"no list given", {}, nullptr, true},
        {"a good sub-mesh", {good, bad}, good, true},
        {"on the bad one", {good, bad}, bad, false},
        {"none good", {bad}, nullptr, false},
    };
    for (const Case& c : cases) {
        // A new painter for each case, so no list or stroke buffer carries over from the one
        // before.
        LayerPainter painter;
        painter.setPaintableMeshes(c.list);
        painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        const Input::StylusState mouse{};
        // The contact is filled in by hand instead of by a ray cast. Moving u from 0.5 to 0.6
        // crosses 6.4 of the 64 texels, all inside tile 0, 0.
        painter.getContact().uv = vec4(0.5f, 0.5f, 0, 0);
        painter.getContact().subMesh = c.hit;
        painter.on3DClick(mouse, false);
        painter.getContact().uv = vec4(0.6f, 0.5f, 0, 0);
        painter.on3DDrag(mouse, false);
        painter.on3DRelease();
        EXPECT_FALSE(painter.getPaintStroke().paintedPoints.empty()) << c.name << ": the stroke is walked";
        // A missing buffer for the tile shows that no paint was laid, while the points checked
        // above show that the stroke still ran.
        EXPECT_EQ(painter.strokeBuffer(UDIMTile{0, 0}) != nullptr, c.paints) << c.name;
    }
}


// The engine's list outlives no project it was taken for: a project going takes its
// scene's sub-meshes out of the list, so the next stroke armed without a list of its own
// never follows them into freed objects. Another project going leaves the list alone.
TEST(PaintableMeshesEngine, TheListGoesWithTheProjectItWasTakenFor)
{
    const testing::GBufferTestFace plane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f},
                                            {2.0f, 0.0f, 0.0f},  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    struct Case {
        const char* what;
        bool deleteTheListsOwn;
        bool kept;
    };
    const Case cases[] = {
        {"the project the list was taken for", true, false},
        {"another project", false, true},
    };
    // The engine is one shared instance, so whatever list a case leaves in it would reach the next
    // case.
    LayerPainter& engine = LayerPainter::engine();
    for (const Case& c : cases) {
        auto own = std::make_unique<testing::GBufferTestScene>(std::vector{plane}, 64u, 64u);
        auto other = std::make_unique<testing::GBufferTestScene>(std::vector{plane}, 64u, 64u);
        // Passing the project along ties the list to it; the painters in the test above give a
        // list without one.
        engine.setPaintableMeshes({own->sub.get()}, own->project);
        ASSERT_EQ(engine.paintableMeshes().subMeshes().size(), 1u) << c.what;
        (c.deleteTheListsOwn ? own : other).reset();
        EXPECT_EQ(!engine.paintableMeshes().empty(), c.kept) << c.what;
        // Does nothing in the first case, where this scene is already gone. In the second it ends
        // the list's own project, so the list is empty before the engine is used again.
        own.reset();
        EXPECT_TRUE(engine.paintableMeshes().empty()) << c.what << ": its own project's end drops the list";
    }
}

}  // namespace
}  // namespace qorv
