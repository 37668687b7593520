/*
 * Shows a status as one of six icons and runs an action on a left click. Each currentIcon call
 * asks statusFunction again, so a changed status shows at the next draw without any notification.
 * mouseDown sets the pressed flag, which selects the pressed art until mouseUp runs the action and
 * clears it.
 */
#include "gui/StatusBox.h"

#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

StatusBox::StatusBox()
    : upToDateIcon(GUIDraw::createIcon("progressboxuptodate.tga")),
      outOfDateIcon(GUIDraw::createIcon("progressboxoutofdate.tga")),
      upToDatePressedIcon(GUIDraw::createIcon("progressboxuptodatepressed.tga")),
      outOfDatePressedIcon(GUIDraw::createIcon("progressboxoutofdatepressed.tga")),
      upToDateHoverIcon(GUIDraw::createIcon("progressboxuptodatehover.tga")),
      outOfDateHoverIcon(GUIDraw::createIcon("progressboxoutofdatehover.tga"))
{
}

// The caption needs 1.5 times the font size in height. With font size 12 and an icon 16 points
// high, the captioned box is 18 high; with no icon it is also 18 high, and 18 wider than the
// caption.
void StatusBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    const float fontSize = getFont().getSize();
    const bool hasCaption = getText()[0] != 0;
    const float captionWidth = hasCaption ? getFont().getStringWidth(getText()) : 0.0f;
    if (upToDateIcon) {
        if (!hasCaption) {
            width = upToDateIcon->pointWidth();
            height = upToDateIcon->pointHeight();
        } else {
            height = std::floor(std::max(upToDateIcon->pointHeight(), 1.5f * fontSize));
            width = std::floor(upToDateIcon->pointWidth() + captionWidth + fontSize);
        }
    } else {
        height = std::floor(1.5f * fontSize);
        width = std::floor(captionWidth + height);
    }
}

const GUITexture* StatusBox::currentIcon() const
{
    // An unset function counts as out of date.
    const bool upToDate = statusFunction ? statusFunction() : false;
    // Pressed comes before hover, since the pointer is normally over the box during a press.
    if (pressed)
        return (upToDate ? upToDatePressedIcon : outOfDatePressedIcon).get();
    if (hasMouseOver(true))
        return (upToDate ? upToDateHoverIcon : outOfDateHoverIcon).get();
    return (upToDate ? upToDateIcon : outOfDateIcon).get();
}

GUIRect StatusBox::iconRect(const GUITexture* icon) const
{
    GUIRect r = getBounds();
    // Without usable icon dimensions there is no aspect to fit, and a zero height would be divided
    // by below.
    if (!icon || icon->pointWidth() <= 0.0f || icon->pointHeight() <= 0.0f)
        return r;
    const float aspect = icon->pointWidth() / icon->pointHeight();
    const float w = r.getWidth(), h = r.getHeight();
    // The bounds are wider than the icon's shape, so the sides get the margins. A square icon in
    // 40 by 20 has m = 10 and covers the middle 20 points.
    if (h > 0.0f && w / h > aspect) {
        const float m = (w - h * aspect) * 0.5f;
        return GUIRect(r.getX0() + m, r.getY0(), r.getX1() - m, r.getY1());
    }
    // The bounds are taller in proportion, so the margins go to the two y sides: a square icon in
    // 20 by 40 also has m = 10.
    const float m = (h - w / aspect) * 0.5f;
    return GUIRect(r.getX0(), r.getY0() + m, r.getX1(), r.getY1() - m);
}

void StatusBox::drawSelf() const
{
    const GUITexture* icon = currentIcon();
    GUIRect r = iconRect(icon);
    if (!getEnabled())
        r.setColor(0.3f, 0.3f, 0.3f, 0.5f);
    GUIDraw::begin(icon);
    GUIDraw::rect(r);
    GUIDraw::end();
}

void StatusBox::mouseDown(MouseButton button, float, float, const Input&)
{
    if (button == Input::LMB)
        pressed = true;
}

void StatusBox::mouseUp(MouseButton button, float, float, const Input&)
{
    // Releasing another button must not end a left press that is still held.
    if (button != Input::LMB)
        return;
    // Released anywhere: the press on the box is what counts.
    if (pressed && action)
        action();
    // Cleared after the action, so currentIcon still returns the pressed art while the action
    // runs.
    pressed = false;
}

}  // namespace qorv
