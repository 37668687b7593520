#pragma once
// The profile editor control: a square in which the user edits a stroke profile (a
// BezierSpline) drawn over a grid with the area under it filled. Vertices and their
// handles are picked, dragged, inserted by clicking on the curve (the curve keeps its
// shape), deleted, smoothed and sharpened; dragging can snap to the grid, and with the
// handle limits on the profile stays a function of x. A mirrored profile is edited on
// the left half and shown mirrored on the right.
//
// It edits its own spline or one its host points it at (tracked, not owned); every
// edit names its undo step, and a change of the edited spline's hash is reported
// through onChange.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "spline/BezierSpline.h"

#include <cstdint>

namespace qorv {

class GUITexture;

class BezierEditor : public Control {
public:
    enum class HandleType : int32_t { Left = 0, Vertex = 1, Right = 2, NewVertex = 3, None = 4 };

    BezierEditor();
    ~BezierEditor() override;

    void setDesiredSize(float width, float height);
    // The spline edited from now on; null edits the control's own.
    void setTrackedSpline(BezierSpline* tracked) { trackedSpline = tracked; }
    BezierSpline& edited() { return trackedSpline ? *trackedSpline : spline; }
    const BezierSpline& edited() const { return trackedSpline ? *trackedSpline : spline; }

    // An index outside the vertices clears the selection (reported as -1, None).
    void select(int32_t index, HandleType type);
    void deleteVertex(int32_t index);
    // Splits segment k at t; the curve keeps its shape.
    void insertVertex(int32_t segment, float t);
    void smoothVertex(int32_t index);
    void sharpenVertex(int32_t index);
    // Keeps the vertex and its handles between its neighbours in x; record keeps which
    // limits applied, for the limit lines.
    void applyHandleLimits(int32_t index, HandleType type, bool record);
    void deleteSelected();
    void smoothSelected();
    void sharpenSelected();

    void toggleSplineMirror(bool on);
    void toggleGridSnap(bool on);
    void toggleLimitHandles(bool on);
    void toggleShowAllHandles(bool on);
    void toggleMirrorAngle(bool on);
    void toggleMirrorPos(bool on);
    bool getGridSnap() const { return gridSnap; }
    bool getLimitHandles() const { return limitHandles; }
    bool getMirrorAngle() const;
    bool getMirrorPos() const;

    // Whether the edited spline changed since the last call; with notify onChange runs.
    bool checkChanged(bool notify);
    void updateHover(float x, float y);
    vec2 localToBezierSpace(vec2 p) const;
    vec2 bezierToLocalSpace(vec2 p) const;
    // Width and height of the edited area: the left half of a mirrored profile.
    vec2 getEditingBounds() const;

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool getChildScissor(rux::Rect& rect) const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;

    Function<void(int32_t, HandleType)> onSelect;
    Function<void(BezierEditor*)> onChange;
    float desiredWidth = -1.0f;
    float desiredHeight = -1.0f;
    bool hasDesiredSize = false;
    SmartReference<GUITexture> frameTexture;
    SmartReference<GUITexture> handleTextures[6];
    BezierSpline spline;
    BezierSpline* trackedSpline = nullptr;
    int32_t selectedIndex = -1;
    HandleType selectedType = HandleType::Vertex;
    int32_t hoverIndex = -1;
    HandleType hoverType = HandleType::Vertex;
    uint32_t gridDivisions = 20;
    bool gridSnap = false;
    bool shiftDown = false;
    bool controlDown = false;
    bool altDown = false;
    bool showAllHandles = false;
    bool limitHandles = true;
    bool limitPrevPos = false;
    bool limitPrevHandle = false;
    bool limitNextHandle = false;
    bool limitNextPos = false;
    int64_t leftDownTime = 0;
    int64_t middleDownTime = 0;
    int64_t rightDownTime = 0;
    uint64_t lastHash = 0;
    // The clock of the press times, in microseconds (tests step it by hand).
    int64_t (*clock)() = nullptr;
    // Whether the profile editor window is shown: the editor takes the mouse cursor for
    // its modifier looks only then. Registered with the window; unset, never.
    static inline bool (*windowVisible)() = nullptr;
    // The editor has pushed a cursor onto the window system's stack.
    static inline bool sHasCursor = false;

private:
    void applyColorRules(int32_t index, bool& visible, vec4& left, vec4& vertex, vec4& right) const;
    void updateCursorState();
    void nameUndo(const char* name);
    int64_t now() const;
};

} // namespace qorv
