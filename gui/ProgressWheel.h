#pragma once

// A spinning icon shown while open-ended work runs: one clockwise turn per second of the
// application clock, so all wheels turn in step.
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class ProgressWheel : public Control {
public:
    ProgressWheel();

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    // The turn in degrees at time seconds of the clock (negative: clockwise, y up).
    static float angleAt(double seconds);

    SmartReference<GUITexture> wheelIcon;
};

}  // namespace qorv
