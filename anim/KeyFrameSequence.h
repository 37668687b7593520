#pragma once

// The ordered keys of one animated value and their evaluation at any fractional frame
// position ("FramePercent": frame 12.5 lies halfway between frames 12 and 13).
//
// The inserting operations (setValueAtFrameIndex, appendKeyFrame) keep the frames
// strictly increasing; addKeyframe and overwriteKeyFrame leave the order to their
// callers. No key enters with a NaN value or weight.
//
// Stored forms: a "KFData" block with the count and one "kfval" block per key; packed,
// a u32 count and the 32-byte records (see KeyFrame.h).
//
// Main thread only: evaluation moves the search hint.

#include "anim/KeyFrame.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Serializer;

class KeyFrameSequence {
public:
    using enum KeyFrameInterpolationStyle;

    uint32_t numKeyFrames() const { return uint32_t(mKeys.size()); }
    const std::vector<KeyFrame>& keys() const { return mKeys; }
    // A copy of the key; an index past the end is logged and gives a zero key.
    KeyFrame getKeyFrame(uint32_t index) const;

    // Appends without an order test; false for a NaN value or weight.
    bool addKeyframe(const KeyFrame& key);
    // Appends after the last key; a frame not above it is dropped with a warning.
    bool appendKeyFrame(KeyFrame key);
    // Replaces the key at the index; false (logged past the end) for a NaN or a bad index.
    bool overwriteKeyFrame(uint32_t index, KeyFrame key);
    // Removes up to count keys from first; false when first is past the end.
    bool deleteKeyFrames(uint32_t first, uint32_t count);
    void clearKeyFrames() { mKeys.clear(); }
    // Resizes; new keys are all zero (weights too).
    bool allocKeyFrames(uint32_t count);
    // Copies the keys into destination (a NaN key stays zero there).
    bool copyKeyFrames(KeyFrameSequence& destination) const;
    // Resamples count frames from startFrame into destination as spline keys from frame 0,
    // then reduces it. Evaluation moves this sequence's hint only, so it is const.
    bool copyKeyFramesRange(KeyFrameSequence& destination, uint32_t startFrame, uint32_t count) const;

    // Sets the value of the key at the frame (keeping its style and weights; false when
    // the value is the same) or inserts a key in frame order. False for a NaN value.
    bool setValueAtFrameIndex(double value, uint32_t frame, KeyFrameInterpolationStyle style);
    // One key when every value lies within 1e-9 of the first; true when it reduced.
    bool reduceTrack();

    // The first key i with key[i].frame <= position <= key[i + 1].frame.
    bool nearestKeyFrameIndexBeforeFramePercent(float position, uint32_t* index) const;
    // The value at a position: the end values beyond the ends, else the segment's style.
    // False, value untouched, without keys or when no segment holds the position (keys out
    // of order or of an unknown style).
    bool evaluateKeyFramesAtFramePercent(float position, double* value);
    // evaluateKeyFramesAtFramePercent without moving the hint; fallback when it yields nothing.
    double valueAtFrame(double position, double fallback) const;

    static double evaluateStep(float position, const KeyFrame& left, const KeyFrame& right);
    static double evaluateLinear(float position, const KeyFrame& left, const KeyFrame& right);
    // The curve through left and right with previous and next as the tangents' neighbours.
    static double evaluateCurve(float position, const KeyFrame& previous, const KeyFrame& left,
                                const KeyFrame& right, const KeyFrame& next);

    void write(Serializer& serializer) const;
    // Empties the sequence, then reads a "KFData" block when one is next and the "kfval"
    // blocks that follow it; a missing key is logged and ends the read.
    void read(Serializer& serializer);

    uint64_t totalDataSize() const { return 4 + 32ull * mKeys.size(); }
    // False (logged) unless expectedSize is totalDataSize, the size written.
    bool packData(void* buffer, uint64_t expectedSize) const;
    // Always true; a buffer too short for the count it claims changes nothing.
    bool unPackData(const void* buffer, uint64_t size);

private:
    bool evaluateWithHint(float position, double* value, uint32_t* hint) const;

    std::vector<KeyFrame> mKeys;
    uint32_t mSearchHint = 1;
};

}  // namespace qorv
