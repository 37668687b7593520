// The toggle-button grid of the tile and channel selectors.
#include "texproject/ui/ToggleGrid.h"

#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"
#include "scene/History.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kGridRowStep = 28.0f;
constexpr float kGridButtonHeight = 24.0f;
// Serves as the outer margin and as the gap between columns. Row step minus button height is also
// 4, so the gaps match in both directions.
constexpr float kGridMargin = 4.0f;

}  // namespace

ToggleGrid::ToggleGrid(const char* noun) : mNoun(noun)
{
    setPickable(true);
    mOff = GUIDraw::createTexture("activemapbutton.tga", 0, 1);
    mOffHover = GUIDraw::createTexture("activemapbuttonhover.tga", 0, 1);
    mOn = GUIDraw::createTexture("activemapbuttonactive.tga", 0, 1);
    mOnHover = GUIDraw::createTexture("activemapbuttonhoveractive.tga", 0, 1);
    mPressedImage = GUIDraw::createTexture("activemapbuttonpressed.tga", 0, 1);
}

// At least one column, because the layout divides by this number and a narrow or not yet sized
// grid can yield 0.
int32_t ToggleGrid::getColumns() const { return std::max(1, columnsFor(getBounds().getWidth())); }

float ToggleGrid::getButtonWidth() const { return buttonWidthFor(getBounds().getWidth(), getColumns()); }

GUIRect ToggleGrid::buttonRect(int32_t index) const
{
    if (index < 0 || index >= buttonCount())
        return GUIRect(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t c = getColumns();
    const float b = getButtonWidth();
    const float x = kGridMargin + float(index % c) * (b + kGridMargin);
    // Local y grows upwards, so rows are counted down from the top edge. In a grid 60 high, row 0
    // spans 32 to 56 and row 1 spans 4 to 28.
    const float y = getBounds().getHeight() - (float(index / c) * kGridRowStep + kGridMargin) - kGridButtonHeight;
    return GUIRect(x, y, x + b, y + kGridButtonHeight);
}

int32_t ToggleGrid::hitTest(float x, float y) const
{
    for (int32_t i = 0; i < buttonCount(); ++i)
        if (buttonRect(i).contains(x, y))
            return i;
    return -1;
}

// The height follows from the columns at the current width, so it is only right once the width is
// set. With 6 columns, 6 buttons need 32 and 7 need 60; an empty grid still takes one row.
void ToggleGrid::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    const int32_t n = std::max(1, buttonCount());
    width = getBounds().getWidth();
    height = float((n - 1) / getColumns()) * kGridRowStep + 32.0f;
    stretchX = true;
    stretchY = false;
}

void ToggleGrid::drawSelf() const
{
    Window::drawSelf();
    const GUIRect& b = getBounds();
    const bool over = hasMouseOver(false);
    for (int32_t i = 0; i < buttonCount(); ++i) {
        const bool on = isOn(i);
        const bool hovered = i == mHover && over;
        // The pressed look ends as soon as a drag has changed something, so the first button then
        // shows its new state.
        const bool pressed = i == mPressed && !mDragged;
        const GUITexture* image = pressed ? mPressedImage.get()
                                  : on   ? (hovered ? mOnHover.get() : mOn.get())
                                         : (hovered ? mOffHover.get() : mOff.get());
        GUIRect r = buttonRect(i);
        // buttonRect is local to the control, while drawing needs the grid's own position added.
        r.shift(b.getX0(), b.getY0());
        if (image) {
            const float scale = image->doubleResolution ? 0.25f : 0.5f;
            GUIDraw::begin(image);
            GUIDraw::stretchedFrameRect(r, float(image->width) * scale, float(image->height) * scale, true);
            GUIDraw::end();
        }
        Font font = getFont();
        font.setColor(!getEnabled()  ? Theme::textDisabledColor
                      : pressed      ? Theme::activeMapsPressedTextColor
                      : hovered      ? (on ? Theme::activeMapsHoverActiveTextColor : Theme::activeMapsHoverTextColor)
                      : on           ? Theme::activeMapsActiveTextColor
                                     : Theme::activeMapsTextColor);
        const std::string text = label(i, r.getWidth());
        const float x = std::floor(r.getCenterX() - font.getStringWidth(text.c_str()) * 0.5f);
        const float y = std::floor(r.getCenterY() - font.getSize() * 0.5f);
        printAt(font, text.c_str(), x, y);
    }
}

void ToggleGrid::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    (void)button, (void)input;
    makeLocalSpace(x, y);
    mHover = mPressed = hitTest(x, y);
    mEnabling = mDisabling = mDragged = false;
}

void ToggleGrid::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    (void)dx, (void)dy, (void)input;
    makeLocalSpace(x, y);
    mHover = hitTest(x, y);
    hoverChanged();
}

void ToggleGrid::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    (void)button, (void)dx, (void)dy, (void)input;
    makeLocalSpace(x, y);
    mHover = hitTest(x, y);
    hoverChanged();
    // The first button flips only when the pointer leaves it, so small movements inside it still
    // count as a click. Its new state fixes the direction for the rest of the drag. A press that
    // started between buttons has no direction and paints nothing.
    if (mHover != mPressed && mPressed >= 0 && !mEnabling && !mDisabling) {
        const bool wasOn = isOn(mPressed);
        mDisabling = wasOn;
        mEnabling = !wasOn;
        setOn(mPressed, !wasOn);
        mDragged = true;
    }
    // Buttons are set rather than toggled, so crossing one twice does no harm.
    if (mHover >= 0 && mHover != mPressed && (mEnabling || mDisabling)) {
        setOn(mHover, mEnabling);
        mDragged = true;
    }
}

void ToggleGrid::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    (void)button;
    makeLocalSpace(x, y);
    const int32_t released = hitTest(x, y);
    // Checked before the release position, so a drag is finished wherever it ends, even off the
    // grid's buttons. The flags are read for the undo name before finish clears them.
    if (mDragged) {
        finish((mEnabling ? "Enable " : "Disable ") + mNoun + "s");
        return;
    }
    // Released elsewhere with nothing changed: the press is dropped without an undo step or a
    // callback.
    if (released != mPressed) {
        mPressed = -1;
        return;
    }
    std::string name;
    if (input.isAltModDown(true)) {
        isolate(mPressed);
        name = "Isolate " + mNoun;
    } else if (mPressed >= 0) {
        const bool wasOn = isOn(mPressed);
        setOn(mPressed, !wasOn);
        name = (wasOn ? "Disable " : "Enable ") + mNoun;
    } else {
        name = "Enable " + mNoun;
    }
    finish(name);
}

// The undo hint is set before commit and the callback, so that it is in place when they record the
// change. The gesture state is cleared last, ready for the next press.
void ToggleGrid::finish(const std::string& undoName)
{
    History::setUndoHint(undoName.c_str());
    commit();
    callback(this);
    mPressed = -1;
    mEnabling = mDisabling = mDragged = false;
}

}  // namespace qorv
