// A point of the 2D canvas cast onto the meshes, on the device: two faces of one mesh,
// each its own sub-mesh over half of the UV square, linked to the selected project. A
// point over either face finds that face's sub-mesh, its world point and facing, the UV
// under it; a point beside both, or over a face that is not the one asked for, finds
// nothing and leaves the contact as it was.
#include "viewport/ViewportCanvas.h"

#include "gui/GUIRect.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/LayerPainter.h"
#include "paint/StrokePoint.h"
#include "paint/VPToolPaintBase.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "viewport/GpuEditorTestSupport.h"

#include <memory>
#include <optional>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr int kCastTile = 64;
// Face-on: the left face over u 0..0.5 (x -1..0), the right one over u 0.5..1 (x 0..1).
const std::vector<GBufferTestFace> kHalves = {
    {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.5f, 0.0f}, {1.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};

class CanvasUVCastGpu : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        scene = std::make_unique<GBufferTestScene>(kHalves, kCastTile, kCastTile, 1, editor->getScene());
        PaintingTileDesc desc;
        desc.width = desc.height = kCastTile;
        scene->project.paintingTiles.assign(1, PaintingTile(desc, false, &scene->project));
        LayerProject::selected = &scene->project;
        VPToolPaintBase::painter().setPaintableMeshes({scene->sub.get(), scene->second.get()}, scene->project);
        // A wide canvas: the square project fills its middle.
        canvas = new ViewportCanvas();
        canvas->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 64.0f));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            VPToolPaintBase::painter().setPaintableMeshes({}, scene->project);
            LayerProject::selected = nullptr;
            canvas = nullptr;
            scene.reset();
        }
        test::GpuEditorTest::TearDown();
    }
    std::unique_ptr<GBufferTestScene> scene;
    SmartReference<ViewportCanvas> canvas;
};

TEST_F(CanvasUVCastGpu, APointFindsTheSubMeshUnderItOrNothing)
{
    enum Face { Left, Right };
    struct Case {
        const char* what;
        float u, v;
        std::optional<Face> only;
        std::optional<Face> hit;
        float x, y;  // the world point hit
    };
    const Case cases[] = {
        {"over the left face", 0.25f, 0.75f, std::nullopt, Left, -0.5f, 0.5f},
        // The right face's triangles follow the left's in the mesh.
        {"over the right face", 0.7f, 0.3f, std::nullopt, Right, 0.4f, -0.4f},
        {"over the left face, asked for it", 0.25f, 0.75f, Left, Left, -0.5f, 0.5f},
        {"over the left face, asked for the right", 0.25f, 0.75f, Right, std::nullopt, 0.0f, 0.0f},
        {"beside the square", -0.3f, 0.5f, std::nullopt, std::nullopt, 0.0f, 0.0f},
        {"above the square", 0.5f, 1.2f, std::nullopt, std::nullopt, 0.0f, 0.0f},
    };
    SubMeshSceneObject* const faces[] = {scene->sub.get(), scene->second.get()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vec4 at = canvas->uvToLocal(c.u, c.v);
        SurfaceContact contact;
        contact.triIndex = 77;
        SubMeshSceneObject* only = c.only ? faces[*c.only] : nullptr;
        ASSERT_EQ(LayerPaintSupport::UVCast(canvas.get(), at.x, at.y, contact, nullptr, only), c.hit.has_value());
        if (!c.hit) {
            EXPECT_EQ(contact.triIndex, 77) << "untouched";
            EXPECT_EQ(contact.subMesh, nullptr);
            continue;
        }
        EXPECT_EQ(contact.subMesh, faces[*c.hit]);
        const int64_t first = int64_t(faces[*c.hit]->getIndexRange().firstIndex / 3);
        EXPECT_GE(contact.triIndex, first);
        EXPECT_LT(contact.triIndex, first + 2);
        // Within a canvas pixel (a 64th of the square, 2 world units across).
        EXPECT_NEAR(contact.uv.x, c.u, 1.5f / kCastTile);
        EXPECT_NEAR(contact.uv.y, c.v, 1.5f / kCastTile);
        EXPECT_NEAR(contact.hitPos.x, c.x, 0.05f);
        EXPECT_NEAR(contact.hitPos.y, c.y, 0.05f);
        EXPECT_NEAR(contact.hitPos.z, 0.0f, 1e-4f);
        EXPECT_NEAR(contact.frameRow(3).x, contact.hitPos.x, 1e-6f) << "the dab's frame sits on the point";
        EXPECT_NEAR(contact.normal.z, 1.0f, 1e-4f);
        EXPECT_NEAR(contact.faceN.z, 1.0f, 1e-4f);
        EXPECT_NEAR(contact.refNorm.z, 1.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace qorv
