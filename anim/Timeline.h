#pragma once

// The scene's clock: frame rate, sequence length, the current time and frame, the
// selected playback range, playback and the options that decide whether the scene is
// evaluated at exact sub-frame times or at whole frames. Every scene owns one; the
// scene resets it with setDefaults before it reads a scene file.
//
// Frames are indices from 0; frame f covers f / fps to (f + 1) / fps. The range setters
// keep selectedStart < selectedEnd < totalFrames.
//
// Main thread only.

#include <cstdint>

namespace qorv {

class Serializer;

class Timeline {
public:
    Timeline();
    virtual ~Timeline() = default;

    // The editor above this library fills these at start-up: the first names the next
    // undo step when it is not named otherwise, the second asks for an undo state at the
    // editor's next history check. Unset, both do nothing.
    static void (*SuggestUndoHintHook)(const char* label);
    static void (*RequestHistoryHook)();

    // Every field to its default (30 fps, 10 s, 300 frames, range 0..299, looping, lock
    // on, alignment and home off, stopped), then frame 0.
    void setDefaults();

    // Frame, time = frame / fps, changed. Suggests "Change Frame" when the frame moves.
    void setCurrentFrame(uint32_t frame);
    // The time the scene is evaluated at: the current frame's time when locked or aligned
    // to whole frames, else the exact time.
    float currentTime() const;
    // A time rounded to a frame (a half rounds down, negative or NaN gives 0, saturating
    // at the largest index); with clampToLast, never past totalFrames - 1.
    uint32_t getClosestFrameIndexAtTime(float seconds, bool clampToLast) const;

    // One playback step, by the application clock's step of this tick times the speed.
    void update();
    void playSequence(bool play);
    void stopPlayback() { playSequence(false); }

    // Rescales the range and the current frame to a new rate keeping the length in
    // seconds. A rate not above 0 or not finite is refused with a warning.
    void setFPS(float newFps);
    void setSequenceLength(float seconds, bool updateFrames);
    // The range follows a smaller count; the range end follows when it was on the last frame.
    void setTotalFrames(uint32_t count, bool updateLength);
    // Sets the exact time (wrapped into the length when asked, then clamped to it) without
    // touching the frame: used with the lock and the alignment off.
    void updateCurrentTime(float seconds, bool wrap);

    // Accepted when frame < selectedEnd; a refused frame is logged and changes nothing.
    bool setSelectedStartFrameIndex(uint32_t frame);
    // Accepted when selectedStart < frame < totalFrames; a refused frame is logged.
    bool setSelectedEndFrameIndex(uint32_t frame);
    void forceSetSelectedEndFrameIndex(uint32_t frame);

    // Steps the current frame, wrapping around the range with loop, else held in it.
    void shiftCurrentFrame(int32_t delta);
    // Moves the range keeping its size within the sequence.
    void shiftSelectionRange(int32_t delta);
    // Widens (narrows with a negative delta) the range on both sides; a range narrowed to
    // nothing collapses to two frames around its middle.
    void zoomSelectionRange(int32_t delta);

    void enableLockToFrameRate(bool enable) { lockToFrameRate = enable; }
    void enableFrameAlignment(bool enable) { frameAlignment = enable; }

    // The "TimeData" block. read expects setDefaults to have run; fields missing from the
    // block keep their values, a rate not above 0 or not finite becomes the default, and
    // the range is brought inside the frame count.
    virtual void write(Serializer& serializer) const;
    virtual void read(Serializer& serializer);

    bool changed = true;
    bool loop = true;
    bool home = false;
    bool playing = false;
    bool lockToFrameRate = true;
    bool frameAlignment = false;
    float fps = 30.0f;
    float length = 10.0f;
    float speed = 1.0f;
    uint32_t totalFrames = 300;
    float time = 0.0f;
    uint32_t currentFrame = 0;
    uint32_t selectedStart = 0;
    uint32_t selectedEnd = 299;
    uint32_t homeFrame = 0;
};

// Scope guards: set the timeline's flag for their scope and put the old value back.
class ScopedTimelineLockToFrameRate {
public:
    ScopedTimelineLockToFrameRate(Timeline* timeline, bool value);
    ~ScopedTimelineLockToFrameRate();
    ScopedTimelineLockToFrameRate(const ScopedTimelineLockToFrameRate&) = delete;
    ScopedTimelineLockToFrameRate& operator=(const ScopedTimelineLockToFrameRate&) = delete;

private:
    Timeline* mTimeline;
    bool mSaved = false;
};

class ScopedTimelineFrameAlignment {
public:
    ScopedTimelineFrameAlignment(Timeline* timeline, bool value);
    ~ScopedTimelineFrameAlignment();
    ScopedTimelineFrameAlignment(const ScopedTimelineFrameAlignment&) = delete;
    ScopedTimelineFrameAlignment& operator=(const ScopedTimelineFrameAlignment&) = delete;

private:
    Timeline* mTimeline;
    bool mSaved = false;
};

}  // namespace qorv
