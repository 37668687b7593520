#include "gui/DoubleClickText.h"

#include "app/WindowSystem.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/PrintAt.h"

#include <cmath>

namespace qorv {

namespace {

constexpr WindowSystem::MouseCursor kCursorText = 1;

}  // namespace

DoubleClickText::DoubleClickText(const char* text) : TextBox(text), value(text ? text : "")
{
    trackValue(value);
}

DoubleClickText::~DoubleClickText()
{
    if (cursorPushed)
        WindowSystem::popMouseCursor();
}

void DoubleClickText::animateSelf() { animateBy(AppClock::Step); }

void DoubleClickText::animateBy(float step)
{
    if (!getFocused())
        clickTimer -= step;
    editBegunThisTick = false;
    TextBox::animateBy(step);
}

void DoubleClickText::drawSelf() const
{
    if (getFocused()) {
        TextBox::drawSelf();
        return;
    }
    // Not editing: only the name, vertically centred.
    const GUIRect& b = getBounds();
    Font f = getFont();
    f.setColor(getEnabled() ? Theme::textColor : Theme::textDisabledColor);
    const float x = b.getX0() + 2.0f;
    const float y = std::floor(b.getCenterY() - (f.getSize() * 0.5f - 1.0f));
    printAt(f, value.c_str(), x, y);
}

void DoubleClickText::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    // The press that began the edit keeps the whole name selected. The window counts
    // ticks, the text box judges its own double click by the presses' event times: on a
    // slow machine the two presses fit the first and not the second, and the text box
    // then put its cursor under the pointer, so typing added to the name.
    if (button == Input::LMB && editBegunThisTick) {
        editBegunThisTick = false;
        Control::mouseDown(button, x, y, input);
        return;
    }
    TextBox::mouseDown(button, x, y, input);
}

void DoubleClickText::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    TextBox::mouseUp(button, x, y, input);
    if (button == Input::LMB && !getFocused())
        onClick(this);
}

void DoubleClickText::setFocused(bool focused)
{
    Control::setFocused(focused);
    if (!getParent())
        return;
    if (focused) {
        if (clickTimer <= 0.0f) {
            clickTimer = kDoubleClickWindow;
            // Gives the focus flag back at once: no edit began, so none ends.
            setFocused(false);
            onFirstClick(this);
        } else {
            editing = true;
            editBegunThisTick = true;
            selectAll();
            if (hasMouseOver(false) && !cursorPushed)
                cursorPushed = WindowSystem::pushMouseCursor(kCursorText);
        }
        return;
    }
    textToValue();
    // Whether the edit ended is told by the edit, not by the time left on the window: a
    // second click handled within a few hundredths of a second of the first (a slow tick's
    // clicks, handled in the ticks after it) began an edit whose end, judged by that
    // time, never reached onEditDone, and the typed name was lost.
    if (editing) {
        editing = false;
        clickTimer = 0.0f;
        onEditDone(this);
        if (cursorPushed)
            WindowSystem::popMouseCursor();
        cursorPushed = false;
    }
}

void DoubleClickText::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    if (!getFocused())
        return;
    const bool overLabel = hasMouseOver(false);
    if (overLabel && !cursorPushed)
        cursorPushed = WindowSystem::pushMouseCursor(kCursorText);
    else if (!overLabel && cursorPushed) {
        WindowSystem::popMouseCursor();
        cursorPushed = false;
    }
}

ContextMenu* DoubleClickText::createContextMenu(float x, float y, const Input& input)
{
    if (contextMenuFunction && !getFocused())
        return contextMenuFunction(x, y, input);
    // The text box's own menu edits the text: the edit ends when the focus leaves.
    Control::setFocused(true);
    editing = true;
    return TextBox::createContextMenu(x, y, input);
}

}  // namespace qorv
