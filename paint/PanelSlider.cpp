/*
 * Places controls on a tool's panel and binds them to the caller's settings. Sliders, text boxes
 * and lists go through getter and setter lambdas that hold references to the settings, so a
 * setting must outlive the controls bound to it. A slider and its text box share one variable,
 * which is how a change in one shows in the other.
 */
#include "paint/PanelSlider.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <algorithm>

namespace qorv {

void placePanelSlider(AutoWindow& panel, const char* caption, const char* tooltip, float& value, float minimum,
                      float maximum, float logScale, bool compact, const Function<void()>& changed)
{
    auto* slider = panel.emplaceElement<Slider>(caption);
    slider->setRange(minimum, maximum);
    // Zero or less leaves the slider's scale as it is by default.
    if (logScale > 0.0f)
        slider->setLogScale(logScale);
    if (compact) {
        slider->sizeToLabel = false;
        slider->setBounds(GUIRect::fromXYWH(0, 0, 120.0f, 20.0f));
        slider->setStretchable(false, false);
    }
    auto* box = panel.emplaceElement<TextBox>();
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box}) {
        if (tooltip)
            control->setTooltip(tooltip, false);
        // The range and the callback are captured by copy, so a temporary callback such as the
        // default argument may end with this call; only the value is held by reference.
        control->trackLambda<float>([&value]() { return value; },
                                    [&value, minimum, maximum, changed](float v) {
                                        // Typing 200 into a box with the range 0.01 to 180 stores
                                        // 180. The store comes before the callback, so the
                                        // callback reads the new value.
                                        value = std::clamp(v, minimum, maximum);
                                        if (changed)
                                            changed();
                                    });
    }
}

ListBox* placePanelList(AutoWindow& panel, const char* caption, const char* tooltip, int32_t& value,
                        std::initializer_list<const char*> items)
{
    auto* list = panel.emplaceElement<ListBox>(caption);
    list->setTooltip(tooltip, false);
    for (const char* item : items)
        list->addItem(item);
    // The list needs at least one item, since clamp requires an upper bound not below 0.
    const int32_t last = int32_t(items.size()) - 1;
    // With three items a stored 7 shows as item 2, the last, and a stored -1 as item 0. Reading
    // does not write back, so the stored number stays until an item is picked.
    list->trackLambda<int>([&value, last]() { return std::clamp(int(value), 0, int(last)); },
                           [&value, last](int v) { value = std::clamp(v, 0, int(last)); });
    return list;
}

void placePanelCheck(AutoWindow& panel, const char* caption, const char* tooltip, bool& value)
{
    auto* box = panel.emplaceElement<CheckBox>(caption);
    box->setTooltip(tooltip, false);
    box->trackValue(value);
}

void placeCullingSliders(AutoWindow& panel, float& cullAngle, float& falloff, const Function<void()>& changed)
{
    placePanelSlider(panel, "Backface Culling", "painttool_backface_culling", cullAngle, 0.01f, 180.0f, 0.0f, true,
                     changed);
    placePanelSlider(panel, "Backface Falloff", "painttool_backface_falloff", falloff, 0.0f, 1.0f, 0.0f, true,
                     changed);
}

}  // namespace qorv
