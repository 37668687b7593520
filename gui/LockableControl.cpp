/*
 * Manages two possible children, the wrapped control and a wall window, and keeps the wall last in
 * the child order while locked. setContainedControl() and setLocked() both take the wall off and
 * put it back as needed; setBounds() and checkResize() stretch both to the control's size.
 */
#include "gui/LockableControl.h"

#include "gui/Window.h"

namespace qorv {

LockableControl::LockableControl() : wall(new Window())
{
    const GUIRect& b = getBounds();
    GUIRect r(0.0f, 0.0f, b.getWidth(), b.getHeight());
    r.setColor(0.5f, 0.5f, 0.5f, 0.3f);
    wall->setBounds(r);
}

LockableControl::~LockableControl() = default;

Window* LockableControl::getWall() const { return wall.get(); }

void LockableControl::setContainedControl(const SmartReference<Control>& control)
{
    if (control == containedControl)
        return;
    // The wall comes off first so that adding it again at the end puts it above the new control.
    remove(SmartReference<Control>(wall));
    if (containedControl)
        remove(containedControl);
    containedControl = control;
    if (containedControl)
        add(containedControl);
    if (locked)
        add(SmartReference<Control>(wall));
}

void LockableControl::setLocked(bool lock)
{
    locked = lock;
    // Removing before adding leaves a single wall even when locked twice in a row.
    remove(SmartReference<Control>(wall));
    if (lock)
        add(SmartReference<Control>(wall));
}

void LockableControl::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    adjustWallBounds();
    adjustContainedControlBounds();
}

void LockableControl::adjustWallBounds()
{
    // Starts from the current rectangle, so the wall keeps its colour and only the size changes.
    GUIRect r = wall->getBounds();
    r.setWidth(getBounds().getWidth());
    r.setHeight(getBounds().getHeight());
    wall->setBounds(r);
}

void LockableControl::adjustContainedControlBounds()
{
    if (!containedControl)
        return;
    GUIRect r = containedControl->getBounds();
    r.setWidth(getBounds().getWidth());
    r.setHeight(getBounds().getHeight());
    containedControl->setBounds(r);
}

void LockableControl::checkResize()
{
    // The children are fitted before the base class does its own resize pass.
    adjustContainedControlBounds();
    adjustWallBounds();
    Control::checkResize();
}

void LockableControl::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    if (containedControl)
        containedControl->getDesiredSize(width, height, stretchX, stretchY);
    else
        Control::getDesiredSize(width, height, stretchX, stretchY);
}

void LockableControl::setTooltip(const char* textOrKey, bool literal) { wall->setTooltip(textOrKey, literal); }

}  // namespace qorv
