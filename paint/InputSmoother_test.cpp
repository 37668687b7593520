/*
 * Drives the smoother through setParams, down, drag, up and animate, bypassing the describe hooks,
 * and checks the points it emits. A capturing emit hook appends each point to a global list, which
 * a test empties with take() between steps so that each check sees only the latest output. The
 * fixture installs the hook before each test and removes it afterwards, because it is static and
 * would outlive the smoother under test.
 */
#include "paint/InputSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

struct SmootherEmitted {
    float x, y;
    bool last;
};
std::vector<SmootherEmitted> gSmootherEmitted;

// Returning true matters: it makes emit advance mLast, from which the next straight step is
// measured.
bool captureSmootherPoint(InputSmoother&, InputSmoother::SmoothParams& point, bool last)
{
    gSmootherEmitted.push_back({point.position.x, point.position.y, last});
    return true;
}

// Yields a distinct made-up address for each id. It is only compared and tested for null, never
// dereferenced, so a test must not hand it to code that uses a real viewport.
Viewport* smootherViewport(uintptr_t id) { return reinterpret_cast<Viewport*>(id * 64); }

class InputSmootherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSmootherEmitted.clear();
        InputSmoother::EmitHook = captureSmootherPoint;
    }
    void TearDown() override { InputSmoother::EmitHook = nullptr; }

    // Defaults to the left button in viewport 1, so successive events belong to the same stroke
    // unless a test says otherwise.
    static InputSmoother::SmoothParams at(float x, float y, uint32_t button = 1, uintptr_t view = 1)
    {
        InputSmoother::SmoothParams e;
        e.viewport = smootherViewport(view);
        e.position = vec4{x, y, 0, 0};
        e.button = button;
        return e;
    }
    void press(InputSmoother& s, InputSmoothingParams p, float x, float y)
    {
        // setParams clamps, so a test's settings can differ from what it passed if they are out of
        // range.
        s.setParams(p);
        s.down(at(x, y));
    }
    std::vector<SmootherEmitted> take()
    {
        std::vector<SmootherEmitted> out;
        // Swapping with an empty vector returns the points and clears the global list in one step.
        out.swap(gSmootherEmitted);
        return out;
    }
};

// In order: averaging, laziness, spline strength, spacing, hidden rope. With 1, 0 and 0 the first
// three stages are off, and a drag goes straight to emitTo.
constexpr InputSmoothingParams kSmootherStraight{1, 0, 0, 10, false};
constexpr InputSmoothingParams kSmootherBrushDefaults{};

TEST_F(InputSmootherTest, StraightStepsLandOnThePointer)
{
    InputSmoother s;
    press(s, kSmootherStraight, 0, 0);
    s.drag(at(25, 0));
    const std::vector<SmootherEmitted> out = take();
    ASSERT_EQ(out.size(), 3u);
    const float xs[] = {10, 20, 25};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(out[i].x, xs[i]);
        EXPECT_EQ(out[i].last, i == 2);
    }
    s.drag(at(25, 0));
    EXPECT_TRUE(take().empty()) << "no move, no point";
    // The release 15 pixels on is run as a drag and emits 35 and then 40.
    s.up(at(40, 0));
    const std::vector<SmootherEmitted> tail = take();
    ASSERT_FALSE(tail.empty()) << "the release is the stroke's last move";
    EXPECT_FLOAT_EQ(tail.back().x, 40.0f);
}

TEST_F(InputSmootherTest, RopeHoldsTheBrushBack)
{
    InputSmoother s;
    press(s, InputSmoothingParams{1, 20, 0, 10, false}, 0, 0);
    s.drag(at(15, 0));
    // The pointer is 15 away on a rope of 20, so neither the brush nor the rope end moves.
    EXPECT_TRUE(take().empty()) << "within the rope";
    EXPECT_FLOAT_EQ(s.ropeEnd().x, 0.0f);
    s.drag(at(50, 0));
    const std::vector<SmootherEmitted> out = take();
    // The rope end goes from 0 to 50 - 20 = 30, which at spacing 10 makes three points.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out.back().x, 30.0f) << "the rope's length behind the pointer";
    EXPECT_TRUE(out.back().last);
    EXPECT_FLOAT_EQ(s.ropeEnd().x, 30.0f);
}

TEST_F(InputSmootherTest, AveragingTrailsByOneEventOnceFull)
{
    InputSmoother s;
    // A spacing of 100 exceeds every move here, so a drag emits either its end point alone or
    // nothing.
    press(s, InputSmoothingParams{3, 0, 0, 100, false}, 0, 0);
    // Each drag's point is the mean of the history before it was cut to three.
    const float drags[] = {10, 20, 30, 40};
    // The sums behind these are 0 + 10 + 10, 0 + 10 + 20, 0 + 10 + 20 again, and 10 + 20 + 30,
    // each divided by 3. The third equals the second, hence no point.
    const float ends[] = {20.0f / 3.0f, 10, 10, 20};
    for (size_t i = 0; i < 4; ++i) {
        s.drag(at(drags[i], 0));
        const std::vector<SmootherEmitted> out = take();
        if (i == 2) {
            EXPECT_TRUE(out.empty()) << "the mean did not move";
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << i;
        EXPECT_NEAR(out[0].x, ends[i], 1e-5f) << i;
    }
}

TEST_F(InputSmootherTest, CurveTrailsOneSegmentAndCatchesUpOnce)
{
    InputSmoother s;
    press(s, kSmootherBrushDefaults, 0, 0);
    s.drag(at(40, 0));
    EXPECT_TRUE(take().empty()) << "the first drag completes no segment";
    s.drag(at(80, 30));
    std::vector<SmootherEmitted> out = take();
    ASSERT_GE(out.size(), 4u);
    EXPECT_FLOAT_EQ(out.back().x, 40.0f) << "press point to first drag";
    EXPECT_FLOAT_EQ(out.back().y, 0.0f);
    EXPECT_TRUE(out.back().last);
    float previousX = 0, previousY = 0;
    // The last point is left out, because it closes the segment at whatever distance remains.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        EXPECT_FALSE(out[i].last);
        const float step = std::hypot(out[i].x - previousX, out[i].y - previousY);
        EXPECT_GT(step, 8.0f) << i;  // chords of arcs of at least the spacing
        EXPECT_LT(step, 11.0f) << i;
        previousX = out[i].x;
        previousY = out[i].y;
    }
    s.drag(at(120, 30));
    out = take();
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(out.back().x, 80.0f);
    EXPECT_FLOAT_EQ(out.back().y, 30.0f);

    // Resting: one tick is not enough, a pause past a quarter second over two ticks
    // draws toward the rest point once.
    s.animate(0.3f);
    EXPECT_TRUE(take().empty());
    s.animate(0.1f);
    out = take();
    ASSERT_FALSE(out.empty());
    // The catch-up stops 5% short of the rest point: 80 + 0.95 * 40 = 118.
    EXPECT_NEAR(out.back().x, 80.0f + 0.95f * 40.0f, 1e-3f);
    EXPECT_NEAR(out.back().y, 30.0f, 1e-3f);
    s.animate(1.0f);
    s.animate(1.0f);
    EXPECT_TRUE(take().empty()) << "no second catch-up without a drag";
    // The release is where the pointer already was, so it adds no drag. Only the flush runs,
    // covering the stretch from 118 to 120.
    s.up(at(120, 30));
    out = take();
    ASSERT_FALSE(out.empty()) << "the release draws the rest of the curve";
    EXPECT_FLOAT_EQ(out.back().x, 120.0f);
    EXPECT_FLOAT_EQ(out.back().y, 30.0f);
    EXPECT_TRUE(out.back().last);
}

// Moves that reach the smoother as one or two events (a slow tick coalesces them): the
// release still brings the stroke to where the button was let go, in curve and straight
// modes; a lazy rope keeps the brush its length behind.
TEST_F(InputSmootherTest, TheReleaseBringsTheStrokeToWhereTheButtonWasLetGo)
{
    struct Case {
        const char* what;
        InputSmoothingParams params;
        std::vector<float> drags;  // x of each drag along y 0
        float releaseX;
        float endX;  // where the last point lands
    };
    // The case without drags still draws a curve, because the release adds the second point and
    // the flush repeats it, enough for one segment. In the lazy case the end is 200 - 20 = 180.
    const Case cases[] = {
        {"curve, one drag", kSmootherBrushDefaults, {200}, 200, 200},
        {"curve, no drag, released away", kSmootherBrushDefaults, {}, 150, 150},
        {"curve, two drags, released further", kSmootherBrushDefaults, {100, 180}, 200, 200},
        {"straight, released further", kSmootherStraight, {100}, 130, 130},
        {"lazy curve keeps the rope", {1, 20, 100, 10, false}, {200}, 200, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputSmoother s;
        press(s, c.params, 0, 0);
        for (float x : c.drags)
            s.drag(at(x, 0));
        s.up(at(c.releaseX, 0));
        const std::vector<SmootherEmitted> out = take();
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out.back().x, c.endX, 1e-3f);
        EXPECT_TRUE(out.back().last);
        // Guards the start of the stroke: a curve that skipped its first segment would begin much
        // further out.
        EXPECT_LT(out.front().x, 11.0f) << "from the press on, a spacing apart";
        EXPECT_FALSE(s.pressed());
    }
    // A release where the last point already lies draws nothing more.
    InputSmoother s;
    press(s, kSmootherStraight, 0, 0);
    s.drag(at(40, 0));
    take();
    s.up(at(40, 0));
    EXPECT_TRUE(take().empty());
}

TEST_F(InputSmootherTest, CollinearCurveStaysOnTheLine)
{
    InputSmoother s;
    press(s, kSmootherBrushDefaults, 0, 0);
    // The points lie on y = 2x, so a handle or nudge that left the segment's direction would show
    // up as an offset.
    for (float x : {30.0f, 60.0f, 90.0f, 120.0f})
        s.drag(at(x, 2.0f * x));
    const std::vector<SmootherEmitted> out = take();
    ASSERT_FALSE(out.empty());
    for (const SmootherEmitted& p : out)
        EXPECT_NEAR(p.y, 2.0f * p.x, 1e-3f);
    // There is no release here, so the segment from 90 to 120 is still pending.
    EXPECT_FLOAT_EQ(out.back().x, 90.0f);
}

TEST_F(InputSmootherTest, IgnoredInput)
{
    InputSmoother s;
    press(s, kSmootherStraight, 0, 0);
    s.down(at(50, 50, InputSmoother::kRightButton));
    EXPECT_FLOAT_EQ(s.ropeEnd().x, 0.0f) << "the right button starts nothing";
    s.up(at(50, 50, InputSmoother::kRightButton));
    EXPECT_TRUE(s.pressed()) << "nor ends a stroke";

    // No viewport, or a viewport of a kind that takes no points, emits nothing.
    InputSmoother::EmitHook = [](InputSmoother&, InputSmoother::SmoothParams&, bool) { return false; };
    s.drag(at(30, 0));
    // The hook refused the points, so mLast stays at the press although the pointer has moved on.
    EXPECT_FLOAT_EQ(s.last().position.x, 0.0f);
    InputSmoother::EmitHook = captureSmootherPoint;
    InputSmoother::SmoothParams nowhere = at(30, 0);
    // Without a viewport, emit returns before it reaches the hook, so the capturing hook records
    // nothing.
    nowhere.viewport = nullptr;
    s.drag(nowhere);
    EXPECT_TRUE(take().empty());

    // Out-of-range settings are brought into range: a zero spacing would never end.
    s.setParams(InputSmoothingParams{0, 900, 150, 0, false});
    EXPECT_EQ(s.params().averaging, 1);
    EXPECT_EQ(s.params().laziness, 500);
    EXPECT_EQ(s.params().splineStrength, 100);
    EXPECT_EQ(s.params().spacing, 4);
}

TEST_F(InputSmootherTest, RopeShowsOnlyWhereAndWhileLazy)
{
    InputSmoother s;
    InputSmoother::Rope rope;
    EXPECT_FALSE(s.ropeFor(smootherViewport(1), rope)) << "no stroke";
    press(s, InputSmoothingParams{1, 20, 0, 10, false}, 5, 5);
    s.drag(at(50, 5));
    // From the press at x 5 the pointer moves 45 pixels, which leaves the rope end at 50 - 20 =
    // 30.
    ASSERT_TRUE(s.ropeFor(smootherViewport(1), rope));
    EXPECT_FLOAT_EQ(rope.radius, 20.0f);
    EXPECT_FLOAT_EQ(rope.end.x, 30.0f);
    EXPECT_FLOAT_EQ(rope.pointer.x, 50.0f);
    EXPECT_FALSE(s.ropeFor(smootherViewport(2), rope)) << "another viewport";
    // Settings are read at each query, so changing them while the stroke is held takes effect at
    // once.
    s.setParams(InputSmoothingParams{1, 20, 0, 10, true});
    EXPECT_FALSE(s.ropeFor(smootherViewport(1), rope)) << "hidden";
    s.setParams(InputSmoothingParams{1, 0, 0, 10, false});
    EXPECT_FALSE(s.ropeFor(smootherViewport(1), rope)) << "not lazy";
    s.setParams(InputSmoothingParams{1, 20, 0, 10, false});
    s.up(at(50, 5));
    EXPECT_FALSE(s.ropeFor(smootherViewport(1), rope)) << "released";
}

}  // namespace
}  // namespace qorv
