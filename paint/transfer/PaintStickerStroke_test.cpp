// The UV cell of a sticker stroke's hit triangle (the lowest cell its corners touch): on a
// project of one texture set a dab's triangles of other cells are told from it.
#include "paint/transfer/PaintStickerStroke.h"

#include "paint/transfer/SmudgeStickerStroke.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

TEST(PaintStickerStrokeTest, TheHitRangeIsTheLowestCellTheHitTrianglesCornersTouch)
{
    // Quads (two triangles each, the first at 2 f) with UVs over a cell's edge, inside a
    // far cell, and below the origin.
    const auto quad = [](float u0, float v0, float u1, float v1) {
        return GBufferTestFace{{u0, v0}, {u1, v1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    };
    GBufferTestScene scene({quad(0.95f, 0.2f, 1.1f, 0.4f), quad(2.2f, 1.3f, 2.4f, 1.5f), quad(-0.3f, -0.2f, -0.1f, -0.05f)},
                           16, 16);
    struct Case {
        const char* what;
        SubMeshSceneObject* subMesh;
        int32_t triangle;
        int32_t want[2];
    };
    const Case cases[] = {
        // Its corners' mean lies in cell (1, 0); the triangle starts in (0, 0).
        {"over the edge of cells (0, 0) and (1, 0)", scene.sub.get(), 0, {0, 0}},
        {"inside cell (2, 1)", scene.sub.get(), 2, {2, 1}},
        {"below the origin", scene.sub.get(), 5, {-1, -1}},
        {"a triangle past the mesh's", scene.sub.get(), 6, {0, 0}},
        {"no triangle", scene.sub.get(), -1, {0, 0}},
        {"no sub-mesh", nullptr, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmudgeStickerStroke stroke;
        stroke.mSubmesh = c.subMesh;
        stroke.mStartTriangle = c.triangle;
        int32_t range[2] = {7, 7};
        stroke.getModelUVHitRange(range);
        EXPECT_EQ(range[0], c.want[0]);
        EXPECT_EQ(range[1], c.want[1]);
    }
}

}  // namespace
}  // namespace qorv
