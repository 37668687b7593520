#pragma once
// A slider and its text box on one float of a tool's settings, as the painting tools'
// panels and bars place them: typed values stay in the slider's range; in a compact bar
// the slider keeps 120 by 20 points. `changed` runs after each change made through
// either. A list box on an int of the settings likewise: it shows the stored item (a
// stored value past the items shows the first) and stores the picked one.

#include "core/Function.h"

#include <cstdint>
#include <initializer_list>

namespace qorv {

class AutoWindow;
class ListBox;

void placePanelSlider(AutoWindow& panel, const char* caption, const char* tooltip, float& value, float minimum,
                      float maximum, float logScale, bool compact, const Function<void()>& changed = {});
ListBox* placePanelList(AutoWindow& panel, const char* caption, const char* tooltip, int32_t& value,
                        std::initializer_list<const char*> items);
// A check box on a bool of the settings.
void placePanelCheck(AutoWindow& panel, const char* caption, const char* tooltip, bool& value);
// The compact bars' "Backface Culling" (0.01 to 180 degrees) and "Backface Falloff"
// (0 to 1) sliders with their boxes.
void placeCullingSliders(AutoWindow& panel, float& cullAngle, float& falloff, const Function<void()>& changed = {});

}  // namespace qorv
