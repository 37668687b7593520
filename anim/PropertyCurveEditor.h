#pragma once

// The curve editor of the animated-property window: the key frames of the selected
// animated properties as curves (one GraphCurveData each) over the timeline's selected
// range, stacked in tracks of equal height (the first curve on top) or overlapped in one.
// This file holds the view (pan, zoom and their limit), the curve list and the queries
// other windows ask; key repeats pan and zoom with Alt and nudge selected values with
// Ctrl. Drawing (PropertyCurveEditorDraw.cpp): the background, frame and second ticks,
// value guidelines, the curves in their tracks, the playback line, the times outside the
// sequence and the view, the rectangle being selected, the time scaler's span and the
// scale previews. Mouse and command editing (PropertyCurveEditorInput.cpp): selecting
// knots by click, Ctrl click and rectangle, dragging knots and tangent handles, scale
// boxes, a key added by double click, a selected key's value typed into a box, insert
// and delete; every edit re-poses what it changed.
//
// Rectangles, all in the parent's space, y up: the view S is the bounds inset by
// leftMargin and rightMargin; the render rectangle R is S scaled by zoom about its
// centre, moved by pan (in units of R), its height scaled by renderHeightScale; track i
// of n spans R's top n-th slices from the top, or all of R when overlapped.
// Time: t0 = selectedStart / fps; the drawing map ends at selectedEnd / fps, the picking
// map at (selectedEnd + 1) / fps.
//
// Main thread only.

#include "anim/CurveEditorClipboard.h"
#include "anim/KeyFrame.h"
#include "anim/KeyFrameScaler.h"
#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/GUIRect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class AnimatedProperty;
class AnimatedPropertySet;
class ContextTextBox;
class GUITexture;
class GraphCurveData;
class TimeScaler;
class Timeline;

class PropertyCurveEditor : public Control {
public:
    struct Hooks {
        // The curve list changed: the timeline's key ticks are rebuilt.
        std::function<void()> curvesChanged;
        // Whether the window fits each curve's value range to its data.
        std::function<bool()> autoFit;
        // The knot selection changed (the timeline's selected-key ticks, the window's
        // style buttons follow).
        std::function<void()> selectionChanged;
        // The scene's change counter moves (the playback line was dragged).
        std::function<void()> sceneChanged;
        // Ctrl+Delete: the window deletes every key of the selection.
        std::function<void()> deleteAllKeyFrames;
        // A material curve shows a property the selected material no longer has: the
        // window rebuilds its explorer.
        std::function<void()> curvesOutOfSync;
    };

    // A property of one of the scene's selected objects, in selection and set order.
    struct ObjectProperty {
        uint64_t objectId;
        AnimatedProperty* property;
    };
    // The selected objects' animated properties (the scene sits above this library);
    // unset, none.
    static std::vector<ObjectProperty> (*SelectedObjectPropertiesHook)();
    // Every key at the frame of the selected objects' properties becomes selected, a
    // curve registered for a property not shown yet. Materials are not searched.
    void selectAllKeyFramesAtFrameIndex(uint32_t frame);

    // Re-poses the scene objects of these ids and re-evaluates the named material (empty:
    // none) after an edit of their keys; the scene sits above this library, so the
    // program fills this. Unset, nothing.
    static void (*RefreshSceneHook)(const std::vector<uint64_t>& objectIds, const std::string& materialName);
    // The property set of the material window's selected material, or null without one
    // (the material window sits above this library; the program fills this). Unset, no
    // material is selected.
    static const AnimatedPropertySet* (*SelectedMaterialPropertiesHook)();

    explicit PropertyCurveEditor(const char* text);
    ~PropertyCurveEditor() override;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    // The first step of every update: false, after one warning a stale curve, when a
    // material curve shows a property the selected material does not have.
    bool materialCurvesInStep();
    void drawSelf() const override;
    // The display height of the background image (0 without it).
    float getDesiredHeight() const;
    void globalInputKey(const Input& input) override;

    GUIRect getScissorBounds() const;
    GUIRect getRenderBounds() const;
    // x, y are world positions as the mouse handlers receive them.
    void getRenderPercent(float x, float y, float& u, float& v) const;
    void getScissorPercent(float x, float y, float& su, float& sv) const;
    // Only follows the zoom limit to the timeline's selected range.
    void setVisibleRange(uint32_t first, uint32_t last);
    void resetView();
    // zoom >= (selectedEnd - selectedStart) / totalFrames (below it: that zoom, no pan);
    // R's left edge never right of S's.
    void clampPanZoom();

    // A curve per property: registering a property shown already keeps its curve.
    void registerCurveDataForObject(AnimatedProperty* property, uint64_t objectId);
    void registerCurveDataForResource(AnimatedProperty* property, const std::string& materialName);
    void clearAllCurves();
    uint32_t numCurves() const { return uint32_t(curves.size()); }
    // Null (logged) past the count.
    GraphCurveData* getCurve(uint32_t index) const;
    GraphCurveData* findCurveDataForProperty(const AnimatedProperty* property) const;
    bool selectKeyFrameForPropertyAtFrameIndex(const AnimatedProperty* property, uint32_t frame);
    uint32_t totalSelectedKnots() const;
    uint32_t numSelectedKeyFrames() const { return totalSelectedKnots(); }

    // Moves the selected keys one frame (ten with Shift) on each curve where none would
    // leave the sequence or pass an unselected key; true when any moved.
    bool nudgeSelectionLeft();
    bool nudgeSelectionRight();

    // Editing (PropertyCurveEditorInput.cpp).
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    // Zooms about the mouse; always true.
    bool scrollWheel(float amount, const Input& input) override;
    // Delete, insert, escape, select all, arrows, the value nudges and Alt views.
    bool focusedInputKey(const Input& input) override;
    // Every curve's selection cleared; with select, every key (only those of the selected
    // range with onlySelectedRange) selected.
    void selectAllKeyFramesForOpenTracks(bool select, bool onlySelectedRange);
    // Keys the current value of every editable curve's property at the current frame
    // ("Add Keyframe").
    void insertKeyFrames();
    // Deletes every curve's selected keys ("Delete Keyframe"); the scene is not re-posed.
    void deleteSelectedKeyFrames();
    void setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle style);
    // False for 0; otherwise whether any curve's selection would collide or leave.
    bool dragSelectionWouldOverlap(int32_t delta) const;
    bool shiftSelectionFrames(int32_t delta);
    bool shiftSelectionValues(float pixels);
    void refreshSceneToReflectChanges();
    // The scale boxes follow the selection: one per curve, and one over all of them when
    // more than one curve has selected keys.
    void refreshKeyFrameScalers();
    bool mouseIsOverSelectedKeyFrame() const;
    // Three or four curves labelled as one colour group's red, green, blue (and alpha):
    // every track then shows the colour behind it.
    bool isDisplayingRGBColor() const;
    // The clipboard's copy of the selected keys, and its paste into the set of the first
    // curve at the current frame.
    bool copySelectedTrackData();
    bool pasteClipboardTrackData();
    // The tangents of every single selected inner spline key back to their defaults.
    bool resetSplineHandles();
    // While values are shown: a press on a selected knot's value opens a text box over it;
    // whether one opened.
    bool clickToEditKeyFrameValue(float x, float y);
    // The box's confirmed text becomes the key's value; text that is no number is refused
    // (logged) and the key kept.
    static void getEntryFromFloatingTextBox(Control* box, void* editor);
    uint32_t editCurveIndex = 0, editKeyFrame = 0;
    // Hit tests at a world point: the knot (curve, frame), any curve under it.
    bool hitKnotAt(float x, float y, GraphCurveData*& curve, uint32_t& frame) const;
    GraphCurveData* hitCurveAt(float x, float y) const;
    // The selected frames follow keys whose frames changed elsewhere (a time scale).
    void refreshSelectedFrameIndices();
    void updateSelectedFrameIndicesAfterTimeScale() { refreshSelectedFrameIndices(); }

    // False exactly when knots are selected and Ctrl or Alt is held: the keys are ours.
    bool allowCommonTimelineControls() const;
    // The frame nearest a world point, by the picking map; 0 .. 2^32 - 1.
    uint32_t getNearestFrameIndex(float x, float y) const;
    // The stacked curve at render percent v and v within its track; null when
    // overlapped or empty.
    GraphCurveData* getMouseOverCurve(float u, float v, float& trackV) const;
    // The timeline: the source's answer when set, else none.
    Timeline* timeline() const { return timelineSource ? timelineSource() : nullptr; }
    std::function<Timeline*()> timelineSource;
    // The timeline ruler's time scaler, whose span the editor shades; unset, none.
    std::function<const TimeScaler*()> timeScalerSource;
    Hooks hooks;

    bool allowFrameDrag = true, allowValueDrag = true;
    float leftMargin = 5.0f, rightMargin = 6.0f;
    float renderHeightScale = 1.0f;
    float verticalScale = 1.0f;
    bool ctrlDown = false, shiftDown = false, altDown = false;
    bool upDown = false, downDown = false, leftDown = false, rightDown = false, equalsDown = false, minusDown = false;
    bool leftButtonDown = false, middleButtonDown = false, rightButtonDown = false;
    float upTimer = -1.0f, downTimer = -1.0f, leftTimer = -1.0f, rightTimer = -1.0f, equalsTimer = -1.0f,
          hyphenTimer = -1.0f;
    float repeatInterval = 0.1f;
    float doubleClickTimer = 0.0f;
    float zoom = 1.0f;
    float zoomStep = 1.1f;
    float minZoom = 0.01f;
    float pan[2] = {0.0f, 0.0f};
    std::vector<std::unique_ptr<GraphCurveData>> curves;
    CurveEditorClipboard clipboard;
    KeyFrameScaler globalScaler;
    bool globalScalerActive = false;
    bool showValues = false;
    bool overlapped = false;
    bool rectSelecting = false;
    bool draggingPlaybackLine = false;
    bool ctrlStartedOffSelectedKnot = true;
    bool leftDragActive = false;
    int32_t dragFrameShift = 0;
    float knotTolerance = 8.0f, playbackLineTolerance = 8.0f, curveTolerance = 8.0f;
    float mouseWorld[2] = {0.0f, 0.0f}, mouseLocal[2] = {0.0f, 0.0f}, pressLocal[2] = {0.0f, 0.0f};
    // Press and current point of a rectangle selection, in scissor percent.
    float rectStart[2] = {0.0f, 0.0f}, rectEnd[2] = {0.0f, 0.0f};

private:
    void drawTicksAndMarkers(const GUIRect& s, const GUIRect& inner) const;
    void drawSides(const GUIRect& s) const;
    void drawTimeScalerSelection(const GUIRect& s) const;
    void drawSelectionRectangle(const GUIRect& s) const;
    // Guidelines under the tracks, the tracks, their separator lines.
    void drawCurves(const GUIRect& s) const;
    void drawKeyFrameScalers(const GUIRect& s) const;
    static bool trackOverlapsView(const GraphCurveData& curve, const GUIRect& s);

    SmartReference<ContextTextBox> mValueBox;
    SmartReference<GUITexture> mFrame, mFrameBorder, mSecondsMarker, mFramesMarker, mPlaybackLine,
        mTimeStretchBackground, mEmptyBackground, mOutOfBoundsOverlay, mTimeScaleMask;
    void registerCurve(AnimatedProperty* property, uint64_t objectId, bool material, const std::string& materialName);
    void curvesChangedNow();
    void layoutCurves();
    bool nudgeSelection(int32_t delta);
    // A curve's own vertical fraction at render percent v (its track's in stacked display).
    float curveTrackV(size_t index, float v) const;
    bool clickSplineHandles(float x, float y);
    bool clickPlaybackLine(float x, float y);
    bool dragSelectedKnots(float dy);
    bool shiftSelectionFramesFromDrag();
    void toggleKeyFramesInsideSelectionRect();
    void zoomDrag(float su, float sv);
    bool clickKeyFrameScalers();
    bool dragKeyFrameScalers();
    bool checkApplyKeyFrameScalers();
    bool checkMouseOverKeyFrameScalers();
    void selectionChangedNow();
    void setMouse(float x, float y);
    // One firing per held key and frame, in the order Up, Down, Left, Right, =, -.
    void runKeyRepeats();
};

}  // namespace qorv
