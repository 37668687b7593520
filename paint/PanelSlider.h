#pragma once
// A slider and its text box on one float of a tool's settings, as the painting tools'
// panels and bars place them: typed values stay in the slider's range; in a compact bar
// the slider keeps 120 by 20 points.

namespace qorv {

class AutoWindow;

void placePanelSlider(AutoWindow& panel, const char* caption, const char* tooltip, float& value, float minimum,
                      float maximum, float logScale, bool compact);

}  // namespace qorv
