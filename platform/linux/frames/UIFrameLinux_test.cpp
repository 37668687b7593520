#include "platform/linux/frames/UIFrameLinux.h"

#include "gui/DragPayloadFiles.h"
#include "app/WindowSystem.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "platform/linux/fake/FakeWindowing.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/LinuxView.h"
#include "platform/linux/frames/LinuxWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qorv::platform {
namespace {

using test::FakeWindow;
using test::FakeWindowing;

// A control that takes every drop and mouse press over its bounds and remembers where.
class Catcher : public Control {
public:
    bool accept = true;
    int drops = 0;
    int presses = 0;
    float x = -1.0f, y = -1.0f;

    bool dragDropped(float px, float py, const SmartReference<DragPayload>&) override
    {
        ++drops;
        x = px;
        y = py;
        return accept;
    }
    void mouseDown(MouseButton, float, float, const Input&) override { ++presses; }
};

// Every frame of this test program is made by the desktop layer.
const bool kFramesOnDesktop = (UIFrame::setPlatform(framePlatform()), true);

class UIFrameLinuxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UIFrame::setModalFrame(nullptr);
        UIFrame::destroyAll();
        DragDrop::clear();
        UIFrameLinux::setBorderHover(false);
        UIFrame::mUserIsResizingAny = false;
    }

    UIFrameLinux* makeFrame(int32_t x, int32_t y, int32_t w, int32_t h, bool activate = true)
    {
        UIFrameDesc desc;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.frameBar = false;
        desc.activate = activate;
        auto* frame = dynamic_cast<UIFrameLinux*>(UIFrame::create(desc));
        EXPECT_NE(frame, nullptr);
        return frame;
    }

    FakeWindow& fakeOf(UIFrameLinux* frame) { return static_cast<FakeWindow&>(frame->getWindow()->native()); }

    static FrameRect frameOf(UIFrameLinux* frame)
    {
        int32_t x, y, w, h;
        bool maximised;
        frame->getPlacement(x, y, w, h, maximised);
        return FrameRect{double(x), double(y), double(w), double(h)};
    }

    Catcher* addCatcher(UIFrame* frame)
    {
        auto* catcher = new Catcher();
        const GUIRect& root = frame->getRoot()->getBounds();
        catcher->setBounds(root);
        frame->getRoot()->add(SmartReference<Control>(catcher));
        return catcher;
    }

    FakeWindowing fake;
};

TEST_F(UIFrameLinuxTest, CreationPlacesWindowsInDesktopCoordinates)
{
    struct Case {
        int32_t x, y, width, height;
        DesktopRect expected;
    };
    const Case cases[] = {
        {192, 108, 1536, 864, {192, 108, 1536, 864}},
        {0, 0, 400, 300, {0, 780, 400, 300}},
        // Beyond every screen horizontally: centred on the main screen's visible area.
        {5000, 100, 401, 300, {760, 680, 401, 300}},
        {-3000, 100, 400, 300, {760, 680, 400, 300}},
    };
    for (const Case& c : cases) {
        UIFrameLinux* frame = makeFrame(c.x, c.y, c.width, c.height);
        EXPECT_EQ(fakeOf(frame).rect, c.expected) << c.x << "," << c.y;
        UIFrame::destroyAll();
    }
}

TEST_F(UIFrameLinuxTest, FirstFrameIsMainLaterFramesFloatAndJoinAtUpdate)
{
    UIFrameLinux* main = makeFrame(100, 100, 800, 600);
    EXPECT_EQ(UIFrame::getMainFrame(), main);
    EXPECT_TRUE(fakeOf(main).shown);
    EXPECT_TRUE(main->isActive());
    EXPECT_FALSE(fakeOf(main).floating);

    UIFrameLinux* quiet = makeFrame(200, 200, 300, 200, false);
    EXPECT_TRUE(fakeOf(quiet).shown);
    EXPECT_TRUE(fakeOf(quiet).floating);
    EXPECT_FALSE(quiet->isActive());
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrames().size(), 2u);
    EXPECT_EQ(UIFrame::getFrames()[1], quiet);

    UIFrame::close(quiet);
    UIFrame::delayDestruction();
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 2u);  // kept one more tick
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_EQ(fake.windows.size(), 1u);  // its window went with it
}

TEST_F(UIFrameLinuxTest, DefaultScreenCoordinatesFollowTheMainScreen)
{
    struct Case {
        int32_t width, height;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {1920, 1080, 192, 108, 1536, 864},
        {3440, 1440, 344, 144, 2073, 1152},  // wide screens cap the width at 1.8 × height
        {1024, 1280, 102, 128, 819, 1024},
    };
    for (const Case& c : cases) {
        fake.displays[0].bounds = {0, 0, c.width, c.height};
        int32_t x, y, w, h;
        UIFrame::getDefaultScreenCoords(x, y, w, h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h) << c.width << "x" << c.height;
    }
    fake.displays.clear();
    int32_t x = 1, y = 1, w = 1, h = 1;
    UIFrame::getDefaultScreenCoords(x, y, w, h);
    EXPECT_EQ(x + y + w + h, 0);
}

TEST_F(UIFrameLinuxTest, InsideVirtualScreenNeedsTheTopEdgeOnAScreen)
{
    // A second screen of 1280 × 1024 right of the main one, tops aligned.
    fake.displays.push_back({{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1.0f});
    struct Case {
        int32_t x, y, w, h;
        bool inside;
    };
    const Case cases[] = {
        {100, 100, 800, 600, true},
        {2000, 100, 800, 600, true},     // on the second screen
        {100, 600, 800, 600, false},     // top edge above every screen
        {100, -300, 100, 100, false},    // top edge below every screen
        {3190, 100, 100, 100, false},    // less than 20 points left on the right
        {-95, 100, 100, 100, false},     // less than 20 points left on the left
        {-75, 100, 100, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIFrame::insideVirtualScreen(c.x, c.y, c.w, c.h), c.inside) << c.x << "," << c.y;
    fake.displays.clear();
    EXPECT_FALSE(UIFrame::insideVirtualScreen(100, 100, 800, 600));
}

TEST_F(UIFrameLinuxTest, MonitorQueriesAndScreenHelpers)
{
    fake.displays.push_back({{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 2.0f});
    EXPECT_EQ(UIFrame::numMonitors(), 2);
    float r[4];
    UIFrame::monitorRect(1, r);
    EXPECT_EQ(r[0], 1920.0f);
    EXPECT_EQ(r[1], 3200.0f);
    EXPECT_EQ(r[2], 56.0f);
    EXPECT_EQ(r[3], 1080.0f);
    UIFrame::monitorRect(2, r);
    EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0.0f);
    EXPECT_EQ(UIFrame::monitorPPM(1), 2.0f);
    EXPECT_EQ(UIFrame::monitorPPM(5), 0.0f);

    int32_t x, y, w, h;
    float ppm;
    UIFrame::getVirtualScreenDimensions(x, y, w, h, ppm, 2500, 500);  // on the second screen
    EXPECT_EQ(x, 1920);
    EXPECT_EQ(ppm, 2.0f);
    UIFrame::getVirtualScreenDimensions(x, y, w, h, ppm, 500, 500);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(h, 1050);  // the main screen's visible area
    EXPECT_EQ(ppm, 1.0f);

    UIFrameLinux* main = makeFrame(100, 100, 1000, 800);
    UIFrame::centerFrameInMain(x, y, 400, 200);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 400);
    EXPECT_EQ(main->calculatePositionY(100, 300), 1080 - 100 - 300);
    main->getVirtualScreenDimensions(w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1050);
    EXPECT_TRUE(main->belowWorkArea(-5));  // the visible area starts at the bottom
    EXPECT_FALSE(main->belowWorkArea(10));
}

TEST_F(UIFrameLinuxTest, BorderHoverEdgesAndCursors)
{
    struct Case {
        int32_t x, y;
        bool isMain;
        int32_t edges;
    };
    const int32_t L = EdgeLeft, T = EdgeTop, R = EdgeRight, B = EdgeBottom;
    // A 400 × 300 view with 3-point borders.
    const Case cases[] = {
        {2, 150, true, L},        {0, 150, true, 0},        {398, 150, true, R},      {400, 150, true, 0},
        {200, 2, true, B},        {200, 298, true, T},      {200, 298, false, 0},     {5, 2, true, B | L},
        {395, 2, true, B | R},    {5, 298, true, T | L},    {395, 298, true, T},      {200, 150, true, 0},
        {2, 290, false, 0},       // the frame bar's strip of a floating frame
        {2, 280, false, L},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIFrameLinux::borderHoverEdges(c.x, c.y, 400, 300, 3, 3, c.isMain), c.edges)
            << c.x << "," << c.y << (c.isMain ? " main" : "");

    struct CursorCase {
        int32_t edges;
        int32_t cursor;
    };
    const CursorCase cursors[] = {{T | R, 6}, {B | L, 6}, {B | R, 7}, {T | L, 7}, {L, 4},
                                  {R, 4},     {T, 5},     {B, 5},     {0, -1}};
    for (const CursorCase& c : cursors)
        EXPECT_EQ(UIFrameLinux::borderCursor(c.edges), c.cursor) << c.edges;
}

TEST_F(UIFrameLinuxTest, ResizeStartEdges)
{
    struct Case {
        double mx, my;
        int32_t vx, vy;
        bool isMain;
        int32_t edges;
    };
    const int32_t L = EdgeLeft, T = EdgeTop, R = EdgeRight, B = EdgeBottom;
    // Window (100, 100, 400, 300), 3-pixel borders.
    const Case cases[] = {
        {101, 250, 1, 150, true, L},
        {499, 250, 399, 150, true, R},
        {300, 101, 200, 1, true, B},
        // The corner zone is measured against twice the squared border width (18).
        {110, 101, 10, 1, true, B | L},
        {485, 101, 385, 1, true, B | R},
        {300, 399, 200, 299, true, T},
        {300, 399, 200, 299, false, 0},  // only the main frame resizes from its top
        {300, 250, 200, 150, true, 0},
        {101, 390, 1, 290, false, 0},  // left edge inside a floating frame's bar strip
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIFrameLinux::resizeStartEdges(c.mx, c.my, c.vx, c.vy, 100, 100, 400, 300, 3, 3, c.isMain), c.edges)
            << c.mx << "," << c.my;
}

TEST_F(UIFrameLinuxTest, ResizedFrameKeepsTheMinimumSize)
{
    struct Case {
        int32_t edges;
        double mx, my;
        FrameRect expected;
    };
    const FrameRect window{100, 100, 400, 300};
    const Case cases[] = {
        {EdgeRight, 600, 0, {100, 100, 500, 300}},
        {EdgeRight, 150, 0, {100, 100, 200, 300}},
        {EdgeLeft, 50, 0, {50, 100, 450, 300}},
        {EdgeLeft, 450, 0, {300, 100, 200, 300}},
        {EdgeTop, 0, 500, {100, 100, 400, 400}},
        {EdgeTop, 0, 120, {100, 100, 400, 150}},
        {EdgeBottom, 0, 50, {100, 50, 400, 350}},
        {EdgeBottom, 0, 380, {100, 250, 400, 150}},
        {EdgeBottom | EdgeRight, 600, 50, {100, 50, 500, 350}},
        {EdgeTop | EdgeLeft, 0, 900, {0, 100, 500, 800}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIFrameLinux::resizedFrame(window, c.edges, c.mx, c.my, 200, 150), c.expected) << c.edges;
}

TEST_F(UIFrameLinuxTest, DraggingABorderResizesWithinTheVisibleArea)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    main->getRoot()->setMinimumSize(200, 150);
    LinuxView* view = main->getView();

    fake.setMouseFrame(499, 250);
    view->mouseDown(399, 150);
    ASSERT_TRUE(main->isResizing());
    EXPECT_EQ(main->getResizeEdges(), EdgeRight);
    fake.setMouseFrame(700, 250);
    view->mouseMoved(599, 150);
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 600, 300}));
    EXPECT_EQ(main->getRoot()->getBounds().getWidth(), 600.0f);
    const int32_t moves = fakeOf(main).setRectCalls;
    view->mouseMoved(599, 150);  // the pointer did not move: nothing to do
    EXPECT_EQ(fakeOf(main).setRectCalls, moves);
    fake.setMouseFrame(150, 250);  // far past the minimum
    view->mouseMoved(50, 150);
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 200, 300}));
    view->mouseUp(50, 150);
    EXPECT_FALSE(main->isResizing());
    EXPECT_EQ(main->getResizeEdges(), 0);

    // The top edge stops at the top of the visible area (1050, below the panel).
    fake.setMouseFrame(200, 399);
    view->mouseDown(100, 299);
    ASSERT_EQ(main->getResizeEdges(), EdgeTop);
    fake.setMouseFrame(200, 2000);
    view->mouseMoved(100, 1900);
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 200, 950}));
    view->mouseUp(100, 1900);

    // A maximised frame never starts a resize.
    main->maximize();
    fake.setMouseFrame(1919, 500);
    view->mouseDown(1919, 500);
    EXPECT_FALSE(main->isResizing());
}

TEST_F(UIFrameLinuxTest, MaximiseRestoreAndFullScreen)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    // Never maximised: restore falls back to 1024 × 768 at the same place.
    main->restore();
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 1024, 768}));

    main->setPlacement(100, 100, 400, 300, false);
    main->maximize();
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(frameOf(main), (FrameRect{0, 0, 1920, 1050}));
    EXPECT_EQ(main->getRoot()->getBounds().getHeight(), 1050.0f);
    main->toggleMaximizeRestore();
    EXPECT_FALSE(main->isMaximized());
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 400, 300}));

    // Full screen from the maximised state restores first, so leaving full screen
    // returns to the frame from before.
    main->maximize();
    main->toggleFullScreen();
    EXPECT_TRUE(main->isFullScreen());
    EXPECT_TRUE(main->isMaximized());
    main->toggleFullScreen();
    EXPECT_FALSE(main->isFullScreen());
    EXPECT_EQ(frameOf(main), (FrameRect{100, 100, 400, 300}));
}

TEST_F(UIFrameLinuxTest, RepositionFollowsThePointerFromWhereItWasGrabbed)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    fake.setMouseFrame(150, 390);
    main->beginReposition();
    EXPECT_TRUE(main->userIsPositioning());
    fake.setMouseFrame(650, 500);
    main->reposition();
    EXPECT_EQ(frameOf(main), (FrameRect{600, 210, 400, 300}));
    main->endReposition();
    EXPECT_FALSE(main->isRepositioning());

    // Moving a maximised frame restores it first; a press held without moving (the
    // GUI asks to reposition every tick while the bar is held) leaves it maximised.
    main->maximize();
    fake.setMouseFrame(500, 1040);
    main->beginReposition();
    main->reposition();
    EXPECT_TRUE(main->isMaximized());
    fake.setMouseFrame(520, 1000);
    main->reposition();
    EXPECT_FALSE(main->isMaximized());
    EXPECT_EQ(frameOf(main).width, 400.0);
    main->endReposition();

    // No move starts while resizing.
    fake.setMouseFrame(419, 860);
    main->getView()->mouseDown(399, 150);
    ASSERT_TRUE(main->isResizing());
    main->beginReposition();
    EXPECT_FALSE(main->isRepositioning());
}

TEST_F(UIFrameLinuxTest, DropsGoToTheTopmostFrameUnderThePoint)
{
    UIFrameLinux* main = makeFrame(0, 0, 1000, 800);
    UIFrameLinux* floating = makeFrame(100, 100, 300, 200);
    UIFrame::updateAll();
    Catcher* mainCatcher = addCatcher(main);
    Catcher* floatCatcher = addCatcher(floating);
    SmartReference<DragPayloadFiles> payload(new DragPayloadFiles());
    int accepted = 0, rejected = 0;
    payload->onAccepted = [&] { ++accepted; };
    payload->onRefused = [&] { ++rejected; };
    DragDrop::setPayload(SmartReference<DragPayload>(payload));

    floating->checkDragDrop(500, 500, false);  // only over the main frame
    EXPECT_EQ(mainCatcher->drops, 1);
    EXPECT_EQ(mainCatcher->x, 500.0f);
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(main->getInput().mouse.left.released);
    EXPECT_TRUE(floating->getInput().anyReleased);

    floating->checkDragDrop(150, 150, false);  // over both: the dragging frame is skipped
    EXPECT_EQ(mainCatcher->drops, 2);
    EXPECT_EQ(floatCatcher->drops, 0);
    floating->checkDragDrop(150, 150, true);
    EXPECT_EQ(floatCatcher->drops, 1);
    EXPECT_EQ(floatCatcher->x, 50.0f);
    EXPECT_EQ(mainCatcher->drops, 2);

    floating->setHidden(true);  // hidden frames take nothing
    main->checkDragDrop(150, 150, false);
    EXPECT_EQ(floatCatcher->drops, 1);
    EXPECT_EQ(rejected, 0);

    // A refusal all the way up the tree runs the reject action, and the walk ends there.
    mainCatcher->accept = false;
    floating->checkDragDrop(500, 500, false);
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(accepted, 3);
}

TEST_F(UIFrameLinuxTest, ScreenToFrameCoordinates)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    struct Case {
        int32_t x, y;  // top-left origin
        int32_t fx, fy;
    };
    const Case cases[] = {
        {150, 930, 50, 50},
        {50, 930, -1, 50},
        {150, 1000, 50, -1},
        {450, 800, 350, 180},
        {600, 500, -1, -1},
    };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        main->convertScreenToFrameCoords(x, y);
        EXPECT_EQ(x, c.fx) << c.x << "," << c.y;
        EXPECT_EQ(y, c.fy) << c.x << "," << c.y;
    }
    int32_t x = 5, y = 7;
    main->convertWorldToFrameCoords(x, y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 107);
    fake.setMouseFrame(100, 100);  // left and bottom edges count as inside
    EXPECT_TRUE(main->mouseOverFrame());
    fake.setMouseFrame(500, 250);
    EXPECT_FALSE(main->mouseOverFrame());
}

TEST_F(UIFrameLinuxTest, UpdateReleasesInputAndRescalesAfterWindowEvents)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrameLinux* other = makeFrame(600, 100, 200, 200);
    UIFrame::updateAll();
    Input& input = main->getInput();
    input.keys[Input::A].down = true;
    input.mouse.left.down = true;
    main->getWindow()->didResignKey();
    fakeOf(main).pixelScale = 2;
    fakeOf(main).display = 1;
    main->getWindow()->didMove();
    main->update();
    EXPECT_FALSE(input.keys[Input::A].down);
    EXPECT_FALSE(input.mouse.left.down);
    EXPECT_FALSE(main->getWindow()->clearInput);
    EXPECT_EQ(main->getPointToPixelMultiplier(), 2.0f);

    // A key pressed since the last tick is held for the tick that loses the keyboard
    // (a Return that came with the phrase typed before it, the keyboard meanwhile gone
    // to a menu of suggestions) and released at the next.
    class KeyCatcher : public Control {
    public:
        bool returnHeld = false;
        bool focusedInputKey(const Input& in) override
        {
            returnHeld = returnHeld || (in.keys[Input::Return].pressed && in.keys[Input::Return].down);
            return true;
        }
    };
    auto* keys = new KeyCatcher();
    main->getRoot()->add(SmartReference<Control>(keys));
    GUI::setFocus(SmartReference<Control>(keys), nullptr);
    input.prepare();
    input.keyEvent(Input::Return, true);
    input.keyEvent(Input::Return, false);
    main->getWindow()->didResignKey();
    main->update();
    EXPECT_TRUE(keys->returnHeld) << "the Return was seen, held";
    input.prepare();
    EXPECT_FALSE(input.keys[Input::Return].down) << "and released at the next tick";
    GUI::setFocus(SmartReference<Control>(), nullptr);

    // While another frame is modal this frame's GUI gets no input.
    Catcher* catcher = addCatcher(other);
    Input& otherInput = other->getInput();
    otherInput.mouse.x = 10;
    otherInput.mouse.y = 10;
    otherInput.mouse.left.pressed = true;
    UIFrame::setModalFrame(main);
    other->update();
    EXPECT_EQ(catcher->presses, 0);
    other->setIgnoreModal(true);
    other->update();
    EXPECT_EQ(catcher->presses, 1);
}

// Frames working over a modal dialog: a menu takes the keyboard from it; a tooltip,
// which lets the pointer through, leaves it with the dialog. Taken, the dialog's window
// lets go of the press in progress (a click on a box under a tooltip was lost) and keys
// typed go to the tooltip.
TEST_F(UIFrameLinuxTest, OverAModalDialogAMenuTakesTheKeyboardATooltipDoesNot)
{
    struct Case {
        const char* name;
        bool passesPointer;
        bool takesKeyboard;
    };
    const Case cases[] = {
        {"a menu", false, true},
        {"a tooltip", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeFrame(100, 100, 800, 600);
        UIFrameLinux* dialog = makeFrame(200, 200, 300, 200);
        UIFrame::updateAll();  // the dialog joins the frames
        UIFrame::setModalFrame(dialog);
        UIFrame::updateAll();
        ASSERT_TRUE(dialog->getWindow()->native().hasKeyboardFocus());
        UIFrameDesc desc;
        desc.x = 250;
        desc.y = 250;
        desc.width = 100;
        desc.height = 30;
        desc.frameBar = false;
        desc.activate = false;
        desc.passesPointer = c.passesPointer;
        auto* over = dynamic_cast<UIFrameLinux*>(UIFrame::create(desc));
        ASSERT_NE(over, nullptr);
        over->setIgnoreModal(true);
        UIFrame::updateAll();  // joins
        UIFrame::updateAll();  // works over the dialog
        EXPECT_EQ(over->getWindow()->native().hasKeyboardFocus(), c.takesKeyboard);
        EXPECT_EQ(dialog->getWindow()->native().hasKeyboardFocus(), !c.takesKeyboard);
        UIFrame::setModalFrame(nullptr);
        UIFrame::destroyAll();
    }
}

TEST_F(UIFrameLinuxTest, BorderHoverShowsCursorAndTheNextMoveClearsIt)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    LinuxView* view = main->getView();
    view->mouseMoved(2, 150);
    EXPECT_TRUE(UIFrameLinux::getBorderHover());
    EXPECT_EQ(WindowSystem::getMouseCursor(), 4);
    view->mouseMoved(200, 150);
    EXPECT_FALSE(UIFrameLinux::getBorderHover());
    EXPECT_EQ(WindowSystem::getMouseCursor(), 0);
    main->getRoot()->setResizeable(false);
    view->mouseMoved(2, 150);
    EXPECT_FALSE(UIFrameLinux::getBorderHover());
}

// Typing into a search field whose menu of suggestions is made anew for each letter: the
// letters on their way to a menu window that is gone by the time they are read reach the
// window that has the keyboard now, else the main window (the GUI hands keys to its
// focused control whichever frame they came through), never nobody.
TEST_F(UIFrameLinuxTest, TypedTextForAWindowThatIsGoneReachesTheWindowWithTheKeyboard)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrameLinux* menu = makeFrame(150, 150, 100, 100);
    UIFrame::updateAll();
    EXPECT_TRUE(menu->getWindow()->native().hasKeyboardFocus());
    auto type = [](uint32_t window, const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window;
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        for (int i = 0; i < 3; ++i)
            LinuxApplication::runOnce();
    };
    auto gone = [&](UIFrameLinux* frame) {
        const uint32_t id = frame->getWindow()->native().id();
        UIFrame::close(frame);
        UIFrame::updateAll();
        return id;
    };
    const uint32_t first = gone(menu);
    ASSERT_EQ(UIFrame::getFrames().size(), 1u);
    type(first, "o");
    EXPECT_EQ(std::string(main->getInput().text), "o") << "nobody has the keyboard: the main window";

    UIFrameLinux* next = makeFrame(150, 150, 100, 110);
    UIFrameLinux* last = makeFrame(150, 150, 100, 120);
    UIFrame::updateAll();
    ASSERT_TRUE(last->getWindow()->native().hasKeyboardFocus());
    const uint32_t second = gone(next);
    type(second, "a");
    EXPECT_EQ(std::string(last->getInput().text), "a") << "the window with the keyboard";
    type(last->getWindow()->native().id(), "k");
    EXPECT_EQ(std::string(last->getInput().text), "ak") << "a live window's own text stays its own";
    EXPECT_EQ(std::string(main->getInput().text), "o");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace qorv::platform
