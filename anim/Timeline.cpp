/*
 * Keeps one playback position in two forms, an exact time in seconds and a whole frame index,
 * beside a selected range, a frame count and a length. setCurrentFrame derives the time from the
 * frame, while update advances the time and derives the frame from it. currentTime picks between
 * the two by the lock and alignment flags, which the scope guards at the end switch temporarily.
 * Since conversions divide by fps, setFPS and read both reject a rate that is zero, negative or
 * not finite.
 */
#include "anim/Timeline.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Timer.h"

#include <cmath>
#include <limits>

namespace qorv {

void (*Timeline::SuggestUndoHintHook)(const char*) = nullptr;
void (*Timeline::RequestHistoryHook)() = nullptr;

namespace {

constexpr float kTimelineDefaultFps = 30.0f;

bool timelineFpsUsable(float fps) { return std::isfinite(fps) && fps > 0.0f; }

// A whole number of frames, saturated to the index range (NaN gives 0), so that hostile
// times and rates cannot wrap around.
uint32_t timelineSaturatedFrames(double frames)
{
    // Written as a negated test because every comparison with NaN is false; frames <= 0.0 would
    // let NaN reach the cast.
    if (!(frames > 0.0))
        return 0;
    // Converting a double outside the target's range to an integer is undefined behaviour, so the
    // limit is tested before the cast.
    if (frames >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(frames);
}

// setFPS's rescaling of an index: trunc((index + 1) * ratio) - 1, never below 0.
uint32_t timelineRescaledIndex(uint32_t index, float ratio)
{
    // Adding 1 turns the index into the frame's end boundary, so the end time of a range survives
    // the change. Going from 30 to 60 fps, 299 becomes 300 * 2 - 1 = 599; at half the rate index 0
    // gives trunc(0.5) - 1 = -1, which saturates to 0.
    const float scaled = float(double(index) + 1.0) * ratio;
    return timelineSaturatedFrames(std::trunc(double(scaled)) - 1.0);
}

void timelineSuggestUndoHint(const char* label)
{
    if (Timeline::SuggestUndoHintHook)
        Timeline::SuggestUndoHintHook(label);
}

}  // namespace

Timeline::Timeline() { setDefaults(); }

void Timeline::setDefaults()
{
    changed = true;
    loop = true;
    home = false;
    playing = false;
    lockToFrameRate = true;
    frameAlignment = false;
    fps = kTimelineDefaultFps;
    length = 10.0f;
    speed = 1.0f;
    totalFrames = 300;
    time = 0.0f;
    // Assigned directly so that setCurrentFrame(0) below sees no move and suggests no undo label.
    currentFrame = 0;
    selectedStart = 0;
    selectedEnd = 299;
    homeFrame = 0;
    setCurrentFrame(0);
}

void Timeline::setCurrentFrame(uint32_t frame)
{
    // Must come before the assignment, which would make the two values equal.
    if (frame != currentFrame)
        timelineSuggestUndoHint("Change Frame");
    currentFrame = frame;
    // The start of the frame: frame 45 at 30 fps gives 1.5 s.
    time = float(frame) * (1.0f / fps);
    changed = true;
}

float Timeline::currentTime() const
{
    // Exact time needs both flags off. During playback update sets the lock itself on every step.
    if (lockToFrameRate || frameAlignment)
        return float(currentFrame) * (1.0f / fps);
    return time;
}

uint32_t Timeline::getClosestFrameIndexAtTime(float seconds, bool clampToLast) const
{
    uint32_t frame = 0;
    // NaN fails this test and leaves frame 0. At 30 fps, 0.25 s is 7.5 and stays at frame 7, while
    // 0.26 s is 7.8 and rounds up to 8.
    if (seconds >= 0.0f) {
        const float x = seconds * fps;
        const float whole = std::trunc(x);
        frame = timelineSaturatedFrames(double(whole));
        // The second condition keeps a saturated index from wrapping to 0.
        if (x - whole > 0.5f && frame < std::numeric_limits<uint32_t>::max())
            ++frame;
    }
    if (clampToLast && frame >= totalFrames)
        frame = totalFrames ? totalFrames - 1 : 0;
    return frame;
}

void Timeline::update()
{
    if (!playing)
        return;
    const float frameTime = 1.0f / fps;
    float t = time + AppClock::Step * speed;
    const float startTime = float(selectedStart) * frameTime;
    // The range includes its last frame, so playback runs to that frame's end: 299 at 30 fps ends
    // at 10 s. Adding 1.0 as a double avoids unsigned wraparound.
    const float endTime = float(selectedEnd + 1.0) * frameTime;
    bool stopped = false;
    if (speed > 0.0f && t > endTime) {
        if (loop) {
            // Looping restarts exactly at the boundary; the overshoot is dropped.
            t = startTime;
        } else {
            playing = false;
            stopped = true;
            t = endTime;
        }
    } else if (speed < 0.0f && t < startTime) {
        if (loop) {
            t = endTime;
        } else {
            playing = false;
            stopped = true;
            t = startTime;
        }
    }
    const float delta = t - time;
    // Sub-frame time is used only while a step moves forward by less than one frame. At 30 fps a
    // step of 1/60 s unlocks, but at triple speed it covers 0.05 s and locks. Reverse play and the
    // jump back of a forward loop give a negative delta and lock too.
    lockToFrameRate = delta <= 0.0f || delta >= frameTime;
    time = t;
    // Not done through setCurrentFrame, which would snap time to the frame and suggest an undo
    // label on each step.
    currentFrame = getClosestFrameIndexAtTime(t, false);
    changed = true;
    if (stopped) {
        if (RequestHistoryHook)
            RequestHistoryHook();
        if (home)
            setCurrentFrame(homeFrame);
    }
}

void Timeline::playSequence(bool play)
{
    // Playback moves the frame without a label, so the label is suggested when it stops.
    if (playing && !play)
        timelineSuggestUndoHint("Change Frame");
    playing = play;
    if (play) {
        // Recorded before the possible jump to the range start, so that home returns to where play
        // was pressed.
        homeFrame = currentFrame;
        if (currentFrame >= selectedEnd)
            setCurrentFrame(selectedStart);
    } else if (home) {
        setCurrentFrame(homeFrame);
    } else {
        // Settles the exact time on its nearest frame; setCurrentFrame then rewrites time to
        // match.
        homeFrame = getClosestFrameIndexAtTime(time, false);
        setCurrentFrame(homeFrame);
    }
}

void Timeline::setFPS(float newFps)
{
    if (newFps == fps)
        return;
    if (!timelineFpsUsable(newFps)) {
        Log::warn("Timeline::setFPS refusing frame rate %g\n", double(newFps));
        return;
    }
    // Needs the old rate, so fps is assigned after all the rescaling. length and time are in
    // seconds and stay as they are.
    const float ratio = newFps / fps;
    selectedEnd = timelineRescaledIndex(selectedEnd, ratio);
    currentFrame = timelineRescaledIndex(currentFrame, ratio);
    selectedStart = timelineRescaledIndex(selectedStart, ratio);
    // A count, not an index, so it scales without the shift by one: 300 becomes 600 at twice the
    // rate.
    totalFrames = timelineSaturatedFrames(std::trunc(double(float(totalFrames) * ratio)));
    fps = newFps;
    changed = true;
}

void Timeline::setSequenceLength(float seconds, bool updateFrames)
{
    length = seconds;
    // A partial last frame is dropped: 2.51 s at 30 fps is 75.3 and gives 75 frames.
    if (updateFrames)
        totalFrames = timelineSaturatedFrames(std::trunc(double(seconds * fps)));
    changed = true;
}

void Timeline::setTotalFrames(uint32_t count, bool updateLength)
{
    const uint32_t oldCount = totalFrames;
    totalFrames = count;
    if (updateLength)
        length = float(count) / fps;
    changed = true;
    const uint32_t last = count ? count - 1 : 0;
    // A start beyond the new count leaves nothing of the old range to keep, so the whole sequence
    // is selected.
    if (selectedStart >= count) {
        selectedStart = 0;
        selectedEnd = last;
    } else if ((oldCount && selectedEnd >= oldCount - 1) || selectedEnd >= count) {
        selectedEnd = last;
    }
}

void Timeline::updateCurrentTime(float seconds, bool wrap)
{
    float t = seconds;
    // fmod in place of repeated additions: a huge time would never get below the length.
    if (wrap && length > 0.0f && std::isfinite(t)) {
        // With a length of 10, -3 becomes 7 and 23 becomes 3. A positive multiple such as 20 lands
        // on the end, 10, instead of jumping to 0.
        if (t < 0.0f) {
            t = std::fmod(t, length);
            if (t < 0.0f)
                t += length;
        } else if (t > length) {
            t = std::fmod(t, length);
            if (t == 0.0f)
                t = length;
        }
    }
    // The negated test also turns NaN into 0.
    if (!(t >= 0.0f))
        t = 0.0f;
    if (t > length)
        t = length > 0.0f ? length : 0.0f;
    time = t;
}

bool Timeline::setSelectedStartFrameIndex(uint32_t frame)
{
    if (frame >= selectedEnd) {
        Log::warn("Timeline::setSelectedStartFrameIndex index %u exceeds max %u\n", frame, selectedEnd);
        return false;
    }
    if (frame != selectedStart) {
        selectedStart = frame;
        changed = true;
    }
    return true;
}

bool Timeline::setSelectedEndFrameIndex(uint32_t frame)
{
    if (frame <= selectedStart || frame >= totalFrames) {
        Log::warn("Timeline::setSelectedEndFrameIndex index %u exceeds min %u max %u\n", frame, selectedStart,
                  totalFrames);
        return false;
    }
    if (frame != selectedEnd) {
        selectedEnd = frame;
        changed = true;
    }
    return true;
}

// Makes no bounds check, so the caller answers for the order of the range and its fit in the frame
// count.
void Timeline::forceSetSelectedEndFrameIndex(uint32_t frame)
{
    if (frame != selectedEnd) {
        selectedEnd = frame;
        changed = true;
    }
}

void Timeline::shiftCurrentFrame(int32_t delta)
{
    const int64_t last = totalFrames ? int64_t(totalFrames) - 1 : 0;
    // 64-bit arithmetic lets a negative result be seen before the conversion back to unsigned.
    int64_t f = int64_t(currentFrame) + delta;
    f = f < 0 ? 0 : (f > last ? last : f);
    // Leaving the range lands on the opposite end, however large the step: in 10..20 of 300
    // frames, 18 + 5 gives 10 and 10 - 1 gives 20.
    if (loop) {
        if (f < selectedStart)
            f = selectedEnd;
        else if (f > selectedEnd)
            f = selectedStart;
    } else {
        f = f < selectedStart ? selectedStart : (f > selectedEnd ? selectedEnd : f);
    }
    setCurrentFrame(uint32_t(f));
}

void Timeline::shiftSelectionRange(int32_t delta)
{
    const int64_t last = totalFrames ? int64_t(totalFrames) - 1 : 0;
    int64_t s = int64_t(selectedStart) + delta;
    int64_t e = int64_t(selectedEnd) + delta;
    // What one end overshoots is given back to the other to keep the size: 10..50 moved by -20
    // becomes 0..40.
    if (s < 0) {
        e -= s;
        s = 0;
    }
    if (e > last) {
        s -= e - last;
        e = last;
    }
    if (s < 0)
        s = 0;
    // The side moving away from the other goes first, so a move past the old range is not
    // refused against the bound it is leaving.
    if (delta > 0) {
        setSelectedEndFrameIndex(uint32_t(e));
        setSelectedStartFrameIndex(uint32_t(s));
    } else {
        setSelectedStartFrameIndex(uint32_t(s));
        setSelectedEndFrameIndex(uint32_t(e));
    }
}

void Timeline::zoomSelectionRange(int32_t delta)
{
    const int64_t last = totalFrames ? int64_t(totalFrames) - 1 : 0;
    int64_t s = int64_t(selectedStart) - delta;
    int64_t e = int64_t(selectedEnd) + delta;
    // Narrowing 100..110 by 5 makes both ends 105, so the result is 105..106, which the strict
    // setters accept.
    if (s >= e) {
        const int64_t middle = (int64_t(selectedStart) + int64_t(selectedEnd)) / 2;
        s = middle;
        e = middle + 1;
    }
    if (e > last)
        e = last;
    if (s < 0)
        s = 0;
    // In a valid range the new start is below the old end whether widening or narrowing, so
    // setting it first is not refused.
    setSelectedStartFrameIndex(uint32_t(s));
    setSelectedEndFrameIndex(uint32_t(e));
}

void Timeline::write(Serializer& serializer) const
{
    // read looks fields up by these same strings, so renaming one, odd spelling included, loses
    // that value from saved files.
    WriteBlock block("TimeData", serializer);
    block.write("loop", loop);
    block.write("home", home);
    block.write("sldrdmin", selectedStart);
    block.write("sldrmax", selectedEnd);
    block.write("fps", fps);
    block.write("len", length);
    block.write("speed", speed);
    block.write("frames", totalFrames);
    block.write("time", time);
    block.write("frame", currentFrame);
    block.commit();
}

void Timeline::read(Serializer& serializer)
{
    ReadBlock block("TimeData", serializer);
    // Values go straight into the fields, past the setters' checks, which is why the checks follow
    // the reads.
    block.read("loop", &loop);
    block.read("home", &home);
    block.read("sldrdmin", &selectedStart);
    block.read("sldrmax", &selectedEnd);
    block.read("fps", &fps);
    block.read("len", &length);
    block.read("speed", &speed);
    block.read("frames", &totalFrames);
    block.read("time", &time);
    block.read("frame", &currentFrame);
    // Every frame time divides by the rate.
    if (!timelineFpsUsable(fps)) {
        Log::warn("Timeline::read frame rate %g replaced by %g\n", double(fps), double(kTimelineDefaultFps));
        fps = kTimelineDefaultFps;
    }
    if (selectedEnd > totalFrames)
        selectedEnd = totalFrames ? totalFrames - 1 : 0;
    // An empty or inverted range keeps its end and starts from 0: 50..40 becomes 0..40.
    if (selectedStart >= selectedEnd)
        selectedStart = 0;
    changed = true;
}

ScopedTimelineLockToFrameRate::ScopedTimelineLockToFrameRate(Timeline* timeline, bool value) : mTimeline(timeline)
{
    // A null timeline makes the guard do nothing; otherwise the timeline must outlive it.
    if (mTimeline) {
        mSaved = mTimeline->lockToFrameRate;
        mTimeline->lockToFrameRate = value;
    }
}

ScopedTimelineLockToFrameRate::~ScopedTimelineLockToFrameRate()
{
    // Restores the saved value even if the flag was changed within the scope, as update does.
    if (mTimeline)
        mTimeline->lockToFrameRate = mSaved;
}

ScopedTimelineFrameAlignment::ScopedTimelineFrameAlignment(Timeline* timeline, bool value) : mTimeline(timeline)
{
    if (mTimeline) {
        mSaved = mTimeline->frameAlignment;
        mTimeline->frameAlignment = value;
    }
}

ScopedTimelineFrameAlignment::~ScopedTimelineFrameAlignment()
{
    if (mTimeline)
        mTimeline->frameAlignment = mSaved;
}

}  // namespace qorv
