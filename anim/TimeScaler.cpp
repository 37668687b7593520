/*
 * Turns presses and drags on a frame ruler into new key frame times. The anchors hold the span as
 * it was before a drag and the span fields follow the hand; the mapping from one to the other
 * decides where a key goes. Hovering sets the handle flags that a press turns into dragging flags,
 * and applyTimeScale does the work on release. Keys pass through scaleFrame, so the anchors must
 * stay unchanged until the last set is done.
 */
#include "anim/TimeScaler.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void TimeScaler::reset()
{
    firstKeyFrame = lastKeyFrame = 0;
    anchorStart = anchorEnd = spanStart = spanEnd = -1;
    overStartHandle = overEndHandle = false;
    draggingStart = draggingEnd = false;
}

bool TimeScaler::clickAtFrame(int32_t frame)
{
    if (draggingStart || draggingEnd)
        return false;
    if (overStartHandle || overEndHandle) {
        // Both handles can be hovered at once when the span is short on screen; both flags are
        // then set and dragAtFrame moves the start.
        draggingStart = overStartHandle;
        draggingEnd = overEndHandle;
        return true;
    }
    if (frame < 0)
        return false;
    const int32_t s = spanStart, e = spanEnd;
    // For the span 10..20 the midpoint is 15: a press at 12 gives 12..20, a press at 16 gives
    // 10..16.
    const bool replaceStart = s == -1 || (e != -1 && (frame < s || (frame <= e && frame < (s + e) / 2)));
    int32_t first = replaceStart ? frame : s;
    int32_t second = replaceStart ? e : frame;
    if (first != -1 && second != -1) {
        if (first > second)
            std::swap(first, second);
        anchorStart = spanStart = first;
        anchorEnd = spanEnd = second;
        return true;
    }
    // The first press: the following drag pulls the end out of the pressed frame.
    anchorStart = spanStart = anchorEnd = spanEnd = frame;
    draggingEnd = true;
    return true;
}

void TimeScaler::dragAtFrame(int32_t frame)
{
    if (spanStart == -1 || spanEnd == -1)
        return;
    // The start stays between 0 and the end; the end has no upper limit, since the release can
    // lengthen the sequence.
    if (draggingStart)
        spanStart = std::max(0, std::min(spanEnd, frame));
    else if (draggingEnd)
        spanEnd = std::max(spanStart, frame);
}

bool TimeScaler::checkMouseOver(const std::function<float(int32_t)>& framePX, int32_t frame)
{
    if (spanEnd == -1 || spanStart == -1 || !framePX)
        return false;
    const float x = framePX(frame);
    overStartHandle = std::fabs(x - framePX(spanStart)) < handleTolerance;
    overEndHandle = std::fabs(x - framePX(spanEnd)) < handleTolerance;
    return overStartHandle || overEndHandle;
}

bool TimeScaler::scaleFrame(uint32_t& frame, float& position) const
{
    const int64_t a0 = anchorStart, a1 = anchorEnd, s0 = spanStart, s1 = spanEnd;
    if (a0 < 0 || a1 < 0 || s0 < 0 || s1 < 0 || !std::isfinite(position))
        return false;
    // The position picks the case, while the two shifts work from the frame, so the caller has to
    // pass both for the same moment.
    const int64_t whole = int64_t(std::trunc(double(position)));
    if (whole > a1) {
        // With anchors 10..20 and span 10..30, frame 25 becomes 30 + 25 - 20 = 35.
        frame = uint32_t(std::clamp<int64_t>(s1 + int64_t(frame) - a1, 0, INT32_MAX));
        position = float(frame);
    } else if (whole < a0) {
        const int64_t moved = s0 + int64_t(frame) - a0;
        if (moved < 0) {
            Log::warn("TimeScaler::scaleFrame bad negative shift should not get this far");
            return false;
        }
        frame = uint32_t(moved);
        position = float(moved);
    } else {
        // A one-frame anchor span has no length to rescale: it maps to the span's start.
        position = a1 == a0 ? float(s0) : float(double(s0) + (double(position) - a0) / double(a1 - a0) * double(s1 - s0));
        // The same anchors and span take frame 15 to 10 + 5 / 10 * 20 = 20. The position keeps its
        // fraction for the caller's rounding; the frame is only the whole part.
        frame = uint32_t(std::max(0.0f, std::trunc(position)));
    }
    return true;
}

void TimeScaler::checkIncreaseSequenceLengthFromTimeScale(Timeline& timeline,
                                                          const std::vector<AnimatedPropertySet*>& sets,
                                                          int32_t& count) const
{
    count = 0;
    if (anchorEnd == spanEnd || anchorStart < 0 || spanStart < 0)
        return;
    for (const AnimatedPropertySet* set : sets) {
        if (!set)
            continue;
        for (const AnimatedProperty* property : set->properties()) {
            if (!property || property->sequence.numKeyFrames() == 0)
                continue;
            // The last key stands for the whole property, which relies on keys being held in frame
            // order.
            const int64_t last = property->sequence.keys().back().frame;
            int64_t moved = 0;
            if (last > anchorEnd) {
                moved = last + (spanEnd - anchorEnd);
            } else if (last >= anchorStart) {
                // The same formula as scaleFrame's inner case; the two have to change together.
                const double position =
                    anchorEnd == anchorStart
                        ? double(spanStart)
                        : spanStart + double(last - anchorStart) / double(anchorEnd - anchorStart) *
                                          double(spanEnd - spanStart);
                moved = timeline.getClosestFrameIndexAtTime(float(position / timeline.fps), false);
            } else {
                count = int32_t(std::min<int64_t>(count, last + (spanStart - anchorStart)));
                continue;
            }
            count = int32_t(std::clamp<int64_t>(std::max<int64_t>(count, moved), INT32_MIN, INT32_MAX));
        }
    }
    // Frame numbers start at 0, so reaching frame 310 takes 311 frames.
    if (count >= 0 && uint32_t(count) >= timeline.totalFrames && count < INT32_MAX)
        timeline.setTotalFrames(uint32_t(count) + 1, true);
}

bool TimeScaler::scaleAnimatedPropertySet(const Timeline& timeline, AnimatedPropertySet& set, int32_t offset) const
{
    for (AnimatedProperty* property : set.properties()) {
        if (!property)
            continue;
        KeyFrameSequence& keys = property->sequence;
        uint32_t previous = 0;
        for (uint32_t k = 0; k < keys.numKeyFrames(); ++k) {
            KeyFrame key = keys.getKeyFrame(k);
            uint32_t frame = uint32_t(std::clamp<int64_t>(int64_t(key.frame) + offset, 0, INT32_MAX));
            float position = float(frame);
            if (!scaleFrame(frame, position)) {
                previous = key.frame;
                continue;
            }
            // The result is held to the timeline's last frame, which is why applyTimeScale sees to
            // the sequence length before any key moves.
            uint32_t index = timeline.getClosestFrameIndexAtTime(position / timeline.fps, true);
            // Keys keep their order and never share a frame.
            if (k > 0 && index <= previous)
                index = previous + 1;
            // With 10..20 squeezed to 10..11, keys 12 and 14 both round to 10, and the second goes
            // to 11.
            key.frame = index;
            keys.overwriteKeyFrame(k, key);
            previous = index;
        }
    }
    return true;
}

bool TimeScaler::refreshFirstLastKeyFrames(const PropertySets& sets)
{
    bool found = false;
    uint32_t first = UINT32_MAX, last = 0;
    for (const std::vector<AnimatedPropertySet*>* list : {&sets.objects, &sets.materials})
        for (const AnimatedPropertySet* set : *list) {
            if (!set)
                continue;
            for (const AnimatedProperty* property : set->properties())
                for (const KeyFrame& key : property ? property->sequence.keys() : std::vector<KeyFrame>()) {
                    first = std::min(first, key.frame);
                    last = std::max(last, key.frame);
                    found = true;
                }
        }
    firstKeyFrame = found ? first : 0;
    lastKeyFrame = found ? last : 0;
    return found;
}

bool TimeScaler::applyTimeScale(Timeline& timeline, const PropertySets& sets)
{
    if (!draggingStart && !draggingEnd)
        return false;
    // Let go before any further return, so no path from here leaves a handle in hand.
    draggingStart = draggingEnd = false;
    if (spanStart == anchorStart && spanEnd == anchorEnd)
        return false;
    if (spanStart < 0 || spanEnd < 0 || anchorStart < 0 || anchorEnd < 0)
        return false;
    const bool keyed = refreshFirstLastKeyFrames(sets);
    const int32_t pre = spanStart - anchorStart, post = spanEnd - anchorEnd;
    if (!keyed) {
        // Dragging the end from 20 to 40 turns 300 frames into 320; dragging the start to the
        // right shortens the sequence instead.
        const int64_t frames = int64_t(timeline.totalFrames) + post - pre;
        if (frames < 1 || frames > INT32_MAX) {
            Log::warn("TimeScaler::applyTimeScale pre/post shift %i/%i results in %i frames", pre, post,
                      int(std::clamp<int64_t>(frames, INT32_MIN, INT32_MAX)));
            return true;
        }
        timeline.setTotalFrames(uint32_t(frames), true);
        return true;
    }
    int32_t count = 0;
    checkIncreaseSequenceLengthFromTimeScale(timeline, sets.objects, count);
    // Negative only when the first key lies before the anchors and would be pushed under 0. With
    // the start pulled from 10 to 0 and a first key at 2, earliest is -8 and the offset 8: the key
    // is raised to 10 and maps to 0.
    const int64_t earliest = int64_t(pre) + firstKeyFrame;
    const int32_t offset = earliest < 0 ? int32_t(-earliest) : 0;
    for (const std::vector<AnimatedPropertySet*>* list : {&sets.objects, &sets.materials})
        for (AnimatedPropertySet* set : *list)
            if (set)
                scaleAnimatedPropertySet(timeline, *set, offset);
    refreshFirstLastKeyFrames(sets);
    // The span becomes the base of the next drag; with the old anchors the same stretch would be
    // applied again.
    anchorStart = spanStart;
    anchorEnd = spanEnd;
    return true;
}

}  // namespace qorv
