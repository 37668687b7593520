/*
 * Turns frames and values of one curve into normalised graph coordinates and back, fits the
 * displayed value range and keeps the key selection. setRenderBounds has to run before the
 * mappings and hit tests fit the screen, as it sets renderBounds, valueMin and valueMax, which
 * they divide by. The selection is stored twice, as frames and as key indices at matching
 * positions. Toggling changes the frames and refreshKeyFrameIndices rebuilds the indices;
 * refreshFrameIndices goes the other way, for when keys have moved but kept their indices.
 */
#include "anim/GraphCurveData.h"

#include "anim/AnimatedProperty.h"
#include "anim/Timeline.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

bool (*GraphCurveData::ObjectLockedHook)(uint64_t objectId) = nullptr;
void (*GraphCurveData::SetUndoHintHook)(const char* label) = nullptr;
AnimatedPropertySet* (*GraphCurveData::LinkedPropertiesHook)(uint64_t, bool, const std::string&) = nullptr;

namespace {

// Mapping without a timeline: the timeline's defaults.
const Timeline& graphCurveTimeline(const Timeline* timeline)
{
    static const Timeline defaults;
    return timeline ? *timeline : defaults;
}

struct GraphCurveNamedColor {
    const char* name;
    float r, g, b;
    const char* label;  // null: the name
};

// The comparison is exact, case included. Rotation and Scale share their colours, so only the
// label tells those curves apart.
constexpr GraphCurveNamedColor kGraphCurveColors[] = {
    {"Translation X", 1.0f, 0.5f, 0.5f, "Tx"}, {"Translation Y", 0.5f, 1.0f, 0.5f, "Ty"},
    {"Translation Z", 0.5f, 0.5f, 1.0f, "Tz"}, {"Rotation X", 0.0f, 1.0f, 1.0f, "Rx"},
    {"Rotation Y", 1.0f, 0.0f, 1.0f, "Ry"},    {"Rotation Z", 1.0f, 1.0f, 0.0f, "Rz"},
    {"Scale X", 0.0f, 1.0f, 1.0f, "Sx"},       {"Scale Y", 1.0f, 0.0f, 1.0f, "Sy"},
    {"Scale Z", 1.0f, 1.0f, 0.0f, "Sz"},       {"R", 1.0f, 0.1f, 0.1f, nullptr},
    {"Red", 1.0f, 0.1f, 0.1f, nullptr},        {"G", 0.1f, 1.0f, 0.1f, nullptr},
    {"Green", 0.1f, 1.0f, 0.1f, nullptr},      {"B", 0.1f, 0.1f, 1.0f, nullptr},
    {"Blue", 0.1f, 0.1f, 1.0f, nullptr},       {"Alpha", 1.0f, 1.0f, 1.0f, nullptr},
};

}  // namespace

// Inside the initialiser list the names mean the parameters, not the members. A material curve
// keeps id 0 and an object curve an empty materialName, so one of the two identities is in use.
GraphCurveData::GraphCurveData(AnimatedProperty* property, const Timeline* timeline, uint64_t objectId,
                               bool linkedToMaterial, const std::string& materialName)
    : objectId(linkedToMaterial ? 0 : objectId),
      linkedToMaterial(linkedToMaterial),
      materialName(linkedToMaterial ? materialName : std::string()),
      property(property),
      mTimeline(timeline)
{
    colorAndLabelForName(property ? property->name : std::string(), color, label);
}

AnimatedPropertySet* GraphCurveData::getLinkedProperties() const
{
    return LinkedPropertiesHook ? LinkedPropertiesHook(objectId, linkedToMaterial, materialName) : nullptr;
}

bool GraphCurveData::allowEdits() const
{
    // Tested before the hook, because a material curve's objectId is 0 and names no object.
    if (linkedToMaterial)
        return true;
    return !(ObjectLockedHook && ObjectLockedHook(objectId));
}

void GraphCurveData::colorAndLabelForName(const std::string& name, float color[4], std::string& label)
{
    label = name;
    color[3] = 1.0f;
    for (const GraphCurveNamedColor& entry : kGraphCurveColors)
        if (name == entry.name) {
            color[0] = entry.r;
            color[1] = entry.g;
            color[2] = entry.b;
            if (entry.label)
                label = entry.label;
            return;
        }
    // A colour of the name's own, the same every time: bytes weighted by their position.
    const uint32_t n = uint32_t(name.size());
    uint32_t a = 0, b = 0, d = 0;  // wrapping 32-bit sums, read as signed
    for (uint32_t i = 0; i < n; ++i) {
        // The factor i * i drops the first character, so unlisted names of equal length that
        // differ only there share a colour. The cast through signed char gives the same result
        // where plain char is unsigned.
        const uint32_t e = i * (i * n) * uint32_t(int32_t(static_cast<signed char>(name[i])));
        a += e;
        b += 7 * e;
        d += 13 * e;
    }
    const int32_t r = int32_t(a) % 255, g = int32_t(b) % 255, bl = int32_t(d) % 255;
    const float sum = float(r + g + bl);
    if (sum == 0.0f) {
        // Nothing to normalise (every one-character name but R, G and B): an even grey.
        color[0] = color[1] = color[2] = 0.75f;
        return;
    }
    // s equals 2.25 / sum. For "Ab" e is 1 * 2 * 98 = 196, the remainders are 196, 97 and 253, sum
    // is 546, and the channels come to about 0.81, 0.40 and 1.04: one may pass 1.
    const float s = 0.75f / (sum / 765.0f) / 255.0f;
    color[0] = float(r) * s;
    color[1] = float(g) * s;
    color[2] = float(bl) * s;
}

bool GraphCurveData::booleanLike() const
{
    return property && property->minValue == 0.0f && property->maxValue == 1.0f && property->valueStep == 1.0f;
}

float GraphCurveData::valueAt(float frame) const
{
    if (!property)
        return 0.0f;
    return float(property->sequence.valueAtFrame(frame, property->getProperty()));
}

void GraphCurveData::setRenderBounds(const GUIRect& track, bool autoFit, const GUIRect& view, bool hasTrackAbove,
                                     bool hasTrackBelow, float valueZoom)
{
    renderBounds = track;
    float x0 = view.getX0(), x1 = view.getX1(), y0 = track.getY0(), y1 = track.getY1();
    if (!hasTrackAbove && view.getY1() > y1)
        y1 = view.getY1();
    if (!hasTrackBelow && track.getY0() >= view.getY0())
        y0 = view.getY0();
    // Must be set before the fit, which takes its sample count from the width of trackBounds.
    trackBounds = GUIRect(x0, y0, x1, y1);
    // fitMin and fitMax persist between calls, so with autoFit off the last fitted range stays in
    // use.
    if (autoFit)
        autoFitValueRangeToVisibleCurveData(fitMin, fitMax);
    const float centre = (fitMax + fitMin) * 0.5f;
    // A fit of -50 .. 50 at valueZoom 2 shows -25 .. 25; valueZoom must not be zero.
    const float half = (1.0f / valueZoom) * ((fitMax - fitMin) * 0.5f);
    valueMin = centre - half;
    valueMax = centre + half;
}

void GraphCurveData::autoFitValueRangeToVisibleCurveData(float& min, float& max) const
{
    const float oldMin = min, oldMax = max;
    min = max = 0.0f;
    const float width = trackBounds.getWidth();
    if (width < 0.0f || !property)
        return;
    if (booleanLike()) {
        // In this range 0 sits a third and 1 two thirds of the way up.
        max = 2.0f;
        min = -1.0f;
    } else {
        const Timeline& timeline = graphCurveTimeline(mTimeline);
        const float start = float(timeline.selectedStart), end = float(timeline.selectedEnd);
        // One sample per 8 pixels; a track too narrow for two samples takes only its ends.
        const float samples = std::trunc(width * 0.125f + 1.0f);
        // 800 pixels give 101 samples. The count is either 0 or at least 2, which keeps count - 1
        // below from being zero, and the cap is applied before the conversion so a huge width
        // still fits.
        const int32_t count = samples < 2.0f ? 0 : int32_t(std::min(samples, 65536.0f));
        // The first sample replaces the 0 .. 0 range, so zero is not forced into the fit of a
        // curve far from it.
        bool first = true;
        const auto widen = [&](float value) {
            if (first) {
                min = max = value;
                first = false;
            } else {
                min = std::min(min, value);
                max = std::max(max, value);
            }
        };
        for (int32_t i = 0; i < count; ++i)
            widen(valueAt(start + float(i) / float(count - 1) * (end - start)));
        widen(valueAt(start));
        widen(valueAt(end));
        // A constant curve at 5 becomes 4 .. 6 here and 3.5 .. 6.5 after the margin, which gives
        // the mapping a range to divide by.
        if (max == min) {
            max += 1.0f;
            min -= 1.0f;
        }
        const float pad = (max - min) * 0.25f;
        max += pad;
        min -= pad;
    }
    if (!std::isfinite(min) || !std::isfinite(max)) {
        min = oldMin;
        max = oldMax;
    }
}

void GraphCurveData::graphPosXYFromValueAndFrame(float value, uint32_t frame, float& u, float& w) const
{
    const Timeline& timeline = graphCurveTimeline(mTimeline);
    const float step = 1.0f / timeline.fps;
    const float s0 = float(timeline.selectedStart) * step, s1 = float(timeline.selectedEnd) * step;
    // Converted to float before subtracting, so a frame left of selectedStart gives a negative u
    // instead of wrapping. At 30 fps with 30 .. 90 selected, frame 60 gives (2 - 1) / (3 - 1) =
    // 0.5. Both ranges must be non-empty.
    u = (float(frame) * step - s0) / (s1 - s0);
    w = (value - valueMin) / (valueMax - valueMin);
}

bool GraphCurveData::calcGraphedValueAndTimeAtXY(float u, float w, float& value, float& seconds) const
{
    const Timeline& timeline = graphCurveTimeline(mTimeline);
    value = valueMin + (valueMax - valueMin) * w;
    const float s0 = float(timeline.selectedStart) / timeline.fps, s1 = float(timeline.selectedEnd) / timeline.fps;
    seconds = s0 + (s1 - s0) * u;
    // value and seconds are filled in either way; outside the graph they are extrapolated.
    return u >= 0.0f && u <= 1.0f && w >= 0.0f && w <= 1.0f;
}

bool GraphCurveData::selectedKnotFrameIndex(uint32_t i, uint32_t& frame) const
{
    if (i >= selectedFrames.size())
        return false;
    frame = selectedFrames[i];
    return true;
}

bool GraphCurveData::selectedKnotKeyFrameIndex(uint32_t i, uint32_t& keyIndex) const
{
    if (property && i < selectedFrames.size()) {
        const std::vector<KeyFrame>& keys = property->sequence.keys();
        // Searched by frame rather than read from selectedKeys, because refreshKeyFrameIndices
        // builds selectedKeys with this call.
        for (uint32_t k = 0; k < keys.size(); ++k)
            if (keys[k].frame == selectedFrames[i]) {
                keyIndex = k;
                return true;
            }
    }
    Log::warn("GraphCurveData::selectedKnotKeyFrameIndex bad selectedKnotIndex %i", int(i));
    return false;
}

bool GraphCurveData::keyFrameKnotIsSelected(uint32_t frame) const
{
    return std::find(selectedFrames.begin(), selectedFrames.end(), frame) != selectedFrames.end();
}

bool GraphCurveData::toggleSelectionState(uint32_t frame)
{
    const auto at = std::find(selectedFrames.begin(), selectedFrames.end(), frame);
    if (at != selectedFrames.end())
        selectedFrames.erase(at);
    else
        selectedFrames.push_back(frame);
    // Sorts the appended frame into place and pairs it with its key. A frame that has no key makes
    // this empty the whole selection.
    refreshKeyFrameIndices();
    return true;
}

void GraphCurveData::selectKeyFrame(uint32_t frame, bool select)
{
    if (keyFrameKnotIsSelected(frame) != select)
        toggleSelectionState(frame);
}

// Keys already selected stay so: this only adds, and the last parameter is ignored.
void GraphCurveData::toggleSelectAllKnotsWithinRange(uint32_t first, uint32_t last, bool)
{
    if (!property)
        return;
    const std::vector<KeyFrame> keys = property->sequence.keys();
    for (const KeyFrame& key : keys)
        if (key.frame >= first && key.frame <= last)
            selectKeyFrame(key.frame, true);
}

void GraphCurveData::clearSelection()
{
    selectedFrames.clear();
    selectedKeys.clear();
}

void GraphCurveData::refreshKeyFrameIndices()
{
    selectedKeys.clear();
    std::sort(selectedFrames.begin(), selectedFrames.end());
    for (uint32_t i = 0; i < selectedFrames.size(); ++i) {
        uint32_t keyIndex = 0;
        if (!selectedKnotKeyFrameIndex(i, keyIndex)) {
            Log::warn("GraphCurveData::refreshKeyFrameIndices() - invalid selection");
            // Empties the list this loop is walking, so the return has to follow at once.
            clearSelection();
            return;
        }
        selectedKeys.push_back(keyIndex);
    }
}

bool GraphCurveData::refreshFrameIndices()
{
    // Zero without a property, so any index is refused before property is dereferenced below.
    const uint32_t count = property ? property->sequence.numKeyFrames() : 0;
    if (selectedKeys.size() != selectedFrames.size())
        selectedFrames.resize(selectedKeys.size());
    for (size_t i = 0; i < selectedKeys.size(); ++i) {
        if (selectedKeys[i] >= count) {
            Log::warn("GraphCurveData::refreshFrameIndices() - invalid selection");
            clearSelection();
            return false;
        }
        selectedFrames[i] = property->sequence.keys()[selectedKeys[i]].frame;
    }
    return true;
}

bool GraphCurveData::inSelectionRange(const KeyFrame& key, float u, float w, float tolerance) const
{
    float ku = 0, kw = 0;
    graphPosXYFromValueAndFrame(float(key.value), key.frame, ku, kw);
    return inKnotSelectionRange(ku, kw, u, w, tolerance);
}

bool GraphCurveData::hitKeyFrameKnot(float u, float w, uint32_t& frame, float tolerance) const
{
    if (!property)
        return false;
    for (const KeyFrame& key : property->sequence.keys())
        if (inSelectionRange(key, u, w, tolerance)) {
            frame = key.frame;
            return true;
        }
    return false;
}

bool GraphCurveData::inKnotSelectionRange(float u1, float w1, float u2, float w2, float tolerance) const
{
    // A rectangle, not a circle: 8 pixels are 0.02 of a 400 wide track and 0.08 of a 100 high one.
    return std::fabs(u1 - u2) <= tolerance / renderBounds.getWidth() &&
           std::fabs(w1 - w2) <= tolerance / renderBounds.getHeight();
}

bool GraphCurveData::clickedCurveSample(float u, float w, float tolerance) const
{
    const Timeline& timeline = graphCurveTimeline(mTimeline);
    const float s0 = float(timeline.selectedStart) / timeline.fps, s1 = float(timeline.selectedEnd) / timeline.fps;
    const float value = valueAt((s0 + u * (s1 - s0)) * timeline.fps);
    const float curve = (value - valueMin) / (valueMax - valueMin);
    const float band = tolerance / renderBounds.getHeight() * 0.5f;
    return w - band <= curve && curve <= w + band;
}

void GraphCurveData::checkSelectionLengths(const char* who)
{
    if (selectedFrames.size() == selectedKeys.size())
        return;
    Log::warn("GraphCurveData::%s keyframeIndices out of sync?", who);
    // The frames are taken as right and the indices rebuilt from them.
    refreshKeyFrameIndices();
}

}  // namespace qorv
