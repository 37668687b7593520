// The profile editor window: what it tracks, the tangent toggles following the
// selection, its square editor, and its show and hide requests.
#include "spline/tools/BezierWindow.h"

#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Gives each case its own window drawn into a recorder instead of a real device.
class BezierWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend comes first because the window's constructor already creates icons through
        // GUIDraw.
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        window = SmartReference<BezierWindow>(new BezierWindow());
    }
    void TearDown() override
    {
        // The window goes before the GUI and the drawing backend that its controls were built on.
        window = nullptr;
        GUI::reset();
        GUIDraw::destroy();
    }
    SmartReference<BezierWindow> window;
};

TEST_F(BezierWindowTest, TracksOnlyWhatItIsGivenAndStartsMirroredWithSnap)
{
    EXPECT_EQ(window->getId(), "bezierwindow");
    EXPECT_TRUE(window->bezierEditor->spline.mirrored);
    EXPECT_TRUE(window->bezierEditor->getGridSnap());
    EXPECT_FALSE(window->bezierEditor->getLimitHandles());
    EXPECT_EQ(window->getDefaultWidth(), 320.0f);
    EXPECT_EQ(window->getDefaultHeight(), 346.0f);

    BezierSpline mine, other;
    window->trackSpline(&mine);
    EXPECT_EQ(window->bezierEditor->trackedSpline, &mine);
    const size_t elements = window->getElementCount();
    // Asking to untrack a curve that is not tracked must fail and leave both the tracked curve and
    // the controls as they are.
    EXPECT_FALSE(window->untrackSpline(&other));
    EXPECT_EQ(window->bezierEditor->trackedSpline, &mine);
    EXPECT_EQ(window->getElementCount(), elements);
    EXPECT_TRUE(window->untrackSpline(&mine));
    EXPECT_EQ(window->bezierEditor->trackedSpline, nullptr);

    int changes = 0;
    window->setOnSplineChange([&changes](BezierEditor*) { ++changes; });
    // Toggling the spline's mirror serves as a change that fires the handler. After
    // clearOnSplineChange the same kind of change leaves the count at 1.
    window->bezierEditor->toggleSplineMirror(false);
    EXPECT_EQ(changes, 1);
    window->clearOnSplineChange();
    window->bezierEditor->toggleSplineMirror(true);
    EXPECT_EQ(changes, 1);
}

TEST_F(BezierWindowTest, TangentTogglesShowTheSelectedVertexsFlags)
{
    BezierSpline profile;
    // Each vertex holds a position, two handles and two flags. The flags are angle first, then
    // length, and vertices 1 and 2 set one each, so swapped buttons would show.
    profile.vertices = {{vec2(0, 0.5f), vec2(), vec2(0.1f, 0), false, false},
                        {vec2(0.5f, 0.5f), vec2(-0.1f, 0), vec2(0.1f, 0), true, false},
                        {vec2(1, 0.5f), vec2(-0.1f, 0), vec2(), false, true}};
    // Tracking rebuilds the toggles, so the loop reaches them through the window instead of
    // holding pointers from before.
    window->trackSpline(&profile);
    struct Case {
        int32_t index;
        // Index -1 selects nothing, and both buttons must then be off.
        bool angle, length;
    } cases[] = {{1, true, false}, {2, false, true}, {-1, false, false}};
    for (const Case& c : cases) {
        window->bezierEditor->select(c.index, BezierEditor::HandleType::Vertex);
        EXPECT_EQ(window->mirrorAngleToggle->isToggledOn(), c.angle) << c.index;
        EXPECT_EQ(window->mirrorPosToggle->isToggledOn(), c.length) << c.index;
    }
    // The profile is local to this case while the window lives until TearDown, so it is detached
    // before it goes out of scope.
    window->untrackSpline(&profile);
}

TEST_F(BezierWindowTest, TheEditorStaysSquareAndRequestsAreServedOnce)
{
    window->setBounds(GUIRect(0, 0, 320, 346));
    EXPECT_EQ(window->bezierEditor->desiredWidth, 316.0f);
    EXPECT_EQ(window->bezierEditor->desiredHeight, 316.0f);
    window->setBounds(GUIRect(0, 0, 500, 200));
    EXPECT_EQ(window->bezierEditor->desiredWidth, 196.0f);

    // Without a registered window the requests do nothing; served ones are cleared.
    BezierWindow::requestShow();
    BezierWindow::requestHide();
    // The fixture's window is created directly and not registered, so the static requests above
    // cannot reach it. The next lines set its flags by hand.
    EXPECT_FALSE(window->showRequested);
    window->showRequested = window->hideRequested = true;
    window->update();
    EXPECT_FALSE(window->showRequested);
    EXPECT_FALSE(window->hideRequested);
}

} // namespace
} // namespace qorv
