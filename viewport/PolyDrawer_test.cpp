// The polygon and lasso drawer's input handling, on a controlled clock.
#include "viewport/PolyDrawer.h"

#include "app/Input.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

double gNow = 100.0;
double fakeClock() { return gNow; }

class PolyDrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSavedClock = PolyDrawer::clock;
        PolyDrawer::clock = &fakeClock;
        gNow = 100.0;
        drawer.onComplete = [this] { ++completions; };
    }
    void TearDown() override { PolyDrawer::clock = mSavedClock; }

    // A press and release at (x, y), `later` seconds after the previous press.
    void click(float x, float y, double later = 1.0)
    {
        gNow += later;
        drawer.mouseMove(x, y);
        drawer.mouseDown(x, y);
        drawer.mouseUp(x, y);
    }

    PolyDrawer drawer;
    int completions = 0;

private:
    double (*mSavedClock)() = nullptr;
};

TEST_F(PolyDrawerTest, DoubleClicksFinishOnlyWhenQuickAndClose)
{
    struct Case {
        double gap;
        float dx;
        size_t points;
        int completions;
    };
    const Case cases[] = {
        {0.2, 1.0f, 1, 1},  // quick and within 2 units: finished, release swallowed
        {0.4, 1.0f, 2, 0},  // slow: a second corner
        {0.2, 5.0f, 2, 0},  // quick but far: a second corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        drawer.points.clear();
        completions = 0;
        click(10, 10);
        click(10 + c.dx, 10, c.gap);
        EXPECT_EQ(c.points, drawer.points.size());
        EXPECT_EQ(c.completions, completions);
        EXPECT_FALSE(drawer.closedByDoubleClick);
    }
    // A quick double press with no points adds nothing.
    drawer.points.clear();
    drawer.lastPressTime = gNow;
    EXPECT_TRUE(drawer.mouseDown(3, 3));
    EXPECT_TRUE(drawer.points.empty());
}

TEST_F(PolyDrawerTest, ReleasesCloseNearTheFirstCornerAndMakeEdgesOtherwise)
{
    click(0, 0);
    // With two corners a release near the first one is a corner, not a close.
    gNow += 1.0;
    drawer.mouseDown(20, 0);
    drawer.mouseDrag(1, 1);
    drawer.mouseUp(1, 1);
    EXPECT_EQ(3u, drawer.points.size());
    EXPECT_EQ(0, completions);
    // With three or more it closes, and the release adds nothing.
    click(20, 20);
    gNow += 1.0;
    drawer.mouseDown(20, 30);
    drawer.mouseDrag(2, 2);
    drawer.mouseUp(2, 2);
    EXPECT_EQ(1, completions);
    EXPECT_EQ(5u, drawer.points.size());

    // A press and release without moving adds exactly one corner.
    PolyDrawer still;
    gNow += 1.0;
    still.mouseDown(7, 7);
    still.mouseUp(7, 7);
    EXPECT_EQ(1u, still.points.size());
}

TEST_F(PolyDrawerTest, LassoDragsAddMovedPointsAndReleaseCompletes)
{
    drawer.lassoMode = true;
    drawer.mouseDown(0, 0);
    drawer.mouseDrag(0, 0);  // no movement: nothing added
    drawer.mouseDrag(5, 0);
    drawer.mouseDrag(5, 5);
    EXPECT_EQ(3u, drawer.points.size());
    drawer.mouseUp(5, 5);
    EXPECT_EQ(1, completions);

    gNow += 1.0;
    drawer.mouseDown(9, 9);
    drawer.suppressInput = true;
    drawer.mouseDrag(20, 20);
    drawer.mouseUp(20, 20);
    EXPECT_EQ(4u, drawer.points.size());
    EXPECT_EQ(1, completions);
}

TEST_F(PolyDrawerTest, ReturnFinishesAndEscapeDiscards)
{
    Input input;
    EXPECT_FALSE(drawer.focusedInputKey(input));
    click(0, 0);
    click(10, 0);
    drawer.mouseMove(10, 10);
    input.keys[Input::Return].pressed = true;
    EXPECT_TRUE(drawer.focusedInputKey(input));
    EXPECT_EQ(3u, drawer.points.size());
    EXPECT_EQ(vec4(10, 10, 0, 0), drawer.points.back());
    EXPECT_EQ(1, completions);

    input.keys[Input::Return].pressed = false;
    input.keys[Input::Escape].pressed = true;
    drawer.lassoMode = true;
    EXPECT_TRUE(drawer.focusedInputKey(input));
    EXPECT_TRUE(drawer.points.empty());
    EXPECT_FALSE(drawer.focusedInputKey(input));
}

TEST_F(PolyDrawerTest, CopiesKeepTheirOwnCallbackAndPoints)
{
    click(0, 0);
    PolyDrawer copy(drawer);
    copy.points.push_back(vec4(1, 1, 0, 0));
    EXPECT_EQ(1u, drawer.points.size());
    copy.onComplete();
    EXPECT_EQ(1, completions);
}

}  // namespace
}  // namespace qorv
