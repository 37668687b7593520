#pragma once

// An icon button that shows whether something is up to date (a layer's cached state)
// and runs an action when clicked. The caption only widens the box; it is not drawn.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Control.h"

namespace qorv {

class StatusBox : public Control {
public:
    StatusBox();

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;

    // The image drawRect uses this frame: the state's icon, pressed or hovered.
    const GUITexture* currentIcon() const;
    // Where the icon goes: aspect-fitted into the bounds and centred.
    GUIRect iconRect(const GUITexture* icon) const;

    // True: up to date; false or empty: out of date.
    Function<bool()> statusFunction;
    Function<void()> action;
    SmartReference<GUITexture> upToDateIcon;
    SmartReference<GUITexture> outOfDateIcon;
    SmartReference<GUITexture> upToDatePressedIcon;
    SmartReference<GUITexture> outOfDatePressedIcon;
    SmartReference<GUITexture> upToDateHoverIcon;
    SmartReference<GUITexture> outOfDateHoverIcon;
    bool pressed = false;
};

}  // namespace qorv
