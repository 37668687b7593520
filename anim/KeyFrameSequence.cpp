/*
 * Edits, evaluates and stores the keys of one animated value. Evaluation has one path:
 * evaluateWithHint finds the segment whose two keys enclose the position and applies the linear,
 * step or curve formula named by the left key's style. evaluateKeyFramesAtFramePercent lends that
 * search the member hint, while the const callers lend a local one and so leave the sequence as it
 * was. The hint is checked against the keys at each use, so edits need not reset it. The binary
 * searches rely on rising frames.
 */
#include "anim/KeyFrameSequence.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Gate for addKeyframe and overwriteKeyFrame, and through them for append, copy and read. A stored
// NaN would spread into each curve that uses the key as an end or as a neighbour. Infinities pass.
bool keyFrameHoldsNaN(const KeyFrame& key)
{
    return std::isnan(key.value) || std::isnan(key.weighIn) || std::isnan(key.weighOut);
}

// evaluateWithHint sends the styles it has no case for to the curve formula, so this test has to
// come first: style 9 would otherwise be drawn as a spline.
bool keyFrameStyleKnown(KeyFrameInterpolationStyle style) { return uint32_t(style) <= 3; }

// The curve of a segment from left to right. The neighbours' frames are doubles since the
// virtual key before a first key at frame 0 sits at -1.
double keyFrameCurve(double x, double previousFrame, double previousValue, const KeyFrame& left,
                     const KeyFrame& right, double nextFrame, double nextValue)
{
    const double leftFrame = left.frame, rightFrame = right.frame;
    const double d = rightFrame - leftFrame;
    if (d == 0.0)  // only keys added out of order share a frame
        return right.value;
    // The two control values lie outside the segment and set the slopes at its ends. For Spline
    // the left slope works out as weighOut * (right.value - previousValue) / (rightFrame -
    // previousFrame), the direction between the neighbours. The right end mirrors it with weighIn
    // and the next key.
    double controlLeft, knotLeft, controlRight, knotRight;
    if (left.lerptype == KeyFrameInterpolationStyle::SplineBreak) {
        // The weight is itself the rise over one segment length, a slope of weighOut / d. The
        // previous key plays no part, so the tangents on the two sides of a key can differ.
        controlLeft = left.value - left.weighOut;
        knotLeft = leftFrame - d;
    } else {
        controlLeft = left.value - (right.value - previousValue) * left.weighOut;
        knotLeft = previousFrame - d;
    }
    if (right.lerptype == KeyFrameInterpolationStyle::SplineBreak) {
        controlRight = right.value + right.weighIn;
        knotRight = rightFrame + d;
    } else {
        controlRight = right.value - (left.value - nextValue) * right.weighIn;
        knotRight = nextFrame + d;
    }
    // At leftFrame a is 1 and b is 0, at rightFrame b is 1 and c is 0, so the curve meets both
    // keys. With (0, 0), (10, 10) and flat ends, x = 5 gives a1, a2, a3 = 0, 5, 10, then b1 = 2.5,
    // b2 = 7.5 and the result 5.
    const double a = (x - knotLeft) / (leftFrame - knotLeft);
    const double b = (x - leftFrame) / d;
    const double c = (x - rightFrame) / (knotRight - rightFrame);
    const double a1 = (1.0 - a) * controlLeft + a * left.value;
    const double a2 = (1.0 - b) * left.value + b * right.value;
    const double a3 = (1.0 - c) * right.value + c * controlRight;
    const double b1 = (1.0 - b) * a1 + b * a2;
    const double b2 = (1.0 - b) * a2 + b * a3;
    const double result = (1.0 - b) * b1 + b * b2;
    // Large values or weights can overshoot what a float holds; the clamp keeps the result within
    // its range.
    return std::clamp(result, -double(FLT_MAX), double(FLT_MAX));
}

}  // namespace

KeyFrame KeyFrameSequence::getKeyFrame(uint32_t index) const
{
    if (index >= mKeys.size()) {
        Log::warn("WARNING: KeyFrameSequence::getKeyFrame Request for keyframe at index %i exceeds max %i\n",
                  int(index), int(mKeys.size()));
        return KeyFrame{};
    }
    return mKeys[index];
}

bool KeyFrameSequence::addKeyframe(const KeyFrame& key)
{
    if (keyFrameHoldsNaN(key))
        return false;
    mKeys.push_back(key);
    return true;
}

bool KeyFrameSequence::appendKeyFrame(KeyFrame key)
{
    // An equal frame is refused too: after a last key at 20, frame 20 is dropped and 21 is taken.
    if (!mKeys.empty() && mKeys.back().frame >= key.frame) {
        Log::warn("WARNING: KeyFrameSequence::appendKeyFrame dropping keyframe - %i out of order, expected > %i",
                  int(key.frame), int(mKeys.back().frame));
        return false;
    }
    return addKeyframe(key);
}

bool KeyFrameSequence::overwriteKeyFrame(uint32_t index, KeyFrame key)
{
    if (keyFrameHoldsNaN(key))
        return false;
    if (index >= mKeys.size()) {
        Log::error("INTERNAL ERROR: AnimatedProperty::overwriteKeyFrame keyframe index %i exceeds max %i\n",
                   int(index), int(mKeys.size()));
        return false;
    }
    mKeys[index] = key;
    return true;
}

bool KeyFrameSequence::deleteKeyFrames(uint32_t first, uint32_t count)
{
    // first equal to the size is accepted and removes nothing. The count is then cut to what is
    // left, so with 3 keys, first 2 and count 100 remove one key and the erase never runs past the
    // end.
    if (first > mKeys.size())
        return false;
    const uint64_t n = std::min<uint64_t>(count, mKeys.size() - first);
    mKeys.erase(mKeys.begin() + first, mKeys.begin() + int64_t(first + n));
    return true;
}

bool KeyFrameSequence::allocKeyFrames(uint32_t count)
{
    // A default key has weights of 1, hence the explicit zeros. Keys already below count survive
    // the resize, and a smaller count drops the tail.
    KeyFrame zero;
    zero.weighIn = zero.weighOut = 0.0;
    mKeys.resize(count, zero);
    return true;
}

bool KeyFrameSequence::copyKeyFrames(KeyFrameSequence& destination) const
{
    if (&destination == this)
        return true;
    // Cleared first because allocKeyFrames keeps existing keys; a slot whose key is refused for a
    // NaN must hold zeros, not an old key.
    destination.clearKeyFrames();
    destination.allocKeyFrames(numKeyFrames());
    for (uint32_t i = 0; i < numKeyFrames(); ++i)
        destination.overwriteKeyFrame(i, mKeys[i]);
    return true;
}

bool KeyFrameSequence::copyKeyFramesRange(KeyFrameSequence& destination, uint32_t startFrame, uint32_t count) const
{
    if (&destination == this) {  // resample from a copy: the destination is emptied first
        const KeyFrameSequence source = *this;
        return source.copyKeyFramesRange(destination, startFrame, count);
    }
    destination.clearKeyFrames();
    if (count == 0 || mKeys.empty())
        return true;
    uint32_t hint = 1;
    for (uint32_t i = 0; i < count; ++i) {
        // The frame is summed in double, so startFrame + i cannot wrap. A frame that no segment
        // answers for is stored as 0, which keeps the destination's frames without gaps.
        double value = 0.0;
        if (!evaluateWithHint(float(double(startFrame) + i), &value, &hint))
            value = 0.0;
        destination.setValueAtFrameIndex(value, i, KeyFrameInterpolationStyle::Spline);
    }
    destination.reduceTrack();
    return true;
}

bool KeyFrameSequence::setValueAtFrameIndex(double value, uint32_t frame, KeyFrameInterpolationStyle style)
{
    if (std::isnan(value)) {
        Log::error("Internal Error: Attempt to set invalid keyframe value at frame %i", int(frame));
        return false;
    }
    // Importers add keys in frame order: the end is tried first.
    auto at = mKeys.end();
    if (!mKeys.empty() && mKeys.back().frame >= frame)
        at = std::lower_bound(mKeys.begin(), mKeys.end(), frame,
                              [](const KeyFrame& key, uint32_t f) { return key.frame < f; });
    if (at != mKeys.end() && at->frame == frame) {
        // The equality test lets a caller learn that nothing changed. The style argument matters
        // for a new key alone.
        if (at->value == value)
            return false;
        at->value = value;
        return true;
    }
    KeyFrame key;
    key.value = value;
    key.lerptype = style;
    key.frame = frame;
    mKeys.insert(at, key);
    return true;
}

bool KeyFrameSequence::reduceTrack()
{
    if (mKeys.size() < 2)
        return false;
    // Values are compared with the first one, not with their neighbour, so a slow drift is not
    // mistaken for a constant. The negated test also counts a NaN difference as a change.
    const double first = mKeys.front().value;
    for (const KeyFrame& key : mKeys)
        if (!(std::fabs(key.value - first) <= 1e-9))
            return false;
    mKeys.resize(1);
    return true;
}

bool KeyFrameSequence::nearestKeyFrameIndexBeforeFramePercent(float position, uint32_t* index) const
{
    // Written as i + 1 < size so that an empty sequence does not underflow. On a shared key the
    // earlier segment wins: with frames 5, 10, 15, position 10 gives index 0.
    for (uint64_t i = 0; i + 1 < mKeys.size(); ++i) {
        if (float(mKeys[i].frame) <= position && position <= float(mKeys[i + 1].frame)) {
            *index = uint32_t(i);
            return true;
        }
    }
    return false;
}

bool KeyFrameSequence::evaluateKeyFramesAtFramePercent(float position, double* value)
{
    return evaluateWithHint(position, value, &mSearchHint);
}

double KeyFrameSequence::valueAtFrame(double position, double fallback) const
{
    uint32_t hint = 1;
    double value = fallback;
    if (!evaluateWithHint(float(position), &value, &hint))
        return fallback;
    return value;
}

bool KeyFrameSequence::evaluateWithHint(float x, double* value, uint32_t* hint) const
{
    const uint64_t n = mKeys.size();
    if (n == 0)
        return false;
    // The ends are answered before any style is looked at. A NaN position fails both end tests and
    // later every segment, so with two or more keys it ends in false.
    if (n == 1 || x >= float(mKeys.back().frame)) {
        *value = mKeys.back().value;
        return true;
    }
    if (x <= float(mKeys.front().frame)) {
        *value = mKeys.front().value;
        return true;
    }
    // The hint holds while the position lies in its segment or the next (playing moves
    // forward a little each tick); otherwise the first key at or after the position is
    // found by halving. Keys out of order fail that search, and the scan starts at 1.
    uint64_t h = *hint;
    // h is the index of the segment's right key, hence at least 1. The h < n test catches a hint
    // left over from a longer sequence.
    const bool nearHint = h > 0 && h < n && float(mKeys[h - 1].frame) <= x &&
                          (x <= float(mKeys[h].frame) || (h + 1 < n && x <= float(mKeys[h + 1].frame)));
    if (!nearHint) {
        // The search starts at the second key because the first can never be a right end. Its
        // answer is verified below, since unordered keys make it unreliable.
        auto at = std::lower_bound(mKeys.begin() + 1, mKeys.end(), x,
                                   [](const KeyFrame& key, float position) { return float(key.frame) < position; });
        h = uint64_t(at - mKeys.begin());
        if (h >= n || !(float(mKeys[h - 1].frame) <= x && x <= float(mKeys[h].frame)))
            h = 1;
    }
    *hint = uint32_t(h);
    // The start may lie one segment early when the hint was accepted for the next one, so the scan
    // walks on. It also steps over segments of an unknown style.
    for (uint64_t i = h; i < n; ++i) {
        const KeyFrame& left = mKeys[i - 1];
        const KeyFrame& right = mKeys[i];
        if (!(float(left.frame) <= x && x <= float(right.frame)) || !keyFrameStyleKnown(left.lerptype))
            continue;
        *hint = uint32_t(i);
        switch (left.lerptype) {
        case KeyFrameInterpolationStyle::Linear: *value = evaluateLinear(x, left, right); break;
        case KeyFrameInterpolationStyle::Step: *value = evaluateStep(x, left, right); break;
        default: {
            // Virtual keys beyond the ends flatten the curve there.
            const double previousFrame = i >= 2 ? double(mKeys[i - 2].frame) : double(left.frame) - 1.0;
            // Borrowing the right key's value makes right.value - previousValue zero, so a
            // Spline's left control equals the key's own value and the curve starts flat. The next
            // key does the same at the far end.
            const double previousValue = i >= 2 ? mKeys[i - 2].value : right.value;
            const double nextFrame = i + 1 < n ? double(mKeys[i + 1].frame) : double(right.frame) + 1.0;
            const double nextValue = i + 1 < n ? mKeys[i + 1].value : left.value;
            *value = keyFrameCurve(x, previousFrame, previousValue, left, right, nextFrame, nextValue);
            break;
        }
        }
        return true;
    }
    return false;
}

double KeyFrameSequence::evaluateStep(float position, const KeyFrame& left, const KeyFrame& right)
{
    // The right frame already yields the right value, so a position on a key gives the same result
    // whichever of its two segments the search picked.
    return position >= float(right.frame) ? right.value : left.value;
}

double KeyFrameSequence::evaluateLinear(float position, const KeyFrame& left, const KeyFrame& right)
{
    if (right.frame == left.frame)  // only keys added out of order share a frame
        return right.value;
    // Both frames become floats before the subtraction, which would otherwise be unsigned and
    // could wrap.
    const float t = (position - float(left.frame)) / (float(right.frame) - float(left.frame));
    return (1.0 - double(t)) * left.value + double(t) * right.value;
}

double KeyFrameSequence::evaluateCurve(float position, const KeyFrame& previous, const KeyFrame& left,
                                       const KeyFrame& right, const KeyFrame& next)
{
    return keyFrameCurve(position, previous.frame, previous.value, left, right, next.frame, next.value);
}

void KeyFrameSequence::write(Serializer& serializer) const
{
    {
        // The header block holds the count alone; the keys follow as blocks of their own, the
        // sequence that read expects.
        WriteBlock block("KFData", serializer);
        block.write("numKFs", numKeyFrames());
        block.commit();
    }
    for (const KeyFrame& key : mKeys) {
        WriteBlock block("kfval", serializer);
        // Five fields over the one 32-byte record.
        block.addField(Serializer::FieldHeader{Serializer::FieldLabel("value"), 0, 8});
        // The offsets follow the memory layout of KeyFrame, where lerptype at 8 comes before frame
        // at 12. They must change together with that struct, because the whole record is copied at
        // once.
        block.addField(Serializer::FieldHeader{Serializer::FieldLabel("frame"), 12, 4});
        block.addField(Serializer::FieldHeader{Serializer::FieldLabel("lerptype"), 8, 4});
        block.addField(Serializer::FieldHeader{Serializer::FieldLabel("weighIn"), 16, 8});
        block.addField(Serializer::FieldHeader{Serializer::FieldLabel("weighOut"), 24, 8});
        if (uint8_t* bytes = block.reserveData(sizeof(KeyFrame)))
            std::memcpy(bytes, &key, sizeof(KeyFrame));
        block.commit();
    }
}

void KeyFrameSequence::read(Serializer& serializer)
{
    mKeys.clear();
    mSearchHint = 1;
    // Peeked, so that a sequence never stored takes no block of what follows.
    if (!serializer.nextBlockIs("KFData"))
        return;
    uint32_t count = 0;
    {
        ReadBlock block("KFData", serializer);
        block.read("numKFs", &count);
    }
    // No reservation by the stored count: a hostile count stops at the first missing key.
    for (uint32_t i = 0; i < count; ++i) {
        if (!serializer.nextBlockIs("kfval")) {
            Log::error("ERROR in KeyFrameSequence::read - Missing expected keyframe %i of %i\n", int(i), int(count));
            return;
        }
        ReadBlock block("kfval", serializer);
        // Fresh for each block, so a field missing from the stored table keeps its default instead
        // of the previous key's value.
        KeyFrame key;
        block.read("value", &key.value);
        block.read("frame", &key.frame);
        block.read("lerptype", &key.lerptype);
        block.read("weighIn", &key.weighIn);
        block.read("weighOut", &key.weighOut);
        // A refused NaN key is skipped and reading goes on, so the sequence can end up shorter
        // than count.
        addKeyframe(key);
    }
}

bool KeyFrameSequence::packData(void* buffer, uint64_t expectedSize) const
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t offset = 0;
    if (expectedSize >= 4) {
        const uint32_t count = numKeyFrames();
        std::memcpy(out, &count, 4);
        offset = 4;
    }
    const uint64_t bytes = 32ull * mKeys.size();
    // With two keys the total is 68. At 67 the records do not fit and offset stays 4; at 69 they
    // are copied but offset stops at 68. Both fail the test below.
    if (offset + bytes <= expectedSize) {
        if (bytes)
            std::memcpy(out + offset, mKeys.data(), bytes);
        offset += bytes;
    }
    // Also when nothing fitted: a buffer of the wrong size never passes for the packed keys.
    if (offset != expectedSize || offset != totalDataSize()) {
        Log::warn("KeyFrameSequence::packData - offset %i expectedSize %i\n", int(offset), int(expectedSize));
        return false;
    }
    return true;
}

bool KeyFrameSequence::unPackData(const void* buffer, uint64_t size)
{
    // The records are copied as raw bytes, so the buffer needs no alignment. Bytes after the last
    // claimed record are ignored.
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t count = 0;
    uint64_t start = 0;
    if (size >= 4) {
        std::memcpy(&count, in, 4);
        start = 4;
    }
    // In 64 bits, before anything is allocated.
    if (32ull * count + start > size)
        return true;
    mKeys.resize(count);
    if (count)
        std::memcpy(static_cast<void*>(mKeys.data()), in + start, 32ull * count);
    mSearchHint = 1;
    return true;
}

}  // namespace qorv
