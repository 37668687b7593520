#pragma once

// A horizontal bar whose fill follows a value between 0 and 1, read every frame, with a
// caption that turns dark where the fill passes under it (the status bar's progress).
//
// Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

namespace qorv {

class ProgressBar : public Control {
public:
    explicit ProgressBar(const char* caption);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    // The fill fraction of this frame: progressFunction's value clamped to [0, 1]; 0
    // without a function (a NaN counts as 0).
    float getProgress() const;

    Function<float()> progressFunction;
    bool barStretch = true;
    bool paused = false;
    float desiredWidth = 64.0f;
    SmartReference<GUITexture> frameTexture;
    SmartReference<GUITexture> fillTexture;
    SmartReference<GUITexture> pausedFillTexture;
    Font fillFont;
};

}  // namespace qorv
