#pragma once

// The timeline's hotkeys as frame steps, range shifts and range zooms, with key repeat:
// a newly pressed command acts once (focusedInputKey), and while its key stays held it
// acts again 1.1 s after the press and then every repeatInterval (update, by the
// application clock's step). Shift makes a step a second's worth of frames, the Ctrl key
// turns the arrows from frame steps into range shifts. The timeline window runs it
// whenever the curve editor does not claim the keys. Main thread only.

#include <cstdint>
#include <vector>

namespace qorv {

class Input;
class Timeline;

class CommonTimelineZoomControls {
public:
    CommonTimelineZoomControls() { reset(); }
    virtual ~CommonTimelineZoomControls() = default;

    // The held keys and repeat timers to 0; the interval stays.
    void reset();
    // Once a frame: held keys' timers grow by the clock's step; each timer that reached
    // the interval loses it and fires its command once.
    void update(Timeline& timeline);
    // Each repeat timer: -1 on a new press of its command or when its key is up, kept
    // while held; then the held keys are copied from the input.
    void globalInputKey(const Input& input);
    // A frame in which a key was newly pressed with the window focused: the timeline
    // commands held with exactly their modifiers act once (previous and next keyed frame
    // from the view's ticks), then globalInputKey. Whether a command matched.
    virtual bool focusedInputKey(const Input& input, Timeline& timeline, const std::vector<uint32_t>& keyFrameTicks);

    // The smallest tick above the frame (the largest below it); the frame itself when none.
    static uint32_t nextKeyedFrame(const std::vector<uint32_t>& ticks, uint32_t frame);
    static uint32_t previousKeyedFrame(const std::vector<uint32_t>& ticks, uint32_t frame);

    bool shiftDown = false, altDown = false, ctrlDown = false;
    bool upDown = false, downDown = false, leftDown = false, rightDown = false;
    bool equalsDown = false, minusDown = false;
    float equalsTimer = 0, hyphenTimer = 0, upTimer = 0, downTimer = 0, leftTimer = 0, rightTimer = 0;
    float repeatInterval = 0.1f;
};

}  // namespace qorv
