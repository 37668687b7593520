#pragma once

// A small up/down control for a float without a range: an optional label and an arrow
// image. A click on the upper or lower half steps the value by the increment; a vertical
// drag changes it continuously, in (optionally whole) steps per point, with the pointer
// locked in place while dragging.
//
// Main thread only.

#include "gui/ValueTracker.h"

namespace qorv {

class Spinner : public ValueTracker {
public:
    explicit Spinner(const char* label);

    // Writes v (negative zero as zero) after naming the undo step; runs changeCallback.
    void setValue(float v);
    float getValue() const { return getConverter().toFloat(); }
    void setIncrement(float step) { increment = step; }
    void setDrag(float factor, bool snap) { dragFactor = factor, dragSnaps = snap; }
    void setDragExponent(float exponent) { dragExponent = exponent; }
    // The signed amount the last click or drag event moved the value from the press value.
    float getIncrementAmount() const { return lastIncrement; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;

    // The arrow image drawn this frame (0 normal, 1 up pressed, 2 down pressed, 3 up
    // hovered, 4 down hovered).
    int arrowState() const;
    bool isUpPressed() const { return upPressed; }
    bool isDownPressed() const { return downPressed; }

    ControlCallback changeCallback;
    ControlCallback releaseCallback;
    ControlCallback pressCallback;
    SmartReference<GUITexture> arrowTextures[5];

private:
    float labelEnd() const;

    float increment = 0.1f;
    float dragFactor = 0.1f;
    float lastIncrement = 0.0f;
    float dragExponent = 1.0f;
    float pressValue = 0.0f;
    float dragOffset = 0.0f;
    bool upPressed = false;
    bool downPressed = false;
    bool hoverUp = false;
    bool hoverDown = false;
    bool dragSnaps = true;
    bool awaitingDrag = false;
    bool pressActive = false;  // a left press inside the enabled spinner is held
};

}  // namespace qorv
