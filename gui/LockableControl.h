#pragma once

// Wraps one control and can lock it: while locked a translucent grey wall lies over the
// wrapped control as the topmost child, so picking finds the wall first; the wall takes
// the pointer's input and carries the tooltip that explains the lock.
//
// Main thread only.

#include "gui/Control.h"

namespace qorv {

class Window;

class LockableControl : public Control {
public:
    LockableControl();
    ~LockableControl() override;

    void setContainedControl(const SmartReference<Control>& control);
    const SmartReference<Control>& getContainedControl() const { return containedControl; }
    void setLocked(bool lock);
    bool getLocked() const { return locked; }
    Window* getWall() const;

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void checkResize() override;
    // Goes to the wall, which is what the pointer finds while locked.
    void setTooltip(const char* textOrKey, bool literal) override;

    void adjustWallBounds();
    void adjustContainedControlBounds();

private:
    SmartReference<Control> containedControl;
    SmartReference<Window> wall;
    bool locked = false;
};

}  // namespace qorv
