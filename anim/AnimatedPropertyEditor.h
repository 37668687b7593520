#pragma once

// The animated-property window "Keyframes" (registered as "animprops"): the property
// explorer on the left; on the right the curve editor with the timeline slider below it
// and the vertical scale slider and its reset button at its right edge. The explorer is
// still the stand-in tree; the buttons above the curves, the curves of the explorer's
// selection and the selection kept across undo are not here yet.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Window.h"

#include <cstdint>

namespace qorv {

class Button;
class PropertyCurveEditor;
class PropertyExplorerControl;
class Slider;
class Timeline;

class AnimatedPropertyEditor : public Window {
public:
    AnimatedPropertyEditor();
    ~AnimatedPropertyEditor() override;

    // The main scene's timeline (the scene sits above this library); unset, none.
    static Timeline* (*TimelineHook)();

    // Explorer on the left (300 wide); curve editor, sliders and reset button on the right.
    void setBounds(const GUIRect& rect) override;

    // Never null.
    PropertyExplorerControl* getPropertyExplorerControl() const { return mExplorer.get(); }
    PropertyCurveEditor* getPropertyCurveEditor() const { return mCurveEditor.get(); }
    Slider* getTimelineSlider() const { return mTimelineSlider.get(); }
    Slider* getVerticalScaleSlider() const { return mVerticalScaleSlider.get(); }
    bool autoFitCurveData() const { return autofit; }
    // The curve editor's desired height + 74.
    float getDesiredHeight() const;

    // The timeline slider spans the selected range's start to its last frame's time and
    // shows the current time; the curve editor follows the range. Always true.
    bool refreshTimeline();
    // Slider 0 .. 1 is the scale itself; 1 .. 2 reaches maxVerticalScale linearly.
    static float verticalScaleForSlider(float value, float maxVerticalScale);

    static void UITimelineSlider(Control*, void* window);
    static void UIVerticalScaleSlider(Control*, void* window);
    static void UIResetView(Control*, void* window);

    bool autofit = true;
    float maxVerticalScale = 5.0f;

private:
    SmartReference<PropertyExplorerControl> mExplorer;
    SmartReference<PropertyCurveEditor> mCurveEditor;
    SmartReference<Slider> mTimelineSlider;
    SmartReference<Slider> mVerticalScaleSlider;
    SmartReference<Button> mResetViewButton;
    float mTimelineSeconds = 0.0f;
    float mVerticalScale = 1.0f;
};

}  // namespace qorv
