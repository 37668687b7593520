// The symmetry placement tool without a device: the viewport is replaced by fake samplers,
// so the tests check what each click mode does with what lies under the pointer, how the
// tool hands the viewport back (completed or cancelled), the gizmo's frame and the sizes
// the drawing reads.
#include "paint/viewtools/VPToolBrushSymmetry.h"

#include "app/Input.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "paint/LayerPainter.h"
#include "paint/SymmetryWidget.h"
#include "paint/VPToolPaintBase.h"
#include "render/VPDrawParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

constexpr uint64_t kLeftObject = 11;
constexpr uint64_t kRightObject = 22;

// Two objects side by side: x below 50 shows the left one (pivot at (1, 2, 3) turned 90
// degrees about Z), from 50 to 99 the right one (pivot at (-4, 0, 0), unturned); beyond
// 100 nothing.
uint64_t symmetryTestObjectAt(Viewport*, float x, float, matrix& pivot)
{
    pivot = matrix();
    if (x < 50.0f) {
        pivot.rotate(90.0f, 2);
        pivot.m[12] = 1.0f, pivot.m[13] = 2.0f, pivot.m[14] = 3.0f;
        return kLeftObject;
    }
    if (x < 100.0f) {
        pivot.m[12] = -4.0f;
        return kRightObject;
    }
    return 0;
}

class VPToolBrushSymmetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = VPToolBrushSymmetry::sampling();
        VPToolBrushSymmetry::sampling().object = &symmetryTestObjectAt;
        VPToolBrushSymmetry::sampling().surface = [this](Viewport*, int x, int y) {
            ++surfaceSamples;
            SymmetryPixelSample s;
            s.hit = x >= 0 && y >= 0;
            s.point = {vec3(float(x), float(y), 0.0f), surfaceNormal, vec3(1, 0, 0)};
            s.outline = outline;
            return s;
        };
        VPToolBrushSymmetry::getSettings().alignment = VPToolBrushSymmetry::AlignObject;
        VPToolBrushSymmetry::getSettings().polygonSnap = true;
        edited.enabled = true;
        ToolState::editor().setActiveTool(previous);
    }
    void TearDown() override
    {
        ToolState::editor().restoreActiveTool();
        ToolState::editor().setActiveTool(nullptr);
        VPToolBrushSymmetry::sampling() = saved;
    }

    SmartReference<VPToolBrushSymmetry> start(VPToolBrushSymmetry::ClickMode mode)
    {
        SmartReference<VPToolBrushSymmetry> tool = startBrushSymmetryTool(mode, [this] { return &edited; });
        if (tool) {
            tool->mOnEnd = [this] { ++ends; };
            tool->mOnChanged = [this] { ++changes; };
            tool->mOnAligned = [this] { ++alignments; };
        }
        return tool;
    }
    static VPInputParams at(float x, uint32_t button = 1)
    {
        VPInputParams p;
        p.x = x;
        p.y = 10.0f;
        p.button = button;
        p.viewWidth = 200.0f;
        p.viewHeight = 100.0f;
        // The samplers ignore it; the tool only needs to know there is one.
        p.viewport = reinterpret_cast<Viewport*>(&fakeViewport);
        return p;
    }
    bool standsIn(const VPToolBrushSymmetry* tool) const
    {
        return ToolState::editor().getActiveTool() == tool && ToolState::editor().hasSuspendedTool();
    }
    bool handedBack() const
    {
        return ToolState::editor().getActiveTool() == previous.get() && !ToolState::editor().hasSuspendedTool();
    }

    static inline int fakeViewport = 0;
    VPToolBrushSymmetry::Sampling saved;
    SmartReference<VPTool> previous{new VPTool(makeToolCode('L', 'P', 'N', 'T'), "Paint")};
    BrushSymmetrySettings edited;
    vec3 surfaceNormal{0, 1, 0};
    std::vector<SymmetrySurfacePoint> outline;
    int surfaceSamples = 0;
    int ends = 0, changes = 0, alignments = 0;
};

TEST_F(VPToolBrushSymmetryTest, IdentitySettingsAndHandles)
{
    VPToolBrushSymmetry tool(VPToolBrushSymmetry::FineTune);
    EXPECT_EQ(tool.getType(), makeToolCode('B', 'S', 'Y', 'M'));
    EXPECT_STREQ(tool.getName(), "Symmetry");
    EXPECT_EQ(tool.getModeFlags(), 19u);
    EXPECT_EQ(&VPToolBrushSymmetry::getSettings(), tool.getToolSettings());
    EXPECT_FALSE(VPToolBrushSymmetry::getSettings().selectionEnabled) << "the gizmo must not select scene objects";
    // Without a getter the tool edits settings of its own, the same every time.
    EXPECT_EQ(&tool.getSymmetrySettings(), &VPToolBrushSymmetry(VPToolBrushSymmetry::Align).getSymmetrySettings());

    BrushSymmetrySettings mirror, radial;
    radial.type = BrushSymmetrySettings::Radial;
    struct Case {
        VPToolTransform::SubHandle handle;
        bool mirror, radial;
    };
    const Case cases[] = {
        {VPToolTransform::TranslateX, true, true}, {VPToolTransform::TranslateZ, true, true},
        {VPToolTransform::RotateX, true, true},    {VPToolTransform::RotateZ, true, true},
        {VPToolTransform::ScaleX, false, false},   {VPToolTransform::TranslateXY, false, false},
        {VPToolTransform::TranslateYZ, true, false}, {VPToolTransform::ScaleUniform, false, false},
    };
    for (const Case& c : cases) {
        tool.mGetSettings = [&] { return &mirror; };
        EXPECT_EQ(tool.handleAvailable(c.handle), c.mirror) << "handle " << c.handle;
        tool.mGetSettings = [&] { return &radial; };
        EXPECT_EQ(tool.handleAvailable(c.handle), c.radial) << "handle " << c.handle;
    }
}

TEST_F(VPToolBrushSymmetryTest, GizmoFrameIsTheAttachmentAndDragsWriteItBack)
{
    VPToolBrushSymmetry tool(VPToolBrushSymmetry::FineTune);
    tool.mGetSettings = [this] { return &edited; };
    tool.mOnChanged = [this] { ++changes; };
    edited.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    matrix frame;
    frame.m[12] = 2.0f;
    edited.attachment[0] = frame;
    VPToolTransform::Target* target = tool.getTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->empty());
    EXPECT_FALSE(target->locked());
    EXPECT_FLOAT_EQ(target->getTransform(true).m[12], 2.0f);

    matrix move;
    move.m[13] = 5.0f;  // a world move up
    target->multiply(move, false, false, false, "Move");
    EXPECT_EQ(changes, 1);
    const matrix world = edited.getLocalTransform();
    EXPECT_FLOAT_EQ(world.m[12], 2.0f);
    EXPECT_FLOAT_EQ(world.m[13], 5.0f);

    // A local turn spins the frame about its own axis and leaves its origin in place.
    matrix turn;
    turn.rotate(90.0f, 2);
    target->multiply(turn, true, false, false, "Rotate");
    const matrix turned = edited.getLocalTransform();
    EXPECT_NEAR(turned.m[12], 2.0f, 1e-5f);
    EXPECT_NEAR(turned.m[13], 5.0f, 1e-5f);
    EXPECT_NEAR(turned.m[1], 1.0f, 1e-5f) << "the X axis turned onto Y";
    // Radial symmetry edits the second attachment and keeps the mirror's.
    edited.type = BrushSymmetrySettings::Radial;
    edited.axisPreset[1] = BrushSymmetrySettings::AxisCustom;
    target->multiply(move, false, false, false, "Move");
    EXPECT_NEAR(matrix(edited.attachment[0]).m[13], 5.0f, 1e-5f);
}

TEST_F(VPToolBrushSymmetryTest, PickObjectAttachesOnlyWhenPressAndReleaseAgree)
{
    SmartReference<VPToolBrushSymmetry> tool = start(VPToolBrushSymmetry::PickObject);
    ASSERT_TRUE(tool);
    ASSERT_TRUE(standsIn(tool.get()));
    EXPECT_FALSE(startBrushSymmetryTool(VPToolBrushSymmetry::Align, [this] { return &edited; }))
        << "one tool stands in at a time";

    EXPECT_FALSE(tool->mouseDown(at(20.0f, 3))) << "only the left button picks";
    EXPECT_FALSE(tool->mouseDown(at(150.0f))) << "nothing under the pointer";

    // Pressed on the left object, released on the right one: nothing is attached.
    EXPECT_TRUE(tool->mouseDown(at(20.0f)));
    EXPECT_TRUE(tool->highlightsHover());
    tool->mouseDrag(at(70.0f));
    EXPECT_FALSE(tool->highlightsHover()) << "the pressed object left the cursor";
    tool->mouseUp(at(70.0f));
    EXPECT_EQ(edited.objectId, 0u);
    EXPECT_TRUE(standsIn(tool.get()));

    // A press without a move before it finds the object too.
    EXPECT_TRUE(tool->mouseDown(at(70.0f)));
    tool->mouseUp(at(70.0f));
    EXPECT_EQ(edited.objectId, kRightObject);
    EXPECT_TRUE(handedBack());
    EXPECT_EQ(ends, 1);
}

TEST_F(VPToolBrushSymmetryTest, AlignToObjectFollowsTheCursorAndCompletesOnAHit)
{
    SmartReference<VPToolBrushSymmetry> tool = start(VPToolBrushSymmetry::Align);
    ASSERT_TRUE(tool);
    edited.axisPreset[0] = BrushSymmetrySettings::AxisCustom;

    // The move places it at once on the left object's pivot: the mirror normal is the
    // object's X axis (turned onto world Y).
    tool->mouseMove(at(20.0f));
    matrix placed = edited.getLocalTransform();
    EXPECT_NEAR(placed.m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(placed.m[14], 3.0f, 1e-5f);
    EXPECT_NEAR(edited.getAxisVec().y, 1.0f, 1e-5f);
    EXPECT_EQ(changes, 0) << "following the cursor is not yet a change";

    // A release over nothing keeps the tool; one over the right object completes.
    EXPECT_FALSE(tool->mouseDown(at(150.0f)));
    tool->mouseUp(at(150.0f));
    EXPECT_TRUE(standsIn(tool.get()));
    EXPECT_TRUE(tool->mouseDown(at(70.0f)));
    tool->mouseUp(at(70.0f));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(alignments, 1);
    EXPECT_TRUE(handedBack());
    EXPECT_NEAR(edited.getLocalTransform().m[12], -4.0f, 1e-5f);
    // The release kept what it placed: handing back restores nothing.
    EXPECT_NEAR(edited.getAxisVec().x, 1.0f, 1e-5f);

    // A radial axis follows the object's Y axis instead.
    BrushSymmetrySettings radial;
    radial.type = BrushSymmetrySettings::Radial;
    radial.axisPreset[1] = BrushSymmetrySettings::AxisCustom;
    VPToolBrushSymmetry loose(VPToolBrushSymmetry::Align);
    loose.mGetSettings = [&] { return &radial; };
    EXPECT_TRUE(loose.screenSelect(at(20.0f), false));
    EXPECT_NEAR(radial.getAxisVec().x, -1.0f, 1e-5f) << "the left object's Y axis, turned onto -X";
}

TEST_F(VPToolBrushSymmetryTest, GeometryAlignmentPolygonOrPatchByShift)
{
    VPToolBrushSymmetry::getSettings().alignment = VPToolBrushSymmetry::AlignGeometry;
    outline = {{vec3(0, 0, 0), vec3(0.6f, -0.8f, 0), vec3(0, 0, 1)},
               {vec3(4, 0, 0), vec3(0.6f, -0.8f, 0), vec3(0, 0, 1)},
               {vec3(4, 4, 0), vec3(0.6f, -0.8f, 0), vec3(0, 0, 1)}};
    surfaceNormal = vec3(0.6f, -0.8f, 0.0f);
    struct Case {
        const char* what;
        bool polygonSnap, shift;
        bool polygon;  // one sample (the centre) and the axis-snapped normal
    };
    const Case cases[] = {
        {"polygon snap", true, false, true},
        {"polygon snap, Shift: the patch", true, true, false},
        {"patch", false, false, false},
        {"patch, Shift: the polygon", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VPToolBrushSymmetry::getSettings().polygonSnap = c.polygonSnap;
        BrushSymmetrySettings radial;
        radial.type = BrushSymmetrySettings::Radial;
        radial.axisPreset[1] = BrushSymmetrySettings::AxisCustom;
        VPToolBrushSymmetry tool(VPToolBrushSymmetry::Align);
        tool.mGetSettings = [&] { return &radial; };
        Input input;
        input.keys[Input::Shift].down = c.shift;
        tool.globalInputKey(input);
        surfaceSamples = 0;
        EXPECT_TRUE(tool.screenSelect(at(20.0f), false));
        EXPECT_EQ(surfaceSamples, c.polygon ? 1 : 81);
        const vec3 axis = radial.getAxisVec();
        if (c.polygon) {
            // The corner nearest the hit at (20, 10): (4, 4, 0), normal snapped to -Y.
            EXPECT_NEAR(radial.getAxisOrigin().x, 4.0f, 1e-5f);
            EXPECT_NEAR(axis.y, -1.0f, 1e-5f);
        } else {
            // The average over the 9 x 9 pixels round the pointer keeps the hit's normal.
            EXPECT_NEAR(radial.getAxisOrigin().x, 20.0f, 1e-4f);
            EXPECT_NEAR(radial.getAxisOrigin().y, 10.0f, 1e-4f);
            EXPECT_NEAR(axis.x, 0.6f, 1e-5f);
        }
    }
    // Near the viewport's corner only the pixels inside it are sampled.
    VPToolBrushSymmetry::getSettings().polygonSnap = false;
    VPToolBrushSymmetry tool(VPToolBrushSymmetry::Align);
    tool.mGetSettings = [this] { return &edited; };
    surfaceSamples = 0;
    VPInputParams corner = at(0.0f);
    corner.y = 0.0f;
    tool.screenSelect(corner, false);
    EXPECT_EQ(surfaceSamples, 25);
}

TEST_F(VPToolBrushSymmetryTest, CancelRestoresTheSettingsOfTheActivation)
{
    struct Case {
        const char* what;
        VPToolBrushSymmetry::ClickMode mode;
        bool escape;  // else symmetry switched off
    };
    const Case cases[] = {
        {"Escape, gizmo", VPToolBrushSymmetry::FineTune, true},
        {"Escape, pick", VPToolBrushSymmetry::PickObject, true},
        {"Escape, align", VPToolBrushSymmetry::Align, true},
        {"switched off, align", VPToolBrushSymmetry::Align, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edited = BrushSymmetrySettings();
        edited.enabled = true;
        edited.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
        ends = 0;
        SmartReference<VPToolBrushSymmetry> tool = start(c.mode);
        ASSERT_TRUE(tool);
        // An edit made while the tool runs: a gizmo drag or following the cursor.
        matrix moved;
        moved.m[12] = 9.0f;
        edited.attachment[0] = moved;
        edited.objectId = 5;
        Input input;
        if (c.escape) {
            input.keys[Input::Escape].down = input.keys[Input::Escape].pressed = true;
            tool->globalInputKey(input);
        } else {
            edited.enabled = false;
            tool->animate();
        }
        EXPECT_TRUE(handedBack());
        EXPECT_EQ(ends, 1);
        EXPECT_FLOAT_EQ(edited.getLocalTransform().m[12], 0.0f);
        EXPECT_EQ(edited.objectId, 0u);
        EXPECT_TRUE(edited.enabled);
    }
    // Not standing in for a tool, Escape keeps the edits.
    VPToolBrushSymmetry loose(VPToolBrushSymmetry::Align);
    loose.mGetSettings = [this] { return &edited; };
    edited.objectId = 7;
    Input input;
    input.keys[Input::Escape].down = input.keys[Input::Escape].pressed = true;
    loose.globalInputKey(input);
    EXPECT_EQ(edited.objectId, 7u);
}

TEST_F(VPToolBrushSymmetryTest, UIScaleKeepsTheOverlayItsSizeOnScreen)
{
    View view;
    view.height = 0;
    EXPECT_FLOAT_EQ(VPToolBrushSymmetry::uiScaleFor(view, vec3(0, 0, 0)), 1.0f);
    view.height = 800;
    view.projection = View::kOrthographic;
    view.orthoHeight = 10.0f;
    for (float z : {1.0f, 100.0f}) {
        view.transform.m[14] = z;
        EXPECT_FLOAT_EQ(VPToolBrushSymmetry::uiScaleFor(view, vec3(0, 0, 0)), 320.0f / 800.0f * 5.0f);
    }
    view.projection = View::kPerspective;
    view.fieldOfView = 90.0f;
    view.transform.m[14] = 10.0f;
    EXPECT_NEAR(VPToolBrushSymmetry::uiScaleFor(view, vec3(0, 0, 0)), 320.0f / 800.0f * 10.0f, 1e-3f);
    EXPECT_NEAR(VPToolBrushSymmetry::uiScaleFor(view, vec3(0, 0, 5)), 320.0f / 800.0f * 5.0f, 1e-3f);
}

// The painter shows its brush's plane through the hook only where it should.
int gSymmetryPlanesDrawn = 0;
void countSymmetryPlane(const BrushSymmetrySettings&, Viewport*) { ++gSymmetryPlanesDrawn; }

TEST(VPToolLayerPainterSymmetry, PlaneDrawnWithSymmetryOnAndGuidesShown)
{
    auto* saved = VPToolPaintBase::DrawSymmetryHook;
    VPToolPaintBase::DrawSymmetryHook = &countSymmetryPlane;
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    painter->loadSettings();
    int viewport = 0;
    struct Case {
        bool enabled, guides, adjusting;
        int drawn;
    };
    const Case cases[] = {{true, true, false, 1}, {false, true, false, 0}, {true, false, false, 0},
                          {true, true, true, 0}};
    for (const Case& c : cases) {
        painter->paintSettings().brush.symmetry.enabled = c.enabled;
        painter->adjustKeys(c.adjusting, false, false, false, false, false);
        VPDrawParams params;
        params.viewport = reinterpret_cast<Viewport*>(&viewport);
        params.drawGuides = c.guides;
        gSymmetryPlanesDrawn = 0;
        painter->drawInterface(params);
        EXPECT_EQ(gSymmetryPlanesDrawn, c.drawn) << c.enabled << c.guides << c.adjusting;
    }
    painter->paintSettings().brush.symmetry.enabled = false;
    VPToolPaintBase::DrawSymmetryHook = saved;
}

// A plain tool of a painter's type code (a stand-in for the tool a placement tool hands
// back to) binds the base record first; the painter then needs its own record, never the
// base one read as a PaintSettings.
TEST(VPToolSettingsStore, ARicherRecordReplacesTheBaseOneOfTheSameCode)
{
    constexpr uint32_t kCode = makeToolCode('T', 'S', 'R', 'C');
    struct RichSettings : VPTool::Settings {
        int value = 42;
    };
    struct RichTool : VPTool {
        RichTool() : VPTool(kCode, "Rich") {}
        void loadSettings() override { _loadSettings<RichSettings>(); }
    };
    VPTool plain(kCode, "Plain");
    plain.loadSettings();
    ASSERT_NE(plain.getToolSettings(), nullptr);
    RichTool rich;
    rich.loadSettings();
    const auto* record = dynamic_cast<RichSettings*>(rich.getToolSettings());
    ASSERT_NE(record, nullptr) << "the base record was handed over as the rich one";
    EXPECT_EQ(record->value, 42);
    plain.loadSettings();
    EXPECT_EQ(plain.getToolSettings(), rich.getToolSettings()) << "a plain tool shares the richer record";
    RichTool again;
    again.loadSettings();
    EXPECT_EQ(again.getToolSettings(), rich.getToolSettings()) << "a record of the right type is kept";
}

// The viewport's events through the hooks: a pointer at (x, y) pixels casts onto UV
// (x, y) / 100 of a 64 x 64 tile.
bool painterSmootherTestCast(const VPInputParams& params, SurfaceContact& contact, Input::StylusState& stylus)
{
    contact = SurfaceContact();
    contact.uv = vec4(params.x / 100.0f, params.y / 100.0f, 0, 0);
    stylus = Input::StylusState();
    stylus.pressure = 1.0f;
    return true;
}

bool painterSmootherTestArm(LayerPainter& painter, const VPToolPaintBase&)
{
    painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    return true;
}

TEST(VPToolLayerPainterSmoother, ViewportDragsReachTheStrokeThroughTheSmoother)
{
    VPToolPaintBase::CastHook = &painterSmootherTestCast;
    VPToolPaintBase::ArmHook = &painterSmootherTestArm;
    SmartReference<VPToolLayerPainter> painter(new VPToolLayerPainter());
    painter->paintSettings().brush.setValue(BrushSlot::Size, 100.0f);
    painter->paintSettings().brush.smoothing.laziness = 7;
    VPInputParams e;
    e.button = 1;
    e.x = 20.0f, e.y = 50.0f;
    ASSERT_TRUE(painter->mouseDown(e));
    EXPECT_EQ(painter->smoother().smoothing().laziness, 7) << "the press hands the brush's smoothing over";
    EXPECT_TRUE(painter->smoother().isDown());
    const size_t afterPress = VPToolPaintBase::painter().getPaintStroke().paintedPoints.size();
    for (float x : {30.0f, 40.0f, 50.0f}) {
        e.x = x;
        painter->mouseDrag(e);
    }
    EXPECT_GT(VPToolPaintBase::painter().getPaintStroke().paintedPoints.size(), afterPress);
    painter->mouseUp(e);
    EXPECT_FALSE(painter->smoother().isDown());
    EXPECT_FALSE(VPToolPaintBase::painter().strokeIsActive());
    VPToolPaintBase::CastHook = nullptr;
    VPToolPaintBase::ArmHook = nullptr;
    VPToolPaintBase::painter().clearTarget();
}

// The symmetry widget's "Fine-Tune" and "Align" let the tool stand in over the widget's
// own settings; the two buttons give way to "Done", which hands the viewport back and
// brings them again (the widget told of the change). One tool at a time: a second start
// is refused; "Alignment" shows while aligning until an align click lands. A widget
// closed while its tool runs is not called back when it ends.
TEST_F(VPToolBrushSymmetryTest, TheWidgetsFineTuneAndAlignStandInUntilDone)
{
    const auto drawSymmetry = VPToolPaintBase::DrawSymmetryHook;
    const auto drawLine = VPToolPaintBase::DrawLinePreviewHook;
    const auto drawCanvasLine = VPToolPaintBase::DrawCanvasLinePreviewHook;
    registerBrushSymmetryDrawing();
    BrushSymmetrySettings custom;
    custom.enabled = true;
    custom.axisPreset[custom.activeSlot()] = BrushSymmetrySettings::AxisCustom;
    for (const int mode : {int(VPToolBrushSymmetry::FineTune), int(VPToolBrushSymmetry::Align)}) {
        SCOPED_TRACE(mode == VPToolBrushSymmetry::Align ? "Align" : "Fine-Tune");
        SmartReference<SymmetryWidget> widget(new SymmetryWidget(SymmetryWidget::Brush, custom, false));
        int told = 0;
        widget->mChangeCallback = [&told](Control*) { ++told; };
        ASSERT_TRUE(widget->mAlignButton && widget->mFineTuneButton && widget->mDoneButton);
        EXPECT_TRUE(widget->mDoneButton->getHidden());
        Button* press = mode == VPToolBrushSymmetry::Align ? widget->mAlignButton : widget->mFineTuneButton;
        press->callback(press);
        ASSERT_TRUE(widget->symmetryToolRunning());
        VPTool* active = ToolState::editor().getActiveTool();
        ASSERT_TRUE(active && active->getType() == VPToolBrushSymmetry::kType);
        EXPECT_EQ(static_cast<VPToolBrushSymmetry*>(active)->getSymmetrySettings().axisPreset[custom.activeSlot()],
                  BrushSymmetrySettings::AxisCustom)
            << "the tool edits the widget's settings";
        EXPECT_TRUE(widget->mAlignButton->getHidden());
        EXPECT_TRUE(widget->mFineTuneButton->getHidden());
        EXPECT_FALSE(widget->mDoneButton->getHidden());
        EXPECT_FALSE(widget->startSymmetryTool(VPToolBrushSymmetry::FineTune)) << "one tool at a time";
        // The "Alignment" list shows while aligning, until an align click lands.
        ASSERT_TRUE(widget->mAlignmentList);
        EXPECT_EQ(widget->mAlignmentList->getHidden(), mode != VPToolBrushSymmetry::Align);
        if (mode == VPToolBrushSymmetry::Align) {
            static_cast<VPToolBrushSymmetry*>(active)->mOnAligned(nullptr);
            EXPECT_TRUE(widget->mAlignmentList->getHidden());
        }

        widget->mDoneButton->callback(widget->mDoneButton);
        EXPECT_TRUE(handedBack());
        EXPECT_FALSE(widget->symmetryToolRunning());
        EXPECT_FALSE(widget->mAlignButton->getHidden());
        EXPECT_FALSE(widget->mFineTuneButton->getHidden());
        EXPECT_TRUE(widget->mDoneButton->getHidden());
        EXPECT_TRUE(widget->mAlignmentList->getHidden());
        EXPECT_GE(told, 1);
    }

    // Closed while its tool runs: the tool's end reaches nothing.
    {
        SmartReference<SymmetryWidget> widget(new SymmetryWidget(SymmetryWidget::Brush, custom, false));
        ASSERT_TRUE(widget->startSymmetryTool(VPToolBrushSymmetry::FineTune));
        widget = SmartReference<SymmetryWidget>();
    }
    ToolState::editor().restoreActiveTool();
    EXPECT_TRUE(handedBack());
    VPToolPaintBase::DrawSymmetryHook = drawSymmetry;
    VPToolPaintBase::DrawLinePreviewHook = drawLine;
    VPToolPaintBase::DrawCanvasLinePreviewHook = drawCanvasLine;
}

}  // namespace
}  // namespace qorv
