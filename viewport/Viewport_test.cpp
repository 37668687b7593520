// The viewport base: the controls bar's layout and wrapping, the editor's current and
// mouse-over viewport, the tool's cursor, context menus and the settings window.
#include "viewport/Viewport.h"

#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/InputSurface.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "viewport/ViewportSettingsWindow.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using ViewportTest = test::ViewportFixture;

// A viewport that wants a button at the left end of its bar.
class SlotViewport : public Viewport {
public:
    // The button gets its size here because the left slot is expected to take over exactly this 30
    // by 18.
    SlotViewport() : mButton(new Button("X")) { mButton->setBounds(GUIRect(0.0f, 0.0f, 30.0f, 18.0f)); }
    // mButton keeps the button alive while wanted is false, so the viewport can let go of it and
    // the test can switch it off without destroying it.
    Control* getDesiredLeftSideButton() const override { return wanted ? mButton.get() : nullptr; }
    bool wanted = true;

private:
    SmartReference<Button> mButton;
};

// At the edge width the list still wraps; one point more and it stays beside the button. With a
// button 20 wide the edge is 40 + 126 + 8 = 174: at 174 the list starts a new row at x = 6, at 175
// it sits at x = 26 on the first row.
TEST_F(ViewportTest, CameraListWrapsToASecondRowAtTwiceTheButtonWidthPlusTheList)
{
    SmartReference<Viewport> v(new Viewport());
    v->setBounds(GUIRect(0.0f, 0.0f, 800.0f, 400.0f));
    const float wc = v->getCameraSettingsButton()->getBounds().getWidth();
    const float hc = v->getCameraSettingsButton()->getBounds().getHeight();
    // A button without a real width would make the computed edge meaningless, so the test stops
    // here in that case.
    ASSERT_GT(wc, 1.0f);
    EXPECT_EQ(v->getCameraList()->getBounds().getWidth(), 126.0f);
    const float edge = 2.0f * wc + 126.0f + 8.0f;
    struct Case {
        float width;
        float x;
        float rowOffset;
    } cases[] = {{edge, 6.0f, hc + 4.0f}, {edge + 1.0f, wc + 6.0f, 0.0f}};
    for (const Case& c : cases) {
        v->setBounds(GUIRect(0.0f, 0.0f, c.width, 300.0f));
        const GUIRect& list = v->getCameraList()->getBounds();
        EXPECT_EQ(list.getX0(), c.x) << c.width;
        // Y grows upward. On the first row the list's bottom is 300 - 24 = 276, which with its
        // height of 20 leaves 4 points to the top edge. The wrapped row lies lower by the button's
        // height plus 4.
        EXPECT_EQ(list.getY0(), 300.0f - 24.0f - c.rowOffset) << c.width;
        EXPECT_EQ(list.getHeight(), 20.0f);
        EXPECT_EQ(v->getCameraSettingsButton()->getBounds().getX0(), 4.0f);
        EXPECT_EQ(v->getCameraSettingsButton()->getBounds().getY1(), 296.0f);
    }
}

TEST_F(ViewportTest, ViewModeListFollowsTheCameraListOrStartsAnotherRow)
{
    SmartReference<Viewport> v(new Viewport());
    v->setBounds(GUIRect(0.0f, 0.0f, 800.0f, 300.0f));
    const float wc = v->getCameraSettingsButton()->getBounds().getWidth();
    const float w2 = v->getViewModeList()->getBounds().getWidth();
    const float x1 = wc + 6.0f;
    // With a button 20 wide and a mode list 100 wide, x1 is 26 and the edge is 26 + 252 + 100 - 20
    // = 358. At 359 the mode list follows the camera list at x = 156; at 358 it moves to x = 4,
    // one row of 24 points lower.
    const float edge = x1 + 2.0f * 126.0f + w2 - 20.0f;
    v->setBounds(GUIRect(0.0f, 0.0f, edge + 1.0f, 300.0f));
    EXPECT_EQ(v->getViewModeList()->getBounds().getX0(), x1 + 126.0f + 4.0f);
    EXPECT_EQ(v->getViewModeList()->getBounds().getY0(), 276.0f);
    v->setBounds(GUIRect(0.0f, 0.0f, edge, 300.0f));
    EXPECT_EQ(v->getViewModeList()->getBounds().getX0(), 4.0f);
    EXPECT_EQ(v->getViewModeList()->getBounds().getY0(), 276.0f - 24.0f);
}

TEST_F(ViewportTest, NarrowViewportStacksTheRightGroupDownTheRightEdge)
{
    SmartReference<Viewport> v(new Viewport());
    const float W = 60.0f, H = 400.0f;
    v->setBounds(GUIRect(0.0f, 0.0f, W, H));
    // Starts above the viewport's top edge, so the strict comparison below also holds for the
    // first button, wherever it lies inside the viewport.
    float previousTop = H + 1.0f;
    // Listed from top to bottom as they should stack. The cast gives the elements of the list one
    // common type, which the loop needs.
    for (Button* b : {v->getPopOutButton(), v->getMaximizeButton(), static_cast<Button*>(v->getSplitMenu()),
                      v->getOptionsButton()}) {
        const GUIRect& r = b->getBounds();
        EXPECT_EQ(r.getX0(), W - r.getWidth() - 4.0f);
        EXPECT_LT(r.getY1(), previousTop) << "each control lies below the one before";
        previousTop = r.getY0();
    }
    // Wide: the group sits on the first row, pop-out rightmost.
    v->setBounds(GUIRect(0.0f, 0.0f, 900.0f, H));
    // Read again after the resize, since the group's place depends on the width.
    const GUIRect& popOut = v->getPopOutButton()->getBounds();
    EXPECT_EQ(popOut.getX0(), 900.0f - popOut.getWidth() - 4.0f);
    EXPECT_EQ(popOut.getY1(), H - 4.0f);
    // The options button must end where the split menu begins or further left; the 0.01 allows for
    // rounding when the two touch.
    EXPECT_LT(v->getOptionsButton()->getBounds().getX1(), v->getSplitMenu()->getBounds().getX0() + 0.01f);
}

TEST_F(ViewportTest, ActiveMarkerKeepsItsSizeNearTheLowerRightCorner)
{
    SmartReference<Viewport> v(new Viewport());
    v->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 200.0f));
    const GUIRect& m = v->getActiveMarker()->getBounds();
    // One point for the marker's width and 12 for the gap: its left edge is at 287 in a viewport
    // 300 wide, and its bottom 13 above the lower edge.
    EXPECT_EQ(m.getX0(), 300.0f - 1.0f - 12.0f);
    EXPECT_EQ(m.getY0(), 13.0f);
    EXPECT_EQ(m.getWidth(), 1.0f);
    EXPECT_FALSE(v->getActiveMarker()->getPickable());
    // The input surface fills the viewport, under everything else.
    EXPECT_EQ(v->getChild(0).get(), static_cast<Control*>(v->getInputSurface()));
    EXPECT_EQ(v->getInputSurface()->getBounds().getWidth(), 300.0f);
}

TEST_F(ViewportTest, MarkerIsLitOnlyOnTheCurrentViewport)
{
    SmartReference<Viewport> a(new Viewport()), b(new Viewport());
    editor->registerWindow("viewport0", SmartReference<Window>(a.get()));
    editor->registerWindow("viewport1", SmartReference<Window>(b.get()));
    // None chosen: the first registered viewport answers.
    EXPECT_EQ(editor->getCurrentViewport(), a.get());
    // Both viewports are animated before the markers are read, here and after the press, so that
    // each has had a frame in which to take up the current choice.
    a->animate();
    b->animate();
    EXPECT_TRUE(a->getActiveMarker()->getLit());
    EXPECT_FALSE(b->getActiveMarker()->getLit());
    // A press on b's input surface makes it current.
    b->getInputSurface()->mouseDown(Input::LMB, 5.0f, 5.0f, Input());
    a->animate();
    b->animate();
    EXPECT_EQ(editor->getCurrentViewport(), b.get());
    EXPECT_FALSE(a->getActiveMarker()->getLit());
    EXPECT_TRUE(b->getActiveMarker()->getLit());
}

TEST_F(ViewportTest, DeletedViewportLeavesNoCurrentOrMouseOverAndToldTheToolFirst)
{
    SmartReference<test::RecordingTool> tool(new test::RecordingTool());
    ToolState::editor().setActiveTool(tool);
    // Kept as a plain pointer for comparing addresses after the viewport is gone; it must not be
    // dereferenced below the inner block, whose end drops the only reference.
    Viewport* raw = new Viewport();
    {
        SmartReference<Viewport> v(raw);
        editor->setCurrentViewport(raw);
        editor->setMouseoverViewport(raw);
    }
    // The stored value is read on purpose: getCurrentViewport answers with the first registered
    // viewport when none is chosen, which would blur what was cleared.
    EXPECT_EQ(editor->getStoredCurrentViewport(), nullptr);
    EXPECT_EQ(editor->getMouseoverViewport(), nullptr);
    ASSERT_EQ(tool->deleted.size(), 1u);
    EXPECT_EQ(tool->deleted[0], raw);
    // The tool must hear of the deletion while the viewport still has its child controls, not
    // after they have been taken down.
    EXPECT_TRUE(tool->controlsPresentWhenDeleted);
}

// The GUI keeps the control under the pointer by reference: the viewport's input surface
// can outlive the viewport, and the GUI tells it the pointer left when another frame
// opens (the About window over a viewport). Nothing may then reach the deleted viewport.
TEST_F(ViewportTest, AnInputSurfaceOutlivingItsViewportCallsNothingOfIt)
{
    SmartReference<test::RecordingTool> tool(new test::RecordingTool());
    ToolState::editor().setActiveTool(tool);
    SmartReference<InputSurface> surface;
    {
        SmartReference<Viewport> v(new Viewport());
        v->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f));
        // This second reference keeps the surface alive past the block, as the GUI's own reference
        // would.
        surface = SmartReference<InputSurface>(v->getInputSurface());
        // Shows that the handlers work while the viewport lives, so that finding them empty
        // afterwards means something.
        surface->setMouseOver(true);
        ASSERT_EQ(tool->entered.size(), 1u);
    }
    EXPECT_FALSE(surface->onMouseLeave);
    EXPECT_FALSE(surface->onMouseEnter);
    EXPECT_FALSE(surface->onMouseDown);
    EXPECT_FALSE(surface->onScrollWheel);
    // Counted after the deletion, so a leave reported while the viewport was being destroyed does
    // not disturb the comparison.
    const size_t left = tool->left.size();
    surface->setMouseOver(false);
    EXPECT_EQ(tool->left.size(), left) << "the deleted viewport's leave handler ran";
}

TEST_F(ViewportTest, ContextMenuIsRefusedWithAltAStrokeOrTheBlock)
{
    SmartReference<test::RecordingTool> tool(new test::RecordingTool());
    ToolState::editor().setActiveTool(tool);
    SmartReference<Viewport> v(new Viewport());
    // Each of the three conditions refuses the menu by itself; only the first row, with none of
    // them set, gets one.
    struct Case {
        bool alt, stroke, block, menu;
    } cases[] = {{false, false, false, true}, {true, false, false, false}, {false, true, false, false},
                 {false, false, true, false}};
    for (const Case& c : cases) {
        Input input;
        input.keys[Input::Alt].down = c.alt;
        // The hook is static and the lambda refers to the loop's case, so it has to be cleared
        // after the loop, before the cases go out of scope.
        Viewport::PaintStrokeActive = [&c] { return c.stroke; };
        v->setContextMenuBlock(c.block);
        ContextMenu* menu = v->createContextMenu(10.0f, 10.0f, input);
        EXPECT_EQ(menu != nullptr, c.menu) << c.alt << c.stroke << c.block;
        // Takes ownership of the new menu, so it is released at the end of each pass.
        SmartReference<ContextMenu> release(menu);
    }
    Viewport::PaintStrokeActive = nullptr;
    // Without a tool and without a selected texture project there is no menu.
    ToolState::editor().setActiveTool(nullptr);
    // The last case left the block on. Lifting it leaves the missing tool and project as the
    // reason for the null result.
    v->setContextMenuBlock(false);
    EXPECT_EQ(v->createContextMenu(10.0f, 10.0f, Input()), nullptr);
}

TEST_F(ViewportTest, CursorIsPushedOnceReplacedOnChangeAndKeptWhenLeavingWithoutATool)
{
    SmartReference<test::RecordingTool> tool(new test::RecordingTool());
    ToolState::editor().setActiveTool(tool);
    SmartReference<Viewport> v(new Viewport());
    v->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 100.0f));
    // Remembered so that the end of the test can tell that the viewport's entry was removed from
    // the cursor stack.
    const WindowSystem::MouseCursor before = WindowSystem::getMouseCursor();

    v->getInputSurface()->setMouseOver(true);
    EXPECT_EQ(tool->entered.size(), 1u);
    EXPECT_EQ(editor->getMouseoverViewport(), v.get());
    EXPECT_TRUE(v->isCursorPushed());
    // 2 is the cursor the recording tool starts with.
    EXPECT_EQ(WindowSystem::getMouseCursor(), 2);
    tool->cursor = 3;
    // The tool's new cursor replaces the viewport's entry rather than adding another; the last
    // check of this test depends on that.
    v->updateCursor();
    EXPECT_EQ(WindowSystem::getMouseCursor(), 3);

    // The tool went away: leaving keeps the viewport's entry on the stack.
    ToolState::editor().setActiveTool(nullptr);
    v->getInputSurface()->setMouseOver(false);
    EXPECT_TRUE(v->isCursorPushed());
    EXPECT_EQ(WindowSystem::getMouseCursor(), 3);
    EXPECT_EQ(editor->getMouseoverViewport(), v.get()) << "leaving does not clear the mouse-over viewport";

    // With a tool, leaving pops it.
    ToolState::editor().setActiveTool(tool);
    // The entry from the first visit is still on the stack here. Had entering again pushed a
    // second one, the single pop on leaving would uncover the old entry instead of the cursor
    // remembered at the start.
    v->getInputSurface()->setMouseOver(true);
    v->getInputSurface()->setMouseOver(false);
    EXPECT_FALSE(v->isCursorPushed());
    EXPECT_EQ(WindowSystem::getMouseCursor(), before);
}

TEST_F(ViewportTest, ToolAnimatesOnlyInTheCurrentViewport)
{
    SmartReference<test::RecordingTool> tool(new test::RecordingTool());
    ToolState::editor().setActiveTool(tool);
    SmartReference<Viewport> a(new Viewport()), b(new Viewport());
    editor->setCurrentViewport(a.get());
    // The counter is static and carries on from other tests, so only its difference counts: two
    // viewports animate, but it rises by one.
    const uint32_t frames = VPTool::_frameCounter;
    a->animate();
    b->animate();
    EXPECT_EQ(tool->animations, 1);
    EXPECT_EQ(VPTool::_frameCounter, frames + 1);
}

TEST_F(ViewportTest, RefreshSeatsTheSubclassButtonInTheLeftSlot)
{
    SmartReference<SlotViewport> v(new SlotViewport());
    v->setBounds(GUIRect(0.0f, 0.0f, 900.0f, 300.0f));
    // Setting the bounds alone does not fetch the button; the slot stays hidden until a refresh is
    // posted and the next animate takes it up.
    EXPECT_TRUE(v->getLeftSideSlot()->getHidden());
    Viewport::postGUIRefrseh();
    v->animate();
    ASSERT_EQ(v->getLeftSideSlot()->getChildCount(), 1u);
    EXPECT_FALSE(v->getLeftSideSlot()->getHidden());
    const GUIRect& slot = v->getLeftSideSlot()->getBounds();
    EXPECT_EQ(slot.getWidth(), 30.0f);
    EXPECT_EQ(slot.getHeight(), 18.0f);
    const GUIRect& modes = v->getViewModeList()->getBounds();
    // The slot takes the button's size and sits 2 points right of the view-mode list, with its top
    // at 300 - 4 = 296 like the rest of the first row.
    EXPECT_EQ(slot.getX0(), modes.getX1() + 2.0f) << "on the first row after the view-mode list";
    EXPECT_EQ(slot.getY1(), 296.0f);

    // With no button wanted any more, the next refresh has to empty the slot and hide it again.
    v->wanted = false;
    Viewport::postGUIRefrseh();
    v->animate();
    EXPECT_EQ(v->getLeftSideSlot()->getChildCount(), 0u);
    EXPECT_TRUE(v->getLeftSideSlot()->getHidden());
}

TEST_F(ViewportTest, SplitMenuItemsRunTheirHandlersAndUnsetOnesDoNothing)
{
    SmartReference<Viewport> v(new Viewport());
    int calls[3] = {0, 0, 0};
    v->splitVerticalHandler = [&] { ++calls[0]; };
    v->removeHandler = [&] { ++calls[2]; };
    // Items 0 and 2 have handlers, item 1 has none set, and 3 and -1 lie outside the menu's three
    // items. The last three calls must simply return.
    for (int32_t item : {0, 1, 2, 3, -1})
        v->runSplitMenuItem(item);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 0);
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(v->getSplitMenu()->getMenu()->getItemCount(), 3u);
}

TEST_F(ViewportTest, ViewportCountStopsAtTheFirstGap)
{
    for (const char* id : {"viewport0", "viewport1", "viewport3"})
        editor->registerWindow(id, SmartReference<Window>(new Viewport()));
    // Counting goes up from viewport0 and ends at the missing viewport2, so viewport3 is
    // registered but not counted.
    EXPECT_EQ(Viewport::getViewportCount(), 2);
}

TEST_F(ViewportTest, OptionsButtonOpensTheSettingsOfItsViewportAndClosesThemAgain)
{
    SmartReference<Viewport> a(new Viewport()), b(new Viewport());
    a->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 200.0f));
    b->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 200.0f));
    a->toggleSettingsWindow();
    auto* window = editor->getWindow<ViewportSettingsWindow>("vpsettings");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(editor->isWindowVisible("vpsettings"));
    EXPECT_EQ(window->getViewport(), a.get());
    EXPECT_STREQ(window->getText(), "Viewport Settings");
    a->toggleSettingsWindow();
    EXPECT_FALSE(editor->isWindowVisible("vpsettings"));
    // Closing must remove the registration as well as hide the window, otherwise the next toggle
    // would find the old one.
    EXPECT_EQ(editor->getWindow("vpsettings"), nullptr);

    b->toggleSettingsWindow();
    // Looked up again because the earlier pointer belongs to the window that was closed.
    window = editor->getWindow<ViewportSettingsWindow>("vpsettings");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getViewport(), b.get());
    // The viewport it shows goes away: the window lets go of it.
    b = nullptr;
    // Dropping b destroyed the viewport. The settings window itself stays open in this case and
    // only its pointer is cleared, so it never refers to a viewport that is gone.
    EXPECT_EQ(window->getViewport(), nullptr);
}

}  // namespace
}  // namespace qorv
