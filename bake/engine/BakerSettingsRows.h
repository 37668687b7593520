#pragma once

// Rows the maps' settings panels share: a slider followed by a number box on the same
// field, a check box on a field, the map's dither switch. Controls write the field
// directly; a change takes effect at the next bake.

#include "bake/engine/BakerPass.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"

#include <cmath>
#include <type_traits>

namespace qorv {

// Without setRange the slider keeps its own range (0 to 1, linear). Integer fields take
// the nearest whole value.
template <class T>
inline void bakerSliderRow(AutoWindow& panel, const char* name, T& value, float low, float high, float logScale,
                           const char* tooltip, bool setRange = true) {
    auto* slider = panel.emplaceElement<Slider>(name);
    if (setRange) {
        slider->setRange(low, high);
        slider->setLogScale(logScale);
    }
    auto* box = panel.emplaceElement<TextBox>();
    T* field = &value;
    slider->trackLambda<float>([field] { return (float)*field; }, [field](float v) {
        if constexpr (std::is_integral_v<T>)
            *field = (T)std::lround(v);
        else
            *field = v;
    });
    // A count reads as a whole number in its box ("256", not "256.0").
    if constexpr (std::is_integral_v<T>)
        box->trackLambda<int>([field] { return (int)*field; }, [field](int v) { *field = (T)v; });
    else
        box->trackLambda<float>([field] { return *field; }, [field](float v) { *field = v; });
    for (ValueTracker* control : {(ValueTracker*)slider, (ValueTracker*)box})
        control->setTooltip(tooltip, false);
}

// On a bool or a byte switch (stored as 0 or 1).
template <class T>
inline void bakerCheckBox(AutoWindow& panel, const char* name, T& value, const char* tooltip) {
    auto* box = panel.emplaceElement<CheckBox>(name);
    T* field = &value;
    box->trackLambda<bool>([field] { return *field != 0; }, [field](bool v) { *field = v ? 1 : 0; });
    box->setTooltip(tooltip, false);
}

inline void bakerDitherBox(AutoWindow& panel, BakerPass& pass, const char* tooltip) {
    bakerCheckBox(panel, "Dither", pass.dither, tooltip);
}

}  // namespace qorv
