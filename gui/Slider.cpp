/*
 * Turns mouse positions into a bound float and the float back into a knob position. Both
 * directions go through a parametric position from 0 to 1, which valueToParametric and
 * parametricToValue convert with inverse power curves. A press starts a drag and may jump at once,
 * each drag event writes the value and reports a change, and the release tags the undo step and
 * ends the drag. Drawing and hit testing take the knob's place from the same coordinate helpers,
 * so they agree along the track.
 */
#include "gui/Slider.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/Tooltip.h"
#include "gui/PrintAt.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

// Cursor kinds of the window system: 4 resizes left-right, 5 up-down.
constexpr WindowSystem::MouseCursor kSliderCursorEastWest = 4;
constexpr WindowSystem::MouseCursor kSliderCursorNorthSouth = 5;

}  // namespace

Slider::Slider(const char* label)
    : frameTexture(GUIDraw::createTexture("sliderframe.tga", 0, 1)),
      knobTexture(GUIDraw::createTexture("sliderknob.tga", 0, 1)),
      knobHoverTexture(GUIDraw::createTexture("sliderknobhover.tga", 0, 1))
{
    setStretchable(true, false);
    setText(label);
}

void Slider::setValue(float v)
{
    // min = max has one value; NaN stays out of the bound variable.
    if (!(v >= minValue))
        v = minValue;
    if (v > maxValue)
        v = maxValue;
    // The write comes first, so the callback can already read the new value. It runs even when the
    // value is the same as before.
    getConverter().fromFloat(v);
    changeCallback(this);
}

void Slider::setKnobTexture(const char* normal, const char* hover)
{
    knobTexture = GUIDraw::createTexture(normal, 0, 1);
    // Without hover art the normal knob serves for both states.
    knobHoverTexture = hover ? GUIDraw::createTexture(hover, 0, 1) : knobTexture;
}

// With range 0 to 1 and exponent 2, the value 0.25 sits at 0.5. With range -1 to 1 and centre 0,
// the value 0.5 has t = 0.75 and c = 0.5, so it sits at 0.5 + 0.5 * sqrt(0.5), about 0.854.
float Slider::valueToParametric(float v) const
{
    const float range = maxValue - minValue;
    // An empty range would divide by zero below.
    if (!(range > 0.0f))
        return 0.0f;
    const float t = (std::clamp(v, minValue, maxValue) - minValue) / range;
    const float inv = 1.0f / logScale;
    // The strict comparisons keep c between 0 and 1, so neither side of the centre has zero length
    // to divide by.
    if (minValue < logScaleCenter && logScaleCenter < maxValue) {
        const float c = (logScaleCenter - minValue) / range;
        if (t >= c)
            return c + (1.0f - c) * powf((t - c) / (1.0f - c), inv);
        // Below the centre the distance is taken as c - t, because powf of a negative base with a
        // fractional exponent is NaN.
        return c - c * powf((c - t) / c, inv);
    }
    return powf(t, inv);
}

// Undoes valueToParametric: 0.854 in the centred example goes back through s = 0.75 to the value
// 0.5. An empty range needs no check, as range * s is then 0 and the result is minValue.
float Slider::parametricToValue(float p) const
{
    p = std::clamp(p, 0.0f, 1.0f);
    const float range = maxValue - minValue;
    float s;
    if (minValue < logScaleCenter && logScaleCenter < maxValue) {
        const float c = (logScaleCenter - minValue) / range;
        s = p >= c ? c + (1.0f - c) * powf((p - c) / (1.0f - c), logScale) : c - c * powf((c - p) / c, logScale);
    } else {
        s = powf(p, logScale);
    }
    return minValue + range * s;
}

float Slider::knobParametric() const
{
    return getConverter().valuesAgree() ? valueToParametric(getConverter().toFloat()) : 0.5f;
}

float Slider::getKnobWidth() const
{
    const GUIRect& b = getBounds();
    if (vertical)
        return b.getWidth();
    // The knob keeps the proportions of its art: a 10 x 20 texture on a slider 20 high gives a
    // knob 10 wide.
    if (knobTexture && knobTexture->pointHeight() > 0.0f)
        return b.getHeight() * (knobTexture->pointWidth() / knobTexture->pointHeight());
    return b.getHeight() * 0.5f;
}

float Slider::getKnobHeight() const { return vertical ? getBounds().getWidth() * 0.5f : getBounds().getHeight(); }

void Slider::calcKnobCoordsH(float& x0, float& x1) const
{
    const float kw = getKnobWidth();
    // The travel is the track less the knob, so the knob stays inside at both ends. With a width
    // of 200 and a knob of 10, position 0.25 gives 47.5, floored to 47.
    x0 = std::floor((getBounds().getWidth() - kw) * knobParametric());
    x1 = x0 + kw;
}

void Slider::calcKnobCoordsV(float& top, float& bottom) const
{
    const float kh = getKnobHeight();
    bottom = std::floor((getBounds().getHeight() - kh) * knobParametric());
    // Here top is the larger y, so higher values place the knob at higher y.
    top = bottom + kh;
}

GUIRect Slider::getKnobBounds() const
{
    if (vertical) {
        float top, bottom;
        calcKnobCoordsV(top, bottom);
        return GUIRect(0.0f, bottom, getBounds().getWidth(), top);
    }
    float x0, x1;
    calcKnobCoordsH(x0, x1);
    return GUIRect(x0, 0.0f, x1, getBounds().getHeight());
}

void Slider::setHandleTooltip(const char* key) { handleTooltip = Tooltip::getEntry(key); }

void Slider::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    if (vertical) {
        width = 96.0f;
        stretchX = stretchY = false;
        return;
    }
    height = Theme::controlHeight;
    width = sizeToLabel ? std::max(96.0f, 2.0f * getFont().getStringWidth(getText())) : std::max(96.0f, width);
}

SmartReference<TooltipString> Slider::getTooltip() const
{
    if (knobHover && handleTooltip)
        return handleTooltip;
    return Control::getTooltip();
}

void Slider::drawSelf() const
{
    if (vertical)
        drawSelfVertical();
    else
        drawSelfHorizontal();
}

void Slider::drawTrack() const
{
    if (!showFrame || !frameTexture)
        return;
    GUIRect r = getBounds();
    if (!getEnabled())
        r.setColor(Theme::disabledBgColor);
    GUIDraw::begin(frameTexture.get(), GUIDraw::FillStandard, -1);
    GUIDraw::stretchedFrameRect(r, frameTexture->pointWidth(), frameTexture->pointHeight(), true);
    GUIDraw::end();
}

void Slider::drawSelfHorizontal() const
{
    const GUIRect& b = getBounds();
    const bool agree = getConverter().valuesAgree();
    drawTrack();
    if (showLabel) {
        std::string text = getText();
        if (!agree)
            text += " (mixed)";
        Font f = getFont();
        if (!getEnabled())
            f.setColor(Theme::textDisabledColor);
        else if (!agree)
            f.setAlpha(0.5f);
        const float x = std::floor(b.getCenterX() - f.getStringWidth(text.c_str()) * 0.5f);
        const float y = std::floor(b.getCenterY() - 5.0f);
        printAt(f, text.c_str(), x, y);
    }
    float kx0, kx1;
    calcKnobCoordsH(kx0, kx1);
    // The hover art stays on during a drag, since the pointer may leave the knob while it moves.
    const GUITexture* knob = getEnabled() && (knobHover || dragging) ? knobHoverTexture.get() : knobTexture.get();
    GUIRect r(b.getX0() + kx0, b.getY0(), b.getX0() + kx0 + getKnobWidth(), b.getY0() + getKnobHeight());
    if (!getEnabled())
        r.setColor(Theme::disabledBgColor);
    GUIDraw::begin(knob);
    GUIDraw::rect(r);
    GUIDraw::end();
}

void Slider::drawSelfVertical() const
{
    const GUIRect& b = getBounds();
    drawTrack();
    float top, bottom;
    calcKnobCoordsV(top, bottom);
    const GUITexture* knob = getEnabled() && (knobHover || dragging) ? knobHoverTexture.get() : knobTexture.get();
    // The knob is drawn 2 units past the track on each side, while getKnobBounds stays at the
    // track's width for hit tests.
    GUIRect r(b.getX0() - 2.0f, b.getY0() + bottom, b.getX0() + 2.0f + getKnobWidth(), b.getY0() + bottom + getKnobHeight());
    if (!getEnabled())
        r.setColor(Theme::disabledBgColor);
    GUIDraw::begin(knob);
    GUIDraw::rect(r);
    GUIDraw::end();
}

void Slider::releaseInputFocus() const { WindowSystem::lockMouse(false); }

void Slider::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    if (button != Input::LMB || !getEnabled())
        return;
    // The copies leave x and y as they came, because mouseDrag below does its own conversion to
    // local space.
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    const GUIRect knob = getKnobBounds();
    if (!dragAnywhere && !knob.contains(lx, ly)) {
        dragging = false;
        return;
    }
    // A second press during a drag doesn't report another start.
    if (!dragging)
        pressCallback(this);
    dragging = true;
    // The result of the push is kept so that mouseUp pops only a cursor that was really pushed.
    if (!cursorPushed)
        cursorPushed = WindowSystem::pushMouseCursor(vertical ? kSliderCursorNorthSouth : kSliderCursorEastWest);
    const bool outside = vertical ? (ly < knob.getY0() || ly > knob.getY1()) : (lx < knob.getX0() || lx > knob.getX1());
    // A press off the knob moves it under the pointer, and one on the knob leaves the value alone.
    // This must follow dragging = true, as mouseDrag returns at once without it.
    if (outside)
        mouseDrag(Input::LMB, x, y, 0.0f, 0.0f, input);
}

void Slider::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB || !getEnabled() || !dragging)
        return;
    makeLocalSpace(x, y);
    const GUIRect& b = getBounds();
    // Half a knob is taken off so the knob's centre follows the pointer: x = 100 on a 200 wide
    // track with a 10 wide knob gives 95 / 190 = 0.5.
    const float p = vertical ? (y - getKnobHeight() * 0.5f) / (b.getHeight() - getKnobHeight())
                             : (x - getKnobWidth() * 0.5f) / (b.getWidth() - getKnobWidth());
    // A track no wider than its knob has no travel: the value stays at min.
    float v = std::isfinite(p) ? parametricToValue(p) : minValue;
    // Rounding in the mapping can land just outside the range, so the result is clamped once more.
    if (!(v >= minValue))
        v = minValue;
    v = std::min(v, maxValue);
    getConverter().fromFloat(v);
    changeCallback(this);
}

void Slider::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB || !getEnabled())
        return;
    if (dragging) {
        // The undo tag is set once here and not in mouseDrag, so a drag of many events ends with a
        // single tag.
        applyUndoTag();
        releaseCallback(this);
        if (cursorPushed)
            WindowSystem::popMouseCursor();
        cursorPushed = false;
    }
    dragging = false;
}

void Slider::mouseMove(float x, float y, float, float, const Input&)
{
    if (!getEnabled())
        return;
    if (!hasMouseOver(true)) {
        knobHover = false;
        return;
    }
    makeLocalSpace(x, y);
    // When a press anywhere starts a drag, the whole slider counts as its knob for hovering.
    knobHover = dragAnywhere || getKnobBounds().contains(x, y);
}

ContextMenu* Slider::createContextMenu(float, float, const Input&)
{
    return contextMenuBuilder ? contextMenuBuilder() : nullptr;
}

void Slider::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    // Leaving clears the knob hover, but entering doesn't set it; the next mouseMove decides that
    // from the position.
    knobHover = knobHover && over;
}

}  // namespace qorv
