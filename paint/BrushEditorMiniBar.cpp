// The brush editor's mini bar: the compact sliders the painting tool's bar shows while a
// brush paints, each ending in the editor's write-back like the window's own controls.

#include "paint/BrushEditor.h"

#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "paint/SymmetryWidget.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kMiniSliderWidth = 120.0f;
constexpr float kMiniSliderHeight = 20.0f;

// The slider and its text box on one value, each change clamped into the range first.
Slider* brushMiniSliderPair(AutoWindow& bar, const char* label, const char* tooltip, const char* undoText, float low,
                            float high, const Function<float()>& get, const Function<void(float)>& set)
{
    auto* slider = bar.emplaceElement<Slider>(label);
    slider->setRange(low, high);
    slider->sizeToLabel = false;
    slider->setBounds(GUIRect::fromXYWH(0.0f, 0.0f, kMiniSliderWidth, kMiniSliderHeight));
    slider->setStretchable(false, false);
    auto* box = bar.emplaceElement<TextBox>();
    // The casts give the braced list one element type, so the slider and the box get the same
    // tooltip, undo tag and tracking. Both read through the same getter, and neither keeps a value
    // for the other to follow.
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        if (tooltip && *tooltip)
            control->setTooltip(tooltip, false);
        control->setUndoTag(undoText);
        control->trackLambda<float>(get, [set, low, high](float v) {
            // Infinities and NaN are dropped before the clamp, because std::clamp would hand a NaN
            // on unchanged. A finite value out of range is pulled in: 7 on a range of 0 to 1 sets
            // 1.
            if (std::isfinite(v))
                set(std::clamp(v, low, high));
        });
    }
    bar.addSpace(6.0f);
    return slider;
}

}  // namespace

float& BrushEditor::paintValue()
{
    // One static value serves every editor, which lets the mask slider's callbacks reach it
    // without capturing an editor.
    static float value = 1.0f;
    return value;
}

Slider* BrushEditor::makeMiniSlider(BrushParameter& parameter, AutoWindow& bar, const char* tooltip,
                                    const char* undoText)
{
    return makeMiniSlider(parameter.value, parameter.minValue, parameter.maxValue,
                          nameForBrushParam(parameter.type), bar, tooltip, undoText);
}

Slider* BrushEditor::makeMiniSlider(float& value, float minimum, float maximum, const char* label, AutoWindow& bar,
                                    const char* tooltip, const char* undoText)
{
    // The callbacks hold a reference to the value and the editor's pointer, so both must outlive
    // the bar's controls. The value is stored before brushChanged, which has to see the new one.
    return brushMiniSliderPair(bar, label, tooltip, undoText, minimum, maximum, [&value]() { return value; },
                               [this, &value](float v) {
                                   value = v;
                                   brushChanged();
                               });
}

Slider* BrushEditor::makeMiniSlider(int32_t& value, int32_t minimum, int32_t maximum, const char* label,
                                    AutoWindow& bar, const char* tooltip, const char* undoText)
{
    return brushMiniSliderPair(bar, label, tooltip, undoText, float(minimum), float(maximum),
                               [&value]() { return float(value); },
                               [this, &value](float v) {
                                   // The value arrives already clamped to whole-number limits, so
                                   // rounding cannot leave the range: 12.6 on 0 to 100 stores 13.
                                   value = int32_t(std::lround(v));
                                   brushChanged();
                               });
}

void BrushEditor::placeMinibarUI(AutoWindow& bar)
{
    mMiniBar = SmartReference<AutoWindow>(&bar);
    syncUI(false);
    // The tool's own controls go in before the brush's sliders, so they lead the bar.
    addToolContentToMiniBox(bar);
    makeMiniSlider(mBrush.size, bar, "brusheditor_Size", "Modify Brush Size")->setLogScale(2.2f);
    const bool tube = mMode == StandaloneTube;
    // A tube brush gets neither opacity, flow nor culling; size and lazy mouse are made in either
    // mode.
    if (!tube) {
        makeMiniSlider(mBrush.opacity, bar, "brusheditor_Opacity", "Modify Brush Opacity");
        makeMiniSlider(mBrush.flow, bar, "brusheditor_Flow", "Modify Brush Flow");
        makeMiniSlider(mBrush.projection.maxAngle, 0.01f, 180.0f, "Culling", bar, "brusheditor_Angle",
                       "Modify Brush Culling Angle");
    }
    makeMiniSlider(mBrush.smoothing.laziness, 0, 100, "Lazy Mouse", bar, "brusheditor_smoothing",
                   "Set Brush Smoothing");
    ToolPalette* palette = ToolPalette::edited();
    // editingMask is a hook that may be unset, so it is tested before it is called.
    if (!tube && palette && editingMask && editingMask()) {
        // The shared value is seeded from the surface before the slider exists, so the slider
        // opens on the current grey. The x component is enough, since the setter writes the same
        // number to all three.
        paintValue() = palette->getSettings(mToolId).surface.channel(0).getGoalColor().x;
        // The mask's grey is the surface's colour, not the brush's: it goes to the palette
        // without a brush write-back.
        const int32_t tool = mToolId;
        brushMiniSliderPair(bar, "Value", "brusheditor_mask_value", "Set Brush Color", 0.0f, 1.0f,
                            []() { return paintValue(); },
                            [tool](float v) {
                                paintValue() = v;
                                // The palette is looked up again on each edit instead of being
                                // captured, since another one may be edited by then. Without one
                                // the value is still kept, but no surface changes.
                                ToolPalette* edited = ToolPalette::edited();
                                if (!edited)
                                    return;
                                // The surface is copied, changed in channel 0 and set back whole,
                                // so its other channels keep what they had.
                                MaterialSurface surface = edited->getSettings(tool).surface;
                                surface.channel(0).setColor(v, v, v);
                                edited->setSurface(tool, surface);
                            });
    }
    if (mSymmetry)
        mSymmetry->placeMinibarUI(&bar);
    // The layout pass comes last, once every element and the trailing space are in the bar.
    bar.addStretchSpace();
    bar.arrangeElements();
}

}  // namespace qorv
