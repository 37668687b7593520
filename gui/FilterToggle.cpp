/*
 * Draws a fixed-size icon button over a tracked boolean and flips that boolean on a left press;
 * getIconAlpha() turns the value, the forced look and the mouse position into the brightness
 * drawSelf() uses.
 */
#include "gui/FilterToggle.h"

#include "gui/GUIDraw.h"

namespace qorv {

FilterToggle::FilterToggle()
    : mIcon(GUIDraw::createTexture("browserfilter7.tga", 0, 1)),
      mHoverImage(GUIDraw::createTexture("browserfilterhover.tga", 0, 1))
{
}

float FilterToggle::getIconAlpha() const
{
    if (getMouseOver())
        return 1.0f;
    return getConverter().toBool() || mForceSelected ? 0.8f : 0.1f;
}

void FilterToggle::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = 24.0f;
    height = 20.0f;
    stretchX = stretchY = false;
}

void FilterToggle::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (getMouseOver() && mHoverImage) {
        GUIDraw::begin(mHoverImage.get());
        GUIDraw::rect(b);
        GUIDraw::end();
    }
    if (!mIcon)
        return;
    // The icon fades through its alpha, so it is drawn with straight blending; the premultiplied
    // mode is put back afterwards for whatever draws next.
    GUIDraw::setBlend(GUIDraw::BlendStraight);
    GUIRect icon = GUIRect::fromXYWH(b.getX0() + 4.0f, b.getY0() + 2.0f, 16.0f, 16.0f);
    icon.setColor(1.0f, 1.0f, 1.0f, getIconAlpha());
    GUIDraw::begin(mIcon.get());
    GUIDraw::rect(icon);
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
}

void FilterToggle::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    ValueTracker::mouseDown(button, x, y, input);
    if (button != MouseButton::LMB)
        return;
    // The undo tag goes on before the value changes, and onToggle runs last so that it reads the
    // new value.
    applyUndoTag();
    getConverter().fromBool(!getConverter().toBool());
    if (onToggle)
        onToggle();
}

}  // namespace qorv
