#pragma once

// The float slider of the settings panels: a track with a knob, bound through
// ValueTracker. Values map to knob positions linearly or through an exponent (the log
// scale), optionally mirrored about a centre value inside the range. A mixed selection
// shows " (mixed)" and the knob in the middle. Drags report start, change and end.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Tooltip.h"
#include "gui/ValueTracker.h"

namespace qorv {

class Slider : public ValueTracker {
public:
    explicit Slider(const char* label);

    // Clamped to the range, written, then changeCallback. A range with min = max stores
    // min.
    void setValue(float v);
    float getValue() const { return getConverter().toFloat(); }
    void setRange(float min, float max) { minValue = min, maxValue = max; }
    // e <= 0 (or NaN) gives a linear slider.
    void setLogScale(float e) { logScale = e > 0.0f ? e : 1.0f; }
    void setLogScaleCenter(float c) { logScaleCenter = c; }
    float getMin() const { return minValue; }
    float getMax() const { return maxValue; }
    float getLogScale() const { return logScale; }
    float getLogScaleCenter() const { return logScaleCenter; }
    void setKnobTexture(const char* normal, const char* hover);
    // [0, 1]; 0 for an empty range.
    float valueToParametric(float v) const;
    float parametricToValue(float p) const;
    bool isDragging() const { return dragging; }
    bool isKnobHover() const { return knobHover; }

    virtual void drawSelfVertical() const;
    virtual void drawSelfHorizontal() const;
    virtual float getKnobWidth() const;
    virtual float getKnobHeight() const;
    // Local coordinates.
    virtual GUIRect getKnobBounds() const;
    virtual void setHandleTooltip(const char* key);
    virtual void calcKnobCoordsH(float& x0, float& x1) const;
    virtual void calcKnobCoordsV(float& top, float& bottom) const;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    SmartReference<TooltipString> getTooltip() const override;
    void drawSelf() const override;
    void releaseInputFocus() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool isDraggable(float, float) const override { return getEnabled(); }
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;

    ControlCallback pressCallback;
    ControlCallback changeCallback;
    ControlCallback releaseCallback;
    SmartReference<GUITexture> frameTexture;
    SmartReference<GUITexture> knobTexture;
    SmartReference<GUITexture> knobHoverTexture;
    SmartReference<TooltipString> handleTooltip;

protected:
    // The track art over the bounds, when shown.
    void drawTrack() const;
    // The knob's position: the value's, or the middle for a mixed selection.
    float knobParametric() const;

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float logScale = 1.0f;
    float logScaleCenter = 0.0f;
    bool dragging = false;

public:
    bool vertical = false;
    bool showLabel = true;
    bool showFrame = true;
    bool dragAnywhere = true;

protected:
    bool knobHover = false;
    bool cursorPushed = false;

public:
    bool sizeToLabel = true;
    Function<ContextMenu*()> contextMenuBuilder;
};

}  // namespace qorv
