/*
 * Drives the viewport's transform gizmos with simulated presses, drags, key states, typed values
 * and panel controls, then checks the object matrices, tool settings and undo tag that result. The
 * fixture puts boxes into the scene, makes a tool from its type code and turns world points into
 * rays of an orthographic test view. A typical test selects through the outline, presses with
 * mouseDown, feeds one or more steps to dragBetween, reads the box's world matrix and ends with
 * mouseUp. Edit Pivot and the undo tag are static, and tools of one type share a settings record,
 * so a value written by one test can reach the next unless it is set again.
 */
#include "viewport/VPToolTransform.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/TextBox.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/TransformSceneObject.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Together with the ortho height of 10 this fixes the scale: 10 / 200 = 0.05 scene units per view
// unit. The handle positions in the tests are worked out from that ratio, so changing either
// number moves them onto other handles.
constexpr float kGizmoTestViewSize = 200.0f;

// An orthographic view 10 units high looking down -Z from z = 30 (front), optionally
// tilted about X by some degrees.
View gizmoTestView(float tiltDegrees = 0.0f)
{
    View view;
    view.projection = View::kOrthographic;
    view.orthoHeight = 10.0f;
    view.width = view.height = uint32_t(kGizmoTestViewSize);
    // The rotation comes first because the position is taken from the rotated Z axis. The camera
    // therefore stays 30 units from the origin and keeps looking at it whatever the tilt: with 0
    // degrees it stands at (0, 0, 30).
    matrix m;
    m.rotate(tiltDegrees, 0);
    const float z[3] = {m.m[8], m.m[9], m.m[10]};
    m.m[12] = z[0] * 30.0f;
    m.m[13] = z[1] * 30.0f;
    m.m[14] = z[2] * 30.0f;
    view.transform = m;
    return view;
}

// The view's Z axis points from the scene back to the camera, so rays run along its negative. With
// w = 0, adding a multiple of it to a point leaves the point's w at 1.
vec4 gizmoViewZ(const View& view) { return {view.transform.m[8], view.transform.m[9], view.transform.m[10], 0.0f}; }

// Shared setup for the gizmo tests. The helpers give a press and a drag the same ray geometry, so
// a drag may start from the very point that was pressed.
class VPToolTransformTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since the scene and the outline are both fetched from
        // its editor.
        test::ViewportFixture::SetUp();
        scene = editor->getScene();
        outline = editor->getWindow<SceneWindow>("scene")->getOutline();
        // The undo tag and pivotmode are static and outlive a test, so they are cleared on the way
        // in as well as in TearDown.
        History::nextFieldTag.clear();
        VPToolTransform::pivotmode = false;
    }
    void TearDown() override
    {
        VPToolTransform::pivotmode = false;
        History::nextFieldTag.clear();
        test::ViewportFixture::TearDown();
    }

    // Puts an unrotated, unscaled box at a world position. The local reference ends with the call,
    // so the returned raw pointer relies on the scene root holding the box as its child.
    GroupSceneObject* addBox(const char* name, const vec3& at)
    {
        SmartReference<GroupSceneObject> box(new GroupSceneObject(scene));
        box->name = name;
        matrix m;
        m.m[12] = at.x;
        m.m[13] = at.y;
        m.m[14] = at.z;
        scene->root->addChild(box.get(), false);
        // The world transform is set once the box has its parent, so the position is given in
        // world terms with that parent in place.
        box->setWorldTransform(m);
        return box.get();
    }
    // Makes a tool the way the factory does and loads its settings. The code must belong to
    // VPToolTransform or a class derived from it, because the static_cast does not check.
    SmartReference<VPToolTransform> makeTool(uint32_t code)
    {
        SmartReference<VPToolTransform> tool(static_cast<VPToolTransform*>(VPTool::allocByType(code)));
        tool->loadSettings();
        return tool;
    }
    // The press or move whose ray passes through the world point.
    VPInputParams pointingAt(const View& view, const vec3& world) const
    {
        // Fills in both forms of pointer position, the ray and the projected x and y, so that they
        // describe the same point whichever one the tool reads. Nothing here clips to the view, so
        // a point at X = 7.5 works although the view shows just 5 units to either side of its
        // centre.
        VPInputParams params;
        params.view = view;
        params.viewWidth = params.viewHeight = kGizmoTestViewSize;
        params.viewport = viewport.get();
        params.scene = scene;
        params.button = 1;
        const vec4 z = gizmoViewZ(view);
        // The ray starts 20 units from the point towards the camera and runs back along -Z, so it
        // passes exactly through the point. In an orthographic view the direction is the same for
        // every pointer position.
        params.rayOrigin = vec4(world.x, world.y, world.z, 1.0f) + z * 20.0f;
        params.rayDirection = z * -1.0f;
        // Previous and current rays are equal, so the press itself carries no movement.
        params.rayOriginPrev = params.rayOrigin;
        params.rayDirectionPrev = params.rayDirection;
        const vec4 screen = view.project(vec4(world.x, world.y, world.z, 1.0f));
        params.x = screen.x;
        params.y = screen.y;
        return params;
    }
    // One drag step from the point before to the point now.
    static void dragBetween(VPToolTransform& tool, const View& view, const vec3& before, const vec3& now)
    {
        // Both directions passed below are the same because the view is orthographic; the whole
        // movement lies in the shift between the two ray origins.
        const vec4 z = gizmoViewZ(view);
        tool.drag(view, vec4(before.x, before.y, before.z, 1.0f) + z * 20.0f,
                  vec4(now.x, now.y, now.z, 1.0f) + z * 20.0f, z * -1.0f, z * -1.0f);
    }
    static vec3 positionOf(const SceneObject* o)
    {
        const matrix m = o->getWorldTransform();
        return {m.m[12], m.m[13], m.m[14]};
    }
    // The length of one column of the world matrix, which is the object's scale along that local
    // axis: 1 for an untouched box, and unaffected by rotation.
    static float axisLength(const SceneObject* o, int axis)
    {
        const matrix m = o->getWorldTransform();
        return std::sqrt(m.m[4 * axis] * m.m[4 * axis] + m.m[4 * axis + 1] * m.m[4 * axis + 1] +
                         m.m[4 * axis + 2] * m.m[4 * axis + 2]);
    }

    // Plain pointers fetched in SetUp from the base fixture's editor; they are not to be used
    // after TearDown.
    Scene* scene = nullptr;
    SceneOutline* outline = nullptr;
    // Held by the fixture so that the raw pointer placed in VPInputParams stays valid through the
    // test.
    SmartReference<Viewport> viewport = new Viewport();
};

TEST_F(VPToolTransformTest, TheFactoryMakesTheSceneGizmos)
{
    struct Case {
        uint32_t code;
        const char* name;
        uint32_t flags;
    };
    const Case cases[] = {
        {VPToolTransform::kType, "Transform", 0xE7},      {VPToolSelectionOnly::kType, "Selection", 0},
        {VPToolTranslationOnly::kType, "Translation", 0x51}, {VPToolScaleOnly::kType, "Scale", 0x124},
        {VPToolRotationOnly::kType, "Rotation", 0x82},
    };
    for (const Case& c : cases) {
        SmartReference<VPToolTransform> tool = makeTool(c.code);
        ASSERT_NE(tool.get(), nullptr) << c.name;
        EXPECT_STREQ(tool->getName(), c.name);
        EXPECT_EQ(tool->getModeFlags(), c.flags) << c.name;
        // Edit Pivot is offered when the mode flags share a bit with 0x51. 0xE7 & 0x51 = 0x41, so
        // the full gizmo has it, as does Translation; 0x124 & 0x51 and 0x82 & 0x51 are both 0, so
        // Scale and Rotation do not.
        EXPECT_EQ(tool->pivotAvailable(), (c.flags & 0x51) != 0) << c.name;
    }
}

TEST_F(VPToolTransformTest, TheFactoryMakesTheLightControllerWithNoLight)
{
    // Held as a plain VPTool and made without makeTool, which would cast it to VPToolTransform and
    // load settings through that type.
    SmartReference<VPTool> tool(VPTool::allocByType(makeToolCode('L', 'C', 'O', 'N')));
    ASSERT_NE(tool.get(), nullptr);
    EXPECT_STREQ(tool->getName(), "LightController");
    tool->setActive(true);  // with no light, activation and a press do nothing harmful
    EXPECT_TRUE(tool->mouseDown(pointingAt(gizmoTestView(), {0, 0, 0})));
    tool->setActive(false);
}

// Hovers over one point per case and checks which handle is reported. Where handles overlap, the
// cases fix their priority, so a change in the order of the hit tests shows up here.
TEST_F(VPToolTransformTest, TheHitTestPicksTheHandleUnderThePointer)
{
    outline->select(addBox("Box", {0, 0, 0}), false, false);
    const View front = gizmoTestView();
    // 200 units show 10 scene units: one unit is 0.05; the gizmo size s is 8.
    const float unit = 0.05f, diagonal = unit / std::sqrt(2.0f);
    struct Case {
        const char* what;
        uint32_t tool;
        View view;
        vec3 at;
        VPToolTransform::SubHandle expected;
    };
    using H = VPToolTransform;
    // With s = 8 the axis rings have radius 4: (2.828, 2.828) is 4 units from the centre. The
    // screen ring at 97 view units is 4.85 scene units out, so 5.4 clears both and meets the bare
    // arrow, while 7.5 is past 0.9 * 8 = 7.2 and meets the cube. For the XZ disc, a tilt of 2
    // degrees shows the depth of 5.2 as 5.2 * sin 2 = 0.18 units, about 4 view units from the X
    // arrow; 10 degrees make it 0.9 units, or 18.
    const Case cases[] = {
        {"centre within 12 units moves freely", H::kType, front, {11 * diagonal, 11 * diagonal, 0}, H::TranslateFree},
        {"12 to 22 units scales uniformly", H::kType, front, {13 * diagonal, 13 * diagonal, 0}, H::ScaleUniform},
        {"21 units still scales", H::kType, front, {21 * diagonal, 21 * diagonal, 0}, H::ScaleUniform},
        {"23 units: nothing", H::kType, front, {23 * diagonal, 23 * diagonal, 0}, H::None},
        {"without uniform scale free moves within 16", VPToolTranslationOnly::kType, front,
         {15 * diagonal, 15 * diagonal, 0}, H::TranslateFree},
        {"the screen ring at 97 units", H::kType, front, {97 * diagonal, 97 * diagonal, 0}, H::RotateView},
        // Beyond the Y ring (seen edge-on along X) and outside the screen ring.
        {"the X arrow", H::kType, front, {5.4f, 0, 0}, H::TranslateX},
        {"the screen ring wins over the arrow", H::kType, front, {4.85f, 0, 0}, H::RotateView},
        {"the X arrow's tip beyond 0.9 s is its scale cube", H::kType, front, {7.5f, 0, 0}, H::ScaleX},
        {"the Y arrow's tip", H::kType, front, {0, 7.5f, 0}, H::ScaleY},
        {"the Z ring", H::kType, front, {2.828f, 2.828f, 0}, H::RotateZ},
        {"a ring wins over the arrow it crosses", H::kType, front, {2.0f, 0, 0}, H::RotateY},
        {"the XY disc faces the camera", VPToolTranslationOnly::kType, front, {5.2f, 5.2f, 0}, H::TranslateXY},
        // Only the X arrow the ray also passes is left.
        {"the XZ disc seen almost edge-on cannot be taken", VPToolTranslationOnly::kType, gizmoTestView(-2.0f),
         {5.2f, 0, 5.2f}, H::TranslateX},
        {"the XZ disc tilted towards the camera", VPToolTranslationOnly::kType, gizmoTestView(-10.0f),
         {5.2f, 0, 5.2f}, H::TranslateXZ},
        {"the selection tool has no handles", VPToolSelectionOnly::kType, front, {0, 0, 0}, H::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<VPToolTransform> tool = makeTool(c.tool);
        // The second argument makes this a hover: the return value tells whether a handle was
        // found, and the handle goes into the hover state without being grabbed.
        EXPECT_EQ(tool->grab(pointingAt(c.view, c.at), true), c.expected != H::None);
        EXPECT_EQ(tool->getHoverHandle(), c.expected);
        EXPECT_EQ(tool->getGrabbedHandle(), H::None) << "a hover grabs nothing";
    }
}

// Checks that snapping rounds the total offset from the grab, not the position or the single move.
// With a step of 0.5, 0.74 is 1.48 steps and gives 0.5, 0.76 is 1.52 steps and gives 1.0, and
// going back to 0.2 returns the box to exactly 0.
TEST_F(VPToolTransformTest, SnappedMovesFollowThePointerInStepsAndComeBackExactly)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    outline->select(box, false, false);
    const View front = gizmoTestView();
    struct Case {
        const char* what;
        bool snapping;
        bool ctrl;
        std::vector<float> drags;      // pointer offsets along X from the grab
        std::vector<float> positions;  // the box's X after each step
    };
    const Case cases[] = {
        {"snapping on", true, false, {0.74f, 0.76f, 0.2f}, {0.5f, 1.0f, 0.0f}},
        {"Ctrl alone snaps", false, true, {0.74f, 0.76f, 0.2f}, {0.5f, 1.0f, 0.0f}},
        {"no snapping", false, false, {0.74f, 0.2f}, {0.74f, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The unsnapped case leaves the box at 0.2, and the expected positions count from 0, so
        // the box is put back before each case.
        box->setWorldTransform(matrix());
        SmartReference<VPToolTransform> tool = makeTool(VPToolTranslationOnly::kType);
        // Written even when false, because the record is shared by the tools of this type and
        // could still hold true from another case.
        tool->settings().translationSnapping = c.snapping;
        Input input{};
        input.keys[Input::Ctrl].down = c.ctrl;
        input.finalize(1.0 / 60.0);
        // The tool learns about Ctrl from this call, so it has to come before the drag for the
        // modifier to count.
        tool->globalInputKey(input);
        EXPECT_EQ(tool->isSnapModifierHeld(), c.ctrl);
        // Two units along X is on the arrow for the translation gizmo. The full gizmo would take
        // its Y ring there, since that ring wins over the arrow it crosses.
        const vec3 grabAt(2.0f, 0, 0);
        ASSERT_TRUE(tool->mouseDown(pointingAt(front, grabAt)));
        ASSERT_EQ(tool->getGrabbedHandle(), VPToolTransform::TranslateX);
        vec3 before = grabAt;
        for (size_t i = 0; i < c.drags.size(); ++i) {
            const vec3 now(grabAt.x + c.drags[i], 0, 0);
            dragBetween(*tool, front, before, now);
            // Each step begins where the last one ended, as real pointer moves do; a gap would add
            // or lose travel.
            before = now;
            EXPECT_NEAR(positionOf(box).x, c.positions[i], 1e-4f) << "step " << i;
            EXPECT_NEAR(positionOf(box).y, 0.0f, 1e-5f);
        }
        tool->mouseUp(pointingAt(front, before));
        EXPECT_EQ(tool->getGrabbedHandle(), VPToolTransform::None);
    }
}

// A hand's drag arrives as many small moves, and the object need not start on a step:
// the drag is what snaps, from wherever the object stood.
TEST_F(VPToolTransformTest, ASnappedDragOfManySmallMovesSnapsTheWholeDrag)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    outline->select(box, false, false);
    const View front = gizmoTestView();
    struct Case {
        const char* what;
        float start;  // the box's X before the drag
        float drag;   // the pointer's whole travel along X, in 20 moves
        float moved;  // the box's X change after it
    };
    // A travel of 1.1 in 20 moves is 0.055 per move, which rounds to nothing at a step of 0.5, so
    // rounding move by move would leave the box still. The whole travel is 2.2 steps, hence 1.0;
    // -0.8 is -1.6 steps, hence -1.0. A box starting at 2.64 ends at 3.64, still off the grid.
    const Case cases[] = {
        {"from the origin", 0.0f, 1.1f, 1.0f},
        {"from off the step", 2.64f, 1.1f, 1.0f},
        {"back", 2.64f, -0.8f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matrix at;
        at.m[12] = c.start;
        box->setWorldTransform(at);
        SmartReference<VPToolTransform> tool = makeTool(VPToolTranslationOnly::kType);
        tool->settings().translationSnapping = true;
        // The gizmo stands at the box's pivot, so the grab point has to shift with the start to
        // stay two units along the arrow.
        const vec3 grabAt(c.start + 2.0f, 0, 0);
        ASSERT_TRUE(tool->mouseDown(pointingAt(front, grabAt)));
        ASSERT_EQ(tool->getGrabbedHandle(), VPToolTransform::TranslateX);
        vec3 before = grabAt;
        for (int i = 1; i <= 20; ++i) {
            const vec3 now(grabAt.x + c.drag * float(i) / 20.0f, 0, 0);
            dragBetween(*tool, front, before, now);
            before = now;
        }
        EXPECT_NEAR(positionOf(box).x - c.start, c.moved, 1e-4f);
        tool->mouseUp(pointingAt(front, before));
    }
}

// A locked object can still be selected and its handle pressed, but the drag neither moves it nor
// names an undo step.
TEST_F(VPToolTransformTest, ALockedTargetIgnoresDrags)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    outline->select(box, false, false);
    box->flags |= SceneObject::FlagLocked;
    const View front = gizmoTestView();
    SmartReference<VPToolTransform> tool = makeTool(VPToolTranslationOnly::kType);
    ASSERT_TRUE(tool->mouseDown(pointingAt(front, {2, 0, 0})));
    dragBetween(*tool, front, {2, 0, 0}, {3, 0, 0});
    EXPECT_NEAR(positionOf(box).x, 0.0f, 1e-6f);
    EXPECT_EQ(History::nextFieldTag, "");
}

TEST_F(VPToolTransformTest, ScaleCubesGrowOutwardOnEveryAxis)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    outline->select(box, false, false);
    const View front = gizmoTestView();
    struct Case {
        const char* what;
        vec3 from, to;
        int axis;
        float length;
    };
    // The factor for one step is the new distance from the pivot divided by the old: 8 / 7.5 =
    // 1.067 grows the box and 7 / 7.5 = 0.933 shrinks it. A jump to 20 would give 2.67 and is held
    // at 1.3.
    const Case cases[] = {
        {"X outward", {7.5f, 0, 0}, {8.0f, 0, 0}, 0, 8.0f / 7.5f},
        {"Y outward", {0, 7.5f, 0}, {0, 8.0f, 0}, 1, 8.0f / 7.5f},
        {"Y inward", {0, 7.5f, 0}, {0, 7.0f, 0}, 1, 7.0f / 7.5f},
        {"one step is clamped to 1.3", {0, 7.5f, 0}, {0, 20.0f, 0}, 1, 1.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        box->setWorldTransform(matrix());
        SmartReference<VPToolTransform> tool = makeTool(VPToolTransform::kType);
        ASSERT_TRUE(tool->mouseDown(pointingAt(front, c.from)));
        // Relies on ScaleX, ScaleY and ScaleZ being consecutive values of the handle enum.
        ASSERT_EQ(tool->getGrabbedHandle(), VPToolTransform::ScaleX + c.axis);
        dragBetween(*tool, front, c.from, c.to);
        EXPECT_NEAR(axisLength(box, c.axis), c.length, 1e-4f);
        // A neighbouring axis keeps length 1, so the cube scales its own axis and not the whole
        // box.
        EXPECT_NEAR(axisLength(box, (c.axis + 1) % 3), 1.0f, 1e-5f);
        EXPECT_NEAR(positionOf(box).y, 0.0f, 1e-5f) << "scaled about its pivot";
        tool->mouseUp(pointingAt(front, c.to));
    }
}

// With two objects selected the gizmo stands midway between them, here at the origin. Rotation
// swings both around that point, while uniform scaling leaves each where it is.
TEST_F(VPToolTransformTest, SeveralObjectsTurnAboutTheirCentreAndScaleAboutTheirOwnPivots)
{
    GroupSceneObject* left = addBox("Left", {-2, 0, 0});
    GroupSceneObject* right = addBox("Right", {2, 0, 0});
    outline->select(left, false, false);
    outline->select(right, true, false);
    const View front = gizmoTestView();

    SmartReference<VPToolTransform> tool = makeTool(VPToolTransform::kType);
    const vec3 ringAt(2.828f, 2.828f, 0);
    ASSERT_TRUE(tool->mouseDown(pointingAt(front, ringAt)));
    ASSERT_EQ(tool->getGrabbedHandle(), VPToolTransform::RotateZ);
    // One unit to the right in a view ten units high: 40 degrees.
    dragBetween(*tool, front, ringAt, ringAt + vec3(1.0f, 0, 0));
    tool->mouseUp(pointingAt(front, ringAt));
    const float angle = 40.0f * 3.14159265f / 180.0f;
    // Dragging right from the upper right of the ring turns clockwise as seen from the camera, so
    // the right box goes down to about (1.53, -1.29) and the left one goes up by the same amount.
    EXPECT_NEAR(positionOf(right).x, 2.0f * std::cos(angle), 1e-4f);
    EXPECT_NEAR(positionOf(right).y, -2.0f * std::sin(angle), 1e-4f);
    EXPECT_NEAR(positionOf(left).x, -2.0f * std::cos(angle), 1e-4f);
    EXPECT_NEAR(positionOf(left).y, 2.0f * std::sin(angle), 1e-4f);
    EXPECT_EQ(History::nextFieldTag, "Rotate Objects");

    // The positions after the turn are the reference for the scaling below. The turn left the
    // midpoint at the origin, so grab points measured from there still meet the gizmo.
    const vec3 leftAt = positionOf(left), rightAt = positionOf(right);
    const float diagonal = 0.05f / std::sqrt(2.0f);
    // 15 view units from the centre falls in the band from 12 to 22 that scales uniformly.
    const vec3 grabAt(15 * diagonal, 15 * diagonal, 0);
    ASSERT_TRUE(tool->mouseDown(pointingAt(front, grabAt)));
    ASSERT_EQ(tool->getGrabbedHandle(), VPToolTransform::ScaleUniform);
    dragBetween(*tool, front, grabAt, grabAt + vec3(0.4f, 0.4f, 0));
    EXPECT_GT(axisLength(left, 0), 1.01f);
    // Compares different axes of different objects, which shows that one common factor reached
    // them. The factor itself is only bounded from below.
    EXPECT_NEAR(axisLength(left, 0), axisLength(right, 1), 1e-5f);
    EXPECT_NEAR(positionOf(left).x, leftAt.x, 1e-4f) << "each about its own pivot";
    EXPECT_NEAR(positionOf(right).y, rightAt.y, 1e-4f);
}

TEST_F(VPToolTransformTest, UndoStepsAreNamedAfterTheMoveAndTheObjects)
{
    // The percent sign has to come out unchanged, so the name must not be treated as a format
    // string when the tag is built.
    GroupSceneObject* box = addBox("100% Box", {0, 0, 0});
    GroupSceneObject* other = addBox("Other", {3, 0, 0});
    const View front = gizmoTestView();
    struct Case {
        const char* what;
        std::vector<GroupSceneObject*> selection;
        bool pivot;
        const char* hint;
    };
    const Case cases[] = {
        {"one object", {box}, false, "Translate 100% Box"},
        {"two objects", {box, other}, false, "Translate Objects"},
        {"the pivot of one", {box}, true, "Modify Pivot 100% Box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        History::nextFieldTag.clear();
        outline->select(nullptr, false, false);
        for (GroupSceneObject* o : c.selection)
            outline->select(o, true, false);
        // Set after the selection has been made: selecting through the outline can change the
        // active tool, and leaving a tool ends Edit Pivot.
        VPToolTransform::pivotmode = c.pivot;
        SmartReference<VPToolTransform> tool = makeTool(VPToolTranslationOnly::kType);
        // 1.5 is the midpoint of the starting positions. The first case has already moved the box
        // a little, but the grab point need only meet the X arrow, and the small shift runs along
        // it.
        const vec3 frameAt = c.selection.size() > 1 ? vec3(1.5f, 0, 0) : positionOf(box);
        const vec3 grabAt = frameAt + vec3(2.0f, 0, 0);
        ASSERT_TRUE(tool->mouseDown(pointingAt(front, grabAt)));
        dragBetween(*tool, front, grabAt, grabAt + vec3(0.3f, 0, 0));
        tool->mouseUp(pointingAt(front, grabAt));
        EXPECT_EQ(History::nextFieldTag, c.hint);
    }
    VPToolTransform::pivotmode = false;
}

// The gizmo's frame keeps the object's position in both modes and differs only in its axes. For a
// box turned by 30 degrees about Z the local X axis is about (0.866, 0.5), and in world space it
// is (1, 0).
TEST_F(VPToolTransformTest, InWorldSpaceTheGizmoAlignsToTheWorldAtThePivot)
{
    GroupSceneObject* box = addBox("Box", {1, 2, 3});
    matrix turned = box->getWorldTransform();
    turned.rotate(30.0f, 2);
    box->setWorldTransform(turned);
    outline->select(box, false, false);
    SmartReference<VPToolTransform> tool = makeTool(VPToolTransform::kType);
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        tool->settings().worldSpace = world;
        const matrix frame = tool->getTransform();
        EXPECT_NEAR(frame.m[12], 1.0f, 1e-5f);
        EXPECT_NEAR(frame.m[13], 2.0f, 1e-5f);
        EXPECT_NEAR(frame.m[14], 3.0f, 1e-5f);
        EXPECT_NEAR(frame.m[0], world ? 1.0f : std::cos(30.0f * 3.14159265f / 180.0f), 1e-5f);
        EXPECT_NEAR(frame.m[1], world ? 0.0f : std::sin(30.0f * 3.14159265f / 180.0f), 1e-5f);
    }
}

TEST_F(VPToolTransformTest, ClickSelectionReplacesOrAddsWithCtrl)
{
    GroupSceneObject* a = addBox("A", {0, 0, 0});
    GroupSceneObject* b = addBox("B", {3, 0, 0});
    outline->select(a, false, false);
    const View front = gizmoTestView();
    SmartReference<VPToolTransform> tool = makeTool(VPToolSelectionOnly::kType);
    // Far enough from A at the origin and B at (3, 0, 0) that the ray meets neither; the Ctrl and
    // right-button presses below reuse the same point.
    VPInputParams empty = pointingAt(front, {-4, -4, 0});
    EXPECT_TRUE(tool->mouseDown(empty)) << "a click always counts";
    EXPECT_TRUE(scene->selection.empty()) << "a click into empty space clears the selection";
    outline->select(a, false, false);
    VPInputParams withCtrl = empty;
    withCtrl.modifiers = 0x2;
    tool->mouseDown(withCtrl);
    ASSERT_EQ(scene->selection.size(), 1u) << "Ctrl on nothing adds nothing";
    VPInputParams right = empty;
    right.button = 3;
    EXPECT_FALSE(tool->mouseDown(right)) << "only the left button";

    // The drag after a click that selected moves nothing and names no undo step.
    SmartReference<VPToolTransform> gizmo = makeTool(VPToolTransform::kType);
    // With A still selected, its gizmo at the origin would have a handle under (3, 0, 0), and the
    // press would grab that instead of counting as a click.
    outline->select(nullptr, false, false);
    History::nextFieldTag.clear();
    ASSERT_TRUE(gizmo->mouseDown(pointingAt(front, {3, 0, 0})));
    EXPECT_EQ(gizmo->getGrabbedHandle(), VPToolTransform::None);
    dragBetween(*gizmo, front, {3, 0, 0}, {4, 1, 0});
    EXPECT_NEAR(positionOf(b).x, 3.0f, 1e-6f);
    EXPECT_EQ(History::nextFieldTag, "");
}

TEST_F(VPToolTransformTest, HotkeysToggleWorldSpaceAndEditPivot)
{
    UserKeys::clear();
    // The bindings are looked up by command name further down, so the test follows the default
    // hotkeys instead of fixing particular keys.
    UserKeys::loadDefaultHotkeys();
    struct Case {
        const char* what;
        uint32_t tool;
        const char* command;
        bool worldSpace, pivot;
    };
    // The scale gizmo's flags share no bit with 0x51, so pivotAvailable is false and the pivot
    // hotkey must leave pivotmode alone.
    const Case cases[] = {
        {"world space", VPToolTransform::kType, "vpt_transform_world_space", true, false},
        {"edit pivot", VPToolTranslationOnly::kType, "vpt_transform_pivot", false, true},
        {"no pivot without translation handles", VPToolScaleOnly::kType, "vpt_transform_pivot", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VPToolTransform::pivotmode = false;
        SmartReference<VPToolTransform> tool = makeTool(c.tool);
        // The settings record is shared by every tool of its type: an earlier case (or
        // test in the same process) may have left it in world space.
        tool->settings().worldSpace = false;
        const InputCommand binding = UserKeys::getInputCommand(KeyBind(c.command));
        ASSERT_TRUE(binding.isBound());
        Input input{};
        input.keys[binding.code()].down = true;
        // Bit m of the binding's modifiers belongs to entry m of kModifierKeys; each modifier the
        // binding asks for is pressed along with its key.
        for (uint32_t m = 0; m < Input::kModifierCount; ++m)
            if (binding.modifiers() & (1u << m))
                input.keys[Input::kModifierKeys[m]].down = true;
        input.finalize(1.0 / 60.0);
        tool->globalInputKey(input);
        EXPECT_EQ(tool->settings().worldSpace, c.worldSpace);
        EXPECT_EQ(VPToolTransform::pivotmode, c.pivot);
        // Put back so that the shared record does not carry world space into later tools of this
        // type.
        tool->settings().worldSpace = false;
    }
    VPToolTransform::pivotmode = false;
    UserKeys::clear();
}

// Edit Pivot is switched off when a tool is left, and comes back when a tool of the same type is
// activated on the same object. The tools here are separate instances, so the match depends on
// type and object, not on the instance.
TEST_F(VPToolTransformTest, EditPivotComesBackForTheSameToolTypeAndObject)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    GroupSceneObject* other = addBox("Other", {2, 0, 0});
    outline->select(box, false, false);
    struct Case {
        const char* what;
        uint32_t next;
        GroupSceneObject* selected;
        bool pivot;
    };
    const Case cases[] = {
        {"a new gizmo of the same type on the same object", VPToolTranslationOnly::kType, box, true},
        {"another gizmo type", VPToolTransform::kType, box, false},
        {"another object", VPToolTranslationOnly::kType, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have put another object straight into the selection, so the box is
        // selected again.
        outline->select(box, false, false);
        SmartReference<VPToolTransform> first = makeTool(VPToolTranslationOnly::kType);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(first.get()));
        // Must fall between activating the tool and leaving it, because leaving is the moment at
        // which the mode is remembered and ended.
        VPToolTransform::pivotmode = true;
        ToolState::editor().setActiveTool(nullptr);
        EXPECT_FALSE(VPToolTransform::pivotmode) << "leaving the tool ends Edit Pivot";
        // The selection is set directly: through the outline the tool bar would put its
        // own tool in between, which is a tool change of its own.
        scene->selection.assign(1, SmartReference<SceneObject>(c.selected));
        SmartReference<VPToolTransform> next = makeTool(c.next);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(next.get()));
        EXPECT_EQ(VPToolTransform::pivotmode, c.pivot);
        ToolState::editor().setActiveTool(nullptr);
        VPToolTransform::pivotmode = false;
    }
}

// The cases run in order on one box without a reset, so each expected matrix includes the earlier
// edits. After the 90 degree turn the local X axis is (0, 1, 0), scaling X by 2 makes it (0, 2,
// 0), and moving back to X = 0 keeps that.
TEST_F(VPToolTransformTest, TypedValuesMoveTurnAndScaleAsTheirFieldGroupSays)
{
    GroupSceneObject* box = addBox("Box", {0, 0, 0});
    outline->select(box, false, false);
    SmartReference<VPToolTransform> tool = makeTool(VPToolTransform::kType);
    tool->setActive(true);
    using Group = VPToolTransform::TypedGroup;
    struct Case {
        const char* what;
        int component;  // 0 translation, 1 rotation, 2 scale
        int axis;
        float value;
        Group group;
        vec3 position;
        vec3 xAxis;
        const char* hint;
    };
    const Case cases[] = {
        {"Translate X = 2 moves the object", 0, 0, 2.0f, Group::Translate, {2, 0, 0}, {1, 0, 0}, "Translate Box"},
        {"Rotate Z = 90 turns it in place", 1, 2, 90.0f, Group::Rotate, {2, 0, 0}, {0, 1, 0}, "Rotate Box"},
        {"Scale X = 2 stretches it in place", 2, 0, 2.0f, Group::Scale, {2, 0, 0}, {0, 2, 0}, "Scale Box"},
        {"Translate X back to 0", 0, 0, 0.0f, Group::Translate, {0, 0, 0}, {0, 2, 0}, "Translate Box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the tag of the case before cannot satisfy this one's check.
        History::nextFieldTag.clear();
        // A reference to the tool's own typed values. One field is written per case and the others
        // must already match the box, or applying the group would disturb them.
        SceneTransform::Components& typed = tool->userTransform().components;
        vec3& row = c.component == 0 ? typed.translation : c.component == 1 ? typed.rotation : typed.scale;
        (c.axis == 0 ? row.x : c.axis == 1 ? row.y : row.z) = c.value;
        tool->applyUserTransform(c.group);
        const matrix w = box->getWorldTransform();
        EXPECT_NEAR(w.m[12], c.position.x, 1e-4f);
        EXPECT_NEAR(w.m[13], c.position.y, 1e-4f);
        EXPECT_NEAR(w.m[14], c.position.z, 1e-4f);
        EXPECT_NEAR(w.m[0], c.xAxis.x, 1e-4f);
        EXPECT_NEAR(w.m[1], c.xAxis.y, 1e-4f);
        EXPECT_EQ(History::nextFieldTag, c.hint);
    }
    // A scale typed below 0.001 is taken as 0.001; a singular one (0) is ignored.
    tool->userTransform().components.scale.y = 0.0005f;
    tool->applyUserTransform(Group::Scale);
    EXPECT_FLOAT_EQ(tool->userTransform().components.scale.y, 0.001f);
    EXPECT_NEAR(axisLength(box, 1), 0.001f, 1e-6f);
    tool->userTransform().components.scale.z = 0.0f;
    tool->applyUserTransform(Group::Scale);
    // Scale Z was never changed before, so a length of 1 shows that the zero was dropped and not
    // raised to 0.001 like the small value above.
    EXPECT_NEAR(axisLength(box, 2), 1.0f, 1e-5f);
}

TEST_F(VPToolTransformTest, ThePanelOffersWhatTheToolCanDo)
{
    // Joins the captions of the panel's direct children in order with a bar, leaving out controls
    // without text, so one string checks both which controls appear and their order.
    auto captions = [](const AutoWindow& panel) {
        std::string out;
        for (const SmartReference<Control>& c : panel.getChildren())
            if (c && c->getText() && *c->getText())
                out += std::string(out.empty() ? "" : "|") + c->getText();
        return out;
    };
    struct Case {
        const char* what;
        uint32_t tool;
        bool compact;
        const char* captions;
    };
    const Case cases[] = {
        {"the full gizmo, compact", VPToolTransform::kType, true,
         "Enable Selection|Rotation Snapping|Translation Snapping|World Space|Edit Pivot|Center Pivot"},
        {"the scale gizmo has no snapping and no pivot", VPToolScaleOnly::kType, true, "Enable Selection|World Space"},
        {"the selection tool shows nothing", VPToolSelectionOnly::kType, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<AutoWindow> panel(new AutoWindow());
        SmartReference<VPToolTransform> tool = makeTool(c.tool);
        if (c.compact)
            tool->placeMiniUI(*panel);
        else
            tool->placeUI(*panel);
        EXPECT_EQ(captions(*panel), c.captions);
    }

    // Ctrl alone shows both snapping boxes checked; unticking one writes false.
    SmartReference<AutoWindow> panel(new AutoWindow());
    SmartReference<VPToolTransform> tool = makeTool(VPToolTransform::kType);
    // Set to true so that the false read after unticking must come from the check box and not from
    // the setting's earlier value.
    tool->settings().rotationSnapping = true;
    Input input{};
    input.keys[Input::Ctrl].down = true;
    input.finalize(1.0 / 60.0);
    tool->globalInputKey(input);
    tool->placeUI(*panel);
    // The collected pointers belong to the panel's children, so they are used while the panel is
    // still held. Their order matters: index 1 is rotation snapping and index 2 translation
    // snapping.
    std::vector<CheckBox*> boxes;
    for (const SmartReference<Control>& c : panel->getChildren())
        if (auto* box = dynamic_cast<CheckBox*>(c.get()))
            boxes.push_back(box);
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_TRUE(boxes[1]->isChecked());
    EXPECT_TRUE(boxes[2]->isChecked());
    boxes[1]->setChecked(false);
    EXPECT_FALSE(tool->settings().rotationSnapping);

    // Step fields take only sensible steps.
    std::vector<TextBox*> fields;
    for (const SmartReference<Control>& c : panel->getChildren())
        if (auto* field = dynamic_cast<TextBox*>(c.get()))
            fields.push_back(field);
    ASSERT_GE(fields.size(), 2u);
    struct Step {
        int field;
        float written;
        float kept;
    };
    // Field 0 is the rotation step and field 1 the translation step. A rotation step of 0.5 is
    // refused and 15 stays, 0.995 ends up as 1, and a translation step of 0.0005 is refused and
    // 0.5 stays. The refused values come first for their field, while the starting step is still
    // in place.
    const Step steps[] = {{0, 0.5f, 15.0f}, {0, 0.995f, 1.0f}, {0, 30.0f, 30.0f}, {1, 0.0005f, 0.5f}, {1, 0.25f, 0.25f}};
    for (const Step& st : steps) {
        // Writes through the field's converter, and the result is read from the tool's settings
        // right away, with no separate apply step.
        fields[size_t(st.field)]->getConverter().fromFloat(st.written);
        EXPECT_FLOAT_EQ(st.field == 0 ? tool->settings().rotationStep : tool->settings().translationStep, st.kept)
            << st.field << " " << st.written;
    }
}

}  // namespace
}  // namespace qorv
