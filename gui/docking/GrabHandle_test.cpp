/*
 * Drives a handle directly with made-up presses, drags and releases and counts the callbacks it
 * makes. A table of drag paths covers staying inside, staying within the margin, crossing it and
 * using the right button. Each case then presses again on the same handle, which shows that
 * neither an earlier drag-out nor a release keeps it from being armed again.
 */
#include "gui/docking/GrabHandle.h"

#include "app/Input.h"
#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

class GrabHandleTest : public ::testing::Test {
protected:
    void TearDown() override { GUIDraw::destroy(); }
};

TEST_F(GrabHandleTest, ADragOutFiresOnceAfterALeftPressCrossesTheMargin)
{
    struct Drag {
        float x, y;
    };
    struct Case {
        const char* what;
        Input::MouseButton button;
        std::vector<Drag> drags;
        int dragOuts;
    };
    // The handle spans (10, 20) to (110, 32); the margin is 5 points.
    const Case cases[] = {
        {"inside", Input::LMB, {{50, 25}, {60, 26}}, 0},
        {"within the margin", Input::LMB, {{114.9f, 25}, {50, 36.9f}, {5.1f, 15.1f}}, 0},
        {"across the margin, then further out", Input::LMB, {{50, 25}, {50, 38}, {50, 60}, {50, 25}, {50, 80}}, 1},
        {"with the right button", Input::RMB, {{50, 25}, {50, 80}, {200, 200}}, 0},
    };
    // Grown by the margin, the rectangle is (5, 15) to (115, 37): a drag to x 114.9 or y 36.9
    // stays inside, while y 38 leaves it. The later return to y 25 and exit to y 80 must add
    // nothing, since the first exit disarmed the watch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<GrabHandle> handle(new GrabHandle());
        handle->setBounds(GUIRect(10.0f, 20.0f, 110.0f, 32.0f));
        int presses = 0, releases = 0, drags = 0, dragOuts = 0;
        handle->onPress = [&presses] { ++presses; };
        handle->onRelease = [&releases] { ++releases; };
        handle->onDrag = [&drags] { ++drags; };
        handle->onDragOut = [&dragOuts] { ++dragOuts; };
        const Input input{};
        handle->mouseDown(c.button, 50.0f, 25.0f, input);
        for (const Drag& d : c.drags)
            handle->mouseDrag(c.button, d.x, d.y, 0.0f, 0.0f, input);
        EXPECT_EQ(dragOuts, c.dragOuts);
        // onDrag does not depend on the watch, so right-button drags and those after the drag-out
        // count too.
        EXPECT_EQ(drags, int(c.drags.size())) << "every drag step is reported";
        handle->mouseUp(c.button, 50.0f, 25.0f, input);
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 1);

        // A new left press arms the watch again.
        handle->mouseDown(Input::LMB, 50.0f, 25.0f, input);
        handle->mouseDrag(Input::LMB, 50.0f, 90.0f, 0.0f, 0.0f, input);
        EXPECT_EQ(dragOuts, c.dragOuts + 1);
    }
}

TEST_F(GrabHandleTest, IsTwelvePointsHigh)
{
    SmartReference<GrabHandle> handle(new GrabHandle());
    float width = 0.0f, height = 0.0f;
    bool stretchX = false, stretchY = false;
    handle->getDesiredSize(width, height, stretchX, stretchY);
    EXPECT_EQ(height, 12.0f);
}

}  // namespace
}  // namespace qorv
