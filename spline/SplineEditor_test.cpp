// The curve editor control: its clicks and drags on the edited curves, the curves it
// draws, and the "MIXED" state of curves that differ.
#include "spline/SplineEditor.h"

#include "app/Input.h"
#include "geometry/Spline.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The editor spans (0, 0)-(256, 256), so a curve unit is 256 pixels.
constexpr float kEditorSize = 256.0f;

// Filling the handles directly leaves the slopes underived, so they are computed once the points
// are in.
Spline curveEditorLine(std::vector<vec2> points)
{
    Spline s;
    for (const vec2& p : points) {
        Spline::Handle h;
        h.x = p.x;
        h.y = p.y;
        s.handles.push_back(h);
    }
    s.computeDerivatives();
    return s;
}

// Gives each test a fresh editor over a recording backend, so a test can read back what was drawn,
// and counts the runs of the change callback.
class SplineEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend goes in before the editor, whose constructor creates its textures through
        // GUIDraw.
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        editor = SmartReference<SplineEditor>(new SplineEditor());
        editor->setBounds(GUIRect(0, 0, kEditorSize, kEditorSize));
        editor->changeCallback = [this]() { ++changes; };
    }
    void TearDown() override
    {
        // The editor is released first because it holds references to textures created through
        // GUIDraw.
        editor = nullptr;
        GUI::reset();
        GUIDraw::destroy();
    }
    // Takes curve units and scales them to pixels; toCurve undoes this, as the editor starts at
    // the origin. A press at 0.25 arrives as 64 and becomes 0.25 again without rounding, which
    // lets a test compare x values exactly.
    void press(Input::MouseButton button, float x, float y)
    {
        editor->mouseDown(button, x * kEditorSize, y * kEditorSize, input);
    }
    // The movement deltas are zero because mouseDrag works from the position alone.
    void drag(float x, float y) { editor->mouseDrag(Input::LMB, x * kEditorSize, y * kEditorSize, 0, 0, input); }
    static std::vector<float> xs(const Spline& s)
    {
        std::vector<float> out;
        for (const Spline::Handle& h : s.handles)
            out.push_back(h.x);
        return out;
    }
    SmartReference<SplineEditor> editor;
    Input input;
    int changes = 0;
};

TEST_F(SplineEditorTest, ClicksAddPickAndRemoveHandles)
{
    struct Case {
        const char* what;
        Input::MouseButton button;
        vec2 at;
        std::vector<float> expectedXs;
        int32_t selected;
        int changes;
    };
    // The click at (1, 0.2) is right of the last handle and far below it, so it neither hits a
    // handle nor finds one further right to insert before. Right clicks on the ends change nothing
    // because the removal loop covers inner handles only.
    const Case cases[] = {
        {"left between the first two inserts the new second", Input::LMB, {0.25f, 0.4f}, {0.0f, 0.25f, 0.5f, 1.0f}, 1, 1},
        {"left on a handle picks it", Input::LMB, {0.5f, 0.5f}, {0.0f, 0.5f, 1.0f}, 1, 0},
        {"left beyond the last handle adds nothing", Input::LMB, {1.0f, 0.2f}, {0.0f, 0.5f, 1.0f}, -1, 0},
        {"right on the first handle", Input::RMB, {0.0f, 0.0f}, {0.0f, 0.5f, 1.0f}, -1, 0},
        {"right on the last handle", Input::RMB, {1.0f, 1.0f}, {0.0f, 0.5f, 1.0f}, -1, 0},
        {"right on the inner handle", Input::RMB, {0.5f, 0.5f}, {0.0f, 1.0f}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The curve is built anew for each row, since some of the clicks change it.
        Spline curve = curveEditorLine({{0, 0}, {0.5f, 0.5f}, {1, 1}});
        // Handles drawn a little off the curve's right end are still past the last x.
        curve.handles.back().x = 0.98f;
        editor->setSpline(&curve);
        // setSpline leaves the selection alone, so the previous row's pick would otherwise carry
        // over.
        editor->selectedHandle = -1;
        changes = 0;
        press(c.button, c.at.x, c.at.y);
        std::vector<float> expected = c.expectedXs;
        // The rows list the last x as 1, while the curve's end handle was moved to 0.98.
        expected.back() = 0.98f;
        EXPECT_EQ(xs(curve), expected);
        EXPECT_EQ(editor->selectedHandle, c.selected);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(SplineEditorTest, DragsKeepEndsInsideAndRemoveInnerHandlesPushedOut)
{
    // Ends at 0.1 and 0.9 leave room to drag them outwards as well as towards the middle.
    Spline curve = curveEditorLine({{0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.9f}});
    editor->setSpline(&curve);
    press(Input::LMB, 0.1f, 0.1f);
    ASSERT_EQ(editor->selectedHandle, 0);
    drag(0.0f, 0.3f);
    EXPECT_FLOAT_EQ(curve.handles[0].x, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(curve.handles[0].y, 0.3f);
    // A position of 0.7 lies past the neighbour at 0.5. An end handle is held one margin short of
    // it, at 0.49609375, where an inner handle would be removed.
    drag(0.7f, 0.3f);
    EXPECT_FLOAT_EQ(curve.handles[0].x, 0.5f - 1.0f / 256.0f) << "not past its neighbour";
    editor->mouseUp(Input::LMB, 0, 0, input);
    EXPECT_EQ(editor->selectedHandle, -1);

    press(Input::LMB, 0.9f, 0.9f);
    ASSERT_EQ(editor->selectedHandle, 2);
    // Both coordinates leave the allowed range at once: x is held one margin short of 1 by the end
    // rule, y by the final clamp.
    drag(1.0f, 1.2f);
    EXPECT_FLOAT_EQ(curve.handles[2].x, 1.0f - 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(curve.handles[2].y, 1.0f);
    editor->mouseUp(Input::LMB, 0, 0, input);

    // An inner handle dragged above the top goes, and the drag ends.
    press(Input::LMB, 0.5f, 0.5f);
    // The first handle now stands at nearly the same x, but its height of 0.3 keeps it out of this
    // press's reach, so the second one is picked.
    ASSERT_EQ(editor->selectedHandle, 1);
    // The earlier drags ran the callback too, so the count restarts here; the press just made
    // added nothing to it.
    changes = 0;
    drag(0.5f, 1.05f);
    EXPECT_EQ(curve.handles.size(), 2u);
    EXPECT_EQ(editor->selectedHandle, -1);
    EXPECT_EQ(changes, 1);
    // The selection is already -1, so this drag returns before it changes a handle or runs the
    // callback.
    drag(0.5f, 0.5f);
    EXPECT_EQ(curve.handles.size(), 2u);
    EXPECT_EQ(changes, 1);
}

TEST_F(SplineEditorTest, CurvesEditedTogetherUntilTheyDiffer)
{
    Spline a = curveEditorLine({{0, 0}, {1, 1}});
    // A plain copy carries the handles and slopes along, so the two curves start out equal and can
    // be edited.
    Spline b = a;
    Spline c = curveEditorLine({{0, 1}, {1, 0}});
    Array<Spline*> both;
    both.push_back(&a);
    both.push_back(&b);
    editor->setSplines(both);
    // The press inserts a handle at 0.5 and selects it, and the drag moves that same handle to
    // (0.4, 0.3). That makes two edits, each copied from a to b, and three handles.
    press(Input::LMB, 0.5f, 0.25f);
    drag(0.4f, 0.3f);
    ASSERT_EQ(a.handles.size(), 3u);
    EXPECT_TRUE(a == b) << "every edit reaches every curve";

    Array<Spline*> differ;
    differ.push_back(&a);
    differ.push_back(&c);
    editor->setSplines(differ);
    EXPECT_FALSE(editor->valuesAgree());
    // No mouseUp followed the drag, and setSplines keeps the selection, so it is cleared by hand.
    editor->selectedHandle = -1;
    const Spline before = a;
    press(Input::LMB, 0.7f, 0.5f);
    // The refused press selects nothing. Setting the index directly makes sure the drag is stopped
    // by the differing curves and not by a missing selection.
    editor->selectedHandle = 1;
    drag(0.3f, 0.6f);
    // This is where the inner handle of a stands, so the click would remove it if the curves
    // agreed.
    press(Input::RMB, 0.4f, 0.3f);
    EXPECT_TRUE(a == before) << "MIXED edits nothing";
    EXPECT_EQ(c.handles.size(), 2u);

    editor->setSpline(&c);
    EXPECT_TRUE(editor->valuesAgree());
    editor->selectedHandle = -1;
    // The curve falls from (0, 1) to (1, 0) with no handle near its middle, so the press inserts
    // one.
    press(Input::LMB, 0.5f, 0.5f);
    EXPECT_EQ(c.handles.size(), 3u);

    // A disabled control edits nothing either.
    editor->setEnabled(false);
    // On an enabled control this would insert a handle before the one at x = 1.
    press(Input::LMB, 0.75f, 0.25f);
    EXPECT_EQ(c.handles.size(), 3u);
}

// The editor clips its drawing to where it stands in the frame: inside a parent that is
// not at the frame's origin the scissor follows the world bounds, not the parent-relative
// ones (which cut the curve window's editor off at its top and right).
TEST_F(SplineEditorTest, ClipsToItsPlaceInTheFrame)
{
    Spline curve = curveEditorLine({{0, 0}, {1, 1}});
    editor->setSpline(&curve);
    SmartReference<Control> parent(new Control());
    parent->setBounds(GUIRect(100, 50, 400, 400));
    parent->add(SmartReference<Control>(editor.get()));
    editor->setBounds(GUIRect(6, 30, 6 + kEditorSize, 30 + kEditorSize));
    auto* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    recorder->draws.clear();
    editor->drawSelf();
    // Without a recorded draw the loop below would pass without checking anything.
    ASSERT_FALSE(recorder->draws.empty());
    for (const GUIDrawRecorder::Draw& d : recorder->draws) {
        // The parent's origin plus the editor's offset: 100 + 6 across and 50 + 30 down.
        // Parent-relative bounds would give 6 and 30.
        EXPECT_EQ(106u, d.scissor.x);
        EXPECT_EQ(80u, d.scissor.y);
        EXPECT_EQ(uint32_t(kEditorSize), d.scissor.width);
        EXPECT_EQ(uint32_t(kEditorSize), d.scissor.height);
    }
    // Undoes the add before the parent goes out of scope; the fixture keeps its own reference for
    // TearDown.
    parent->remove(SmartReference<Control>(editor.get()));
}

TEST_F(SplineEditorTest, DrawsTheCurveAndHidesHandlesWhenDisabled)
{
    Spline curve = curveEditorLine({{0, 0.2f}, {0.5f, 0.9f}, {1, 0.4f}});
    Spline backdrop = curveEditorLine({{0, 1}, {1, 0}});
    editor->setSpline(&curve);
    editor->setColor(0.8f, 0.4f, 0.2f, 1.0f);
    editor->addBackdropCurve(&backdrop, vec4(0.2f, 0.0f, 0.0f, 0.2f));
    // The handles are drawn with the vertex image, read from data/ under the working
    // folder (the test runs in the build's share/lantrix); without it none are drawn.
    ASSERT_TRUE(editor->vertexImage && editor->lineImage)
        << "the editor's images did not load: run from a folder holding data/gui/control";
    auto* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    struct Seen {
        size_t curveSegments = 0;
        size_t handles = 0;
        vec4 lastCurveColor;
        std::vector<vec2> curveEnds;
    };
    auto drawAndRead = [&]() {
        recorder->draws.clear();
        editor->drawSelf();
        Seen seen;
        // The line image's rectangles in order: 7 grid lines, then 128 per curve
        // (the recorder sees them in batches).
        std::vector<GUIRect> lines;
        for (const GUIDrawRecorder::Draw& d : recorder->draws) {
            if (d.texture && d.texture == editor->vertexImage.get())
                seen.handles += d.rects.size();
            if (d.texture == editor->lineImage.get())
                lines.insert(lines.end(), d.rects.begin(), d.rects.end());
        }
        // Fewer than 7 rectangles would make the unsigned subtraction below wrap round to a huge
        // count.
        if (lines.size() < 7)
            return seen;
        seen.curveSegments = lines.size() - 7;
        // The edited curve is drawn after the background ones, so the last line rectangle carries
        // its colour.
        const GUIVertex& v = lines.back().vertex(0);
        seen.lastCurveColor = vec4(v.r, v.g, v.b, v.a);
        // A rectangle's centre is the middle of its segment, not its end, so the expected value is
        // taken half a step in.
        for (size_t i = 7; i < lines.size(); ++i)
            seen.curveEnds.push_back(vec2(lines[i].getCenterX(), lines[i].getCenterY()));
        return seen;
    };
    const Seen enabled = drawAndRead();
    EXPECT_EQ(enabled.curveSegments, 256u) << "128 segments for each of the two curves";
    EXPECT_EQ(enabled.handles, 3u);
    EXPECT_NEAR(enabled.lastCurveColor.x, 0.8f, 1e-6f);
    EXPECT_NEAR(enabled.lastCurveColor.w, 1.0f, 1e-6f);
    // The edited curve's segments follow its values.
    const float w = kEditorSize - 1.0f;
    // The first 128 entries belong to the background curve. Steps of 16 then sample eight segments
    // of the edited one, starting at t = 0.5 / 128.
    for (size_t i = 128; i < enabled.curveEnds.size(); i += 16) {
        const float t = (float(i - 128) + 0.5f) / 128.0f;
        EXPECT_NEAR(enabled.curveEnds[i].y / w, curve.eval(t), 0.02f) << "segment " << i - 128;
    }

    editor->setEnabled(false);
    const Seen disabled = drawAndRead();
    EXPECT_EQ(disabled.handles, 0u);
    // A disabled control shows 0.8 * 0.25 = 0.2 for red, while the alpha is set to 0.25 whatever
    // it was before.
    EXPECT_NEAR(disabled.lastCurveColor.x, 0.2f, 1e-6f);
    EXPECT_NEAR(disabled.lastCurveColor.w, 0.25f, 1e-6f);
}

// The drawn segments end on scipy's natural cubic spline through the handles.
TEST_F(SplineEditorTest, DrawnCurveFollowsTheNaturalCubicSpline)
{
    std::ifstream in(CURVE_EDITOR_REFERENCE_PATH);
    ASSERT_TRUE(in.good()) << CURVE_EDITOR_REFERENCE_PATH;
    // Without the grid the line image draws nothing but the curve, so a rectangle's index is its
    // segment's index.
    editor->drawGrid = false;
    editor->drawFrame = false;
    auto* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
    const float x0 = editor->getBounds().getX0(), y0 = editor->getBounds().getY0();
    const float h = editor->getBounds().getHeight() - 1.0f;
    int cases = 0;
    std::string word;
    // A case is the word itself, a handle count, that many x y pairs and 128 expected values.
    // Reading stops at the end of the file or at any other word.
    while (in >> word && word == "case") {
        size_t count = 0;
        in >> count;
        std::vector<vec2> handles(count);
        for (vec2& p : handles)
            in >> p.x >> p.y;
        std::vector<float> expected(128);
        for (float& v : expected)
            in >> v;
        Spline curve = curveEditorLine(handles);
        // The editor keeps a pointer to this local curve; the next turn replaces it before
        // anything is drawn again.
        editor->setSpline(&curve);
        recorder->draws.clear();
        editor->drawSelf();
        std::vector<GUIRect> lines;
        for (const GUIDrawRecorder::Draw& d : recorder->draws)
            if (d.texture == editor->lineImage.get())
                lines.insert(lines.end(), d.rects.begin(), d.rects.end());
        ASSERT_EQ(lines.size(), 128u);
        for (size_t i = 0; i < 128; ++i) {
            // The segment's end is the middle of its far edge.
            const float endY = (lines[i].vertex(2).y + lines[i].vertex(3).y) * 0.5f;
            // Segment i ends at t = (i + 1) / 128. The tolerance is a fraction of the height,
            // about 0.0026 pixels at 255.
            EXPECT_NEAR((endY - y0) / h, expected[i], 1e-5f) << "case " << cases << " segment " << i;
        }
        // Vertices 0 and 1 form the near edge, whose middle is where the curve starts, at the
        // editor's left side.
        EXPECT_NEAR((lines[0].vertex(0).x + lines[0].vertex(1).x) * 0.5f, x0, 1e-4f);
        ++cases;
    }
    // The count catches a reference file that is empty or breaks off early, which the loop alone
    // would accept.
    EXPECT_EQ(cases, 4);
}

} // namespace
} // namespace qorv
