// The title bar on a desktop frame: maximising, restoring and moving go through the
// frame layer's own emulation, which needs no window manager.

#include "gui/docking/TitleBar.h"

#include "core/Timer.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "platform/linux/fake/FakeWindowing.h"
#include "platform/linux/frames/UIFrameLinux.h"

#include <gtest/gtest.h>

namespace qorv::platform {
namespace {

// The comma expression installs the desktop frame platform during static initialisation, so it is
// in place before SetUp creates its first frame.
const bool kFramesOnDesktop = (UIFrame::setPlatform(framePlatform()), true);

class MenuStrip : public Control {
public:
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override { w = 120.0f, h = 24.0f, sx = sy = false; }
};

class TitleBarDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppClock::init();
        GUIDraw::setTextureSize("menubar.tga", 8, 30, false);
        GUIDraw::setTextureSize("menulantrixicon.tga", 16, 16, false);
        UIFrameDesc desc;
        desc.x = 100;
        desc.y = 100;
        desc.width = 400;
        desc.height = 300;
        desc.frameBar = false;
        // The cast gives null for a frame of another platform, and the assertion then stops the
        // test before main is used.
        main = dynamic_cast<UIFrameLinux*>(UIFrame::create(desc));
        ASSERT_NE(main, nullptr);
        UIFrame::updateAll();
        bar = new TitleBar(new MenuStrip(), ControlCallback());
        main->getRoot()->add(bar);
        bar->setBounds(main->getRoot()->getBounds());
    }
    void TearDown() override
    {
        // The test gives up its own reference to the bar before the frames that hold it are
        // destroyed.
        bar = nullptr;
        UIFrame::destroyAll();
        GUIDraw::destroy();
    }
    FrameRect frame() const
    {
        int32_t x, y, w, h;
        bool maximised;
        main->getPlacement(x, y, w, h, maximised);
        return FrameRect{double(x), double(y), double(w), double(h)};
    }
    void press(float x, float y) { bar->mouseDown(Input::LMB, x, y, main->getInput()); }
    void release(float x, float y) { bar->mouseUp(Input::LMB, x, y, main->getInput()); }

    test::FakeWindowing fake;
    UIFrameLinux* main = nullptr;
    SmartReference<TitleBar> bar;
};

TEST_F(TitleBarDesktopTest, DoubleClickMaximisesAndRestores)
{
    const FrameRect before = frame();
    // View y grows upwards, so 295 in a frame 300 high is 5 points below its top edge.
    press(50, 295);
    release(50, 295);
    press(50, 295);
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(frame(), (FrameRect{0, 0, 1920, 1050}));
    release(50, 295);
    press(50, 295);  // within the double-click time of the last press again
    EXPECT_FALSE(main->isMaximized());
    EXPECT_EQ(frame(), before);
    release(50, 295);
}

TEST_F(TitleBarDesktopTest, DraggingTheBarMovesTheFrame)
{
    // With the frame at (100, 100), this desktop point is view point (50, 290), matching the press
    // below.
    fake.setMouseFrame(150, 390);
    press(50, 290);
    EXPECT_TRUE(main->userIsPositioning());
    fake.setMouseFrame(650, 500);
    bar->mouseDrag(Input::LMB, 50, 290, 500, 110, main->getInput());
    // The grab was 50 from the left edge and 10 below the top. The pointer at (650, 500) therefore
    // gives x = 650 - 50 = 600 and y = 500 - 300 + 10 = 210.
    EXPECT_EQ(frame(), (FrameRect{600, 210, 400, 300}));
    release(50, 290);
    EXPECT_FALSE(main->isRepositioning());
}

}  // namespace
}  // namespace qorv::platform
