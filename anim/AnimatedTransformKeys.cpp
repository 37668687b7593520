// Key queries across an animated transform's nine channels.
#include "anim/ImportedAnimationSet.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Looks only at each channel's front key, which relies on keys being sorted by frame. Without any
// key the result is false and *frame is left alone.
bool AnimatedTransform::firstKeyedFrame(uint32_t* frame) const
{
    bool found = false;
    uint32_t first = 0;
    for (const KeyFrameSequence& channel : channels)
        if (channel.numKeyFrames() > 0) {
            const uint32_t f = channel.keys().front().frame;
            // The first hit is taken as it is, because the initial 0 would otherwise win every
            // min.
            first = found ? std::min(first, f) : f;
            found = true;
        }
    if (found)
        *frame = first;
    return found;
}

bool AnimatedTransform::lastKeyedFrame(uint32_t* frame) const
{
    bool found = false;
    uint32_t last = 0;
    for (const KeyFrameSequence& channel : channels)
        if (channel.numKeyFrames() > 0) {
            // No such guard is needed for a maximum, since frames are unsigned and 0 cannot beat a
            // real one.
            last = std::max(last, channel.keys().back().frame);
            found = true;
        }
    if (found)
        *frame = last;
    return found;
}

// Needs keys on two different frames, in the same channel or not. The values are not compared, so
// equal keys still count as animated.
bool AnimatedTransform::isAnimated() const
{
    uint32_t first = 0, last = 0;
    return firstKeyedFrame(&first) && lastKeyedFrame(&last) && first != last;
}

// Each channel offers the later key of the pair around the position, and the earliest offer wins.
// Channels without such a pair are skipped, so past every key there is no answer.
bool AnimatedTransform::nextKeyedFrame(float position, uint32_t* frame) const
{
    bool found = false;
    uint32_t next = 0;
    for (const KeyFrameSequence& channel : channels) {
        uint32_t index = 0;
        if (!channel.nearestKeyFrameIndexBeforeFramePercent(position, &index))
            continue;
        // The index names the first key of a pair, so index + 1 relies on the search succeeding
        // only where a later key exists.
        const uint32_t f = channel.keys()[index + 1].frame;
        next = found ? std::min(next, f) : f;
        found = true;
    }
    if (found)
        *frame = next;
    return found;
}

// Takes the latest starting key among the same pairs. A channel that has already ended does not
// take part: with keys 0, 4, 9 and 2, 6, position 7.5 gives 4, not 6.
bool AnimatedTransform::previousKeyedFrame(float position, uint32_t* frame) const
{
    bool found = false;
    uint32_t previous = 0;
    for (const KeyFrameSequence& channel : channels) {
        uint32_t index = 0;
        if (!channel.nearestKeyFrameIndexBeforeFramePercent(position, &index))
            continue;
        previous = std::max(previous, channel.keys()[index].frame);
        found = true;
    }
    if (found)
        *frame = previous;
    return found;
}

// The caller's array needs at least length entries. It keeps its marks, so passing it on to
// further transforms counts each frame once across them all.
uint32_t AnimatedTransform::totalKeyedFrames(bool* marked, uint32_t length) const
{
    uint32_t added = 0;
    for (const KeyFrameSequence& channel : channels)
        for (const KeyFrame& key : channel.keys())
            if (key.frame < length && !marked[key.frame]) {
                marked[key.frame] = true;
                ++added;
            }
    return added;
}

// Counts keys, not frames: two channels keyed on the same frame add 2.
uint32_t AnimatedTransform::totalKeyFramesUsed() const
{
    uint32_t total = 0;
    for (const KeyFrameSequence& channel : channels)
        total += channel.numKeyFrames();
    return total;
}

float AnimatedTransform::getLoopedFramePercent(float position) const
{
    uint32_t last = 0;
    if (!lastKeyedFrame(&last))
        return position;
    // The period is one frame longer than the last key, leaving a gap in which the end runs into
    // the start. With a last key at 9, 12.5 becomes 2.5 and -1 becomes 9. Only one period is added
    // or removed, so 25 becomes 15.
    const float period = float(last) + 1.0f;
    if (position < 0.0f)
        return position + period;
    if (position > period)
        return position - period;
    return position;
}

bool AnimatedTransform::adjacentKeyedFramePercents(float position, float out[4]) const
{
    const float x = getLoopedFramePercent(position);
    uint32_t p0 = 0, p1 = 0, p2 = 0, p3 = 0;
    // A failed search leaves its output untouched, which is what lets the fallbacks below stand.
    if (previousKeyedFrame(x, &p1)) {
        // Fallbacks where a channel has no key further out; the rules below space them.
        p0 = p1;
        p2 = p1 + 1;
        // Searching on a key gives the one before it, and searching one frame later gives the one
        // after. With keys 2, 5, 8, 12, 20 and position 9, p1 is 8, p0 is 5, p2 is 12 and p3 is
        // 20.
        previousKeyedFrame(float(p1), &p0);
        nextKeyedFrame(float(p1) + 1.0f, &p2);
        p3 = p2;
        nextKeyedFrame(float(p2) + 1.0f, &p3);
        // The outer frames must differ from the inner ones, or two keys of the curve would
        // coincide. For p1 = 0 this gives -1, which a caller has to loop back.
        out[0] = p0 < p1 ? float(p0) : float(p1) - 1.0f;
        out[1] = float(p1);
        out[2] = float(p2);
        out[3] = p3 > p2 ? float(p3) : float(p2) + 1.0f;
        return true;
    }
    // Before every key: the curve comes from the end of the animation into its start.
    uint32_t last = 0;
    // Also reached between the last key and the end of the period. Keys on frame 0 alone give no
    // curve.
    if (!lastKeyedFrame(&last) || last == 0)
        return false;
    p0 = last;
    previousKeyedFrame(float(last), &p0);
    firstKeyedFrame(&p2);
    p3 = p2;
    nextKeyedFrame(float(p2) + 1.0f, &p3);
    // These are not increasing: with the same keys, position 1 gives 12, 20, 2, 5, and the caller
    // must space them out.
    out[0] = float(p0);
    out[1] = float(last);
    out[2] = float(p2);
    out[3] = float(p3);
    return true;
}

}  // namespace qorv
