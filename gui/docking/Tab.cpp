/*
 * Keeps a tab's selected and hover state, draws the frame and name from them, and passes mouse
 * events to the owner's callbacks. Double clicks rest on a countdown: a left press sets it,
 * animateSelf runs it down, and the next press is judged against it and the stored event time. A
 * press does not select the tab here; that is left to the caller of setSelected.
 */
#include "gui/docking/Tab.h"

#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"

namespace qorv {

Tab::Tab(GUITexture* normal, GUITexture* selected, GUITexture* hover)
    : mTextColor(Theme::tabTextColor),
      mTextHoverColor(Theme::tabTextHoverColor),
      mTextSelectedColor(Theme::tabTextSelectedColor),
      mNormalTexture(normal),
      mSelectedTexture(selected),
      mHoverTexture(hover)
{
}

Tab::~Tab() = default;

void Tab::setSelected(bool selected)
{
    mSelected = selected;
    // The hover colour outranks the selected colour for the text, so a stale hover would hide the
    // change of selection.
    mTabMouseOver = false;
}

void Tab::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    mTabMouseOver = over;
}

void Tab::setTextColors(const vec4& normal, const vec4& hover, const vec4& selected)
{
    mTextColor = normal;
    mTextHoverColor = hover;
    mTextSelectedColor = selected;
}

void Tab::animateSelf() { mDoubleClickTimer -= AppClock::Step; }

void Tab::drawSelf() const
{
    const GUITexture* texture = mSelected ? mSelectedTexture.get() : mTabMouseOver ? mHoverTexture.get() : mNormalTexture.get();
    const GUIRect& b = getBounds();
    // The normal image's size is used for whichever image is drawn, so a missing normal texture
    // suppresses the frame in every state.
    if (texture && mNormalTexture) {
        GUIDraw::begin(texture);
        GUIDraw::stretchedFrameRect(b, mNormalTexture->pointWidth(), mNormalTexture->pointHeight(), true);
        GUIDraw::end();
    }
    const char* name = getText();
    if (!name[0])
        return;
    Font font = getFont();
    // Hover wins for the text, selection for the frame.
    font.setColor(mTabMouseOver ? mTextHoverColor : mSelected ? mTextSelectedColor : mTextColor);
    const float x = b.getX0() + font.getStringWidth("__");
    const float y = b.getY0() + (b.getHeight() - font.getSize()) * 0.5f;
    // A translation to (x, y), held in the last four values. With a tab 22 high and a font size of
    // 12, y is 5 below the tab's top.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    font.print(name);
    rux::Mat::pop();
}

void Tab::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    // Runs before the double-click test, so the second press of a double click is reported here as
    // well.
    if (onMouseDown)
        onMouseDown(button, x, y);
    const double made = pressEventSeconds(input, button);
    if (isDoubleClickByTimer(mDoubleClickEvent, made, mDoubleClickTimer, kDoubleClickTime)) {
        // The timer keeps running: a third quick press is another double click.
        if (onDoubleClick)
            onDoubleClick();
    } else if (button == Input::LMB) {
        mDoubleClickTimer = kDoubleClickTime;
        mDoubleClickEvent = made;
    }
}

void Tab::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (onMouseUp)
        onMouseUp();
}

void Tab::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (onMouseDrag)
        onMouseDrag(x, y);
}

}  // namespace qorv
