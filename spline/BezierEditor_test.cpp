// The profile editor control: inserting on the curve, dragging vertices and handles
// with the limits, snapping, the mirror rule, right clicks, deletion and the change
// report.
#include "spline/BezierEditor.h"

#include "app/Input.h"
#include "app/WindowSystem.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

// 256 x 256 pixels; an unmirrored profile, so a profile unit is 256 pixels.
constexpr float kBezierEditorSize = 256.0f;

int64_t gBezierTestClock = 0;
int64_t bezierTestClock() { return gBezierTestClock; }

class BezierEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        // Every case starts at time 0: the press-and-hold timing counts from there.
        gBezierTestClock = 0;
        editor = SmartReference<BezierEditor>(new BezierEditor());
        editor->setBounds(GUIRect(0, 0, kBezierEditorSize, kBezierEditorSize));
        editor->clock = &bezierTestClock;
        editor->onChange = [this](BezierEditor*) { ++changes; };
        profile.mirrored = false;
        profile.vertices = {{vec2(0.0f, 0.2f), vec2(), vec2(0.2f, 0.1f), true, true},
                            {vec2(1.0f, 0.6f), vec2(-0.2f, 0.1f), vec2(), true, true}};
        editor->setTrackedSpline(&profile);
        editor->checkChanged(false);
    }
    void TearDown() override
    {
        // A case that stopped early must not leave its window test behind.
        BezierEditor::windowVisible = nullptr;
        editor = nullptr;
        GUI::reset();
        GUIDraw::destroy();
    }
    void press(Input::MouseButton button, vec2 p) { editor->mouseDown(button, p.x * 256, p.y * 256, input); }
    void drag(vec2 p) { editor->mouseDrag(Input::LMB, p.x * 256, p.y * 256, 0, 0, input); }
    void release() { editor->mouseUp(Input::LMB, 0, 0, input); }

    SmartReference<BezierEditor> editor;
    BezierSpline profile;
    Input input;
    int changes = 0;
};

TEST_F(BezierEditorTest, AClickOnTheCurveInsertsAVertexWithoutChangingIt)
{
    const BezierSpline before = profile;
    const vec2 onCurve = profile.evaluate(0.4f);
    press(Input::LMB, onCurve);
    ASSERT_EQ(profile.vertices.size(), 3u);
    EXPECT_EQ(editor->selectedIndex, 1);
    EXPECT_EQ(editor->selectedType, BezierEditor::HandleType::NewVertex);
    EXPECT_EQ(changes, 1);
    for (int i = 0; i <= 50; ++i) {
        // The same curve, now in two segments.
        const float t = float(i) / 50.0f;
        const vec2 a = before.evaluate(t);
        const float u = profile.solveForClosestT(a);
        const vec2 b = profile.evaluate(u);
        EXPECT_NEAR(b.x, a.x, 1e-5f) << t;
        EXPECT_NEAR(b.y, a.y, 1e-5f) << t;
    }
    // Dragging at once pulls nothing; after 0.1 s both handles come out symmetrically.
    const vec2 added = profile.vertices[1].pos;
    const vec2 leftBefore = profile.vertices[1].left;
    gBezierTestClock = 50000;
    drag(added + vec2(0.1f, 0.0f));
    EXPECT_EQ(profile.vertices[1].left, leftBefore);
    gBezierTestClock = 200000;
    drag(added + vec2(0.1f, 0.05f));
    EXPECT_NEAR(profile.vertices[1].right.x, 0.1f, 1e-4f);
    EXPECT_NEAR(profile.vertices[1].left.x, -0.1f, 1e-4f);
    release();
    EXPECT_EQ(editor->selectedType, BezierEditor::HandleType::Vertex);

    // A click far from the curve only clears the selection.
    press(Input::LMB, vec2(0.5f, 0.95f));
    EXPECT_EQ(profile.vertices.size(), 3u);
    EXPECT_EQ(editor->selectedIndex, -1);
}

TEST_F(BezierEditorTest, EndVerticesKeepTheirXAndLimitsKeepTheProfileAFunction)
{
    struct Case {
        int32_t index;
        vec2 to;
        vec2 expected;
    } cases[] = {{0, vec2(0.4f, 0.8f), vec2(0.0f, 0.8f)}, {1, vec2(0.3f, 0.1f), vec2(1.0f, 0.1f)}};
    for (const Case& c : cases) {
        editor->select(c.index, BezierEditor::HandleType::Vertex);
        drag(c.to);
        EXPECT_NEAR(profile.vertices[size_t(c.index)].pos.x, c.expected.x, 1e-5f) << c.index;
        EXPECT_NEAR(profile.vertices[size_t(c.index)].pos.y, c.expected.y, 1e-5f) << c.index;
    }
    // Near the middle height a vertex lands exactly on it; Shift snaps to the grid.
    profile.vertices.insert(profile.vertices.begin() + 1, {vec2(0.5f, 0.3f), vec2(-0.1f, 0), vec2(0.1f, 0), true, true});
    editor->select(1, BezierEditor::HandleType::Vertex);
    drag(vec2(0.5f, 0.51f));
    EXPECT_FLOAT_EQ(profile.vertices[1].pos.y, 0.5f);
    editor->shiftDown = true;
    drag(vec2(0.512f, 0.712f));
    EXPECT_FLOAT_EQ(profile.vertices[1].pos.x, 0.5f);
    EXPECT_FLOAT_EQ(profile.vertices[1].pos.y, 0.7f);
    editor->shiftDown = false;
    // Past the end of its neighbour's handle the vertex stops there.
    drag(vec2(0.95f, 0.5f));
    EXPECT_NEAR(profile.vertices[1].pos.x, profile.vertices[2].pos.x + profile.vertices[2].left.x, 1e-5f);
    EXPECT_TRUE(editor->limitNextHandle);
    // A left handle cannot point right.
    editor->select(1, BezierEditor::HandleType::Left);
    drag(profile.vertices[1].pos + vec2(0.1f, 0.1f));
    EXPECT_LE(profile.vertices[1].left.x, 0.0f);
}

TEST_F(BezierEditorTest, TheMirrorRuleTurnsTheOppositeHandle)
{
    profile.vertices.insert(profile.vertices.begin() + 1,
                            {vec2(0.5f, 0.4f), vec2(-0.2f, 0.0f), vec2(0.1f, 0.0f), true, false});
    editor->select(1, BezierEditor::HandleType::Right);
    drag(vec2(0.5f, 0.4f) + vec2(0.1f, 0.1f));
    // The left handle now points opposite and keeps its length 0.2.
    const vec2 left = profile.vertices[1].left;
    EXPECT_NEAR(std::sqrt(left.x * left.x + left.y * left.y), 0.2f, 1e-4f);
    EXPECT_NEAR(left.x, -0.2f * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(left.y, -0.2f * std::sqrt(0.5f), 1e-4f);
    editor->toggleMirrorPos(true);
    drag(vec2(0.5f, 0.4f) + vec2(0.1f, 0.0f));
    EXPECT_NEAR(profile.vertices[1].left.x, -0.1f, 1e-4f);
}

TEST_F(BezierEditorTest, RightClicksDeleteHandlesAndInnerVerticesOnly)
{
    profile.vertices.insert(profile.vertices.begin() + 1, {vec2(0.5f, 0.4f), vec2(-0.1f, 0), vec2(0.1f, 0), true, true});
    editor->select(1, BezierEditor::HandleType::Vertex);
    // Hovering the right handle of the selected vertex, then right-clicking it.
    editor->updateHover(0.6f * 256, 0.4f * 256);
    ASSERT_EQ(editor->hoverType, BezierEditor::HandleType::Right);
    press(Input::RMB, vec2(0.6f, 0.4f));
    EXPECT_EQ(profile.vertices[1].right, vec2());
    // An end vertex stays; the inner one goes.
    editor->updateHover(0.0f, 0.2f * 256);
    ASSERT_EQ(editor->hoverIndex, 0);
    press(Input::RMB, vec2(0.0f, 0.2f));
    EXPECT_EQ(profile.vertices.size(), 3u);
    editor->updateHover(0.5f * 256, 0.4f * 256);
    ASSERT_EQ(editor->hoverIndex, 1);
    press(Input::RMB, vec2(0.5f, 0.4f));
    EXPECT_EQ(profile.vertices.size(), 2u);
    EXPECT_EQ(editor->selectedIndex, -1);
}

TEST_F(BezierEditorTest, SmoothingSharpeningAndTheChangeReport)
{
    profile.vertices.insert(profile.vertices.begin() + 1, {vec2(0.5f, 0.8f), vec2(), vec2(), true, true});
    editor->checkChanged(false);
    changes = 0;
    editor->select(1, BezierEditor::HandleType::Vertex);
    editor->smoothSelected();
    EXPECT_EQ(changes, 1);
    const BezierVertex& v = profile.vertices[1];
    EXPECT_LT(v.left.x, 0.0f);
    EXPECT_GT(v.right.x, 0.0f);
    editor->sharpenSelected();
    EXPECT_EQ(profile.vertices[1].left, vec2());
    EXPECT_EQ(changes, 2);
    // Nothing changed: no report.
    EXPECT_FALSE(editor->checkChanged(true));
    EXPECT_EQ(changes, 2);
    // Out of range edits do nothing.
    editor->insertVertex(5, 0.5f);
    editor->deleteVertex(0);
    editor->smoothVertex(-1);
    EXPECT_EQ(profile.vertices.size(), 3u);
    // The mirrored profile is edited on the left half.
    editor->toggleSplineMirror(true);
    EXPECT_FLOAT_EQ(editor->getEditingBounds().x, 128.0f);
    EXPECT_EQ(changes, 3);
    editor->drawSelf();
}

TEST_F(BezierEditorTest, ModifiersTakeTheCursorOnlyWhileTheWindowIsShown)
{
    const WindowSystem::MouseCursor before = WindowSystem::getMouseCursor();
    bool shown = false;
    static bool* sShown = nullptr;
    sShown = &shown;
    BezierEditor::windowVisible = [] { return *sShown; };
    input.keys[Input::Shift].down = true;
    editor->globalInputKey(input);
    EXPECT_FALSE(BezierEditor::sHasCursor);
    EXPECT_TRUE(editor->shiftDown);
    shown = true;
    editor->globalInputKey(input);
    EXPECT_TRUE(BezierEditor::sHasCursor);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 2);
    input.keys[Input::Alt].down = true;
    editor->globalInputKey(input);
    EXPECT_EQ(WindowSystem::getMouseCursor(), 3);
    input.keys[Input::Shift].down = input.keys[Input::Alt].down = false;
    editor->globalInputKey(input);
    EXPECT_FALSE(BezierEditor::sHasCursor);
    EXPECT_EQ(WindowSystem::getMouseCursor(), before);
    BezierEditor::windowVisible = nullptr;
}

} // namespace
} // namespace qorv
