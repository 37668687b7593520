#pragma once

// A 24 x 20 icon toggle bound to a boolean: a 16 x 16 icon, bright while the value is
// set (or the toggle is forced to look selected), dim otherwise, fully lit under the
// mouse. The library window's filter buttons.
//
// Main thread only.

#include "gui/ValueTracker.h"

namespace qorv {

class FilterToggle : public ValueTracker {
public:
    FilterToggle();

    // Run after a click flipped the value.
    Function<void()> onToggle;

    void setIcon(const SmartReference<GUITexture>& icon) { mIcon = icon; }
    void setForceSelected(bool on) { mForceSelected = on; }
    // The icon's alpha now: 1 under the mouse, else 0.8 when set or forced, else 0.1.
    float getIconAlpha() const;

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // Left button only: flips the value, then runs onToggle.
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;

private:
    SmartReference<GUITexture> mIcon;
    SmartReference<GUITexture> mHoverImage;
    bool mForceSelected = false;
};

}  // namespace qorv
