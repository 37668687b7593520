// The curve editor's curves as drawn (graph, knots, handles, guidelines, lock) and as
// edited by the mouse and its commands: selection by click, Ctrl click and rectangle,
// knot and tangent drags, a key added by double click, the playback line, insert and
// delete, each edit naming its undo step and re-posing its object.

#include "anim/PropertyCurveEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/UserKeys.h"
#include "core/SmartReference.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/TextBox.h"
#include "anim/AnimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A float property keyed value = frame at the given frames.
struct EditedCurveProperty {
    explicit EditedCurveProperty(const std::vector<uint32_t>& frames,
                                 KeyFrameInterpolationStyle style = KeyFrameInterpolationStyle::Linear)
    {
        property.name = "Value";
        for (const uint32_t f : frames)
            property.sequence.setValueAtFrameIndex(double(f), f, style);
    }
    std::vector<uint32_t> frames() const
    {
        std::vector<uint32_t> out;
        for (const KeyFrame& key : property.sequence.keys())
            out.push_back(key.frame);
        return out;
    }
    float value = 0.0f;
    AnimatedPropertyScalar<float> property{&value};
};

// What the editor asked of the program: undo names and re-posed objects.
struct EditedCurveRecord {
    std::vector<std::string> hints;
    std::vector<uint64_t> reposed;
    bool locked = false;
};
EditedCurveRecord* gEditedCurveRecord = nullptr;

// An editor 611 x 100 at the origin over a 30 fps, 300-frame timeline: S is x 5 .. 605,
// frame f at x = 5 + 600 f / 299, value v (range -50 .. 50) at y = v + 50. The hooks
// record into `record`.
struct EditedCurveEditor {
    EditedCurveEditor()
    {
        gEditedCurveRecord = &record;
        GraphCurveData::SetUndoHintHook = [](const char* label) { gEditedCurveRecord->hints.push_back(label); };
        GraphCurveData::ObjectLockedHook = [](uint64_t) { return gEditedCurveRecord->locked; };
        PropertyCurveEditor::RefreshSceneHook = [](const std::vector<uint64_t>& ids, const std::string&) {
            gEditedCurveRecord->reposed.insert(gEditedCurveRecord->reposed.end(), ids.begin(), ids.end());
        };
        editor->timelineSource = [this] { return &timeline; };
        editor->setBounds(GUIRect(0.0f, 0.0f, 611.0f, 100.0f));
    }
    ~EditedCurveEditor()
    {
        GraphCurveData::SetUndoHintHook = nullptr;
        GraphCurveData::ObjectLockedHook = nullptr;
        PropertyCurveEditor::RefreshSceneHook = nullptr;
        gEditedCurveRecord = nullptr;
    }
    static float xOf(float frame) { return 5.0f + 600.0f * frame / 299.0f; }
    void click(float x, float y)
    {
        editor->mouseDown(MouseButton::LMB, x, y, input);
        editor->mouseUp(MouseButton::LMB, x, y, input);
    }
    std::vector<uint32_t> selected(uint32_t curve) const { return editor->getCurve(curve)->selectedFrames; }
    // One frame of input in which the key goes down or up; the editor sees it.
    void key(uint32_t which, bool down)
    {
        input.prepare();
        input.keyEvent(which, down);
        input.finalize(0.0);
        editor->globalInputKey(input);
    }

    Timeline timeline;
    Input input;
    EditedCurveRecord record;
    SmartReference<PropertyCurveEditor> editor{new PropertyCurveEditor("Curves")};
};

// The drawing recorded by a GUIDraw backend for one drawSelf.
struct EditedCurveDrawing {
    EditedCurveDrawing()
    {
        auto recorder = std::make_unique<GUIDrawRecorder>();
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        for (const char* name : {"curveeditorkeyframe.tga", "curveeditorkeyframeselected.tga",
                                 "curveeditorkeyframehighlighted.tga", "curveeditorkeyframeselectedhighlighted.tga",
                                 "curveeditorcurvehandle.tga", "curveeditorcurvehandleclicked.tga",
                                 "curveeditorboolon.tga", "curveeditorlockoverlay.tga", "curveeditorlinecolor.tga"})
            GUIDraw::setTextureSize(name, 8, 8, false);
        GUIDraw::setTextureSize("curveeditorhorizontalmarker.tga", 4, 2, false);
        GUIDraw::setTextureSize("curveeditorbooloff.tga", 4, 3, false);
    }
    ~EditedCurveDrawing() { GUIDraw::setBackend(nullptr); }
    void draw(const PropertyCurveEditor& editor)
    {
        rec->draws.clear();
        GUIDraw::beginScene(false);
        editor.drawSelf();
        GUIDraw::endScene();
    }
    std::vector<GUIRect> rectsOf(const char* name) const
    {
        std::vector<GUIRect> rects;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture && d.texture->name.find(name) != std::string::npos)
                rects.insert(rects.end(), d.rects.begin(), d.rects.end());
        return rects;
    }
    // The untextured quads: the graph's line pieces and the borders.
    std::vector<GUIRect> plainRects() const
    {
        std::vector<GUIRect> rects;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            for (const GUIRect& r : d.rects) {
                const float y0 = std::min({r.vertex(0).y, r.vertex(1).y, r.vertex(2).y, r.vertex(3).y});
                const float y1 = std::max({r.vertex(0).y, r.vertex(1).y, r.vertex(2).y, r.vertex(3).y});
                // Not the second markers outside the range, which span the view's height.
                if (!d.texture && y1 - y0 < 90.0f)
                    rects.push_back(r);
            }
        return rects;
    }
    GUIDrawRecorder* rec = nullptr;
};

float editedRectMinX(const GUIRect& r)
{
    return std::min({r.vertex(0).x, r.vertex(1).x, r.vertex(2).x, r.vertex(3).x});
}

float editedRectMaxX(const GUIRect& r)
{
    return std::max({r.vertex(0).x, r.vertex(1).x, r.vertex(2).x, r.vertex(3).x});
}

TEST(CurveEditorDrawing, ClipVerticalLineKeepsTheSlope)
{
    const GUIRect rect(0.0f, 10.0f, 100.0f, 20.0f);
    const struct {
        float in[4];
        bool visible;
        float out[4];
    } cases[] = {
        {{0, 12, 10, 18}, true, {0, 12, 10, 18}},   // inside: unchanged
        {{0, 0, 10, 30}, true, {3.33333f, 10, 6.66667f, 20}},  // both ends moved
        {{10, 30, 0, 0}, true, {6.66667f, 20, 3.33333f, 10}},  // high end first
        {{0, 25, 10, 30}, false, {0, 25, 10, 30}},  // above: untouched
        {{0, 0, 10, 5}, false, {0, 0, 10, 5}},      // below
        {{0, 15, 10, 15}, true, {0, 15, 10, 15}},   // flat inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        float x0 = c.in[0], y0 = c.in[1], x1 = c.in[2], y1 = c.in[3];
        EXPECT_EQ(GraphCurveData::clipVerticalLine(rect, &x0, &y0, &x1, &y1), c.visible);
        EXPECT_NEAR(x0, c.out[0], 1e-4f);
        EXPECT_NEAR(y0, c.out[1], 1e-4f);
        EXPECT_NEAR(x1, c.out[2], 1e-4f);
        EXPECT_NEAR(y1, c.out[3], 1e-4f);
    }
}

// Keys at 10 and 20 of 300 frames: the graph runs from frame 0 (lead-in) to frame 299
// (tail) through the keys' heights; each knot is drawn tinted and then white, the one
// on the current frame highlighted, a selected one in its own image; ten value lines
// (every 10 of -50 .. 40) sit under the track.
TEST(CurveEditorDrawing, CurveKnotsAndGuidelines)
{
    EditedCurveDrawing drawing;
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.timeline.setCurrentFrame(10);
    e.editor->getCurve(0)->selectKeyFrame(20, true);
    e.editor->animateSelf();
    drawing.draw(*e.editor);

    std::vector<GUIRect> graph = drawing.plainRects();
    ASSERT_GT(graph.size(), 500u);
    float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
    for (const GUIRect& r : graph) {
        left = std::min(left, editedRectMinX(r));
        right = std::max(right, editedRectMaxX(r));
        for (int i = 0; i < 4; ++i) {
            top = std::max(top, r.vertex(i).y);
            bottom = std::min(bottom, r.vertex(i).y);
        }
    }
    EXPECT_NEAR(left, 5.0f, 1.0f);
    EXPECT_NEAR(right, 605.0f, 1.0f);
    EXPECT_NEAR(top, 70.0f, 1.0f);     // the value 20 at its key and after
    EXPECT_NEAR(bottom, 60.0f, 1.0f);  // the value 10 before its key

    const std::vector<GUIRect> plain = drawing.rectsOf("curveeditorkeyframe.tga");
    const std::vector<GUIRect> current = drawing.rectsOf("curveeditorkeyframehighlighted.tga");
    const std::vector<GUIRect> selected = drawing.rectsOf("curveeditorkeyframeselected.tga");
    EXPECT_TRUE(plain.empty());
    ASSERT_EQ(current.size(), 2u);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_NEAR(current[0].getCenterX(), EditedCurveEditor::xOf(10), 1e-3f);
    EXPECT_NEAR(current[0].getCenterY(), 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(current[0].getWidth(), 8.0f);
    EXPECT_NEAR(selected[1].getCenterX(), EditedCurveEditor::xOf(20), 1e-3f);

    const std::vector<GUIRect> lines = drawing.rectsOf("curveeditorhorizontalmarker.tga");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_FLOAT_EQ(lines[0].getCenterY(), 0.0f);
    EXPECT_FLOAT_EQ(lines[9].getCenterY(), 90.0f);
    EXPECT_FLOAT_EQ(lines[0].getX0(), 5.0f);
    EXPECT_FLOAT_EQ(lines[0].getX1(), 605.0f);
    EXPECT_TRUE(drawing.rectsOf("curveeditorlockoverlay.tga").empty());

    // A locked object's curve is covered by the lock.
    e.record.locked = true;
    drawing.draw(*e.editor);
    ASSERT_EQ(drawing.rectsOf("curveeditorlockoverlay.tga").size(), 1u);
    EXPECT_FLOAT_EQ(drawing.rectsOf("curveeditorlockoverlay.tga")[0].getX1(), 605.0f);
}

// Without keys: one flat line at the value over the whole sequence; a boolean-like
// property draws an "on" block instead of a line; the single selected inner Spline key
// shows its two handle ends and their lines.
TEST(CurveEditorDrawing, FlatLinesOnBlocksAndTangentHandles)
{
    EditedCurveDrawing drawing;
    EditedCurveEditor e;
    EditedCurveProperty flat({});
    flat.value = 25.0f;
    e.editor->registerCurveDataForObject(&flat.property, 1);
    e.editor->animateSelf();
    drawing.draw(*e.editor);
    const std::vector<GUIRect> line = drawing.plainRects();
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR(line[0].getCenterY(), 75.0f, 1e-3f);
    EXPECT_NEAR(editedRectMinX(line[0]), 5.0f, 1e-3f);
    EXPECT_NEAR(editedRectMaxX(line[0]), 605.0f, 1e-3f);

    bool on = true;
    AnimatedPropertyScalar<bool> toggle(&on);
    toggle.name = "Visible";
    toggle.minValue = 0.0f;
    toggle.maxValue = 1.0f;
    toggle.valueStep = 1.0f;
    e.editor->clearAllCurves();
    e.editor->registerCurveDataForObject(&toggle, 1);
    e.editor->animateSelf();
    drawing.draw(*e.editor);
    const std::vector<GUIRect> blocks = drawing.rectsOf("curveeditorboolon.tga");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FLOAT_EQ(blocks[0].getX0(), 5.0f);
    EXPECT_TRUE(drawing.plainRects().empty());

    EditedCurveProperty spline({10, 20, 30}, KeyFrameInterpolationStyle::Spline);
    e.editor->clearAllCurves();
    e.editor->registerCurveDataForObject(&spline.property, 1);
    e.editor->getCurve(0)->selectKeyFrame(20, true);
    e.editor->animateSelf();
    drawing.draw(*e.editor);
    const std::vector<GUIRect> ends = drawing.rectsOf("curveeditorcurvehandle.tga");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_LT(ends[0].getCenterX(), EditedCurveEditor::xOf(20));
    EXPECT_GT(ends[1].getCenterX(), EditedCurveEditor::xOf(20));
    EXPECT_EQ(drawing.rectsOf("curveeditorlinecolor.tga").size(), 2u);
    // Two selected knots have no handles.
    e.editor->getCurve(0)->selectKeyFrame(10, true);
    drawing.draw(*e.editor);
    EXPECT_TRUE(drawing.rectsOf("curveeditorcurvehandle.tga").empty());
}

// A press on an unselected knot selects only it; on a selected knot it keeps the
// selection; Ctrl toggles (when Ctrl went down off a selected knot); a press on empty
// space clears and a drag over knots selects those inside the rectangle.
TEST(CurveEditorEditing, ClickCtrlClickAndRectangleSelect)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20, 40});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.editor->animateSelf();
    const float y10 = 60.0f, y20 = 70.0f;

    e.click(EditedCurveEditor::xOf(10), y10);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10}));
    e.click(EditedCurveEditor::xOf(20) + 3.0f, y20 - 3.0f);  // within the 8-pixel tolerance
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({20}));

    // Ctrl went down away from the selected knot: Ctrl clicks toggle.
    e.editor->mouseMove(300.0f, 5.0f, 0.0f, 0.0f, e.input);
    e.key(Input::Ctrl, true);
    ASSERT_TRUE(e.editor->ctrlDown);
    ASSERT_TRUE(e.editor->ctrlStartedOffSelectedKnot);
    e.click(EditedCurveEditor::xOf(10), y10);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10, 20}));
    e.click(EditedCurveEditor::xOf(20), y20);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10}));
    e.click(EditedCurveEditor::xOf(20), y20);
    e.key(Input::Ctrl, false);
    ASSERT_FALSE(e.editor->ctrlDown);

    // A plain press on a selected knot keeps both.
    e.editor->doubleClickTimer = 0.0f;
    e.click(EditedCurveEditor::xOf(10), y10);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10, 20}));

    // Empty space: cleared; the rectangle from (300, 5) to (10, 80) takes 10 and 20, not 40.
    e.editor->doubleClickTimer = 0.0f;
    e.editor->mouseDown(MouseButton::LMB, 300.0f, 5.0f, e.input);
    EXPECT_TRUE(e.editor->rectSelecting);
    EXPECT_TRUE(e.selected(0).empty());
    e.editor->mouseDrag(MouseButton::LMB, 10.0f, 80.0f, -290.0f, 75.0f, e.input);
    e.editor->mouseUp(MouseButton::LMB, 10.0f, 80.0f, e.input);
    EXPECT_FALSE(e.editor->rectSelecting);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10, 20}));
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, 20, 40}));
}

// Dragging a knot moves its value by the track's pixels ("Adjust Keyframe") and re-poses
// its object; a Ctrl drag that starts sideways moves only frames, never onto the next key.
TEST(CurveEditorEditing, DraggingKnotsInValueAndCtrlLockedInTime)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.editor->animateSelf();
    const float x10 = EditedCurveEditor::xOf(10);
    e.editor->mouseDown(MouseButton::LMB, x10, 60.0f, e.input);
    e.editor->mouseDrag(MouseButton::LMB, x10, 65.0f, 0.0f, 5.0f, e.input);
    EXPECT_NEAR(a.property.sequence.getKeyFrame(0).value, 15.0, 1e-4);
    EXPECT_EQ(a.property.sequence.getKeyFrame(0).frame, 10u);
    EXPECT_EQ(e.record.hints.back(), "Adjust Keyframe");
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7}));
    e.editor->mouseUp(MouseButton::LMB, x10, 65.0f, e.input);

    e.key(Input::Ctrl, true);
    e.editor->mouseDown(MouseButton::LMB, x10, 65.0f, e.input);
    e.editor->mouseDrag(MouseButton::LMB, x10 + 6.0f, 66.0f, 6.0f, 1.0f, e.input);
    EXPECT_FALSE(e.editor->allowValueDrag);
    EXPECT_EQ(a.property.sequence.getKeyFrame(0).frame, 12u);
    e.editor->mouseDrag(MouseButton::LMB, x10 + 6.0f, 90.0f, 0.0f, 24.0f, e.input);
    EXPECT_NEAR(a.property.sequence.getKeyFrame(0).value, 15.0, 1e-4);
    // Far right: stopped one frame before the key at 20.
    e.editor->mouseDrag(MouseButton::LMB, x10 + 200.0f, 90.0f, 194.0f, 0.0f, e.input);
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({19, 20}));
    e.editor->mouseUp(MouseButton::LMB, x10 + 200.0f, 90.0f, e.input);
    EXPECT_TRUE(e.editor->allowValueDrag);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({19}));
}

// A double click on a curve between keys keys its value at the nearest frame, selects it
// and names "Add Keyframe"; on a locked curve nothing is added. A single click on the
// curve adds nothing.
TEST(CurveEditorEditing, DoubleClickOnACurveAddsAKey)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.editor->animateSelf();
    const float x = EditedCurveEditor::xOf(15);
    const uint32_t nearest = e.editor->getNearestFrameIndex(x, 65.0f);
    e.click(x, 65.0f);
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, 20}));
    ASSERT_GT(e.editor->doubleClickTimer, 0.0f);

    e.record.locked = true;
    e.editor->mouseDown(MouseButton::LMB, x, 65.0f, e.input);
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, 20}));
    e.editor->mouseUp(MouseButton::LMB, x, 65.0f, e.input);

    e.record.locked = false;
    e.editor->mouseDown(MouseButton::LMB, x, 65.0f, e.input);
    ASSERT_EQ(a.frames(), std::vector<uint32_t>({10, nearest, 20}));
    EXPECT_NEAR(a.property.sequence.getKeyFrame(1).value, double(nearest), 1e-4);
    EXPECT_EQ(a.property.sequence.getKeyFrame(1).lerptype, a.property.defaultStyle);
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({nearest}));
    EXPECT_EQ(e.record.hints.back(), "Add Keyframe");
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7}));

    // At the render rectangle's right edge the nearest frame is one past the sequence:
    // the key goes on its last frame, never outside it.
    ASSERT_EQ(e.editor->getNearestFrameIndex(605.0f, 70.0f), 300u);
    e.editor->mouseUp(MouseButton::LMB, x, 65.0f, e.input);
    e.editor->mouseDown(MouseButton::LMB, 605.0f, 70.0f, e.input);
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, nearest, 20, 299}));
}

// The out handle of a selected inner Spline key, grabbed and dragged upward, raises the
// key's weights; the release lets it go. A press on the playback line drags the frame.
TEST(CurveEditorEditing, TangentHandleAndPlaybackLineDrags)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20, 30}, KeyFrameInterpolationStyle::Spline);
    e.editor->registerCurveDataForObject(&a.property, 7);
    GraphCurveData& curve = *e.editor->getCurve(0);
    curve.selectKeyFrame(20, true);
    e.editor->animateSelf();
    SplineHandles ends;
    ASSERT_TRUE(curve.getSplineHandles(&ends, true));
    float hx = 0.0f, hy = 0.0f;
    curve.screenFromGraph(ends.outHandle[0], ends.outHandle[1], hx, hy);
    e.editor->mouseDown(MouseButton::LMB, hx, hy, e.input);
    EXPECT_TRUE(curve.handles.outGrabbed);
    e.editor->mouseDrag(MouseButton::LMB, hx, hy + 10.0f, 0.0f, 10.0f, e.input);
    EXPECT_GT(a.property.sequence.getKeyFrame(1).weighOut, 1.0);
    EXPECT_EQ(a.property.sequence.getKeyFrame(1).frame, 20u);
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7}));
    e.editor->mouseUp(MouseButton::LMB, hx, hy + 10.0f, e.input);
    EXPECT_FALSE(curve.handles.outGrabbed);

    e.timeline.setCurrentFrame(100);
    const float line = 5.0f + 600.0f * 100.0f / 300.0f;  // the picking map
    e.editor->doubleClickTimer = 0.0f;
    e.editor->mouseDown(MouseButton::LMB, line + 2.0f, 5.0f, e.input);
    EXPECT_TRUE(e.editor->draggingPlaybackLine);
    e.editor->mouseDrag(MouseButton::LMB, line + 40.0f, 5.0f, 38.0f, 0.0f, e.input);
    EXPECT_EQ(e.timeline.currentFrame, 120u);
    e.editor->mouseUp(MouseButton::LMB, line + 40.0f, 5.0f, e.input);
    EXPECT_FALSE(e.editor->draggingPlaybackLine);
}

// The window's insert button keys every shown property at the current frame ("Add
// Keyframe"); its delete button removes the selected keys ("Delete Keyframe"). The
// commands do the same by their keys; Shift+Alt+Up nudges values; Ctrl with an arrow
// is not the arrow's binding, so it moves nothing.
TEST(CurveEditorEditing, InsertDeleteButtonsAndCommands)
{
    UserKeys::loadDefaultHotkeys();
    EditedCurveEditor e;
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    window->setBounds(GUIRect(0.0f, 0.0f, 1200.0f, 255.0f));
    PropertyCurveEditor& editor = *window->getPropertyCurveEditor();
    editor.timelineSource = [&e] { return &e.timeline; };
    EditedCurveProperty a({10}), b({});
    a.value = 3.0f;
    b.value = 4.0f;
    editor.registerCurveDataForObject(&a.property, 7);
    editor.registerCurveDataForObject(&b.property, 8);
    e.timeline.setCurrentFrame(50);
    window->getInsertKeysButton()->callback(window->getInsertKeysButton());
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, 50}));
    EXPECT_EQ(b.frames(), std::vector<uint32_t>({50}));
    EXPECT_NEAR(b.property.sequence.getKeyFrame(0).value, 4.0, 1e-6);
    EXPECT_EQ(e.record.hints.back(), "Add Keyframe");
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7, 8}));

    editor.getCurve(0)->selectKeyFrame(10, true);
    window->getDeleteKeysButton()->callback(window->getDeleteKeysButton());
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({50}));
    EXPECT_EQ(b.frames(), std::vector<uint32_t>({50}));
    EXPECT_EQ(e.record.hints.back(), "Delete Keyframe");
    EXPECT_EQ(editor.totalSelectedKnots(), 0u);

    const auto press = [&](std::initializer_list<uint32_t> keys) {
        e.input.prepare();
        for (const uint32_t key : keys)
            e.input.keyEvent(key, true);
        e.input.finalize(0.0);
        editor.globalInputKey(e.input);
        const bool handled = editor.focusedInputKey(e.input);
        e.input.prepare();
        for (const uint32_t key : keys)
            e.input.keyEvent(key, false);
        e.input.finalize(0.0);
        editor.globalInputKey(e.input);
        return handled;
    };
    EXPECT_TRUE(press({Input::Ins}));
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({50}));  // keyed again in place
    editor.animateSelf();
    editor.selectAllKeyFramesForOpenTracks(true, true);
    EXPECT_EQ(editor.totalSelectedKnots(), 2u);
    const double before = a.property.sequence.getKeyFrame(0).value;
    EXPECT_TRUE(press({Input::Shift, Input::Alt, Input::Up}));
    EXPECT_GT(a.property.sequence.getKeyFrame(0).value, before);
    EXPECT_FALSE(press({Input::Ctrl, Input::Right}));
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({50}));
    EXPECT_TRUE(press({Input::Escape}));
    EXPECT_EQ(editor.totalSelectedKnots(), 0u);
    editor.getCurve(1)->selectKeyFrame(50, true);
    EXPECT_TRUE(press({Input::Del}));
    EXPECT_TRUE(b.frames().empty());
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({50}));
}

// The three channels of one colour group shown together colour every track by their
// values, one quad per pixel column; with five curves shown no track is coloured.
// Ctrl+C copies the selected keys and Ctrl+V pastes them at the current frame into the
// shown set; Home puts a selected spline key's weights back to 1.
TEST(CurveEditorEditing, ColourPreviewClipboardAndHandleReset)
{
    UserKeys::loadDefaultHotkeys();
    EditedCurveDrawing drawing;
    EditedCurveEditor e;
    static AnimatedPropertySet* sColourSet = nullptr;
    AnimatedPropertySet set;
    sColourSet = &set;
    float rgb[3] = {1.0f, 0.5f, 0.25f}, other = 0.0f, another = 0.0f;
    PropertyGroup* colour = set.registerPropertyGroup("Color", nullptr, 0);
    ASSERT_TRUE(set.registerAnimatedProperty("R", rgb[0], colour, "R"));
    ASSERT_TRUE(set.registerAnimatedProperty("G", rgb[1], colour, "G"));
    ASSERT_TRUE(set.registerAnimatedProperty("B", rgb[2], colour, "B"));
    ASSERT_TRUE(set.registerAnimatedProperty("Roughness", other, nullptr, "Roughness"));
    ASSERT_TRUE(set.registerAnimatedProperty("Metal", another, nullptr, "Metal"));
    GraphCurveData::LinkedPropertiesHook = [](uint64_t, bool, const std::string&) { return sColourSet; };
    for (uint32_t c = 0; c < 3; ++c)
        e.editor->registerCurveDataForObject(set.getAnimatedProperty(c), 7);
    EXPECT_TRUE(e.editor->isDisplayingRGBColor());
    e.editor->animateSelf();
    drawing.draw(*e.editor);
    uint32_t coloured = 0;
    for (const GUIRect& r : drawing.plainRects())
        if (r.vertex(0).r == 1.0f && r.vertex(0).g == 0.5f && r.vertex(0).b == 0.25f)
            ++coloured;
    EXPECT_EQ(coloured, 3u);  // no keys: one quad of the current colour per track
    set.getAnimatedProperty(0)->sequence.setValueAtFrameIndex(0.0, 0, KeyFrameInterpolationStyle::Linear);
    set.getAnimatedProperty(0)->sequence.setValueAtFrameIndex(1.0, 299, KeyFrameInterpolationStyle::Linear);
    drawing.draw(*e.editor);
    uint32_t columns = 0;
    for (const GUIRect& r : drawing.plainRects())
        if (r.vertex(0).b == 0.25f && r.vertex(0).a == 0.125f)
            ++columns;
    EXPECT_GT(columns, 500u);  // the keyed red track's columns
    e.editor->registerCurveDataForObject(set.getAnimatedProperty(3), 7);
    EXPECT_TRUE(e.editor->isDisplayingRGBColor());
    e.editor->registerCurveDataForObject(set.getAnimatedProperty(4), 7);
    EXPECT_FALSE(e.editor->isDisplayingRGBColor());

    // Copy the red keys, paste them 100 frames on.
    e.editor->getCurve(0)->selectKeyFrame(0, true);
    const auto press = [&](std::initializer_list<uint32_t> keys) {
        e.input.prepare();
        for (const uint32_t key : keys)
            e.input.keyEvent(key, true);
        e.input.finalize(0.0);
        e.editor->globalInputKey(e.input);
        const bool handled = e.editor->focusedInputKey(e.input);
        e.input.prepare();
        for (const uint32_t key : keys)
            e.input.keyEvent(key, false);
        e.input.finalize(0.0);
        e.editor->globalInputKey(e.input);
        return handled;
    };
    EXPECT_TRUE(press({Input::Ctrl, Input::C}));
    e.timeline.setCurrentFrame(100);
    EXPECT_TRUE(press({Input::Ctrl, Input::V}));
    std::vector<uint32_t> frames;
    for (const KeyFrame& key : set.getAnimatedProperty(0)->sequence.keys())
        frames.push_back(key.frame);
    EXPECT_EQ(frames, std::vector<uint32_t>({0, 100, 299}));
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7}));

    // Home: the selected inner spline key's weights go back to 1.
    AnimatedProperty& red = *set.getAnimatedProperty(0);
    KeyFrame middle = red.sequence.getKeyFrame(1);
    middle.lerptype = KeyFrameInterpolationStyle::Spline;
    middle.weighIn = middle.weighOut = 3.0;
    ASSERT_TRUE(red.sequence.overwriteKeyFrame(1, middle));
    e.editor->selectAllKeyFramesForOpenTracks(false, false);
    e.editor->getCurve(0)->selectKeyFrame(100, true);
    EXPECT_TRUE(press({Input::Home}));
    EXPECT_EQ(red.sequence.getKeyFrame(1).weighIn, 1.0);
    EXPECT_EQ(red.sequence.getKeyFrame(1).weighOut, 1.0);
    GraphCurveData::LinkedPropertiesHook = nullptr;
    e.editor->clearAllCurves();
}

// Two curves with two selected keys each: one box spans both curves' boxes; dragging its
// right edge by half the keys' width stretches both, and the release moves the later
// keys from frame 20 to 25 ("Scale Keyframes"), values kept.
TEST(CurveEditorEditing, OneScaleBoxStretchesEveryCurve)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20}), b({10, 20});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.editor->registerCurveDataForObject(&b.property, 8);
    e.editor->animateSelf();
    e.editor->selectAllKeyFramesForOpenTracks(true, true);
    e.editor->animateSelf();
    ASSERT_TRUE(e.editor->globalScalerActive);
    const GUIRect box = e.editor->globalScaler.baseRect;
    for (uint32_t c = 0; c < 2; ++c) {
        const GUIRect& own = e.editor->getCurve(c)->keyFrameScaler.baseRect;
        EXPECT_LE(box.getX0(), own.getX0());
        EXPECT_GE(box.getX1(), own.getX1());
        EXPECT_LE(box.getY0(), own.getY0());
        EXPECT_GE(box.getY1(), own.getY1());
    }
    EXPECT_NEAR(box.getX1(), EditedCurveEditor::xOf(20) + 12.0f, 1e-3f);

    const float x = box.getX1() - 2.0f, y = box.getCenterY();
    const float half = (EditedCurveEditor::xOf(20) - EditedCurveEditor::xOf(10)) * 0.5f;
    e.editor->mouseMove(x, y, 0.0f, 0.0f, e.input);
    {
        // The hovered right edge is lit; one box is drawn for both curves.
        EditedCurveDrawing drawing;
        for (const char* name : {"keyframescalerverticalhandle.tga", "keyframescalerverticalhandleclicked.tga",
                                 "keyframescalercornerhandle.tga", "keyframescalerborder.tga"})
            GUIDraw::setTextureSize(name, 4, 16, false);
        drawing.draw(*e.editor);
        EXPECT_EQ(drawing.rectsOf("keyframescalerverticalhandleclicked.tga").size(), 1u);
        EXPECT_EQ(drawing.rectsOf("keyframescalerverticalhandle.tga").size(), 1u);
        EXPECT_EQ(drawing.rectsOf("keyframescalercornerhandle.tga").size(), 4u);
        EXPECT_EQ(drawing.rectsOf("keyframescalerborder.tga").size(), 4u);
    }
    e.editor->mouseDown(MouseButton::LMB, x, y, e.input);
    ASSERT_TRUE(e.editor->globalScaler.isSelected());
    EXPECT_FALSE(e.editor->rectSelecting);
    e.editor->mouseDrag(MouseButton::LMB, x + half, y, half, 0.0f, e.input);
    EXPECT_NEAR(e.editor->getCurve(1)->keyFrameScaler.scaledRect.getX1() -
                    e.editor->getCurve(1)->keyFrameScaler.baseRect.getX1(),
                half, 1e-3f);
    e.editor->animateSelf();  // a box in hand is not rebuilt
    EXPECT_TRUE(e.editor->globalScaler.isSelected());
    e.editor->mouseUp(MouseButton::LMB, x + half, y, e.input);
    EXPECT_EQ(a.frames(), std::vector<uint32_t>({10, 25}));
    EXPECT_EQ(b.frames(), std::vector<uint32_t>({10, 25}));
    EXPECT_NEAR(a.property.sequence.getKeyFrame(1).value, 20.0, 1e-4);
    EXPECT_EQ(e.record.hints.back(), "Scale Keyframes");
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({7, 8}));
    EXPECT_EQ(e.selected(0), std::vector<uint32_t>({10, 25}));
    EXPECT_FALSE(e.editor->globalScaler.isSelected());
}

// With values shown, a press on a selected knot's value opens a box; its text becomes
// the key's value. Text that is no number is refused and the key kept (a typo must not
// zero a key); a curve gone while the box was open is logged.
TEST(CurveEditorEditing, TypedKeyValues)
{
    EditedCurveEditor e;
    EditedCurveProperty a({10, 20});
    e.editor->registerCurveDataForObject(&a.property, 7);
    e.editor->animateSelf();
    e.editor->getCurve(0)->selectKeyFrame(10, true);
    const float fs = e.editor->getFont().getSize();
    const float x = EditedCurveEditor::xOf(10) + 8.0f, y = 60.0f - fs;
    EXPECT_FALSE(e.editor->clickToEditKeyFrameValue(x, y));  // values hidden
    e.editor->showValues = true;
    EXPECT_FALSE(e.editor->clickToEditKeyFrameValue(x - 20.0f, y));
    ASSERT_TRUE(e.editor->clickToEditKeyFrameValue(x, y));
    EXPECT_EQ(e.editor->editCurveIndex, 0u);
    EXPECT_EQ(e.editor->editKeyFrame, 10u);

    SmartReference<TextBox> box(new TextBox(nullptr));
    const struct {
        const char* text;
        double value;
        bool refused;
    } cases[] = {{"12.5", 12.5, false}, {" -3 ", -3.0, false}, {"abc", -3.0, true},
                 {"", -3.0, true},      {"4x", -3.0, true},    {"nan", -3.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AnimLogWatch log;
        box->setText(c.text);
        PropertyCurveEditor::getEntryFromFloatingTextBox(box.get(), e.editor.get());
        EXPECT_EQ(a.property.sequence.getKeyFrame(0).value, c.value);
        EXPECT_EQ(a.property.sequence.getKeyFrame(0).frame, 10u);
        EXPECT_EQ(log.text().find("is not a number") != std::string::npos, c.refused);
    }
    AnimLogWatch log;
    e.editor->editCurveIndex = 3;
    PropertyCurveEditor::getEntryFromFloatingTextBox(box.get(), e.editor.get());
    EXPECT_NE(log.text().find("curve index 3 exceeds 1"), std::string::npos);
}

// Delete all: without a selection only the undo name is set, no question asked; with one
// only a Yes deletes every key of the selected sets (Ctrl+Delete is not Delete). A Ctrl
// double click on the ruler selects the selected objects' keys at its frame, showing a
// curve for a property not shown yet.
TEST(CurveEditorEditing, DeleteAllKeysAndSelectAllAtAFrame)
{
    UserKeys::loadDefaultHotkeys();
    EditedCurveEditor e;
    static AnimatedPropertySet* sSelectedSet = nullptr;
    AnimatedPropertyEditor::SelectedPropertySetsHook = [] {
        return sSelectedSet ? std::vector<AnimatedPropertySet*>{sSelectedSet} : std::vector<AnimatedPropertySet*>();
    };
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    PropertyCurveEditor& editor = *window->getPropertyCurveEditor();
    editor.timelineSource = [&e] { return &e.timeline; };
    window->dialogBox = [](WindowSystem::DialogType, const char*, const char*) {
        ADD_FAILURE() << "asked without a selection";
        return int32_t(WindowSystem::DIALOG_RESULT_AFFIRMATIVE);
    };
    EXPECT_FALSE(window->deleteAllKeyFrames());
    EXPECT_EQ(e.record.hints.back(), "Delete All Keyframes");

    AnimatedPropertySet set;
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(set.registerAnimatedProperty("Translation X", x, nullptr, "X"));
    ASSERT_TRUE(set.registerAnimatedProperty("Translation Y", y, nullptr, "Y"));
    for (uint32_t c = 0; c < 2; ++c)
        for (const uint32_t f : {10u, 30u})
            set.getAnimatedProperty(c)->sequence.setValueAtFrameIndex(double(f), f, KeyFrameInterpolationStyle::Linear);
    static AnimatedPropertySet* sShownSet = nullptr;
    sShownSet = &set;
    PropertyCurveEditor::SelectedObjectPropertiesHook = [] {
        return std::vector<PropertyCurveEditor::ObjectProperty>{{4, sShownSet->getAnimatedProperty(0)},
                                                                {4, sShownSet->getAnimatedProperty(1)}};
    };
    editor.registerCurveDataForObject(set.getAnimatedProperty(0), 4);
    editor.selectAllKeyFramesAtFrameIndex(30);
    ASSERT_EQ(editor.numCurves(), 2u);
    EXPECT_EQ(editor.getCurve(1)->property, set.getAnimatedProperty(1));
    EXPECT_EQ(editor.getCurve(0)->selectedFrames, std::vector<uint32_t>({30}));
    EXPECT_EQ(editor.getCurve(1)->selectedFrames, std::vector<uint32_t>({30}));
    editor.selectAllKeyFramesAtFrameIndex(11);
    EXPECT_EQ(editor.totalSelectedKnots(), 2u);

    sSelectedSet = &set;
    // Commands keep their exact modifiers: Ctrl+Del is not Delete's binding.
    e.input.prepare();
    e.input.keyEvent(Input::Ctrl, true);
    e.input.keyEvent(Input::Del, true);
    e.input.finalize(0.0);
    editor.globalInputKey(e.input);
    EXPECT_FALSE(editor.focusedInputKey(e.input));
    EXPECT_EQ(set.getAnimatedProperty(0)->sequence.numKeyFrames(), 2u);
    int answer = WindowSystem::DIALOG_RESULT_NEGATIVE, asked = 0;
    window->dialogBox = [&](WindowSystem::DialogType, const char*, const char* title) {
        EXPECT_STREQ(title, "Delete all keyframes?");
        ++asked;
        return answer;
    };
    window->getDeleteAllKeysButton()->callback(window->getDeleteAllKeysButton());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(set.getAnimatedProperty(0)->sequence.numKeyFrames(), 2u);
    answer = WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
    EXPECT_TRUE(window->deleteAllKeyFrames());
    EXPECT_EQ(set.getAnimatedProperty(0)->sequence.numKeyFrames(), 0u);
    EXPECT_EQ(set.getAnimatedProperty(1)->sequence.numKeyFrames(), 0u);
    EXPECT_EQ(editor.totalSelectedKnots(), 0u);
    EXPECT_EQ(e.record.reposed, std::vector<uint64_t>({4}));
    AnimatedPropertyEditor::SelectedPropertySetsHook = nullptr;
    PropertyCurveEditor::SelectedObjectPropertiesHook = nullptr;
    sSelectedSet = nullptr;
}

// The curves follow the explorer's selection: a property under an object that holds it
// gives that object's curve; one under the material entry the selected material's; the
// curves are rebuilt only when the selection changes, so knot selections survive frames.
TEST(CurveEditorEditing, ExplorerSelectionGivesTheCurves)
{
    static EditedCurveProperty* sShown[2] = {nullptr, nullptr};
    static bool sWithMaterial = false;
    EditedCurveProperty a({10}), b({20});
    sShown[0] = &a;
    sShown[1] = &b;
    AnimatedPropertyEditor::SelectedPropertiesHook = [] {
        std::vector<AnimatedPropertyEditor::SelectedPropertyEntry> entries;
        entries.push_back({&sShown[0]->property, {3, 5}, false});
        if (sWithMaterial)
            entries.push_back({&sShown[1]->property, {}, true});
        return entries;
    };
    AnimatedPropertyEditor::ObjectHoldsPropertyHook = [](uint64_t id, const AnimatedProperty* property) {
        return id == 5 && property == &sShown[0]->property;
    };
    AnimatedPropertyEditor::SelectedMaterialHook = [] { return std::string("Steel"); };
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    PropertyCurveEditor& editor = *window->getPropertyCurveEditor();
    window->animateSelf();
    ASSERT_EQ(editor.numCurves(), 1u);
    EXPECT_EQ(editor.getCurve(0)->objectId, 5u);
    editor.getCurve(0)->selectKeyFrame(10, true);
    window->animateSelf();
    EXPECT_EQ(editor.totalSelectedKnots(), 1u);

    sWithMaterial = true;
    window->animateSelf();
    ASSERT_EQ(editor.numCurves(), 2u);
    EXPECT_TRUE(editor.getCurve(1)->linkedToMaterial);
    EXPECT_EQ(editor.getCurve(1)->materialName, "Steel");
    EXPECT_EQ(editor.getCurve(1)->property, &b.property);

    // A new scene brings a new timeline: the curves read it from the next frame on.
    Timeline first, second;
    editor.timelineSource = [&first] { return &first; };
    editor.animateSelf();
    EXPECT_EQ(editor.getCurve(0)->timeline(), &first);
    editor.timelineSource = [&second] { return &second; };
    editor.animateSelf();
    EXPECT_EQ(editor.getCurve(0)->timeline(), &second);
    EXPECT_EQ(editor.getCurve(1)->timeline(), &second);

    AnimatedPropertyEditor::SelectedPropertiesHook = nullptr;
    EXPECT_TRUE(window->syncCurvesWithSelection());
    EXPECT_EQ(editor.numCurves(), 0u);
    EXPECT_FALSE(window->syncCurvesWithSelection());
    AnimatedPropertyEditor::ObjectHoldsPropertyHook = nullptr;
    AnimatedPropertyEditor::SelectedMaterialHook = nullptr;
    sWithMaterial = false;
}

}  // namespace
}  // namespace qorv
