#pragma once

// The box the curve editor shows around the selected keys of a curve when two or more
// are selected: its edges and corners are handles; dragging one stretches the selection
// in time (left, right) or value (top, bottom) with the opposite edge fixed, or about the
// centre in the symmetric mode. On release each key is mapped from the box before the
// drag to the dragged box (scaleKeyFrame; GraphCurveData::applyKeyFrameScaler writes the
// keys). The scaler keeps only geometry and the selection's extent, never changes keys.
// Drawing is the editor's.
//
// Boxes are in the curve editor's pixel space: x0 left, x1 right, y0 the top (smaller y),
// y1 the bottom; larger values lie at larger y, as the curve places them.
//
// Main thread only.

#include "anim/KeyFrame.h"
#include "gui/GUIRect.h"

#include <cstdint>

namespace qorv {

class GraphCurveData;
class Timeline;

class KeyFrameScaler {
public:
    enum Edge { Left, Right, Bottom, Top, EdgeCount };

    void reset();
    // The box around the curve's selected keys, frames placed over the render rectangle's
    // width between the visible frames f0 and f1, values as the curve places them, grown
    // by the margin. False, without a box, for fewer than two selected keys.
    bool refresh(const GraphCurveData& curve, const Timeline& timeline, const GUIRect& rect, uint32_t f0,
                 uint32_t f1);
    bool isActive() const { return firstFrame != -1; }
    bool isSelected() const;
    // The dragged box differs from the base box in width or height.
    bool isScaling() const;
    // The edges under the mouse: within the handle sizes inside the base box, in the box
    // grown by the handles (and 2 pixels) around it; two flags mean a corner.
    bool checkMouseOver(float x, float y);
    // Grabs the hovered edges and takes a copy of the box; whether any edge was grabbed.
    bool checkMouseClick(float x, float y);
    // The dragged box from the base box; dx and dy are the click position minus the mouse
    // position. False when nothing is grabbed.
    bool drag(float dx, float dy, bool symmetric);
    // Maps one key from the base box to the dragged box: `frame` gets its fractional new
    // frame; its value and whole frame change only when the mapped value is a number
    // (selected keys of one value keep theirs). Nothing while the box is not scaled.
    void scaleKeyFrame(KeyFrame& key, float& frame) const;
    // The box (as dragged while scaling): its edge and corner handles, lit while hovered,
    // its border, and its background while scaling. Nothing while inactive.
    void draw() const;

    GUIRect baseRect = GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
    GUIRect scaledRect = GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
    float margin = 12.0f;
    // The display sizes of the left edge and bottom edge handles.
    float edgeHandleWidth = 6.0f, edgeHandleHeight = 6.0f;
    float maxKeyY = 0.0f, minKeyY = 0.0f;
    float clickX = 0.0f, clickY = 0.0f;
    int32_t firstFrame = -1, lastFrame = -1;
    float maxValue = -1.0f, minValue = -1.0f;
    bool grabbed[EdgeCount] = {false, false, false, false};
    bool hover[EdgeCount] = {false, false, false, false};
};

}  // namespace qorv
