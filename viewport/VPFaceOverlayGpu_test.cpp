// The face tools' hover outline on the device: a group of triangles drawn into a mask
// over the view and outlined where the mask has an edge, through the viewport's drawers.
#include "viewport/VPCast.h"

#include "gui/GUIDraw.h"
#include "paint/VPToolPaintSelect.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Rect.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "viewport/GpuEditorTestSupport.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"
#include "viewport/ViewportReadbackTestSupport.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

namespace qorv {
namespace {

// A 4 x 4 grid of unit quads (two triangles each, quad (x, y) holds triangles
// 2 (4 y + x) and one more) seen straight on: world -0.5 to 3.5 spans the view.
constexpr int kFaceGrid = 4;
constexpr float kFaceViewMin = -0.5f, kFaceViewMax = 3.5f;

class FaceOverlayGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(kFaceGrid), 0));
        registerPaintToolCast();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            GUIDraw::setPixelRatio(1.0f);
            object = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }
    SmartReference<MeshSceneObject> object;
};

// The hovered group is a ring of eight quads round quad (1, 1) and quad (3, 0), which runs
// off the view's right side. The outline is white exactly on the mask texels the group
// covers that touch one it does not (the hole's rim too, the view's border not), each
// texel 1 / ratio of an interface point; every other pixel keeps its grey, and pixels
// beside the view rectangle are untouched.
TEST_F(FaceOverlayGpuTest, TheHoverOutlineLiesOnTheGroupMasksEdgeTexelsAlone)
{
    const std::set<std::pair<int, int>> quads = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1},
                                                 {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    VPToolPaintSelectChunk tool;
    tool.hoverMesh = object.get();
    for (const auto& [x, y] : quads)
        for (uint32_t k = 0; k < 2; ++k)
            tool.hoverTriangles.insert(uint32_t(2 * (y * kFaceGrid + x)) + k);
    struct Case {
        const char* name;
        float ratio;
        uint16_t outputWidth;
        uint32_t viewX;  // the view's rectangle: 48 x 48 pixels from (viewX, 0)
    };
    const Case cases[] = {
        {"one pixel a point", 1.0f, 48, 0},
        {"two pixels a point", 2.0f, 48, 0},
        {"a view right of another", 1.0f, 80, 32},
    };
    constexpr uint32_t kView = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GUIDraw::setPixelRatio(c.ratio);
        const std::vector<uint8_t> pixels = test::readbackRender(
            c.outputWidth, uint16_t(kView),
            [&] {
                rux::Rect view;
                view.x = c.viewX;
                view.width = kView;
                view.height = kView;
                rux::Render::setViewRect(view);
                rux::Mat::setMode(rux::Mat::PROJECTION);
                rux::Mat::push();
                rux::Mat::loadOrtho(kFaceViewMin, kFaceViewMax, kFaceViewMin, kFaceViewMax, -10.0f, 10.0f, 0.0f);
                rux::Mat::setMode(rux::Mat::VIEW);
                rux::Mat::push();
                rux::Mat::loadIdentity();
                rux::Mat::setMode(rux::Mat::MODEL);
                rux::Mat::push();
                rux::Mat::loadIdentity();
                tool.drawOverlay(VPDrawParams());
                rux::Mat::pop();
                rux::Mat::setMode(rux::Mat::VIEW);
                rux::Mat::pop();
                rux::Mat::setMode(rux::Mat::PROJECTION);
                rux::Mat::pop();
                rux::Mat::setMode(rux::Mat::MODEL);
                EXPECT_EQ(rux::Render::getViewRect().x, c.viewX) << "the view rectangle is back";
                EXPECT_EQ(rux::Render::getViewRect().width, kView);
            },
            0.25f);
        const int side = int(float(kView) / c.ratio);  // mask texels a side
        const float perTexel = (kFaceViewMax - kFaceViewMin) / float(side);
        auto covered = [&](int tx, int ty) {
            tx = std::clamp(tx, 0, side - 1);
            ty = std::clamp(ty, 0, side - 1);
            const float x = kFaceViewMin + (float(tx) + 0.5f) * perTexel;
            const float y = kFaceViewMin + (float(ty) + 0.5f) * perTexel;
            return x > 0.0f && y > 0.0f && quads.count({int(x), int(y)}) > 0;
        };
        int outlined = 0, wrong = 0;
        std::string first;
        for (int py = 0; py < int(kView); ++py)
            for (int px = 0; px < int(c.outputWidth); ++px) {
                const uint8_t* p = test::readbackPixel(pixels, c.outputWidth, px, py);
                const int vx = px - int(c.viewX);
                bool edge = false;
                if (vx >= 0 && vx < int(kView)) {
                    const int tx = int(float(vx) / c.ratio), ty = int(float(py) / c.ratio);
                    if (covered(tx, ty))
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                edge = edge || !covered(tx + dx, ty + dy);
                }
                const uint8_t want = edge ? 255 : 64;
                outlined += edge;
                if (std::abs(int(p[0]) - want) > 1 || std::abs(int(p[2]) - want) > 1) {
                    if (wrong++ == 0)
                        first = std::to_string(px) + ", " + std::to_string(py) + ": " + std::to_string(p[0]);
                }
            }
        EXPECT_GT(outlined, 0);
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }
}


// On the 2D canvas (128 x 64 points, the project's square in its middle, x 32 to 96) the
// group's triangles lie at their UVs: a plane of two quads over the whole UV square is
// outlined down its left and right sides, one interface point wide, and not along the
// view's top and bottom, which the square runs off; nothing inside or beside it.
TEST_F(FaceOverlayGpuTest, OnTheCanvasTheGroupIsOutlinedAtItsUVs)
{
    using testing::GBufferTestFace;
    const std::vector<GBufferTestFace> halves = {
        {{0.0f, 0.0f}, {0.5f, 1.0f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.5f, 0.0f}, {1.0f, 1.0f}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    testing::GBufferTestScene plane(halves, 64, 64, 0, editor->getScene());
    PaintingTileDesc desc;
    desc.width = desc.height = 64;
    plane.project.paintingTiles.assign(1, PaintingTile(desc, false, &plane.project));
    LayerProject::selected = &plane.project;
    SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
    canvas->setBounds(GUIRect(0.0f, 0.0f, 128.0f, 64.0f));
    VPToolPaintSelectChunk tool;
    tool.hoverMesh = plane.object.get();
    tool.hoverTriangles = {0, 1, 2, 3};
    CanvasDrawParams params;
    params.viewport = canvas.get();
    for (const float ratio : {1.0f, 2.0f}) {
        SCOPED_TRACE(ratio);
        GUIDraw::setPixelRatio(ratio);
        const int r = int(ratio), width = 128 * r, height = 64 * r;
        const std::vector<uint8_t> pixels = test::readbackRender(
            uint16_t(width), uint16_t(height), [&] { tool.drawCanvasOverlay(params); }, 0.25f);
        int wrong = 0, outlined = 0;
        std::string first;
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px) {
                const uint8_t* p = test::readbackPixel(pixels, width, px, py);
                const int point = px / r;
                const bool edge = point == 32 || point == 95;
                outlined += edge;
                const uint8_t want = edge ? 255 : 64;
                if (std::abs(int(p[0]) - want) > 1 || std::abs(int(p[1]) - want) > 1)
                    if (wrong++ == 0)
                        first = std::to_string(px) + ", " + std::to_string(py) + ": " + std::to_string(p[0]);
            }
        EXPECT_EQ(outlined, 2 * r * height);
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }
    LayerProject::selected = nullptr;
}

}  // namespace
}  // namespace qorv
