#pragma once

// Several named handles on one track, each a Slider with its own value and binding
// (levels, ranges, tapers, gradient stops). A handle can be bounded by two others: its
// track is re-laid between their knobs after every change, so its value is relative to
// them. The handles are not children: the multi-slider owns, lays out, draws and feeds
// them in its own local coordinates.
//
// Main thread only.

#include "gui/Slider.h"

#include <string>
#include <vector>

namespace qorv {

class MultiSlider : public Control {
public:
    struct SubSlider {
        SmartReference<Slider> slider;
        float padLeft = 0.0f;
        float padRight = 0.0f;
        bool hideWhenCramped = false;
        std::string lowerBoundName;
        std::string upperBoundName;
    };

    explicit MultiSlider(const char* label);

    void addHandle(const char* name, float value);
    // slider's label is the handle's name.
    void addHandle(Slider* slider, const char* name, float value);
    void removeHandle(const char* name);
    void clearHandles();
    Slider* getHandle(unsigned index) const;
    Slider* getHandleByName(const char* name) const;
    SubSlider* getSubSlider(const char* name);
    unsigned getHandleCount() const { return unsigned(handles.size()); }
    // -0.0 without such a handle.
    float getValue(const char* name) const;
    void setValue(const char* name, float value);
    void setHandleTooltip(const char* name, const char* tooltipKey);
    void trackValue(const char* name, float& value);
    void trackLambda(const char* name, const Function<float()>& getter, const Function<void(float)>& setter);
    void setHandlePadding(const char* name, float left, float right);
    void setHandleRubberBounds(const char* name, const char* lower, const char* upper, bool hideWhenCramped);
    void setRange(float min, float max);
    void setLogScale(float e);
    void setLogCenter(float c);
    float getMin() const { return minValue; }
    float getMax() const { return maxValue; }
    float getLogScale() const { return logScale; }
    float getLogScaleCenter() const { return logScaleCenter; }
    void syncSliders();
    void fixBounds();

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void setEnabled(bool enabled) override;
    void drawSelf() const override;
    void releaseInputFocus() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;

    ControlCallback changeCallback;
    ControlCallback releaseCallback;
    bool precise = true;

protected:
    std::vector<SubSlider> handles;

public:
    SmartReference<GUITexture> frameTexture;

protected:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float logScale = 1.0f;
    float logScaleCenter = 0.0f;

public:
    bool vertical = false;

private:
    // Runs call on every handle; when one was dragging before its call, lays the handles
    // out again and answers true.
    template <typename Call>
    bool forEachHandle(Call call);
    // The knob of the named handle in the multi-slider's space, or fallback.
    GUIRect boundKnob(const std::string& name, const GUIRect& fallback, bool& found) const;
};

}  // namespace qorv
