/*
 * Tests the focus and camera tools against the camera of the editor fixture's scene. Window events
 * are left out: the tests fill in a CameraToolEvent or an Input by hand, call the tool directly
 * and read the outcome off the camera or the active tool. The last test needs no tool instance, as
 * it calls a static drawing function and counts the segments in its vector.
 */
#include "scene/camera/VPToolCamera.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/Dial.h"
#include "render/ToolState.h"
#include "scene/EditorTestSupport.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/ToolBar.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

struct CameraToolTest : testing::EditorFixture {
    void TearDown() override
    {
        // The active tool and the key bindings are reached through static calls, so what one test
        // leaves there would carry over to the next: the one-click test, for one, ends with the
        // focus tool still active.
        ToolState::editor().setActiveTool(nullptr);
        UserKeys::clear();
        testing::EditorFixture::TearDown();
    }
    CameraSceneObject* camera() const { return editor->getScene()->camera; }
    SceneOutline* outline() const { return editor->getWindow<SceneWindow>("scene")->getOutline(); }
    // The focus tool with the aperture key held or not.
    void holdApertureKey(VPToolFocus& tool, bool held)
    {
        // The key is looked up by the command's name, so the tests do not depend on which key the
        // defaults give it. The assertions below end only this helper, not the test that called
        // it.
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        const InputCommand binding = UserKeys::getInputCommand(KeyBind("vpt_focus_aperture"));
        ASSERT_TRUE(binding.isBound());
        Input input{};
        if (held) {
            input.keys[binding.code()].down = true;
            // Bit m of the mask stands for kModifierKeys[m]: a mask of 5 (binary 101) presses the
            // keys at 0 and 2. The key alone would not be the whole binding.
            for (uint32_t m = 0; m < Input::kModifierCount; ++m)
                if (binding.modifiers() & (1u << m))
                    input.keys[Input::kModifierKeys[m]].down = true;
        }
        input.finalize(1.0 / 60.0);
        tool.globalInputKey(input);
        ASSERT_EQ(tool.isApertureKeyHeld(), held);
    }
};

TEST_F(CameraToolTest, DraggingWithTheApertureKeyStepsTheFStopOneTickPerEvent)
{
    SmartReference<Dial> dial(new Dial());
    dial->setValues({{"f/1.4", 1.4f}, {"f/2", 2.0f}, {"f/2.8", 2.8284271f}, {"f/4", 4.0f}});
    dial->trackValue(camera()->dofAperture);
    camera()->fStopDial = dial.get();
    camera()->setAperture(1);
    SmartReference<VPToolFocus> tool(new VPToolFocus(camera()->id));
    struct Case {
        const char* what;
        bool held;
        float dx;
        uint64_t tick;
    };
    // The cases share one camera and run in order, each starting from the tick the one before
    // left: 1 (f/2), then 2, 3, 3, 2, 2. Moves of 3, 1 and -5 each shift by a single tick, so only
    // the sign of dx counts. Reordering the rows would change the expected ticks.
    const Case cases[] = {
        {"right", true, 3.0f, 2}, {"right again", true, 1.0f, 3}, {"no movement", true, 0.0f, 3},
        {"left", true, -5.0f, 2}, {"without the key", false, 4.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        holdApertureKey(*tool, c.held);
        CameraToolEvent event;
        event.dx = c.dx;
        tool->stepAperture(event);
        EXPECT_EQ(camera()->getSelectedApertureTick(), c.tick);
    }
    camera()->setAperture(0);
    // The last case let the key go; without holding it again the tick would stay at 0 whatever the
    // lower bound did.
    holdApertureKey(*tool, true);
    CameraToolEvent left;
    left.dx = -1.0f;
    tool->stepAperture(left);
    EXPECT_EQ(camera()->getSelectedApertureTick(), 0u) << "no tick below the first";
}

TEST_F(CameraToolTest, TheFocusButtonsOneClickReturnsToSelectionUnlessTheApertureKeyIsHeld)
{
    // The selection tool as the viewports would register it.
    VPTool::registerType(makeToolCode('S', 'L', 'C', 'T'),
                         [] { return new VPTool(makeToolCode('S', 'L', 'C', 'T'), "Selection"); });
    ASSERT_NE(editor->getWindow<ToolBar>("toolbar"), nullptr);
    outline()->select(camera(), false, false);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        CameraSceneObject::onFocusPoint(nullptr, camera());
        auto* focus = dynamic_cast<VPToolFocus*>(ToolState::editor().getActiveTool());
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus->oneShot);
        // The key state must reach the tool before release, which is where the one-shot tool
        // either gives way to the selection tool or stays active.
        holdApertureKey(*focus, held);
        focus->release();
        const VPTool* active = ToolState::editor().getActiveTool();
        if (held) {
            EXPECT_EQ(active, focus) << "the key keeps the focus tool";
        } else {
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->getType(), makeToolCode('S', 'L', 'C', 'T'));
        }
    }
}

TEST_F(CameraToolTest, TheCameraToolActsOnlyOnASelectedCamera)
{
    SmartReference<VPToolCamera> tool(new VPToolCamera(camera()->id));
    CameraToolEvent event;
    event.button = 1;
    event.ctrl = true;
    // The ray is meant to hit no handle, so the changes checked below come from the selection,
    // Ctrl or a value planted by hand.
    event.rayOrigin = vec4(5000, 5000, 1000, 1);
    event.rayDirection = vec4(0, 0, 1, 0);  // away from everything
    outline()->select(nullptr, false, false);
    EXPECT_FALSE(tool->press(event));
    tool->move(event);
    EXPECT_FALSE(camera()->mirrorEdit) << "no camera selected: nothing changes";

    outline()->select(camera(), false, false);
    // Planted by hand, so that the None expected after move shows the old hover being dropped when
    // the ray finds nothing.
    camera()->hoveredHandle = CameraSceneObject::PitchMin;
    tool->move(event);
    EXPECT_EQ(camera()->hoveredHandle, CameraSceneObject::None);
    EXPECT_TRUE(camera()->mirrorEdit) << "Ctrl pairs the limit handles";
    EXPECT_FALSE(tool->press(event)) << "no handle under the pointer";
    camera()->draggedHandle = CameraSceneObject::YawMax;
    tool->release();
    EXPECT_EQ(camera()->draggedHandle, CameraSceneObject::None);
    event.button = 3;
    EXPECT_FALSE(tool->press(event));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The lines of a drawing at a radius from the pivot within a tolerance.
size_t cameraLinesOnSphere(const std::vector<CameraToolLine>& lines, const vec3& pivot, float r)
{
    size_t n = 0;
    // Both ends of a segment must lie within a thousandth of r, so 0.002 for r = 2, and each line
    // that passes adds 1. The middle is not tested, because a straight segment dips inside the
    // sphere.
    for (const CameraToolLine& l : lines)
        n += std::abs(length(l.a - pivot) - r) < 1e-3f * r && std::abs(length(l.b - pivot) - r) < 1e-3f * r;
    return n;
}

TEST_F(CameraToolTest, LimitLinesFollowTheLimitsAndGlowWithTheirHandles)
{
    CameraSceneObject* cam = camera();
    cam->orbit = true;
    cam->limits = CameraSceneObject::CameraLimits();
    std::vector<CameraToolLine> lines;
    VPToolCamera::limitLines(*cam, false, nullptr, 2.0f, 0.1f, lines);
    EXPECT_TRUE(lines.empty()) << "no limit, no lines";

    struct Case {
        const char* what;
        bool pitch, yaw, ring;
        size_t arcs;  // of 50 segments each
    };
    // Main: pitch on → 2 boundaries + middle parallel + 3 inner + the middle meridian
    // again (pitch limited: no) + the opposite one (yaw unlimited).
    const Case cases[] = {
        {"pitch limited", true, false, false, 2 + 1 + 3 + 1},
        {"yaw limited", false, true, false, 1 + 2 + 3 + 1},
        {"both limited", true, true, false, 2 + 1 + 2 + 3},
        {"a ring with the yaw limited", true, true, true, 2 + 2},
        {"a ring without angle limits", false, false, true, 1 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cam->limits.angleOn[0] = c.pitch;
        cam->limits.angleOn[1] = c.yaw;
        cam->limits.nearOn = c.ring;
        lines.clear();
        const vec4 grey(0.5f, 0.5f, 0.5f, 0.35f);
        VPToolCamera::limitLines(*cam, c.ring, c.ring ? &grey : nullptr, 2.0f, 0.1f, lines);
        // With the pitch limited that is 2 + 1 + 3 + 1 = 7 arcs, so 350 lines; a ring with the yaw
        // limited has 4 arcs, so 200.
        EXPECT_EQ(lines.size(), c.arcs * 50);
        const vec4 p = cam->getPivotPoint();
        EXPECT_EQ(cameraLinesOnSphere(lines, vec3(p.x, p.y, p.z), 2.0f), lines.size());
    }

    // Hovering the lower pitch handle makes its boundary glow at twice the width; with
    // Control held its partner glows too.
    cam->limits.angleOn[0] = true;
    cam->limits.angleOn[1] = false;
    // The last case left the ring on; it goes off again so that only the pitch limit draws.
    cam->limits.nearOn = false;
    cam->hoveredHandle = CameraSceneObject::PitchMin;
    for (const bool paired : {false, true}) {
        SCOPED_TRACE(paired ? "paired" : "alone");
        cam->mirrorEdit = paired;
        lines.clear();
        VPToolCamera::limitLines(*cam, false, nullptr, 2.0f, 0.1f, lines);
        // The order of the lines matters here: the lower boundary fills 0 to 49 and the upper one
        // 50 to 99, so the first line of each is read. The assertion ends the test before an index
        // could run past the end.
        ASSERT_GE(lines.size(), 100u);
        EXPECT_FLOAT_EQ(lines[0].scale, 0.2f) << "the lower pitch boundary";
        EXPECT_FLOAT_EQ(lines[50].scale, paired ? 0.2f : 0.1f) << "the upper pitch boundary";
        EXPECT_FLOAT_EQ(lines[0].color.x, 0.5f);
    }
    cam->hoveredHandle = CameraSceneObject::None;
    cam->mirrorEdit = false;
    // No orbit radius: nothing to draw on.
    lines.clear();
    VPToolCamera::limitLines(*cam, false, nullptr, -1.0f, 0.1f, lines);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace qorv
