// Where a window's own frame opens beside a control of the main frame: offset in points
// from the control's upper-left corner, and moved back inside the screen at its right
// and top edges (a panel scrolled far down once opened its settings off the screen).
#include "scene/EditorWindows.h"

#include "gui/Buttons.h"
#include "gui/Window.h"
#include "scene/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

struct EditorWindowPlacementTest : testing::FramedEditorFixture {
    EditorWindowPlacementTest()
    {
        frameWidth = 1920;
        frameHeight = 1080;
    }
};

TEST_F(EditorWindowPlacementTest, TheFrameOpensBesideTheControlAndStaysOnTheScreen)
{
    SmartReference<Window> window(new Window());
    window->setId("placed");
    window->setBounds(GUIRect(0, 0, 300, 200));
    EditorWindows::showWindow(window.get());
    UIFrame::updateAll();
    UIFrame* placed = EditorWindows::getFrame("placed");
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(placed, UIFrame::getMainFrame());
    const int32_t w = placed->getViewWidth(), h = placed->getViewHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    SmartReference<Button> button(new Button());
    frame->getRoot()->add(SmartReference<Control>(button.get()));
    const struct {
        const char* what;
        GUIRect bounds;
        float dx, dy;
        int32_t x, y;  // the frame's expected placement, before the main frame's offset
    } cases[] = {
        {"126 points right of the button's left edge, at its top", GUIRect(100, 200, 120, 220), 126, 0, 226, 220},
        {"a point offset below the top", GUIRect(100, 200, 120, 220), 10, -30, 110, 190},
        {"past the right edge: ends at it", GUIRect(1850, 200, 1870, 220), 126, 0, 1920 - w, 220},
        {"past the top edge: ends at it", GUIRect(100, 1060, 120, 1075), 0, 0, 100, 1080 - h},
        {"left of the screen: starts at its edge", GUIRect(10, 200, 30, 220), -200, 0, 0, 220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        button->setBounds(c.bounds);
        EditorWindows::repositionRelative("placed", *button, c.dx, c.dy);
        EXPECT_EQ(placed->getViewPosX(), std::max(0, std::min(c.x + frame->getViewPosX(), 1920 - w)));
        EXPECT_EQ(placed->getViewPosY(), std::max(0, std::min(c.y + frame->getViewPosY(), 1080 - h)));
        EXPECT_EQ(placed->getViewWidth(), w) << "the size stays";
    }
}

}  // namespace
}  // namespace qorv
