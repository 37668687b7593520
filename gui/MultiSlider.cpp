/*
 * Drives a set of Slider objects by hand, since they have no parent control, and inserts each one
 * by its starting value. Range and log settings reach the handles through syncSliders, and
 * fixBounds lays them out again when a value, a binding or the size changes. Pointer events are
 * turned into local coordinates and passed on; forEachHandle then tells the drag and release
 * methods whether a handle was held, which decides if a callback runs. Handles are looked up by
 * label text, so two with the same text cannot both be reached by name.
 */
#include "gui/MultiSlider.h"

#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/PrintAt.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qorv {

MultiSlider::MultiSlider(const char* label) : frameTexture(GUIDraw::createTexture("sliderframe.tga", 0, 1))
{
    setText(label);
}

void MultiSlider::addHandle(const char* name, float value) { addHandle(new Slider(name), name, value); }

// The new handle goes in front of the first one whose current value is larger, so 0.5 added to 0,
// 0.5 and 1 lands at index 2. Later value changes do not sort the list again. The list holds the
// slider through a SmartReference.
void MultiSlider::addHandle(Slider* slider, const char* name, float value)
{
    if (!slider)
        return;
    SubSlider sub;
    sub.slider = slider;
    (void)name;  // the slider's label is the name
    // The knob look and the slider's vertical flag are set here and not again, so set precise and
    // vertical before adding handles.
    if (precise)
        slider->setKnobTexture("sliderknobprecise.tga", "sliderknobprecisehover.tga");
    slider->showLabel = false;
    slider->showFrame = false;
    // Only a press on the knob itself may start a drag; otherwise one handle could take presses
    // meant for its neighbours.
    slider->dragAnywhere = false;
    slider->vertical = vertical;
    // This runs before syncSliders hands over the shared range, so the value is limited by the
    // range the slider arrived with.
    slider->setValue(value);
    auto at = std::find_if(handles.begin(), handles.end(), [&](const SubSlider& s) { return s.slider->getValue() > value; });
    handles.insert(at, std::move(sub));
    syncSliders();
    fixBounds();
}

void MultiSlider::removeHandle(const char* name)
{
    for (auto it = handles.begin(); it != handles.end(); ++it)
        if (name && std::strcmp(it->slider->getText(), name) == 0) {
            handles.erase(it);
            return;
        }
}

void MultiSlider::clearHandles() { handles.clear(); }

Slider* MultiSlider::getHandle(unsigned index) const { return index < handles.size() ? handles[index].slider.get() : nullptr; }

// The first handle whose label equals the name wins. A null name matches nothing.
Slider* MultiSlider::getHandleByName(const char* name) const
{
    for (const SubSlider& s : handles)
        if (name && std::strcmp(s.slider->getText(), name) == 0)
            return s.slider.get();
    return nullptr;
}

MultiSlider::SubSlider* MultiSlider::getSubSlider(const char* name)
{
    for (SubSlider& s : handles)
        if (name && std::strcmp(s.slider->getText(), name) == 0)
            return &s;
    return nullptr;
}

// The negative zero compares equal to 0, so only std::signbit tells a missing handle from one that
// stands at 0.
float MultiSlider::getValue(const char* name) const
{
    const Slider* s = getHandleByName(name);
    return s ? s->getValue() : -0.0f;
}

void MultiSlider::setValue(const char* name, float value)
{
    if (Slider* s = getHandleByName(name))
        s->setValue(value);
    fixBounds();
}

void MultiSlider::setHandleTooltip(const char* name, const char* tooltipKey)
{
    if (Slider* s = getHandleByName(name))
        s->setHandleTooltip(tooltipKey);
    fixBounds();
}

void MultiSlider::trackValue(const char* name, float& value)
{
    if (Slider* s = getHandleByName(name))
        s->ValueTracker::trackValue(value);
    // A new binding can change the value and so move the knob, on which the tracks of other
    // handles may depend.
    fixBounds();
}

void MultiSlider::trackLambda(const char* name, const Function<float()>& getter, const Function<void(float)>& setter)
{
    if (Slider* s = getHandleByName(name))
        s->ValueTracker::trackLambda<float>(getter, setter);
    fixBounds();
}

// Only stores the padding; fixBounds has to run before it shows.
void MultiSlider::setHandlePadding(const char* name, float left, float right)
{
    if (SubSlider* s = getSubSlider(name))
        s->padLeft = left, s->padRight = right;
}

void MultiSlider::setHandleRubberBounds(const char* name, const char* lower, const char* upper, bool hideWhenCramped)
{
    if (SubSlider* s = getSubSlider(name)) {
        // A null bound is stored as an empty name. When both names are empty, fixBounds leaves the
        // handle on the full padded track.
        s->lowerBoundName = lower ? lower : "";
        s->upperBoundName = upper ? upper : "";
        s->hideWhenCramped = hideWhenCramped;
    }
    fixBounds();
}

void MultiSlider::setRange(float min, float max)
{
    minValue = min, maxValue = max;
    syncSliders();
}

void MultiSlider::setLogScale(float e)
{
    logScale = e;
    syncSliders();
}

void MultiSlider::setLogCenter(float c)
{
    logScaleCenter = c;
    syncSliders();
}

void MultiSlider::syncSliders()
{
    for (SubSlider& s : handles) {
        s.slider->setRange(minValue, maxValue);
        s.slider->setLogScale(logScale);
        s.slider->setLogScaleCenter(logScaleCenter);
    }
}

GUIRect MultiSlider::boundKnob(const std::string& name, const GUIRect& fallback, bool& found) const
{
    found = false;
    if (name.empty())
        return fallback;
    const Slider* s = getHandleByName(name.c_str());
    if (!s)
        return fallback;
    found = true;
    GUIRect k = s->getKnobBounds();
    // Knob bounds are relative to their own slider, so the slider's left edge is added to compare
    // knobs of different handles.
    k.shift(s->getBounds().getX0(), 0.0f);
    return k;
}

void MultiSlider::fixBounds()
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    // Each handle first gets the full track again, because the knobs measured below must not
    // depend on the narrowed track of an earlier layout.
    for (SubSlider& s : handles)
        s.slider->setBounds(GUIRect(s.padLeft, 0.0f, W - s.padRight, H));
    // Handles are narrowed in list order. One that is bound to another narrowed handle sees its
    // final knob only if that handle comes earlier in the list.
    for (SubSlider& s : handles) {
        if (s.lowerBoundName.empty() && s.upperBoundName.empty())
            continue;
        bool hasLower, hasUpper;
        const GUIRect a = boundKnob(s.lowerBoundName, GUIRect(0.0f, 0.0f, 1.0f, H), hasLower);
        const GUIRect b = boundKnob(s.upperBoundName, GUIRect(0.0f, 0.0f, W, H), hasUpper);
        float lo = std::min(a.getX0(), b.getX0());
        float hi = std::max(a.getX0(), b.getX0());
        // A precise track runs from the left edge of the lower knob to the right edge of the upper
        // one. With width 200, 4-point knobs and bounds at 0 and 1, that is 0 to 196 + 4 = 200,
        // and the inset below makes it 2 to 198. A plain track lies between the facing edges
        // instead.
        if (precise)
            hi += b.getWidth();
        else
            lo += a.getWidth();
        // The inset is taken only when more than 4 points are left, so that it cannot turn the
        // track inside out.
        if (precise && hi - lo > 4.0f) {
            if (hasLower)
                lo += 2.0f;
            if (hasUpper)
                hi -= 2.0f;
        }
        // Set on each layout, with false as well, so a hidden handle comes back once there is room
        // for its knob.
        if (s.hideWhenCramped)
            s.slider->setHidden(s.slider->getKnobWidth() > hi - lo);
        s.slider->setBounds(GUIRect(lo + s.padLeft, std::min(a.getY0(), b.getY0()), hi - s.padRight,
                                    std::max(a.getY0(), b.getY0()) + b.getHeight()));
    }
}

void MultiSlider::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    fixBounds();
}

void MultiSlider::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // A vertical slider keeps the size that Control reports and only changes the stretching.
    if (vertical) {
        stretchX = false;
        stretchY = true;
        return;
    }
    height = precise ? 16.0f : Theme::controlHeight;
    width = std::max(96.0f, 2.0f * getFont().getStringWidth(getText()));
    stretchX = true;
}

void MultiSlider::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    // The handles are outside the control tree, so state that the tree would hand down has to be
    // forwarded here, as it is for hover and input focus.
    for (SubSlider& s : handles)
        s.slider->setEnabled(enabled);
}

void MultiSlider::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    for (SubSlider& s : handles)
        s.slider->setMouseOver(over);
}

void MultiSlider::releaseInputFocus() const
{
    Control::releaseInputFocus();
    for (const SubSlider& s : handles)
        s.slider->releaseInputFocus();
}

void MultiSlider::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (!precise) {
        if (frameTexture) {
            GUIRect r = b;
            if (!getEnabled())
                r.setColor(Theme::disabledBgColor);
            GUIDraw::begin(frameTexture.get());
            GUIDraw::stretchedFrameRect(r, frameTexture->pointWidth(), frameTexture->pointHeight(), true);
            GUIDraw::end();
        }
        Font f = getFont();
        if (!getEnabled())
            f.setColor(Theme::textDisabledColor);
        const float x = std::floor(b.getCenterX() - f.getStringWidth(getText()) * 0.5f);
        const float y = std::floor(b.getCenterY() - f.getSize() * 0.5f);
        printAt(f, getText(), x, y);
    }
    // Moves the origin to the multi-slider's corner, the space in which fixBounds placed the
    // handles.
    const float origin[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0(), 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(origin);
    for (const SubSlider& s : handles) {
        if (s.slider->getHidden())
            continue;
        if (vertical)
            s.slider->drawSelfVertical();
        else
            s.slider->drawSelfHorizontal();
    }
    rux::Mat::pop();
}

// The handles are not in the tree: pointer positions reach them as positions in a space
// whose origin is the multi-slider's bottom-left corner. A handle's own makeLocalSpace
// then subtracts its bounds (it has no parent).
void MultiSlider::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    // The empty check also keeps the modulo below from dividing by zero.
    if (!getEnabled() || handles.empty())
        return;
    makeLocalSpace(x, y);
    const uint32_t n = uint32_t(handles.size());
    // A random first handle lets the user pull apart knobs that sit on each other.
    const uint32_t start = uint32_t(std::rand()) >> 7;
    for (uint32_t i = 0; i < n; ++i) {
        Slider* s = handles[(start + i) % n].slider.get();
        if (s->getHidden())
            continue;
        s->mouseDown(button, x, y, input);
        // Stops at the first handle that took the press, so knobs lying on each other do not move
        // together.
        if (s->isDragging())
            break;
    }
}

template <typename Call>
bool MultiSlider::forEachHandle(Call call)
{
    bool any = false;
    for (SubSlider& s : handles) {
        // Must be read before the call, since a mouseUp ends the drag and the release would go
        // unreported.
        any = any || s.slider->isDragging();
        call(*s.slider);
    }
    if (any)
        fixBounds();
    return any;
}

void MultiSlider::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    if (!getEnabled())
        return;
    makeLocalSpace(x, y);
    // The callback runs for each drag event while a handle is held, whether or not its value
    // changed.
    if (forEachHandle([&](Slider& s) { s.mouseDrag(button, x, y, dx, dy, input); }))
        changeCallback(this);
}

void MultiSlider::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    if (!getEnabled())
        return;
    makeLocalSpace(x, y);
    if (forEachHandle([&](Slider& s) { s.mouseUp(button, x, y, input); }))
        releaseCallback(this);
}

void MultiSlider::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    if (!getEnabled())
        return;
    makeLocalSpace(x, y);
    for (SubSlider& s : handles)
        if (!s.slider->getHidden())
            s.slider->mouseMove(x, y, dx, dy, input);
}

}  // namespace qorv
