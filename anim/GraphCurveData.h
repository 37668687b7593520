#pragma once

// One curve of the curve editor: the key frames of one animated property of a scene
// object or a material as a value-over-time graph inside a track, with its colour,
// label, rectangles, displayed value range and the selection of its keys, and the edits
// the editor asks for (selecting, moving, deleting and restyling keys, dragging tangent
// handles, applying the key frame scaler) and its drawing (GraphCurveDataDraw.cpp): the
// label, the value graph or on/off blocks, knots, tangent handles, value guidelines,
// separator lines and the previews of pending time and key scales.
//
// Horizontal positions map the timeline's selected range: frame f lies at
// u = (f / fps - selectedStart / fps) / (selectedEnd / fps - selectedStart / fps), so
// selectedStart is the left and selectedEnd the right edge of renderBounds. Vertical
// positions map the displayed range: w = (v - valueMin) / (valueMax - valueMin), y up.
// "Normalised" below means such (u, w) pairs. Tolerances are pixels of renderBounds.
//
// Main thread only.

#include "anim/KeyFrame.h"
#include "anim/KeyFrameScaler.h"
#include "gui/GUIRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedProperty;
class AnimatedPropertySet;
class Control;
class Font;
class TimeScaler;
class Timeline;

// The tangent handles of the single selected knot, in normalised coordinates.
struct SplineHandles {
    uint32_t keyIndex = 0;
    float inHandle[2] = {0, 0};
    bool inGrabbed = false;
    float outHandle[2] = {0, 0};
    bool outGrabbed = false;
    float keyPoint[2] = {0, 0};
};

class GraphCurveData {
public:
    // A curve of a scene object's property (by the object's id) or, with
    // linkedToMaterial, of the named material's. The property and the timeline must
    // outlive the curve.
    GraphCurveData(AnimatedProperty* property, const Timeline* timeline, uint64_t objectId, bool linkedToMaterial,
                   const std::string& materialName = std::string());

    // Whether the scene object of that id is locked: the scene sits above this library,
    // so the program fills this at start-up. Unset, no object is locked.
    static bool (*ObjectLockedHook)(uint64_t objectId);
    // Names the next undo step (the history sits above this library); unset, nothing.
    static void (*SetUndoHintHook)(const char* label);
    // Material curves always; object curves unless their object is locked.
    bool allowEdits() const;
    // The property set of the curve's object (by id) or of its named material; the scene
    // sits above this library, so the program fills this. Unset, none.
    static AnimatedPropertySet* (*LinkedPropertiesHook)(uint64_t objectId, bool material,
                                                       const std::string& materialName);
    // The set this curve's property belongs to; null without one.
    AnimatedPropertySet* getLinkedProperties() const;

    // Colour and label by property name: the fixed table, else a colour derived from the
    // name whose channels sum to 2.25 (a name that derives none gets 0.75 grey).
    static void colorAndLabelForName(const std::string& name, float color[4], std::string& label);

    // Places the curve: renderBounds is the track; trackBounds the track widened to the
    // view and, without a track above or below, stretched to the view's top or bottom.
    // With autoFit the fitted range follows the curve; the displayed range is the fitted
    // one around its centre divided by valueZoom.
    void setRenderBounds(const GUIRect& track, bool autoFit, const GUIRect& view, bool hasTrackAbove,
                         bool hasTrackBelow, float valueZoom);
    // A range holding the curve over the selected range (one sample per 8 pixels of the
    // track and both ends) with a 25 % margin; -1 .. 2 for a boolean-like property. A
    // range that would not be finite keeps the incoming values.
    void autoFitValueRangeToVisibleCurveData(float& min, float& max) const;
    void graphPosXYFromValueAndFrame(float value, uint32_t frame, float& u, float& w) const;
    // The value and time (seconds) of a normalised point; true inside the graph.
    bool calcGraphedValueAndTimeAtXY(float u, float w, float& value, float& seconds) const;
    // The handles of the single selected knot (not the first or last key, Spline or
    // SplineBreak), each 40 pixels long on screen; false otherwise.
    bool getSplineHandles(SplineHandles* out, bool useWeights) const;

    // Selection, knots named by their frame.
    uint32_t numSelectedKnots() const { return uint32_t(selectedFrames.size()); }
    bool selectedKnotFrameIndex(uint32_t i, uint32_t& frame) const;
    // The index of the key at the i-th selected frame; false (logged) when none.
    bool selectedKnotKeyFrameIndex(uint32_t i, uint32_t& keyIndex) const;
    bool keyFrameKnotIsSelected(uint32_t frame) const;
    bool toggleSelectionState(uint32_t frame);
    void selectKeyFrame(uint32_t frame, bool select);
    // Adds every key with first <= frame <= last to the selection.
    void toggleSelectAllKnotsWithinRange(uint32_t first, uint32_t last, bool unused);
    void clearSelection();
    // selectedKeys from the sorted selectedFrames; a frame without a key empties both (logged).
    void refreshKeyFrameIndices();
    // selectedFrames from selectedKeys after the keys moved; a key index past the keys
    // empties both (logged) and gives false.
    bool refreshFrameIndices();

    // Hit tests in normalised coordinates.
    bool inSelectionRange(const KeyFrame& key, float u, float w, float tolerance) const;
    bool hitKeyFrameKnot(float u, float w, uint32_t& frame, float tolerance) const;
    bool inKnotSelectionRange(float u1, float w1, float u2, float w2, float tolerance) const;
    // Within tolerance / 2 pixels vertically of the curve at u.
    bool clickedCurveSample(float u, float w, float tolerance) const;

    // Edits (GraphCurveDataEditing.cpp); each refuses (false) when edits are not allowed.
    void deleteSelectedKeyFrames();
    bool shiftSelectionFrameIndices(int32_t delta);
    bool shiftSelectionFrameIndicesWithinRange(uint32_t first, uint32_t last, int32_t delta);
    // True (refused) when a selected key would reach frame -1 or totalFrames, or reach or
    // pass an unselected neighbour; selected neighbours move together.
    bool dragSelectionWouldOverlap(int32_t delta);
    bool shiftSelectionFrames(int32_t delta);
    // Moves the selected values by pixels of the track: whole value steps toward zero,
    // 1 or 0 for a boolean-like property, clamped to the property's range when it has one.
    bool shiftSelectionValues(float pixels);
    // Restyles the selected keys: Linear and Spline reset the weights, SplineBreak starts
    // its tangents on the curve's current slope, Step keeps them.
    bool setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle style);
    bool clickSplineHandles(float u, float w, float tolerance);
    // Drags the grabbed handle to (u, w); an in handle right of its key, an out handle
    // left of it, or one on the key's frame is refused.
    bool dragSplineHandles(float u, float w);
    // While the scaler is scaling: names the undo step "Scale Keyframes" and moves every
    // selected key to its scaled frame (rounded, strictly after the key before it) and
    // value, keeping its style and weights; the moved keys stay selected.
    void applyKeyFrameScaler(const KeyFrameScaler* scaler);

    // Drawing, all in the curve editor's parent space; V is the editor's view rectangle.
    // The whole track inside its own scissor (parent converts to world space; may be
    // null); nothing when the track lies outside V vertically.
    void drawContainedTrackData(const Control* parent, const GUIRect& view, const Font& font, bool showDetails,
                                bool showColor) const;
    // Label, colour preview (showColor), curve, knots, the current value (with details),
    // tangent handles, lock overlay.
    void drawPropertyGraphData(const GUIRect& view, const Font& font, bool showDetails, bool showColor) const;
    // The colour of the property's group ("R"/"Red", "G"/"Green", "B"/"Blue") behind the
    // track: one quad per pixel column coloured by the channels at its right edge, or one
    // quad of the current colour without keys; nothing outside a colour group.
    void drawColorOverTime(const GUIRect& view, const GUIRect& track) const;
    void drawColorBlock(const GUIRect& view, const GUIRect& track, uint32_t first, uint32_t last,
                        AnimatedProperty* const rgb[3]) const;
    void drawTrackBackground(const GUIRect& view, const Font& font) const;
    // The value graph: a flat line without keys, else the lead-in, every key segment and
    // the tail to the last frame; on/off blocks for a boolean-like property.
    void drawPropertyGraphCurveSamples(const GUIRect& view, const GUIRect& track) const;
    // One sample per pixel column between the frames, only columns inside V evaluated.
    void drawSamplesBlock(const GUIRect& view, const GUIRect& track, uint32_t first, uint32_t last) const;
    void drawBoolBlock(const GUIRect& view, bool on, uint32_t first, uint32_t last) const;
    // Clips the segment to rect's vertical extent, moving its ends along it; false (ends
    // untouched) when it lies wholly above or below.
    static bool clipVerticalLine(const GUIRect& rect, float* x0, float* y0, float* x1, float* y1);
    void drawKeyFrameKnots(const GUIRect& view, const Font& font, bool showDetails) const;
    // Value lines with their numbers at a step that follows the span rect covers; "OFF"
    // and "ON" only for a boolean-like property.
    void drawHorizontalGuidelines(const GUIRect& rect, const Font& font) const;
    void drawBorders(const GUIRect& view, bool top, bool bottom) const;
    void drawSplineHandles(const GUIRect& view, const GUIRect& track) const;
    // Where the time scaler would move each key: a line from the new to the old frame and
    // a marker at the new one; keys it leaves in place draw nothing.
    void drawKeyFrameKnotsTimeScaledPreview(const TimeScaler* scaler) const;
    // The same for the selected keys under a key frame scaler; false unless it scales.
    bool drawKeyFrameKnotsScaledPreview(const KeyFrameScaler* scaler) const;
    // The screen point of a normalised position in renderBounds.
    void screenFromGraph(float u, float w, float& x, float& y) const;

    float color[4] = {1, 1, 1, 1};
    std::string label;
    GUIRect renderBounds = GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
    GUIRect trackBounds = GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
    uint64_t objectId = 0;
    bool linkedToMaterial = false;
    std::string materialName;
    AnimatedProperty* property = nullptr;
    float colorAlpha = 0.125f;  // of the colour preview
    float valueMax = 50.0f, valueMin = -50.0f;
    float fitMax = 50.0f, fitMin = -50.0f;
    std::vector<uint32_t> selectedFrames;
    std::vector<uint32_t> selectedKeys;
    SplineHandles handles;
    KeyFrameScaler keyFrameScaler;

    bool booleanLike() const;
    const Timeline* timeline() const { return mTimeline; }
    // The editor hands each curve its timeline every frame: the scene's timeline is
    // replaced on new and open.
    void setTimeline(const Timeline* timeline) { mTimeline = timeline; }

private:
    // The property's value at a fractional frame, single precision.
    float valueAt(float frame) const;
    // The selection lists agree in length, else they are rebuilt (logged with `who`).
    void checkSelectionLengths(const char* who);
    const Timeline* mTimeline;
};

}  // namespace qorv
