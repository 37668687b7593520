/*
 * Maps a bound value to the nearest entry of a tick list and turns clicks and drags into new
 * entries. selectedIndex is the committed tick, displayIndex the one shown as current, and
 * dragOffset the points dragged since the press. A drag moves only displayIndex and writes its
 * value at once; the release makes it the selection. Outside changes come in through
 * animateSelf(), which snaps them to a tick. Mouse positions are converted to parent space first,
 * because the strip rectangle is in that space.
 */
#include "gui/Dial.h"

#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/PrintAt.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

void drawRect(const GUITexture* texture, const GUIRect& r)
{
    GUIDraw::begin(texture);
    GUIDraw::rect(r);
    GUIDraw::end();
}

}  // namespace

Dial::Dial()
    : backgroundTexture(GUIDraw::createTexture("dialbg.tga", 0, 1)),
      stripTexture(GUIDraw::createTexture("dialstripbg.tga", 0, 1)),
      stripBorderTexture(GUIDraw::createTexture("dialstripborder.tga", 0, 1)),
      stripOverlayTexture(GUIDraw::createTexture("dialstripoverlay.tga", 0, 1)),
      tickMarkerTexture(GUIDraw::createTexture("dialtickmarker.tga", 0, 1)),
      selectedMarkerTexture(GUIDraw::createTexture("dialselectedmarker.tga", 0, 1)),
      hoverMarkerTexture(GUIDraw::createTexture("dialhovermarker.tga", 0, 1))
{
    getBounds().setHeight(40.0f);
}

// The automatic spacing only grows: a later scale with shorter labels keeps the wider one. A label
// 30 points wide asks for ceil(15 - 3) = 12.
void Dial::setValues(std::vector<Tick> values)
{
    ticks = std::move(values);
    for (const Tick& t : ticks)
        if (!t.label.empty())
            autoSpacing = std::max(autoSpacing, std::ceil(getFont().getStringWidth(t.label.c_str()) * 0.5f - labelMargin));
}

void Dial::setIcons(const SmartReference<GUITexture>& left, const SmartReference<GUITexture>& right)
{
    leftIcon = left;
    rightIcon = right;
}

// Selects by value, so when two ticks share a value the first of them is chosen, whatever index
// was passed.
void Dial::setTick(unsigned index)
{
    if (index < ticks.size())
        setSelected(ticks[index].value);
}

void Dial::setSelected(float value)
{
    unsigned best = 0;
    float bestDistance = 0.0f;
    for (unsigned i = 0; i < ticks.size(); ++i) {
        const float d = std::fabs(ticks[i].value - value);
        if (i == 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    // Asked before writing anything: a write would give every object of a mixed selection the same
    // value. With five ticks the mixed case shows index 2.
    if (getConverter().valuesAgree()) {
        selectedIndex = displayIndex = best;
        if (!ticks.empty())
            getConverter().fromFloat(ticks[best].value);
    } else {
        selectedIndex = displayIndex = unsigned(ticks.size() / 2);
    }
}

// The extra point is for the tick mark itself, so a spacing of 9 puts ticks 10 apart. With both
// spacings at zero the step is still 1, which keeps the divisions by it defined.
float Dial::getStep() const { return (tickSpacing != 0.0f ? tickSpacing : autoSpacing) + 1.0f; }

// The left icon's width is taken off both ends, so the right icon is expected to be as wide.
// Without icons a dial from x 0 to 120 has its strip from 2 to 118.
GUIRect Dial::getStripRect() const
{
    const GUIRect& b = getBounds();
    const float iw = leftIcon ? leftIcon->pointWidth() : 0.0f;
    const float ih = leftIcon ? leftIcon->pointHeight() : b.getHeight() - 2.0f;
    return GUIRect(b.getX0() + iw + 2.0f, b.getY0() + 3.0f, b.getX1() - iw - 2.0f, b.getY0() + 3.0f + ih);
}

unsigned Dial::findCurrentSelection() const
{
    if (ticks.empty())
        return 0;
    // Dragging right lowers the index: from tick 5 with a step of 10, an offset of 14 rounds to
    // one step and gives 4. The clamp comes before the conversion because a negative float has no
    // unsigned value.
    const float index = std::round(float(selectedIndex) - std::round(dragOffset / getStep()));
    return unsigned(std::clamp(index, 0.0f, float(ticks.size() - 1)));
}

// Counts whole steps from the strip's centre and stops at either end of the list. Halves round
// away from the centre, so 15 points right at a step of 10 moves two ticks. Callers make sure
// there are ticks, as the last index is computed from the size.
int Dial::clickIndex(float x) const
{
    const GUIRect strip = getStripRect();
    const float step = (tickSpacing > 0.0f ? tickSpacing : autoSpacing) + 1.0f;
    const float c = std::round(strip.getWidth() * 0.5f);
    const float lx = x - strip.getX0();
    if (c > lx)
        return int(std::max(0.0f, float(selectedIndex) - std::round((c - lx) / step)));
    if (lx > c)
        return int(std::min(float(selectedIndex) + std::round((lx - c) / step), float(ticks.size() - 1)));
    return -1;
}

void Dial::writeTick(unsigned index)
{
    if (index < ticks.size())
        getConverter().fromFloat(ticks[index].value);
}

// Binding a value snaps it immediately: the nearest tick is written back unless the selection is
// mixed.
void Dial::newValueTracked() { setSelected(getConverter().toFloat()); }

void Dial::animateSelf()
{
    if (getConverter().detectChange())
        setSelected(getConverter().toFloat());
}

void Dial::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (backgroundTexture)
        GUIDraw::frame(backgroundTexture.get(), b, true);
    const bool agree = getConverter().valuesAgree();
    const float iw = leftIcon ? leftIcon->pointWidth() : 0.0f;
    const float ih = leftIcon ? leftIcon->pointHeight() : b.getHeight() - 2.0f;
    if (leftIcon && rightIcon) {
        GUIRect l = GUIRect::fromXYWH(b.getX0(), b.getY0() + 3.0f, iw, ih);
        GUIRect r = GUIRect::fromXYWH(b.getX1() - iw, b.getY0() + 3.0f, iw, ih);
        if (!getEnabled())
            l.setColor(Theme::disabledBgColor), r.setColor(Theme::disabledBgColor);
        GUIDraw::setBlend(GUIDraw::BlendStraight);
        drawRect(leftIcon.get(), l);
        drawRect(rightIcon.get(), r);
        GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    }
    const GUIRect strip = getStripRect();
    drawRect(stripTexture.get(), strip);

    // The scissor takes world coordinates while the rest of the drawing uses parent space, hence
    // the conversion. A dial narrower than its icons would give a negative width, so that is held
    // at zero.
    float wx = iw, wy = 0.0f;
    // (iw, 0) is in the dial's own space.
    makeWorldSpace(wx, wy);
    GUIDraw::pushScissor(
        GUIRect::fromXYWH(wx + 2.0f, wy, std::max(0.0f, b.getWidth() - 2.0f * (iw + 2.0f) - 2.0f), b.getHeight()), true);
    if (!ticks.empty()) {
        const float step = getStep();
        const float c = strip.getX0() + std::round(strip.getWidth() * 0.5f);
        const float n = float(ticks.size() - 1);
        // Position of tick 0. With the centre at 60, a step of 10, tick 5 selected and 14 points
        // dragged it is 60 + 14 - 50 = 24, which puts tick 4 at 64. The clamp stops the scale when
        // its first or last tick reaches the centre.
        const float first = std::clamp(c + dragOffset - float(selectedIndex) * step, c - n * step, c);
        const Font& font = getFont();
        for (unsigned i = 0; i < ticks.size(); ++i) {
            const float pos = first + float(i) * step;
            const bool major = !ticks[i].label.empty();
            const float y0 = b.getY0() + (major ? 8.0f : 10.0f);
            // The current tick's marker wins over the hover marker, and a hoverIndex of -1 matches
            // no tick.
            const GUITexture* marker = i == displayIndex                         ? selectedMarkerTexture.get()
                                       : (int(i) == hoverIndex && !dragging) ? hoverMarkerTexture.get()
                                                                              : tickMarkerTexture.get();
            drawRect(marker, GUIRect(pos - 1.0f, y0, pos + 1.0f, y0 + (major ? majorTickHeight : minorTickHeight)));
            const char* label = !agree && i == selectedIndex ? "MIXED" : ticks[i].label.c_str();
            if (!*label)
                continue;
            // A copy, because colour and alpha are changed for this label only.
            Font f = font;
            f.setColor(Theme::textColor);
            if (!agree)
                f.setAlpha(i == selectedIndex ? 1.0f : 0.2f);
            printAt(f, label, pos - std::round(f.getStringWidth(label) * 0.5f), b.getY0() + ih - 14.0f);
        }
    }
    GUIDraw::popScissor();
    if (agree) {
        GUIDraw::setBlend(GUIDraw::BlendStraight);
        drawRect(stripOverlayTexture.get(), GUIRect(strip.getX0(), b.getY0() + 3.0f, strip.getX1(), b.getY0() + 3.0f + ih));
        GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    }
    if (!getEnabled()) {
        // Draws the strip again over the ticks, mostly opaque, so a disabled dial looks faded.
        GUIRect cover = strip;
        cover.setColor(1.0f, 1.0f, 1.0f, 0.8f);
        GUIDraw::setBlend(GUIDraw::BlendStraight);
        drawRect(stripTexture.get(), cover);
        GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    }
    GUIDraw::begin(stripBorderTexture.get());
    GUIDraw::rect(GUIRect(strip.getX0(), strip.getY0(), strip.getX0() + 1.0f, strip.getY1()));
    GUIDraw::rect(GUIRect(strip.getX0(), strip.getY0(), strip.getX1(), strip.getY0() + 1.0f));
    GUIDraw::rect(GUIRect(strip.getX0(), strip.getY1() - 1.0f, strip.getX1(), strip.getY1()));
    GUIDraw::rect(GUIRect(strip.getX1() - 1.0f, strip.getY0(), strip.getX1(), strip.getY1()));
    GUIDraw::end();
}

void Dial::mouseDown(MouseButton button, float x, float y, const Input&)
{
    // Without ticks there is nothing to select: the index arithmetic below would wrap.
    if (!getEnabled() || ticks.empty())
        return;
    makeParentSpace(x, y);
    // The right button acts anywhere on the dial, the left one only on the strip. The left press
    // selects nothing yet, since it may become a drag.
    if (button == Input::RMB) {
        if (rightClickAction)
            rightClickAction();
        applyUndoTag();
    } else if (button == Input::LMB && getStripRect().contains(x, y)) {
        dragging = true;
    }
}

void Dial::mouseDrag(MouseButton, float, float, float dx, float, const Input&)
{
    if (!dragging || ticks.empty())
        return;
    // selectedIndex stays put during the drag because the summed offset is counted from it.
    dragOffset += dx;
    displayIndex = findCurrentSelection();
    writeTick(displayIndex);
    // The result is dropped on purpose: this takes note of the dial's own write. Otherwise
    // animateSelf() could see it as an outside change and reselect in mid-drag, moving the base
    // that dragOffset counts from.
    getConverter().detectChange();
    applyUndoTag();
}

void Dial::mouseUp(MouseButton button, float x, float y, const Input&)
{
    if (!getEnabled() || ticks.empty())
        return;
    makeParentSpace(x, y);
    if (button == Input::LMB) {
        // Less than one point of total movement counts as a click, so a slight shake of the hand
        // does not turn it into a drag.
        if (std::fabs(dragOffset) < 1.0f) {
            if (getStripRect().contains(x, y)) {
                const int index = clickIndex(x);
                if (index >= 0) {
                    selectedIndex = unsigned(index);
                    writeTick(selectedIndex);
                    applyUndoTag();
                }
            }
        } else {
            // No write is needed here; the last drag step already wrote this tick's value.
            selectedIndex = findCurrentSelection();
        }
    }
    displayIndex = selectedIndex;
    dragging = false;
    dragOffset = 0.0f;
}

void Dial::mouseMove(float x, float y, float, float, const Input&)
{
    if (!getEnabled() || ticks.empty())
        return;
    makeParentSpace(x, y);
    if (!dragging && getStripRect().contains(x, y)) {
        // Exactly at the centre there is no index, and the previous hover is kept.
        const int index = clickIndex(x);
        if (index >= 0)
            hoverIndex = index;
    } else {
        hoverIndex = -1;
    }
}

}  // namespace qorv
