/*
 * Draws one draggable knob of a gradient strip and turns presses on it into click, double-click
 * and drag events. Horizontal and vertical layouts have separate geometry, and hit tests must
 * agree with where the knob is drawn. mouseMove keeps knobHover current for drawKnob, while
 * mouseDown sets the drag state and calls the callbacks its owner installed.
 */
#include "gui/GradientSliderHandle.h"

#include "app/WindowSystem.h"
#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "image/ColorSpace.h"

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kHandleCursorEastWest = 4;
constexpr WindowSystem::MouseCursor kHandleCursorNorthSouth = 5;

}  // namespace

// Square vertical art keeps its own width and other art is stretched across the control: in bounds
// 20 wide, a 16 by 16 texture gives 16 and a 32 by 8 one gives 20.
float GradientSliderHandle::getKnobWidth() const
{
    if (!vertical || !knobTexture)
        return Slider::getKnobWidth();
    const float w = knobTexture->pointWidth(), h = knobTexture->pointHeight();
    return w == h ? w : getBounds().getWidth();
}

float GradientSliderHandle::getKnobHeight() const
{
    if (!vertical || !knobTexture)
        return Slider::getKnobHeight();
    return knobTexture->pointHeight();
}

// Centres the knob on the value. In bounds 200 high, a knob 10 high at 0.25 spans 45 to 55; at 0
// it spans -5 to 5, half of it past the end.
void GradientSliderHandle::calcKnobCoordsV(float& top, float& bottom) const
{
    if (!vertical) {
        Slider::calcKnobCoordsV(top, bottom);
        return;
    }
    const float p = valueToParametric(getValue());
    bottom = getBounds().getHeight() * p - getKnobHeight() * 0.5f;
    top = bottom + getKnobHeight();
}

// Takes off the lift that drawSelfHorizontal adds when drawing, so the hit area matches the
// visible knob.
bool GradientSliderHandle::onKnob(float localX, float localY) const { return getKnobBounds().contains(localX, localY - yOffset); }

void GradientSliderHandle::drawKnob(const GUIRect& rect) const
{
    const GUITexture* art = getEnabled() && knobHover ? knobHoverTexture.get() : knobTexture.get();
    GUIRect r = rect;
    if (!getEnabled())
        r.setColor(Theme::disabledBgColor);
    GUIDraw::begin(art);
    GUIDraw::rect(r);
    GUIDraw::end();
}

void GradientSliderHandle::drawSelfHorizontal() const
{
    if (!handleVisible)
        return;
    const GUIRect& b = getBounds();
    float kx0, kx1;
    calcKnobCoordsH(kx0, kx1);
    const float x = b.getX0() + kx0, y = b.getY0() + yOffset;
    drawKnob(GUIRect::fromXYWH(x, y, getKnobWidth(), getKnobHeight()));
    if (!stop || !showSwatch)
        return;
    // A local copy, so converting it leaves the stop's colour untouched. The swatch is drawn with
    // alpha 1, which keeps a transparent stop's colour visible.
    float c[3] = {stop->color[0], stop->color[1], stop->color[2]};
    if (swatchToLinear)
        ColorSpace::sRGBToLinear(c, c);
    GUIRect swatch = GUIRect::fromXYWH(x + 5.0f, y + 3.0f, 6.0f, 6.0f);
    swatch.setColor(c[0], c[1], c[2], 1.0f);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    GUIDraw::rect(swatch);
    GUIDraw::end();
}

void GradientSliderHandle::drawSelfVertical() const
{
    if (!handleVisible)
        return;
    drawTrack();
    const GUIRect& b = getBounds();
    float top, bottom;
    calcKnobCoordsV(top, bottom);
    const float x = b.getX0() + (b.getWidth() - getKnobWidth()) * 0.5f;
    drawKnob(GUIRect::fromXYWH(x, b.getY0() + bottom, getKnobWidth(), getKnobHeight()));
}

void GradientSliderHandle::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    if (!getEnabled() || !handleVisible)
        return;
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    const bool hit = onKnob(lx, ly);
    if (button == Input::RMB) {
        if (hit)
            rightClickCallback(this);
        return;
    }
    if (button != Input::LMB)
        return;
    bool pushed = false;
    if (!dragAnywhere && !hit) {
        dragging = false;
    } else {
        dragging = true;
        // cursorPushed prevents a second push while one is outstanding; pushed tells whether this
        // press made it.
        if (!cursorPushed)
            pushed = cursorPushed = WindowSystem::pushMouseCursor(vertical ? kHandleCursorNorthSouth : kHandleCursorEastWest);
    }
    const DoubleClickPress press{pressEventSeconds(input, button), double(Timer::now()) * 1e-6};
    // Copied before the members are overwritten, as the double-click test needs both presses.
    const DoubleClickPress previous{lastPressEventTime, lastPressTime};
    lastPressTime = press.handledSeconds;
    lastPressEventTime = press.eventSeconds;
    if (hit) {
        if (isDoubleClick(previous, press, kDoubleClickSeconds)) {
            // Undoes the drag cursor this press pushed before the callback runs, since that may
            // open a window.
            if (pushed) {
                WindowSystem::popMouseCursor();
                cursorPushed = false;
            }
            doubleClickCallback(this);
        } else {
            leftClickCallback(this);
        }
    }
    if (!dragging)
        return;
    const GUIRect knob = getKnobBounds();
    const bool outside = vertical ? (ly < knob.getY0() || ly > knob.getY1()) : (lx < knob.getX0() || lx > knob.getX1());
    // Reached with dragAnywhere when the press misses the knob, which then moves to the pointer at
    // once. It passes x and y as received, not the local copies.
    if (outside)
        mouseDrag(Input::LMB, x, y, 0.0f, 0.0f, input);
}

void GradientSliderHandle::mouseMove(float x, float y, float, float, const Input&)
{
    if (!getEnabled() || !handleVisible)
        return;
    makeLocalSpace(x, y);
    knobHover = dragAnywhere || onKnob(x, y);
}

}  // namespace qorv
