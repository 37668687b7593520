#pragma once

// Stretching, compressing and shifting the key frame times of a whole scene on the
// timeline's ruler. With Shift held a click marks one end of a span of frames and a
// second click the other; dragging either end then previews, and the release moves every
// key of every given property set: keys inside the span are rescaled into the new span,
// keys after it shift by the movement of the end, keys before it by the movement of the
// start. Without keys the same gesture only lengthens or shortens the sequence.
//
// The scene's objects and materials sit above this library: the caller hands over their
// property sets (objects first, then materials) with the scene's timeline. Drawing
// belongs to the timeline's view. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class AnimatedPropertySet;
class Timeline;

class TimeScaler {
public:
    // The property sets a scale moves: every scene object's, then every material's.
    struct PropertySets {
        std::vector<AnimatedPropertySet*> objects;
        std::vector<AnimatedPropertySet*> materials;
    };

    // Every member but the tolerance to its default: no span, no anchors, no handle.
    void reset();

    // A Shift press on the ruler at a frame. While a handle is in hand: false. A press on
    // a hovered handle grabs it. Otherwise the press replaces the nearer end of the span
    // (the start when there is none, or when the press lies left of the start or in the
    // span's left half), both ends ordered, and the anchors take the span; a first press
    // makes a one-frame span whose end is in hand. False for frame -1, changing nothing.
    bool clickAtFrame(int32_t frame);
    // With both ends set, moves the end in hand, never past the other end.
    void dragAtFrame(int32_t frame);
    // Marks the handles within handleTolerance pixels of the frame, measured with the
    // view's frame-to-pixel mapping; whether either is. False while the span has no end.
    bool checkMouseOver(const std::function<float(int32_t)>& framePX, int32_t frame);
    bool isSelected() const { return draggingStart || draggingEnd; }
    // A handle in hand has moved from its anchor.
    bool isScaling() const
    {
        return (draggingStart && anchorStart != spanStart) || (draggingEnd && anchorEnd != spanEnd);
    }

    // Maps a frame (whole in `frame`, exact in `position`) from the anchors to the span:
    // after the anchors shifted by the end's movement, before them by the start's, inside
    // rescaled (a one-frame anchor span maps to the span's start). False, unchanged, when
    // the span or anchors are unset, or (logged) when a frame before the span would move
    // below 0.
    bool scaleFrame(uint32_t& frame, float& position) const;
    // Grows the sequence so that the objects' last keys, moved by the end's drag, fit;
    // `count` gets the largest moved frame (0 when the end did not move).
    void checkIncreaseSequenceLengthFromTimeScale(Timeline& timeline, const std::vector<AnimatedPropertySet*>& sets,
                                                  int32_t& count) const;
    // Moves every key of the set: its frame raised by `offset`, mapped by scaleFrame and
    // rounded to the timeline's frames (never past its last); a key that would share or
    // pass the previous key's frame goes one frame after it. A key scaleFrame refuses
    // stays. True.
    bool scaleAnimatedPropertySet(const Timeline& timeline, AnimatedPropertySet& set, int32_t offset) const;
    // On the left button's release. False without a handle in hand or when the span did
    // not move (the handles are let go either way). Without keys the sequence length
    // changes by the ends' movements (a length that would not stay above 0 is refused,
    // logged); with keys the sequence grows to hold them, every object's and then every
    // material's keys move (shifted up as a whole when the first key would fall below
    // frame 0), and the anchors take the span. True when something changed.
    bool applyTimeScale(Timeline& timeline, const PropertySets& sets);

    uint32_t firstKeyFrame = 0, lastKeyFrame = 0;
    float handleTolerance = 6.0f;  // pixels
    int32_t anchorStart = -1, anchorEnd = -1;  // the span when the drag began
    int32_t spanStart = -1, spanEnd = -1;      // the span now; -1 unset
    bool overStartHandle = false, overEndHandle = false;
    bool draggingStart = false, draggingEnd = false;

private:
    // The first and last key frame over every set; false without keys.
    bool refreshFirstLastKeyFrames(const PropertySets& sets);
};

}  // namespace qorv
