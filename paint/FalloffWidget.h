#pragma once
// The brush editor's control for the angle culling of a brush's projection: a
// "Backface Culling" angle and a "Backface Falloff" amount, each a slider with a number
// box, beside a small preview of the resulting falloff curve drawn with a shader.
// The owner binds it to the brush fields with trackValues and is called back after every
// edit. Main thread; drawing needs the device.

#include "gui/AutoWindow.h"
#include "gui/Control.h"

namespace qorv {

class ShaderResource;
class Slider;
class TextBox;

class FalloffDisplay : public Control {
public:
    float falloffAmount = 0.7f;
    float cullAngle = 90.0f;  // degrees

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    // The falloff curve over the control's rectangle; nothing when hidden or without a device.
    void drawSelf() const override;
    // Drops the shared shader (before the device goes).
    static void releaseShader();

    float desiredWidth = 46.0f;
    float desiredHeight = 40.0f;
};

class FalloffWidget : public AutoWindow {
public:
    FalloffWidget();

    // Binds the culling slider and box to `angle`, the falloff slider and box to
    // `falloff`, and copies both into the display. The caller keeps both alive.
    void trackValues(float& falloff, float& angle);
    // Copies the slider values into the display every frame.
    void animateSelf() override;

    Slider* cullingSlider() const { return mCullingSlider; }
    Slider* falloffSlider() const { return mFalloffSlider; }
    TextBox* cullingBox() const { return mCullingBox; }
    TextBox* falloffBox() const { return mFalloffBox; }
    FalloffDisplay* display() const { return mDisplay; }

    // Runs after every change of a slider or box, with the widget as sender.
    ControlCallback callback;

private:
    void syncDisplay();
    void changed();

    Slider* mCullingSlider = nullptr;
    TextBox* mCullingBox = nullptr;
    Slider* mFalloffSlider = nullptr;
    TextBox* mFalloffBox = nullptr;
    FalloffDisplay* mDisplay = nullptr;
};

}  // namespace qorv
