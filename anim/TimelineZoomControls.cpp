/*
 * Turns keys into frame steps, range shifts and range zooms on a Timeline. Commands matched in
 * focusedInputKey act at once, and that method then hands on to globalInputKey, which sets the
 * repeat timers and copies the key state. update works only from those stored flags and timers, so
 * fresh input has to reach globalInputKey before update runs in a frame.
 */
#include "anim/TimelineZoomControls.h"

#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/KeyBind.h"
#include "core/Timer.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr KeyBind kZoomUp("up"), kZoomDown("down"), kZoomLeft("left"), kZoomRight("right"), kZoomEquals("equals"),
    kZoomHyphen("hyphen");
constexpr KeyBind kZoomSelectAll("select_all"), kZoomPrevFrame("animation_prev_frame"),
    kZoomNextFrame("animation_next_frame"), kZoomShiftLeft("animation_tl_shift_left"),
    kZoomShiftRight("animation_tl_shift_right"), kZoomPrevKey("animation_set_frame_to_prev_kf"),
    kZoomNextKey("animation_set_frame_to_next_kf"), kZoomIn0("animation_tl_zoom_in_0"),
    kZoomIn1("animation_tl_zoom_in_1"), kZoomOut0("animation_tl_zoom_out_0"), kZoomOut1("animation_tl_zoom_out_1");

// -1 on a new press (the first repeat comes 1.1 s later) or when up; kept while held.
void zoomControlsArm(const Input& input, const KeyBind& bind, float& timer)
{
    if (input.hasNewShortcut(bind, false, false, true))
        timer = -1.0f;
    else if (!input.hasShortcut(bind, true, true, true))
        timer = -1.0f;
}

}  // namespace

void CommonTimelineZoomControls::reset()
{
    shiftDown = altDown = ctrlDown = false;
    upDown = downDown = leftDown = rightDown = equalsDown = minusDown = false;
    // Zero is not the resting value: the next globalInputKey sets a timer to -1 unless its command
    // is already being held.
    equalsTimer = hyphenTimer = upTimer = downTimer = leftTimer = rightTimer = 0.0f;
}

void CommonTimelineZoomControls::globalInputKey(const Input& input)
{
    zoomControlsArm(input, kZoomUp, upTimer);
    zoomControlsArm(input, kZoomDown, downTimer);
    zoomControlsArm(input, kZoomLeft, leftTimer);
    zoomControlsArm(input, kZoomRight, rightTimer);
    zoomControlsArm(input, kZoomEquals, equalsTimer);
    zoomControlsArm(input, kZoomHyphen, hyphenTimer);
    shiftDown = input.isShiftModDown(true);
    altDown = input.isAltModDown(true);
    ctrlDown = input.isControlModDown(true);
    upDown = input.keys[Input::Up].down;
    downDown = input.keys[Input::Down].down;
    leftDown = input.keys[Input::Left].down;
    rightDown = input.keys[Input::Right].down;
    equalsDown = input.keys[Input::Equals].down;
    minusDown = input.keys[Input::Minus].down;
}

void CommonTimelineZoomControls::update(Timeline& timeline)
{
    const float step = AppClock::Step;
    const struct {
        bool held;
        float* timer;
    } timers[] = {{leftDown, &leftTimer},     {rightDown, &rightTimer}, {equalsDown, &equalsTimer},
                  {minusDown, &hyphenTimer}, {upDown, &upTimer},       {downDown, &downTimer}};
    for (const auto& t : timers)
        if (t.held)
            *t.timer += step;
    // The clamp comes before the cast, so a huge rate still fits an int32_t and a rate below 1
    // still moves one frame. With Shift, 29.97 fps gives 29.
    const int32_t amount = shiftDown ? int32_t(std::trunc(std::clamp(timeline.fps, 1.0f, 1e6f))) : 1;
    // At most once per timer per frame, in this order.
    const auto fire = [this](float& timer) {
        if (timer < repeatInterval)
            return false;
        // Subtracting keeps the remainder, so the average rate holds when frames and interval do
        // not line up. With steps of 0.0625 s a timer goes from -1 to 0.125 on the 18th step,
        // fires and keeps 0.025.
        timer -= repeatInterval;
        return true;
    };
    if (fire(leftTimer)) {
        if (ctrlDown)
            timeline.shiftSelectionRange(-amount);
        else
            timeline.shiftCurrentFrame(-amount);
    }
    if (fire(rightTimer)) {
        if (ctrlDown)
            timeline.shiftSelectionRange(amount);
        else
            timeline.shiftCurrentFrame(amount);
    }
    // A negative amount narrows the range and a positive one widens it at both ends: 5 takes
    // 10..20 to 5..25.
    if (fire(equalsTimer))
        timeline.zoomSelectionRange(-amount);
    if (fire(hyphenTimer))
        timeline.zoomSelectionRange(amount);
    if (fire(upTimer))
        timeline.zoomSelectionRange(-amount);
    if (fire(downTimer))
        timeline.zoomSelectionRange(amount);
}

bool CommonTimelineZoomControls::focusedInputKey(const Input& input, Timeline& timeline,
                                                 const std::vector<uint32_t>& keyFrameTicks)
{
    // This tests for held, not newly pressed, so calling the method on every frame would repeat
    // these commands on every frame.
    const auto held = [&input](const KeyBind& bind) { return input.hasShortcut(bind, true, true, true); };
    bool handled = false;
    if (held(kZoomSelectAll)) {
        // Widening by the whole frame count pushes both ends to the sequence's limits. Without the
        // cap, a count above INT32_MAX would turn negative and narrow the range instead.
        timeline.zoomSelectionRange(int32_t(std::min<uint32_t>(timeline.totalFrames, INT32_MAX)));
        handled = true;
    }
    if (held(kZoomPrevFrame)) {
        timeline.shiftCurrentFrame(-1);
        handled = true;
    }
    if (held(kZoomNextFrame)) {
        timeline.shiftCurrentFrame(1);
        handled = true;
    }
    if (held(kZoomShiftLeft)) {
        timeline.shiftSelectionRange(-1);
        handled = true;
    }
    if (held(kZoomShiftRight)) {
        timeline.shiftSelectionRange(1);
        handled = true;
    }
    if (held(kZoomPrevKey)) {
        timeline.setCurrentFrame(previousKeyedFrame(keyFrameTicks, timeline.currentFrame));
        handled = true;
    }
    if (held(kZoomNextKey)) {
        timeline.setCurrentFrame(nextKeyedFrame(keyFrameTicks, timeline.currentFrame));
        handled = true;
    }
    // Joined by "or", so holding both bindings still zooms one step.
    if (held(kZoomIn0) || held(kZoomIn1)) {
        timeline.zoomSelectionRange(-1);
        handled = true;
    }
    if (held(kZoomOut0) || held(kZoomOut1)) {
        timeline.zoomSelectionRange(1);
        handled = true;
    }
    // Runs even when a command matched, because the same press must also set its repeat timer and
    // refresh the key flags.
    globalInputKey(input);
    return handled;
}

uint32_t CommonTimelineZoomControls::nextKeyedFrame(const std::vector<uint32_t>& ticks, uint32_t frame)
{
    // Needs ascending ticks; duplicates do no harm. With 10, 40, 70, frame 40 gives 70.
    const auto above = std::upper_bound(ticks.begin(), ticks.end(), frame);
    return above == ticks.end() ? frame : *above;
}

uint32_t CommonTimelineZoomControls::previousKeyedFrame(const std::vector<uint32_t>& ticks, uint32_t frame)
{
    // The entry before the first tick at or above the frame is strictly below it: 41 gives 40, and
    // 40 gives 10.
    const auto atOrAbove = std::lower_bound(ticks.begin(), ticks.end(), frame);
    return atOrAbove == ticks.begin() ? frame : *(atOrAbove - 1);
}

}  // namespace qorv
