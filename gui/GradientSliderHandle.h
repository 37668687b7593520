#pragma once

// One handle of a gradient slider: a stop (with a small swatch of its colour) or the
// weight between two stops. It reports left, right and double clicks on its knob and
// can be hidden from drawing and input.
//
// Main thread only.

#include "gui/GradientData.h"
#include "gui/Slider.h"

namespace qorv {

class GradientSliderHandle : public Slider {
public:
    static constexpr double kDoubleClickSeconds = 0.33;

    explicit GradientSliderHandle(const char* name) : Slider(name) {}

    float getKnobWidth() const override;
    float getKnobHeight() const override;
    void calcKnobCoordsV(float& top, float& bottom) const override;
    void drawSelfHorizontal() const override;
    void drawSelfVertical() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;

    // Whether (x, y) in the handle's local space hits the knob (raised by yOffset).
    bool onKnob(float localX, float localY) const;

    ControlCallback leftClickCallback;
    ControlCallback rightClickCallback;
    ControlCallback doubleClickCallback;
    double lastPressTime = 0.0;
    double lastPressEventTime = 0.0;  // that press event's own time, 0: not known
    float yOffset = 0.0f;
    GradientData::GradientColor* stop = nullptr;
    bool handleVisible = true;
    bool showSwatch = true;
    bool swatchToLinear = false;

private:
    void drawKnob(const GUIRect& rect) const;
};

}  // namespace qorv
