#include "paint/PanelSlider.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <algorithm>

namespace qorv {

void placePanelSlider(AutoWindow& panel, const char* caption, const char* tooltip, float& value, float minimum,
                      float maximum, float logScale, bool compact)
{
    auto* slider = panel.emplaceElement<Slider>(caption);
    slider->setRange(minimum, maximum);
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
        control->trackLambda<float>([&value]() { return value; },
                                    [&value, minimum, maximum](float v) { value = std::clamp(v, minimum, maximum); });
    }
}

}  // namespace qorv
