#include "platform/linux/frames/ScreenSpace.h"

#include <gtest/gtest.h>

namespace qorv::platform {
namespace {

TEST(ScreenSpaceTest, RectanglesFlipAgainstTheMainScreen)
{
    struct Case {
        DesktopRect main;
        DesktopRect desktop;
        FrameRect frame;
    };
    const Case cases[] = {
        // The default main window of a 1920 x 1080 screen sits symmetric.
        {{0, 0, 1920, 1080}, {192, 108, 1536, 864}, {192, 108, 1536, 864}},
        // A window touching the top of the screen has its frame top at the screen height.
        {{0, 0, 1920, 1080}, {10, 0, 300, 200}, {10, 880, 300, 200}},
        // Below the main screen (a second screen under it) frame y goes negative.
        {{0, 0, 1920, 1080}, {0, 1100, 100, 100}, {0, -120, 100, 100}},
        // A main screen that does not start at the desktop's origin.
        {{1280, 200, 2560, 1440}, {1380, 300, 400, 300}, {100, 1040, 400, 300}},
    };
    for (const Case& c : cases) {
        const ScreenSpace space(c.main);
        EXPECT_EQ(space.toFrame(c.desktop), c.frame) << c.desktop.x << "," << c.desktop.y;
        EXPECT_EQ(space.toDesktop(c.frame), c.desktop) << c.frame.x << "," << c.frame.y;
    }
}

TEST(ScreenSpaceTest, PointsAndDisplayCoordinates)
{
    const ScreenSpace space({1280, 200, 2560, 1440});
    double x, y;
    space.pointToFrame(1280, 200, x, y);  // top-left corner of the main screen
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1440.0);
    int32_t dx, dy;
    space.pointToDesktop(x, y, dx, dy);
    EXPECT_EQ(dx, 1280);
    EXPECT_EQ(dy, 200);
    space.pointToDesktop(10.6, 20.4, dx, dy);  // rounded to whole points
    EXPECT_EQ(dx, 1291);
    EXPECT_EQ(dy, 1620);

    // Display coordinates start at the main screen's top left; frame y flips against
    // the main screen's height.
    int32_t px, py;
    space.desktopToDisplay(1300, 250, px, py);
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 50);
    EXPECT_EQ(space.displayYToFrame(50), 1390.0);
    double fx, fy;
    space.pointToFrame(1300, 250, fx, fy);
    EXPECT_EQ(space.displayYToFrame(50), fy);

    // A view's own points: y flips against the view's height.
    ScreenSpace::windowToView(5, 0, 300, x, y);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 300.0);
    ScreenSpace::windowToView(5, 299, 300, x, y);
    EXPECT_EQ(y, 1.0);
}

}  // namespace
}  // namespace qorv::platform
