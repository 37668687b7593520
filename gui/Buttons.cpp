/*
 * Lays out, draws and runs the mouse and hotkey handling of three clickable controls. A left press
 * sets mPressed, later events update or test it, and an accepted release leads to click() or
 * toggle(), which apply the undo tag before running the callback. ToggleButton adds an on/off
 * state on top of Button and shows it through the icon or the lit flag. CheckBox keeps no value of
 * its own: it reads and writes through its converter, which may stand for several objects that
 * disagree. Drawing picks art by state from tables filled in the constructors, so the order of
 * names there must match the indices used later.
 */
#include "gui/Buttons.h"

#include "app/InputCommand.h"
#include "app/UserKeys.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"

#include <cmath>

namespace qorv {

namespace {

// A bind with a null or empty name counts as unassigned and returns false before any command is
// looked up.
bool hotkeyApplied(const KeyBind& key, const Input& input)
{
    return key.name && *key.name && UserKeys::getInputCommand(key).applied(input, false, false, true);
}

// Prints text with a copy of font in color, its origin moved to (x, y).
void buttonPrintAt(const Font& font, const vec4& color, const char* text, float x, float y)
{
    if (!text || !*text)
        return;
    // The colour is set on a copy, so the control's own font keeps its colour for the next draw.
    Font f = font;
    f.setColor(color);
    // Translation sits in elements 12 to 14. The offset adds to what is already pushed: Button
    // passes bounds coordinates, while CheckBox passes offsets from its own corner.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    f.print(text);
    rux::Mat::pop();
}

}  // namespace

// ---- Button ----

Button::Button(const char* caption) : mTextColor(Theme::textColor)
{
    // Rows are normal, hover and pressed; columns are framed and minimal. drawSelf indexes mFrames
    // as [state][style] in this same order.
    const char* names[3][2] = {{"button.tga", "buttonminimal.tga"},
                               {"buttonhover.tga", "buttonminimalhover.tga"},
                               {"buttonpressed.tga", "buttonminimalpressed.tga"}};
    for (int s = 0; s < 3; ++s)
        for (int t = 0; t < 2; ++t)
            mFrames[s][t] = GUIDraw::createTexture(names[s][t], 0, 1);
    setText(caption);
}

void Button::setIconPadding(float left, float right, float top, float bottom)
{
    mIconPadding[0] = left, mIconPadding[1] = right, mIconPadding[2] = top, mIconPadding[3] = bottom;
}

void Button::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // Height is settled before width because a button without an icon adds it to the caption width
    // as side margin: a fixed height of 30 makes the button 30 wider than its text.
    height = mFixedHeight > 0.0f ? mFixedHeight : Theme::controlHeight;
    if (mFixedWidth > 0.0f) {
        width = mFixedWidth;
        return;
    }
    const float caption = getFont().getStringWidth(getText());
    // With a caption, the font size serves as the margin around icon and text. Without one, a
    // 16-point icon gives 16 + 4 = 20.
    if (mIcon)
        width = getText()[0] ? std::floor(caption + mIcon->pointWidth() + getFont().getSize()) : mIcon->pointWidth() + 4.0f;
    else
        width = std::floor(caption + height);
}

void Button::drawSelf() const
{
    if (!GUIDraw::rectIsVisible(getBounds()))
        return;
    const GUIRect& b = getBounds();
    // The minimal art is used just for an icon without a caption; an icon with text gets the
    // framed art.
    const int style = mIcon && !getText()[0] ? 1 : 0;
    if (!mFrameless) {
        // Disabled wins over pressed and hover, so a disabled button shows the normal art, tinted
        // below.
        const int state = !getEnabled() ? 0 : mPressed ? 2 : hasMouseOver(true) ? 1 : 0;
        const GUITexture* texture = mFrames[state][style].get();
        if (texture) {
            GUIRect r = b;
            if (!getEnabled())
                r.setColor(Theme::disabledBgColor);
            GUIDraw::begin(texture);
            GUIDraw::stretchedFrameRect(r, texture->pointWidth(), texture->pointHeight(), true);
            GUIDraw::end();
        }
    }
    const Font& font = getFont();
    const float w = font.getStringWidth(getText());
    const float gap = w > 0.0f ? 4.0f : 0.0f;
    const float iconWidth = mIcon ? mIcon->pointWidth() : 0.0f;
    // Everything to the left of the text: icon, its side paddings and the gap. Shifting the text
    // by half of this centres icon and text as one group. With a 16-point icon, no padding and 40
    // points of text, block is 20, the text runs from centre - 10 to centre + 30, and the icon
    // starts at centre - 30. Without text the gap is 0, which leaves the icon itself centred.
    const float block = mIcon ? iconWidth + mIconPadding[0] + mIconPadding[1] + gap : 0.0f;
    const float textX = std::floor(b.getCenterX() - (w - block) * 0.5f);
    const float textY = std::round(b.getCenterY() - font.getSize() * 0.5f + 1.0f);
    // Lit shares the pressed colour and outranks hover, so a lit button keeps its look under the
    // mouse. The icon is tinted with this colour too.
    const vec4 color = mPressed || mLit ? Theme::textPressedColor : hasMouseOver(true) ? Theme::textHoverColor : mTextColor;
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    buttonPrintAt(font, getEnabled() ? color : Theme::textDisabledColor, getText(), textX, textY);
    if (mIcon) {
        // Straight-alpha icons need their own blend mode; the premultiplied mode is put back after
        // the icon so that later drawing is not affected.
        if (!premultipliedIcon)
            GUIDraw::setBlend(GUIDraw::BlendStraight);
        const float x0 = textX - gap - mIconPadding[1] - iconWidth;
        const float y0 = std::floor(b.getCenterY() - mIcon->pointHeight() * 0.5f);
        GUIRect r(x0, y0, x0 + iconWidth, y0 + mIcon->pointHeight());
        if (getEnabled())
            r.setColor(color);
        else
            r.setColor(0.3f, 0.3f, 0.3f, 0.5f);
        GUIDraw::begin(mIcon.get());
        GUIDraw::rect(r);
        GUIDraw::end();
        if (!premultipliedIcon)
            GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    }
}

void Button::mouseDown(MouseButton button, float, float, const Input&)
{
    if (button == Input::LMB && getEnabled())
        mPressed = true;
}

// Recomputes mPressed from the pointer position on each left drag, so leaving the button disarms
// it and coming back arms it again. The bounds are in the parent's space, hence the conversion of
// x and y first.
void Button::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    makeParentSpace(x, y);
    mPressed = getBounds().contains(x, y);
}

void Button::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    // The release position is not tested here; mPressed already holds the result of the last press
    // or drag. It is cleared after click(), so the callback still sees getPressed() as true.
    if (mPressed && getEnabled())
        click();
    mPressed = false;
}

void Button::globalInputKey(const Input& input)
{
    if (hotkeyApplied(globalKey, input))
        click();
}

void Button::click()
{
    applyUndoTag();
    callback(this);
}

// ---- ToggleButton ----

ToggleButton::ToggleButton() : Button(nullptr) {}

// A null off icon reuses the on icon. Equal icons cannot show the state by picture, so the lit
// flag shows it instead; with two different icons the flag is cleared.
void ToggleButton::setIcons(GUITexture* on, GUITexture* off)
{
    mOnIcon = on;
    mOffIcon = off ? off : on;
    mIcon = isToggledOn() ? mOnIcon : mOffIcon;
    setLit(mOnIcon == mOffIcon && isToggledOn());
}

bool ToggleButton::isToggledOn() const { return mGetter ? mGetter() : mToggled; }

// With a getter bound, the state is read back after the setter ran, so a setter that refuses or
// changes the request is shown as it really ended up. With no binding the request itself is
// stored.
void ToggleButton::setToggleState(bool on)
{
    if (mSetter)
        mSetter(on);
    if (mGetter)
        mToggled = mGetter();
    else if (!mSetter)
        mToggled = on;
    showState();
}

// Shows the cached mToggled without calling the getter, so callers must refresh mToggled first.
void ToggleButton::showState()
{
    mIcon = mToggled ? mOnIcon : mOffIcon;
    if (mOnIcon == mOffIcon)
        setLit(mToggled);
}

// Stores the binding without reading it; the icon catches up at the next animateSelf or
// setToggleState.
void ToggleButton::trackLambda(const Function<bool()>& getter, const Function<void(bool)>& setter)
{
    mGetter = getter;
    mSetter = setter;
}

void ToggleButton::animateSelf()
{
    // Picks up changes made to the bound value elsewhere. Two unequal bools are opposites, so
    // flipping the cache matches it without a second getter call.
    if (mGetter && mGetter() != mToggled) {
        mToggled = !mToggled;
        showState();
    }
}

void ToggleButton::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    // The state changes before Button::mouseUp runs the callback, so a handler that asks
    // isToggledOn() gets the new state.
    if (getEnabled())
        setToggleState(!isToggledOn());
    Button::mouseUp(button, x, y, input);
}

// ---- CheckBox ----

CheckBox::CheckBox(const char* label)
{
    const char* names[3][3] = {{"checkbox.tga", "checkboxchecked.tga", "checkboxmixed.tga"},
                               {"checkboxhover.tga", "checkboxhoverchecked.tga", "checkboxhovermixed.tga"},
                               {"checkboxpress.tga", "checkboxpresschecked.tga", "checkboxpressmixed.tga"}};
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 3; ++v)
            mBoxes[s][v] = GUIDraw::createTexture(names[s][v], 0, 1);
    setText(label);
}

void CheckBox::setPictures(const SmartReference<GUITexture> (&pictures)[3][2])
{
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 2; ++v)
            mBoxes[s][v] = pictures[s][v];
}

// Hover and pressed art need an enabled box with the mouse over it. Disagreeing values take the
// mixed column before isChecked() is asked, since a single bool cannot describe them.
const GUITexture* CheckBox::currentTexture() const
{
    const bool over = getEnabled() && hasMouseOver(true);
    const int state = over ? (mPressed ? 2 : 1) : 0;
    const int value = !getConverter().valuesAgree() ? 2 : isChecked() ? 1 : 0;
    return mBoxes[state][value].get();
}

void CheckBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = Theme::controlHeight;
    // Measured on the normal unchecked art, so the width stays the same as the state changes.
    const float box = mBoxes[0][0] ? mBoxes[0][0]->pointWidth() : 0.0f;
    width = box + 4.0f + getFont().getStringWidth(getText());
}

void CheckBox::drawSelf() const
{
    const GUIRect& b = getBounds();
    const GUITexture* texture = currentTexture();
    const float bw = texture ? texture->pointWidth() : 0.0f, bh = texture ? texture->pointHeight() : 0.0f;
    const float h = b.getHeight();
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0(), 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    if (texture) {
        // Centres the art vertically: in a 20-point row, a 14-point box runs from 3 to 17.
        GUIRect box(0.0f, (h - bh) * 0.5f, bw, (h - bh) * 0.5f + bh);
        box.setColor(!getEnabled() ? Theme::disabledBgColor : isChecked() ? mCheckedColor : mEnabledColor);
        GUIDraw::begin(texture);
        GUIDraw::rect(box);
        GUIDraw::end();
    }
    const Font& font = getFont();
    buttonPrintAt(font, getEnabled() ? font.getColor() : Theme::textDisabledColor, getText(), bw + 4.0f,
            (h - font.getSize()) * 0.5f + 1.0f);
    rux::Mat::pop();
}

void CheckBox::mouseDown(MouseButton button, float, float, const Input&)
{
    if (button == Input::LMB)
        mPressed = true;
}

void CheckBox::mouseUp(MouseButton button, float x, float y, const Input&)
{
    if (button != Input::LMB)
        return;
    makeParentSpace(x, y);
    // There is no drag handler here, so unlike Button the release position itself must be tested.
    if (mPressed && getEnabled() && getBounds().contains(x, y))
        toggle();
    mPressed = false;
}

void CheckBox::globalInputKey(const Input& input)
{
    if (getEnabled() && hotkeyApplied(globalKey, input))
        toggle();
}

void CheckBox::toggle()
{
    applyUndoTag();
    // For a mixed selection the new value is the negation of the one value toBool() reports, and
    // it is written to all bound objects, which ends the disagreement.
    getConverter().fromBool(!getConverter().toBool());
    callback(this);
}

// Returns null when no builder is set.
ContextMenu* CheckBox::createContextMenu(float, float, const Input&)
{
    return contextMenuBuilder ? contextMenuBuilder() : nullptr;
}

}  // namespace qorv
