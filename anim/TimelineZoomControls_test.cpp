// The timeline's hotkeys: a held key repeats its step 1.1 s after the press and then every
// 0.1 s of the application clock, until it is released; a new press of a timeline command
// acts once with exactly its modifiers.

#include "anim/TimelineZoomControls.h"

#include "anim/AnimTestSupport.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/UserKeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// One frame of input: the keys given go down (or up) and the edges are taken.
void zoomTestKeys(Input& input, std::initializer_list<uint32_t> keys, bool down)
{
    input.prepare();
    for (const uint32_t key : keys)
        input.keyEvent(key, down);
    input.finalize(0.0);
}

TEST(TimelineZoomControls, AHeldKeyRepeatsAfterADelay)
{
    UserKeys::loadDefaultHotkeys();
    // Commands keep exactly their modifiers: with Shift held the plain "right" command is
    // not held, so the Shift-sized repeat step is never reached.
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "with Shift" : "alone");
        Timeline timeline;
        timeline.setCurrentFrame(100);
        CommonTimelineZoomControls controls;
        Input input;
        double now = 1000.0;
        AppClockTest::tickAt(now, -1.0f);
        if (shift)
            zoomTestKeys(input, {Input::Shift}, true);
        zoomTestKeys(input, {Input::Right}, true);
        controls.globalInputKey(input);
        EXPECT_EQ(controls.rightTimer, -1.0f);
        const uint32_t step = shift ? 0 : 1;
        // Steps of 1/16 s: nothing up to 1.0625 s, the first repeat at 1.125 s.
        const auto advance = [&](int count) {
            for (int k = 0; k < count; ++k) {
                now += 0.0625;
                AppClockTest::tickAt(now, -1.0f);
                input.prepare();
                input.finalize(0.0);
                controls.globalInputKey(input);
                controls.update(timeline);
            }
        };
        advance(17);
        EXPECT_EQ(timeline.currentFrame, 100u);
        advance(1);
        EXPECT_EQ(timeline.currentFrame, 100u + step);
        // Then every 0.1 s: ten more within the next second.
        advance(16);
        EXPECT_NEAR(double(timeline.currentFrame), 100.0 + 11.0 * step, double(step));
        // Released: no more steps.
        zoomTestKeys(input, {Input::Right}, false);
        controls.globalInputKey(input);
        const uint32_t stopped = timeline.currentFrame;
        advance(20);
        EXPECT_EQ(timeline.currentFrame, stopped);
        EXPECT_EQ(controls.rightTimer, -1.0f);
    }
    AppClockTest::reset();
}

// Commands on a new press, with exactly their modifiers.
TEST(TimelineZoomControls, NewPressesActOnceWithTheirModifiers)
{
    UserKeys::loadDefaultHotkeys();
    const std::vector<uint32_t> ticks = {10, 40, 70};
    const struct {
        const char* what;
        std::vector<uint32_t> keys;
        uint32_t frame;
        bool handled;
    } cases[] = {
        {"Alt+Right: next frame", {Input::Alt, Input::Right}, 51, true},
        {"Alt+Left: previous frame", {Input::Alt, Input::Left}, 49, true},
        {"Shift+Alt+Right: next keyed frame", {Input::Shift, Input::Alt, Input::Right}, 70, true},
        {"Shift+Alt+Left: previous keyed frame", {Input::Shift, Input::Alt, Input::Left}, 40, true},
        {"Right alone: no command", {Input::Right}, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline timeline;
        timeline.setCurrentFrame(50);
        CommonTimelineZoomControls controls;
        Input input;
        input.prepare();
        for (const uint32_t key : c.keys)
            input.keyEvent(key, true);
        input.finalize(0.0);
        EXPECT_EQ(controls.focusedInputKey(input, timeline, ticks), c.handled);
        EXPECT_EQ(timeline.currentFrame, c.frame);
    }
    EXPECT_EQ(CommonTimelineZoomControls::nextKeyedFrame(ticks, 70), 70u);
    EXPECT_EQ(CommonTimelineZoomControls::previousKeyedFrame(ticks, 10), 10u);
    EXPECT_EQ(CommonTimelineZoomControls::nextKeyedFrame({}, 5), 5u);
    EXPECT_EQ(CommonTimelineZoomControls::previousKeyedFrame(ticks, 41), 40u);
}

}  // namespace
}  // namespace qorv
