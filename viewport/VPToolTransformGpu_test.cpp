// The transform gizmo drawn over a 3D viewport on the device: its rings' colours read
// back from the viewport's picture.
#include "viewport/VPToolTransform.h"

#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "texproject/Projector.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/VPProjectorTools.h"
#include "viewport/ViewportReadbackTestSupport.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

class GizmoDrawGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        box = new GroupSceneObject(scene);
        box->name = "Box";
        scene->root->addChild(box.get(), false);
        editor->getWindow<SceneWindow>("scene")->getOutline()->select(box.get(), false, false);
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 256.0f, 256.0f));
        view->getSettings().antiAliasing = 0;
        CameraSceneObject* camera = view->getCurrentCamera();
        ASSERT_NE(camera, nullptr);
        matrix m;
        m.m[14] = 10.0f;
        camera->setWorldTransform(m);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(scene), VPToolTransform::kFullFlags);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            ToolState::editor().setActiveTool(nullptr);
            tool = nullptr;
            view = nullptr;
            box = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    // Draws the active tool's overlay as the viewport does into a 256 x 256 RGBA8 target
    // cleared to black and reads it back (RGBA8, as the device's rows come).
    std::vector<uint8_t> overlayPixels()
    {
        return test::readbackRender(256, 256, [this] {
            VPDrawParams params;
            params.view = view->getView();
            params.view.width = params.view.height = 256;
            params.viewport = view.get();
            params.scene = editor->getScene();
            params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
            params.view.pushViewMatrix();
            tool->drawOverlay(params);
            for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                rux::Mat::setMode(mode);
                rux::Mat::pop();
            }
            rux::Mat::setMode(rux::Mat::MODEL);
        });
    }

    // Near each of the four points where the Z ring crosses the diagonals (80 units from
    // the centre), the colour with the most blue over red and the brightest.
    struct RingSamples {
        vec4 bluest, brightest;
    };
    std::vector<RingSamples> ringDiagonals()
    {
        const std::vector<uint8_t> pixels = overlayPixels();
        const auto pixel = [&pixels](int x, int y) {
            const uint8_t* p = test::readbackPixel(pixels, 256, x, y);
            return vec4(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f);
        };
        std::vector<RingSamples> found;
        const float r = 80.0f / std::sqrt(2.0f);
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                RingSamples best{vec4(0, 0, 0, 0), vec4(0, 0, 0, 0)};
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const vec4 c = pixel(int(128.0f + sx * r) + dx, int(128.0f + sy * r) + dy);
                        if (c.z - c.x > best.bluest.z - best.bluest.x)
                            best.bluest = c;
                        if (c.x + c.y + c.z > best.brightest.x + best.brightest.y + best.brightest.z)
                            best.brightest = c;
                    }
                found.push_back(best);
            }
        return found;
    }

    SmartReference<GroupSceneObject> box;
    SmartReference<ViewportScene> view;
    SmartReference<VPToolTransform> tool;
    uint64_t frame = 0;
};

TEST_F(GizmoDrawGpuTest, TheZRingShowsInItsColourAndGreyWhileLocked)
{
    for (const RingSamples& c : ringDiagonals()) {
        EXPECT_GT(c.bluest.z, 0.9f) << c.bluest.x << " " << c.bluest.y << " " << c.bluest.z;
        EXPECT_LT(c.bluest.x, 0.15f);
    }
    box->flags |= SceneObject::FlagLocked;
    for (const RingSamples& c : ringDiagonals()) {
        EXPECT_LT(c.bluest.z - c.bluest.x, 0.05f) << "no blue left";
        EXPECT_NEAR(c.brightest.x, 0.25f, 0.05f) << c.brightest.x << " " << c.brightest.y << " " << c.brightest.z;
        EXPECT_NEAR(c.brightest.z, 0.25f, 0.05f);
    }
}

TEST_F(GizmoDrawGpuTest, PlanarDiscsShowInTheirColoursWhereTheyStand)
{
    // The gizmo is 160 units of the view's height long: a disc stands 104 units along
    // both axes of its plane (the XY disc up and to the right; the device's first row is
    // the bottom one), 6 units in radius.
    struct Case {
        const char* what;
        uint32_t flags;
        bool disc;
    };
    const Case cases[] = {
        {"the XY scale disc", 0x124, true},
        {"the XY move disc", 0x51, true},
        {"no disc without planar handles", VPToolTransform::kFullFlags, false},
    };
    for (const Case& c : cases) {
        ToolState::editor().setActiveTool(nullptr);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(editor->getScene()), c.flags);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        const std::vector<uint8_t> pixels = overlayPixels();
        const int x = 128 + 104, y = 128 + 104;
        int matched = 0;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                const uint8_t* p = test::readbackPixel(pixels, 256, x + ox, y + oy);
                matched += std::abs(int(p[0]) - 221) <= 3 && std::abs(int(p[1]) - 221) <= 3 &&
                           std::abs(int(p[2]) - 64) <= 3;
            }
        if (c.disc)
            EXPECT_GE(matched, 5) << c.what;
        else
            EXPECT_EQ(matched, 0) << c.what;
    }
}

TEST_F(GizmoDrawGpuTest, ScaleCubesStandAtTheAxesEndsAndTheUniformCubeAtTheCentre)
{
    // Seen down Z, the Z scale cube covers the centre; the X and Y cubes lie beyond the
    // target, so the centre shows the Z cube in blue or the uniform cube in white.
    struct Case {
        const char* what;
        uint32_t flags;
        int blue, white;  // the least pixels of the 9 x 9 block about the centre; -1: none
    };
    const Case cases[] = {
        {"axis scale: the Z cube", VPToolTransform::AxisScale, 70, -1},
        {"axis move alone: only the arrow's end", VPToolTransform::AxisTranslate, -1, -1},
        {"uniform scale alone: the centre cube", VPToolTransform::UniformScale, -1, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolState::editor().setActiveTool(nullptr);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(editor->getScene()), c.flags);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        const std::vector<uint8_t> pixels = overlayPixels();
        int blue = 0, white = 0;
        for (int y = 124; y <= 132; ++y)
            for (int x = 124; x <= 132; ++x) {
                const uint8_t* p = test::readbackPixel(pixels, 256, x, y);
                blue += p[2] > 200 && p[0] < 60;
                white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        if (c.blue < 0)
            EXPECT_LT(blue, 30);
        else
            EXPECT_GE(blue, c.blue);
        if (c.white < 0)
            EXPECT_LT(white, 30);
        else
            EXPECT_GE(white, c.white);
    }
}

TEST_F(GizmoDrawGpuTest, AxesShowArrowsLongOrShortAsTheScaleCubesLeaveRoom)
{
    // The X axis runs 160 pixels right of the centre (past the target's edge): the height
    // of its red column on the shaft, where the short arrow's head stands (104 pixels)
    // and where the long arrow's head stands (120).
    struct Case {
        const char* what;
        uint32_t flags;
        int at104Min, at104Max, at120Min, at120Max;
    };
    const Case cases[] = {
        {"arrows alone: the long arrow", VPToolTransform::AxisTranslate, 1, 3, 6, 16},
        {"arrows and cubes: the short arrow", VPToolTransform::AxisTranslate | VPToolTransform::AxisScale, 3, 8, 0, 3},
        {"cubes alone: a plain line to the cube", VPToolTransform::AxisScale, 1, 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolState::editor().setActiveTool(nullptr);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(editor->getScene()), c.flags);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        const std::vector<uint8_t> pixels = overlayPixels();
        const auto redRows = [&pixels](int dx) {
            int rows = 0;
            for (int dy = -12; dy <= 12; ++dy) {
                const uint8_t* p = test::readbackPixel(pixels, 256, 128 + dx, 128 + dy);
                rows += p[0] > 120 && p[1] < 80 && p[2] < 80;
            }
            return rows;
        };
        EXPECT_GE(redRows(40), 1);
        EXPECT_LE(redRows(40), 3);
        EXPECT_GE(redRows(104), c.at104Min);
        EXPECT_LE(redRows(104), c.at104Max);
        EXPECT_GE(redRows(120), c.at120Min);
        EXPECT_LE(redRows(120), c.at120Max);
    }
}

TEST_F(GizmoDrawGpuTest, FreeMovingGizmosShowTheMoveIconAndAFrameForUniformScale)
{
    // The move icon is a cross of arrows 32 pixels wide: white along the arms, not
    // between them; uniform scale adds a frame at the icon's edge instead of the cube.
    struct Case {
        const char* what;
        uint32_t flags;
        bool frame;
    };
    const Case cases[] = {
        {"free move", VPToolTransform::FreeTranslate, false},
        {"free move and uniform scale", VPToolTransform::FreeTranslate | VPToolTransform::UniformScale, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolState::editor().setActiveTool(nullptr);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(editor->getScene()), c.flags);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        const std::vector<uint8_t> pixels = overlayPixels();
        const auto white = [&pixels](int dx, int dy) {
            const uint8_t* p = test::readbackPixel(pixels, 256, 128 + dx, 128 + dy);
            return p[0] > 180 && p[1] > 180 && p[2] > 180;
        };
        EXPECT_TRUE(white(0, 0));
        EXPECT_TRUE(white(9, 0));
        EXPECT_TRUE(white(0, -9));
        EXPECT_FALSE(white(7, 7)) << "between the arms";
        EXPECT_FALSE(white(5, -5)) << "no cube";
        EXPECT_EQ(white(14, 9), c.frame);
        EXPECT_EQ(white(-9, -14), c.frame);
    }
}

// A gizmo whose ring a test holds turned by some angle, without a viewport's drag.
class RotationFeedbackProbe : public VPToolTransform {
public:
    using VPToolTransform::VPToolTransform;
    void holdRing(SubHandle ring, float degrees)
    {
        mGrabbedHandle = ring;
        mAppliedAngle = degrees;
    }
};

TEST_F(GizmoDrawGpuTest, AHeldRingShowsTheSectorItTurnedAndAFullDiscPast360)
{
    // Seen down Z, the Z ring's turn starts straight up and a positive turn sweeps to the
    // left: the sector tints the upper left; past 360 degrees the whole disc.
    struct Case {
        const char* what;
        VPToolTransform::SubHandle ring;
        float degrees;
        bool upperLeft, upperRight, lowerRight;
    };
    const Case cases[] = {
        {"not held", VPToolTransform::None, 90.0f, false, false, false},
        {"a quarter turn", VPToolTransform::RotateZ, 90.0f, true, false, false},
        {"400 degrees", VPToolTransform::RotateZ, 400.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToolState::editor().setActiveTool(nullptr);
        auto* probe = new RotationFeedbackProbe(new VPToolTransform::TargetScene(editor->getScene()),
                                                VPToolTransform::Rotate);
        tool = probe;
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        probe->holdRing(c.ring, c.degrees);
        const std::vector<uint8_t> pixels = overlayPixels();
        const auto tinted = [&pixels](int dx, int dy) {
            const uint8_t* p = test::readbackPixel(pixels, 256, 128 + dx, 128 + dy);
            return p[0] > 6 && p[1] > 6 && p[2] < 6;
        };
        EXPECT_EQ(tinted(-35, 35), c.upperLeft);
        EXPECT_EQ(tinted(35, 35), c.upperRight);
        EXPECT_EQ(tinted(35, -35), c.lowerRight);
        probe->holdRing(VPToolTransform::None, 0.0f);
    }
    EXPECT_EQ(VPToolTransform::rotationLabel(400.0f), "400.00");
    EXPECT_EQ(VPToolTransform::rotationLabel(-90.5f), "-90.50");
}

TEST_F(GizmoDrawGpuTest, TheProjectorBoxShowsItsEdgesInYellow)
{
    // A box 4 units wide about the origin (no texture project: extents 1 times the
    // projector's scale), seen down Z from 10 units: on a row off the axes, yellow where
    // its front and back vertical edges stand, right and left of the centre alike.
    Projector projector;
    projector.scale[0] = projector.scale[1] = projector.scale[2] = 4.0f;
    const auto yellowColumns = [this](int row) {
        const std::vector<uint8_t> pixels = overlayPixels();
        std::vector<int> columns;
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = test::readbackPixel(pixels, 256, x, row);
            if (p[0] > 200 && p[1] > 200 && p[2] < 80)
                columns.push_back(x);
        }
        return columns;
    };
    const auto projectedX = [this](const vec4& point) {
        View v = view->getView();
        v.width = v.height = 256;
        return v.project(point).x;
    };
    for (bool withProjector : {true, false}) {
        SCOPED_TRACE(withProjector ? "with a projector" : "without");
        ToolState::editor().setActiveTool(nullptr);
        tool = new VPToolProjectorTranslationOnly(new ToolTargetLayerProjectProjector(withProjector ? &projector : nullptr));
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        const std::vector<int> columns = yellowColumns(150);
        if (!withProjector) {
            EXPECT_TRUE(columns.empty());
            continue;
        }
        for (float x : {2.0f, -2.0f})
            for (float z : {2.0f, -2.0f}) {
                const float expected = projectedX(vec4(x, 0.0f, z, 1.0f));
                const bool near = std::any_of(columns.begin(), columns.end(),
                                              [expected](int c) { return std::fabs(float(c) - expected) <= 2.5f; });
                EXPECT_TRUE(near) << "edge at x " << x << ", z " << z << " expected near column " << expected;
            }
        // Nothing yellow between the back edges (inside the box, off the axes).
        const float inner = projectedX(vec4(2.0f, 0.0f, -2.0f, 1.0f));
        EXPECT_TRUE(std::none_of(columns.begin(), columns.end(), [inner](int c) {
            return std::fabs(float(c) - 128.0f) < std::fabs(inner - 128.0f) - 6.0f;
        }));
    }
}

}  // namespace
}  // namespace qorv
