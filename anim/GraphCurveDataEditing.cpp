// The curve's edits: deleting, moving and restyling its selected keys, and its tangent
// handles.

#include "anim/GraphCurveData.h"

#include "anim/AnimatedProperty.h"
#include "anim/Timeline.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Hands back a reference even when the curve has no timeline, so callers can read its fields
// without a null test. The fallback is one default-built object shared by every such call.
const Timeline& graphEditTimeline(const Timeline* timeline)
{
    static const Timeline defaults;
    return timeline ? *timeline : defaults;
}

// The direction scaled to 40 pixels on screen, added to the key's point.
void graphEditHandleEnd(const float key[2], float dx, float dy, float width, float height, float out[2])
{
    // Directions are fractions of the graph, so they are turned into pixels before measuring. With
    // dx 0.1, dy 0 and width 800 the length is 80, the scale 0.5, and the end lies 0.05 from the
    // key, which is 40 pixels.
    const float length = std::sqrt(dx * width * dx * width + dy * height * dy * height);
    // A direction of zero length puts the handle end on the key itself instead of dividing by
    // zero.
    const float scale = length > 0.0f ? 40.0f / length : 0.0f;
    out[0] = key[0] + dx * scale;
    out[1] = key[1] + dy * scale;
}

}  // namespace

void GraphCurveData::deleteSelectedKeyFrames()
{
    if (!allowEdits() || !property)
        return;
    // The key index is asked for again on each pass, because every deletion moves the later keys
    // down by one.
    for (uint32_t i = 0; i < selectedFrames.size(); ++i) {
        uint32_t keyIndex = 0;
        if (!selectedKnotKeyFrameIndex(i, keyIndex)) {
            Log::warn("PropertyCurveEditor::deleteSelectedKeyFrames invalid selection - bad knot index");
            continue;
        }
        property->sequence.deleteKeyFrames(keyIndex, 1);
    }
    clearSelection();
}

// Moves only the remembered frames, not the keys; shiftSelectionFrames calls it once the keys
// themselves are written. The sum is taken in 64 bits and clamped, so frame 3 with delta -5
// becomes 0 instead of wrapping.
bool GraphCurveData::shiftSelectionFrameIndices(int32_t delta)
{
    for (uint32_t& frame : selectedFrames)
        frame = uint32_t(std::clamp<int64_t>(int64_t(frame) + delta, 0, UINT32_MAX));
    return true;
}

// Both ends of the range are inclusive, and each frame is tested at its place before the move.
bool GraphCurveData::shiftSelectionFrameIndicesWithinRange(uint32_t first, uint32_t last, int32_t delta)
{
    for (uint32_t& frame : selectedFrames)
        if (frame >= first && frame <= last)
            frame = uint32_t(std::clamp<int64_t>(int64_t(frame) + delta, 0, UINT32_MAX));
    return true;
}

// Answers true when editing is not possible as well, so a caller that stops on true needs no
// separate case. An empty selection overlaps nothing.
bool GraphCurveData::dragSelectionWouldOverlap(int32_t delta)
{
    if (!allowEdits() || !property)
        return true;
    if (selectedFrames.empty())
        return false;
    checkSelectionLengths("dragSelectionWouldOverlap");
    const std::vector<KeyFrame>& keys = property->sequence.keys();
    const uint32_t count = uint32_t(keys.size());
    const int64_t total = graphEditTimeline(mTimeline).totalFrames;
    for (size_t i = 0; i < selectedKeys.size(); ++i) {
        const uint32_t k = selectedKeys[i];
        if (k >= count)
            return true;
        const int64_t moved = int64_t(keys[k].frame) + delta;
        if (moved < 0 || moved >= total)
            return true;
        // Selected neighbours move along; unselected ones may not be reached or passed.
        const bool previousCounts = i > 0 ? k - selectedKeys[i - 1] >= 2 : k != 0;
        // With keys at 10, 20 and 30 and only the middle one selected, delta -9 gives 11 and
        // passes, while -10 gives 10 and is refused. The index gap tells whether an unselected key
        // sits between: selected keys 1 and 3 differ by 2, so key 2 counts. This relies on
        // selectedKeys being in ascending order.
        if (previousCounts && k > 0 && moved <= int64_t(keys[k - 1].frame))
            return true;
        // The last selected key has no selected neighbour after it, so any following key counts as
        // an obstacle.
        const bool nextCounts =
            selectedKeys.size() >= 2 && i + 1 < selectedKeys.size() ? selectedKeys[i + 1] - k >= 2 : k + 1 < count;
        if (nextCounts && k + 1 < count && moved >= int64_t(keys[k + 1].frame))
            return true;
    }
    return false;
}

// The whole selection is tested before the first key is written, so a refused move leaves both
// keys and selection as they were.
bool GraphCurveData::shiftSelectionFrames(int32_t delta)
{
    if (!allowEdits() || !property)
        return false;
    checkSelectionLengths("shiftSelectionFrames");
    // Keys never swap places or leave the sequence.
    if (dragSelectionWouldOverlap(delta))
        return false;
    for (const uint32_t k : selectedKeys) {
        KeyFrame key = property->sequence.getKeyFrame(k);
        // The cast cannot wrap, since the overlap test has already refused negative results and
        // those at or past the timeline's total.
        key.frame = uint32_t(int64_t(key.frame) + delta);
        property->sequence.overwriteKeyFrame(k, key);
    }
    return shiftSelectionFrameIndices(delta);
}

bool GraphCurveData::shiftSelectionValues(float pixels)
{
    if (!allowEdits() || !property)
        return false;
    checkSelectionLengths("shiftSelectionValues");
    // Value units per pixel times the drag: a range of 0 to 10 over 200 pixels turns a drag of 20
    // pixels into 1.0.
    const float delta = (valueMax - valueMin) / renderBounds.getHeight() * pixels;
    bool written = false;
    for (const uint32_t k : selectedKeys) {
        if (k >= property->sequence.numKeyFrames())
            continue;
        KeyFrame key = property->sequence.getKeyFrame(k);
        double value = key.value;
        // Only the direction of the drag matters here: upward amounts give 1, zero or negative
        // ones give 0.
        if (booleanLike()) {
            value = pixels > 0.0f ? 1.0 : 0.0;
        } else {
            const float step = property->valueStep;
            // The change, not the resulting value, is cut to whole steps towards zero. With step
            // 0.25 a delta of 0.6 adds 0.5, and 0.2 adds nothing.
            value += step != 0.0f ? double(std::trunc(delta / step) * step) : double(delta);
            // Equal limits mean the property is unbounded.
            if (property->minValue != property->maxValue)
                value = std::clamp(value, double(property->minValue), double(property->maxValue));
        }
        if (!std::isfinite(value))
            continue;
        key.value = value;
        // The write stands left of the "or" so that it still runs for later keys once one has
        // succeeded.
        written = property->sequence.overwriteKeyFrame(k, key) || written;
    }
    return written;
}

bool GraphCurveData::setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle style)
{
    if (!allowEdits() || !property)
        return false;
    KeyFrameSequence& sequence = property->sequence;
    // Slopes from the curve before any key changes.
    std::vector<double> slopes(selectedFrames.size(), 0.0);
    for (size_t i = 0; i < selectedFrames.size(); ++i) {
        const double f = selectedFrames[i];
        // Central difference over 0.02 frames, giving value change per frame: a rise of 0.04
        // across the gap is a slope of 2. Restyling one key can bend the curve around its
        // neighbours, hence the separate pass.
        slopes[i] = (sequence.valueAtFrame(f + 0.01, 0.0) - sequence.valueAtFrame(f - 0.01, 0.0)) / 0.02;
    }
    bool changed = false;
    for (uint32_t i = 0; i < selectedFrames.size(); ++i) {
        uint32_t k = 0;
        if (!selectedKnotKeyFrameIndex(i, k))
            continue;
        KeyFrame key = sequence.getKeyFrame(k);
        // A key already in this style is left alone, which keeps weights set by dragging its
        // handles.
        if (key.lerptype == style)
            continue;
        key.lerptype = style;
        if (style == KeyFrameInterpolationStyle::Linear || style == KeyFrameInterpolationStyle::Spline) {
            // Weight 1 leaves the handle direction unscaled in getSplineHandles.
            key.weighIn = key.weighOut = 1.0;
        } else if (style == KeyFrameInterpolationStyle::SplineBreak) {
            const double s = slopes[i];
            // The slope is stretched over the distance to the neighbour: 0.5 per frame with the
            // previous key 10 frames back gives 5. A first or last key has no such distance on its
            // open side and takes the bare slope.
            key.weighIn = k > 0 ? s * (double(key.frame) - sequence.keys()[k - 1].frame) : s;
            key.weighOut = k + 1 < sequence.numKeyFrames() ? s * (double(sequence.keys()[k + 1].frame) - key.frame) : s;
        }
        changed = sequence.overwriteKeyFrame(k, key) || changed;
    }
    return changed;
}

// Works for exactly one selected spline key with a neighbour on each side. The result is written
// only on success, and the grabbed flags in it are not touched.
bool GraphCurveData::getSplineHandles(SplineHandles* out, bool useWeights) const
{
    if (!out || !property || selectedFrames.size() != 1)
        return false;
    uint32_t k = 0;
    if (!selectedKnotKeyFrameIndex(0, k))
        return false;
    const std::vector<KeyFrame>& keys = property->sequence.keys();
    if (k == 0 || k + 1 >= keys.size())
        return false;
    const KeyFrame& key = keys[k];
    if (key.lerptype != KeyFrameInterpolationStyle::Spline && key.lerptype != KeyFrameInterpolationStyle::SplineBreak)
        return false;
    float p[2], c[2], n[2];
    graphPosXYFromValueAndFrame(float(keys[k - 1].value), keys[k - 1].frame, p[0], p[1]);
    graphPosXYFromValueAndFrame(float(key.value), key.frame, c[0], c[1]);
    graphPosXYFromValueAndFrame(float(keys[k + 1].value), keys[k + 1].frame, n[0], n[1]);
    // Both directions follow the line between the two neighbours, not lines through the key.
    // Neighbours at (0.2, 0.3) and (0.6, 0.5) give (-0.4, -0.2) inwards and (0.4, 0.2) outwards.
    float in[2] = {p[0] - n[0], p[1] - n[1]};
    float outDir[2] = {n[0] - p[0], n[1] - p[1]};
    if (key.lerptype == KeyFrameInterpolationStyle::Spline && useWeights) {
        // Only the vertical part is weighted, so a weight changes the handle's steepness; its
        // length is set to 40 pixels afterwards.
        in[1] *= float(key.weighIn);
        outDir[1] *= float(key.weighOut);
    } else if (key.lerptype == KeyFrameInterpolationStyle::SplineBreak) {
        const Timeline& timeline = graphEditTimeline(mTimeline);
        // Each side is read from the curve one frame away, so the two handles may point in
        // unrelated directions. useWeights has no effect on this style.
        const float a = valueAt(float(key.frame) - 1.0f), here = valueAt(float(key.frame)),
                    b = valueAt(float(key.frame) + 1.0f);
        const float range = float(timeline.selectedEnd) - float(timeline.selectedStart);
        in[0] = -1.0f / range;
        in[1] = (a - here) / (valueMax - valueMin);
        outDir[0] = 1.0f / range;
        outDir[1] = (b - here) / (valueMax - valueMin);
    }
    out->keyPoint[0] = c[0];
    out->keyPoint[1] = c[1];
    const float width = renderBounds.getWidth(), height = renderBounds.getHeight();
    graphEditHandleEnd(c, in[0], in[1], width, height, out->inHandle);
    graphEditHandleEnd(c, outDir[0], outDir[1], width, height, out->outHandle);
    out->keyIndex = k;
    return true;
}

// Refreshes the stored handles, then marks those within tolerance pixels of the click on both
// axes. This has to come before dragSplineHandles, which reads the key index and grabbed flags
// left here.
bool GraphCurveData::clickSplineHandles(float u, float w, float tolerance)
{
    if (!allowEdits() || !getSplineHandles(&handles, true))
        return false;
    const float tu = tolerance / renderBounds.getWidth(), tw = tolerance / renderBounds.getHeight();
    handles.outGrabbed = std::fabs(handles.outHandle[0] - u) <= tu && std::fabs(handles.outHandle[1] - w) <= tw;
    handles.inGrabbed = std::fabs(handles.inHandle[0] - u) <= tu && std::fabs(handles.inHandle[1] - w) <= tw;
    if (handles.outGrabbed || handles.inGrabbed)
        return dragSplineHandles(u, w);
    return false;
}

bool GraphCurveData::dragSplineHandles(float u, float w)
{
    if (!allowEdits() || !property)
        return false;
    const uint32_t k = handles.keyIndex;
    if (k >= property->sequence.numKeyFrames())
        return false;
    // Unweighted handles serve as the reference from which a Spline weight is worked out below.
    SplineHandles plain;
    if (!getSplineHandles(&plain, false))
        return false;
    KeyFrame key = property->sequence.getKeyFrame(k);
    float kx = 0, ky = 0;
    graphPosXYFromValueAndFrame(float(key.value), key.frame, kx, ky);
    const float dx = kx - u;
    // The in handle stays left of its key, the out handle right of it.
    if ((handles.inGrabbed && dx < 0.0f) || (handles.outGrabbed && dx > 0.0f))
        return false;
    // A cursor straight above or below the key would make the slopes below divide by almost zero.
    if (dx > -1e-7f && dx < 1e-7f)
        return false;
    if (key.lerptype == KeyFrameInterpolationStyle::SplineBreak) {
        const Timeline& timeline = graphEditTimeline(mTimeline);
        const float cursorValue = valueMin + w * (valueMax - valueMin);
        // The cursor's horizontal fraction is mapped onto the selected time span: at 30 fps,
        // frames 0 to 60 span 0 to 2 seconds, so u 0.75 is 1.5 seconds.
        const float s0 = float(timeline.selectedStart) / timeline.fps, s1 = float(timeline.selectedEnd) / timeline.fps;
        const float keyTime = float(key.frame) / timeline.fps, cursorTime = s0 + u * (s1 - s0);
        const double slope = double(float(key.value) - cursorValue) / double(keyTime - cursorTime);
        if (handles.inGrabbed)
            key.weighIn = slope;
        else if (handles.outGrabbed)
            key.weighOut = slope;
    } else if (key.lerptype == KeyFrameInterpolationStyle::Spline && (handles.inGrabbed || handles.outGrabbed)) {
        const float* h = handles.inGrabbed ? plain.inHandle : plain.outHandle;
        const float cursorSlope = (ky - w) / dx;
        const float plainSlope = (ky - h[1]) / (kx - h[0]);
        // Reverses the weighting in getSplineHandles: a cursor slope of 1 against a plain slope of
        // 0.5 gives weight 2. A flat plain handle has no usable ratio and gets 1. Both sides share
        // the weight, so the tangent stays unbroken.
        const double weight = ky - h[1] == 0.0f ? 1.0 : double(cursorSlope / plainSlope);
        key.weighIn = key.weighOut = weight;
    }
    // A weight that is not a number is refused by the sequence.
    if (!property->sequence.overwriteKeyFrame(k, key))
        return false;
    // The grabbed handle takes the cursor's position, so it need not be 40 pixels from the key
    // until the handles are computed again.
    if (handles.inGrabbed) {
        handles.inHandle[0] = u;
        handles.inHandle[1] = w;
    }
    if (handles.outGrabbed) {
        handles.outHandle[0] = u;
        handles.outHandle[1] = w;
    }
    return true;
}

// Scaled copies are collected first, then the old keys are deleted and the copies inserted, so a
// key moving onto another selected key's old frame does not collide with it.
void GraphCurveData::applyKeyFrameScaler(const KeyFrameScaler* scaler)
{
    if (!scaler || !scaler->isScaling() || !allowEdits() || !property)
        return;
    if (SetUndoHintHook)
        SetUndoHintHook("Scale Keyframes");
    const Timeline& timeline = graphEditTimeline(mTimeline);
    std::vector<KeyFrame> moved;
    for (uint32_t i = 0; i < selectedFrames.size(); ++i) {
        uint32_t k = 0;
        if (!selectedKnotKeyFrameIndex(i, k))
            continue;
        KeyFrame key = property->sequence.getKeyFrame(k);
        const uint32_t original = key.frame;
        float position = float(key.frame);
        scaler->scaleKeyFrame(key, position);
        // A box of one frame's width has no time to scale: the key keeps its frame.
        uint32_t frame = std::isfinite(position) ? timeline.getClosestFrameIndexAtTime(position / timeline.fps, false)
                                                 : original;
        // Keys that land on the same or an earlier frame are pushed on by one: 12, 12, 13 becomes
        // 12, 13, 14.
        if (!moved.empty() && moved.back().frame >= frame)
            frame = moved.back().frame + 1;
        key.frame = frame;
        moved.push_back(key);
    }
    // This also clears the selection, which is built up again from the new frames below.
    deleteSelectedKeyFrames();
    for (const KeyFrame& key : moved)
        property->sequence.setValueAtFrameIndex(key.value, key.frame, key.lerptype);
    // The weights come back with the whole record.
    for (const KeyFrame& key : moved) {
        const std::vector<KeyFrame>& keys = property->sequence.keys();
        // Keys are found by frame, because the insertions may have changed their indices.
        for (uint32_t k = 0; k < keys.size(); ++k)
            if (keys[k].frame == key.frame) {
                property->sequence.overwriteKeyFrame(k, key);
                break;
            }
        selectKeyFrame(key.frame, true);
    }
    const std::vector<KeyFrame>& keys = property->sequence.keys();
    // Equal frames are reported too. The check only logs; other edits here treat index neighbours
    // as neighbours in time, so they depend on this order.
    for (size_t k = 1; k < keys.size(); ++k)
        if (keys[k].frame <= keys[k - 1].frame)
            Log::warn("GraphCurveData::applyKeyFrameScaler - scaled keyframes out of order?");
}

}  // namespace qorv
