/*
 * Holds an editable copy of a bound value's text and carries it between the value, the input and
 * the screen. valueToText loads the copy, the editing methods change it around two byte offsets,
 * mCursor and mAnchor, and losing the focus commits it through textToValue. globalInputKey records
 * Shift and the held keys, which animateBy turns into repeats, so a focused box needs both.
 * Drawing and mouse picking share the cached prefix widths and mScroll. ContextTextBox puts such a
 * box under the root control for as long as it has the focus.
 */
#include "gui/TextBox.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "app/WindowSystem.h"
#include "core/StringFormat.h"
#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "gui/ContextMenu.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/text/TextEngine.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {

namespace {

constexpr KeyBind kTextBoxUp("up"), kTextBoxDown("down"), kEscape("escape"), kBackspace("backspace");
constexpr KeyBind kCut("cut"), kCopy("copy"), kPaste("paste"), kSelectAll("select_all");

enum Repeat { RepeatBackspace = 0, RepeatDelete = 1, RepeatLeft = 2, RepeatRight = 3 };
// Indexed by Repeat, as mRepeat is, so the enum and this table must keep the same order.
constexpr Input::Key kRepeatKeys[4] = {Input::Backspace, Input::Del, Input::Left, Input::Right};

// A key of the input layer applied this tick with exactly these modifiers.
bool keyApplied(const Input& input, Input::Key key, uint32_t modifiers)
{
    return InputCommand(InputCommand::TypeKey, modifiers, key).applied(input, true, false, true);
}

}  // namespace

TextBox::TextBox(const char* text)
{
    mFrame = GUIDraw::createTexture("textboxframe.tga", 0, 1);
    mSelection = GUIDraw::createTexture("textboxselection.tga", 0, 1);
    setTextOnly(text ? text : "");
}

void TextBox::setFrameTexture(GUITexture* texture) { mFrame = texture; }

void TextBox::setTextOnly(const std::string& t)
{
    // Leaves the caret, the anchor and mValueText alone; a caller that shortens the text must
    // bring both offsets back into range.
    mText = t;
    setText(mText.c_str());
}

void TextBox::valueToText()
{
    std::string t;
    if (!getConverter().toString(t) || !getConverter().valuesAgree())
        t.clear();
    // Only numbers are shortened for display: a text binding (a name, the search text)
    // shows its text as it is, even when that text happens to look like a number.
    const bool textBinding = dynamic_cast<const ConverterTyped<std::string>*>(&getConverter()) != nullptr;
    if (!textBinding && t.size() <= 15) {
        // The clipping works in place on a terminated buffer, and reading it back stops at the
        // terminator. With the default four figures 3.14159 becomes 3.142, and 12345.678 becomes
        // 12345.
        std::vector<char> buffer(t.begin(), t.end());
        buffer.push_back('\0');
        StringFormat::clipSignificantFigures(buffer.data(), int(mSignificantFigures));
        t = buffer.data();
    }
    setTextOnly(t);
    mValueText = t;
    mCursor = mAnchor = mText.size();
    mBlink = 0.0f;
}

bool TextBox::textToValue()
{
    // Text as the value showed it, unedited, is not written back: the shown text may be
    // clipped to fewer figures than the value holds, and writing it would round the value
    // merely because the box was focused and left.
    if (mText == mValueText)
        return false;
    std::string t = mText;
    getConverter().localeConvert(t);
    if (!getConverter().fromString(t.c_str())) {
        valueToText();
        return false;
    }
    if (!getConverter().detectChange())
        return false;
    applyUndoTag();
    changeCallback(this);
    valueToText();
    return true;
}

void TextBox::setCursorPosition(uint64_t position, bool extend)
{
    // With extend the anchor stays where it was: in "hello world", position 2 without extend and
    // then 5 with it selects bytes 2 to 5, "llo". Positions past the end stop at the end.
    mCursor = std::min<uint64_t>(position, mText.size());
    if (!extend)
        mAnchor = mCursor;
    mBlink = 0.0f;
}

void TextBox::selectAll()
{
    mCursor = 0;
    mAnchor = mText.size();
    mBlink = 0.0f;
}

void TextBox::deleteSelection()
{
    if (mText.empty() || mCursor == mAnchor)
        return;
    const uint64_t a = std::min(mCursor, mAnchor), b = std::min<uint64_t>(std::max(mCursor, mAnchor), mText.size());
    std::string t = mText;
    t.erase(size_t(a), size_t(b - a));
    setTextOnly(t);
    mCursor = mAnchor = a;
}

void TextBox::backspace()
{
    if (!mText.empty()) {
        if (mCursor != mAnchor) {
            deleteSelection();
        } else if (mCursor > 0) {
            const size_t at = std::min<size_t>(size_t(mCursor), mText.size());
            // A character may take several bytes. In "aé", three bytes long, a caret at 3 gives
            // start 1, so two bytes go and the caret lands at 1.
            const size_t start = TextEngine::previousCharacter(mText.c_str(), at);
            std::string t = mText;
            t.erase(start, at - start);
            setTextOnly(t);
            mCursor = mAnchor = std::min<uint64_t>(start, mText.size());
            mBlink = 0.0f;
        }
    }
    // Runs on every call, even when there was nothing to delete; forwardDelete leaves this
    // callback to its callers.
    editCallback(this);
}

void TextBox::forwardDelete()
{
    if (mText.empty())
        return;
    if (mCursor != mAnchor) {
        deleteSelection();
        return;
    }
    if (mCursor < mText.size()) {
        const size_t next = TextEngine::nextCharacter(mText.c_str(), mText.size(), size_t(mCursor));
        std::string t = mText;
        t.erase(size_t(mCursor), next - size_t(mCursor));
        setTextOnly(t);
    }
    mCursor = mAnchor = std::min<uint64_t>(mCursor, mText.size());
    mBlink = 0.0f;
}

void TextBox::rightArrow()
{
    if (mCursor != mAnchor && !mShift) {
        // Without Shift a selection collapses onto mAnchor, which after selectAll is the end of
        // the text.
        mCursor = mAnchor = std::min<uint64_t>(mAnchor, mText.size());
    } else {
        mCursor = std::min<uint64_t>(TextEngine::nextCharacter(mText.c_str(), mText.size(), size_t(mCursor)), mText.size());
        if (!mShift)
            mAnchor = mCursor;
    }
    mBlink = 0.0f;
}

void TextBox::leftArrow()
{
    mCursor = std::min<uint64_t>(TextEngine::previousCharacter(mText.c_str(), size_t(std::min<uint64_t>(mCursor, mText.size()))),
                                 mText.size());
    if (!mShift)
        mAnchor = mCursor;
    mBlink = 0.0f;
}

float TextBox::prefixWidth(uint64_t bytes) const
{
    const std::string shown = shownText();
    // Measures again just when the shown text or the font size differs from the cached one, since
    // drawing and animation ask for several widths per pass.
    if (shown != mWidthsText || getFont().getSize() != mWidthsSize) {
        getFont().getPrefixWidths(shown.c_str(), mPrefixOffsets, mPrefixWidths);
        mWidthsText = shown;
        mWidthsSize = getFont().getSize();
    }
    // The last boundary at or before the position (positions are kept on boundaries).
    auto it = std::upper_bound(mPrefixOffsets.begin(), mPrefixOffsets.end(), uint32_t(std::min<uint64_t>(bytes, shown.size())));
    // The search finds the first offset beyond the position, so the wanted entry is one back. With
    // offsets 0, 1, 3 and 6, position 3 finds the 6 and steps back to the 3.
    const size_t index = it == mPrefixOffsets.begin() ? 0 : size_t(it - mPrefixOffsets.begin()) - 1;
    return index < mPrefixWidths.size() ? mPrefixWidths[index] : 0.0f;
}

std::string TextBox::shownText() const { return mProtected ? std::string(mText.size(), '*') : mText; }

uint64_t TextBox::pickCursorPosition(float localX) const
{
    // Undoes the 5-point inset and the scroll that drawSelf applies; the two must agree or clicks
    // land beside the character aimed at.
    const float p = localX - 5.0f + mScroll;
    prefixWidth(0);  // brings the cached widths up to date
    // The first boundary wider than p; the nearer of it and the one before (a tie goes
    // to the wider). Boundaries are whole characters, so a click never splits one.
    auto it = std::upper_bound(mPrefixWidths.begin(), mPrefixWidths.end(), p);
    if (it == mPrefixWidths.end())
        return mText.size();
    const size_t i = size_t(it - mPrefixWidths.begin());
    // With widths 0, 10 and 20, p = 12 finds 20; that is 8 away and 10 is only 2 away, so the
    // boundary at 10 wins. p = 15 is a tie and takes 20.
    if (i > 0 && *it - p > p - mPrefixWidths[i - 1])
        return std::min<uint64_t>(mPrefixOffsets[i - 1], mText.size());
    return std::min<uint64_t>(mPrefixOffsets[i], mText.size());
}

void TextBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = Theme::controlHeight;
    width = std::floor(Theme::controlHeight * (mSmall ? 1.333f : 2.0f));
    if (mFixedWidth != 0.0f) {
        width = mFixedWidth;
        stretchX = false;
    }
    if (mFixedHeight != 0.0f) {
        height = mFixedHeight;
        stretchY = false;
    }
}

void TextBox::animateSelf() { animateBy(AppClock::Step); }

void TextBox::animateBy(float step)
{
    // Applies to a focused box too: a change reported by the converter replaces whatever is being
    // typed and moves the caret to the end.
    if (getConverter().detectChange())
        valueToText();
    if (!getFocused()) {
        mScroll = 0.0f;
        return;
    }
    // The blink cycle lasts one second and drawSelf shows the caret in its first half, so
    // resetting mBlink to zero makes the caret visible at once.
    mBlink += step;
    if (mBlink > 1.0f)
        mBlink -= 1.0f;
    mDoubleClick -= step;
    const float font = getFont().getSize();
    const float c = prefixWidth(mCursor);
    // v is the rightmost caret position still in view, half a font size short of the edge. With
    // width 100, font size 12 and no scroll it is 94, so a caret at 130 scrolls the text by 36.
    const float v = getBounds().getWidth() + mScroll - font * 0.5f;
    if (c > v)
        mScroll += c - v;
    else if (c < mScroll)
        mScroll = c;
    // Pulls the text back after deletions, so no needless gap stays at the right. With the same
    // width and font, text shortened to 60 has a limit of 0 and scrolls fully back.
    mScroll = std::min(mScroll, std::max(0.0f, prefixWidth(mText.size()) - getBounds().getWidth() + font * 0.5f));
    for (int r = 0; r < 4; ++r) {
        // Negative means idle. globalInputKey sets the delay on a press, leaves a held key's
        // countdown alone and sets -1 on release. From 0.4, a step of 0.39 leaves 0.01 and the
        // next step of 0.02 fires.
        if (mRepeat[r] < 0.0f)
            continue;
        mRepeat[r] -= step;
        if (mRepeat[r] >= 0.0f)
            continue;
        switch (r) {
        case RepeatBackspace: backspace(); break;
        case RepeatDelete:
            forwardDelete();
            editCallback(this);
            break;
        case RepeatLeft: leftArrow(); break;
        case RepeatRight: rightArrow(); break;
        }
        // Starts a full interval again without carrying over the overshoot, so a long step gives
        // one repeat per key, not a burst.
        mRepeat[r] = kRepeatInterval;
    }
}

void TextBox::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (!mFrameless && mFrame) {
        GUIRect r = b;
        if (!getEnabled())
            r.setColor(0.5f, 0.5f, 0.5f, 0.5f);
        GUIDraw::begin(mFrame.get());
        GUIDraw::stretchedFrameRect(r, mFrame->pointWidth(), mFrame->pointHeight(), true);
        GUIDraw::end();
    }
    const bool mixed = !getConverter().valuesAgree() && !getFocused();
    const std::string shown = mixed ? std::string("mixed") : shownText();
    float wx = 1.0f, wy = 1.0f;
    makeWorldSpace(wx, wy);
    // The scissor is given in the parent's space of this control's bounds.
    GUIRect clip = GUIRect::fromXYWH(b.getX0() + 1.0f, b.getY0() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f);
    float ox = 0.0f, oy = 0.0f;
    if (getParent())
        getParent()->makeWorldSpace(ox, oy);
    clip.shift(ox, oy);
    GUIDraw::pushScissor(clip, true);
    const Font& font = getFont();
    const float x = b.getX0() + 5.0f - mScroll;
    const float y = std::floor(b.getCenterY() - (font.getSize() * 0.5f - 1.0f));
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    // From here on x = 0 is the start of the text, so prefix widths serve directly as coordinates
    // for the selection and the caret.
    rux::Mat::push(shift);
    if (getFocused() && mCursor != mAnchor && mSelection) {
        const float a = prefixWidth(std::min(mCursor, mAnchor)), c = prefixWidth(std::max(mCursor, mAnchor));
        GUIDraw::begin(mSelection.get());
        GUIDraw::rect(GUIRect(a, -2.0f, c, b.getHeight() - 6.0f));
        GUIDraw::end();
    }
    Font f = font;
    f.setColor(!getEnabled() ? Theme::textDisabledColor : hasFocus(false) ? Theme::textSelectedColor : font.getColor());
    if (mixed)
        f.setAlpha(0.5f);
    f.print(shown.c_str());
    if (getFocused() && getEnabled() && mBlink < 0.5f) {
        const float cx = std::floor(prefixWidth(mCursor));
        GUIDraw::begin(nullptr);
        GUIDraw::rect(GUIRect(cx, 1.0f, cx + 1.2f, font.getSize() - 1.0f));
        GUIDraw::end();
    }
    rux::Mat::pop();
    GUIDraw::popScissor();
}

bool TextBox::acceptsTabFocus() const { return !tabCallback.function && !tabCallback.action && !tabCallback.controlAction; }

void TextBox::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB)
        return;
    // Takes the time the press was made, not handled. Presses made 0.6 s apart but handled
    // together stay single clicks, while presses made 0.2 s apart and handled a second apart still
    // count as a double click.
    const double made = pressEventSeconds(input, button);
    if (isDoubleClickByTimer(mDoubleClickEvent, made, mDoubleClick, kDoubleClickTime)) {
        selectAll();
        // Returns without renewing the timer or the event time, so a third press is still compared
        // with the first.
        return;
    }
    mDoubleClick = kDoubleClickTime;
    mDoubleClickEvent = made;
    makeLocalSpace(x, y);
    mCursor = mAnchor = std::min<uint64_t>(pickCursorPosition(x), mText.size());
    mBlink = 0.0f;
}

void TextBox::mouseDrag(MouseButton button, float x, float y, float, float, const Input&)
{
    if (button != Input::LMB)
        return;
    makeLocalSpace(x, y);
    // The drag moves mAnchor and leaves mCursor at the pressed point. Selection code takes the
    // smaller and larger of the two, so either may come first.
    mAnchor = pickCursorPosition(x);
}

void TextBox::releaseFocus() { GUI::setFocus(nullptr, SmartReference<Control>(this)); }

bool TextBox::focusedInputKey(const Input& input)
{
    if (!getFocused() || !getEnabled())
        return false;
    SmartReference<Control> self(this);  // callbacks may rebuild the panel holding the box
    if (input.hasShortcut(kTextBoxUp, true, true, true)) {
        upCallback(this);
    } else if (input.hasShortcut(kTextBoxDown, true, true, true)) {
        downCallback(this);
    } else if (input.hasShortcut(kEscape, true, true, true)) {
        // Restoring the text first makes it equal to mValueText, so the commit tried as the focus
        // leaves writes nothing. Without an escapeCallback, cancelCallback then runs twice: from
        // setFocused and from the call below.
        valueToText();
        if (escapeCallback.function || escapeCallback.action || escapeCallback.controlAction) {
            escapeCallback(this);
        } else {
            releaseFocus();
            cancelCallback(this);
        }
    } else if (input.hasShortcut(kBackspace, true, true, true)) {
        backspace();
    }
    if (!mText.empty()) {
        const uint32_t shift = mShift ? uint32_t(Input::ModShift) : 0u;
        if (keyApplied(input, Input::Left, shift)) {
            leftArrow();
        } else if (keyApplied(input, Input::Right, shift)) {
            rightArrow();
        } else if (keyApplied(input, Input::Del, 0)) {
            forwardDelete();
            editCallback(this);
        } else if (keyApplied(input, Input::Return, 0) || keyApplied(input, Input::Tab, 0)) {
            mCursor = mAnchor = mText.size();
            mBlink = 0.0f;
            if (input.keys[Input::Return].pressed) {
                // Releasing the focus commits the text through setFocused, so it must come first
                // for enterCallback to find the new value in place.
                releaseFocus();
                enterCallback(this);
            } else {
                tabCallback(this);
            }
        } else if (keyApplied(input, Input::Home, shift) || keyApplied(input, Input::Left, shift | Input::ModControl)) {
            mCursor = 0;
            if (!mShift)
                mAnchor = 0;
            mBlink = 0.0f;
        } else if (keyApplied(input, Input::End, shift) || keyApplied(input, Input::Right, shift | Input::ModControl)) {
            mCursor = mText.size();
            if (!mShift)
                mAnchor = mText.size();
            mBlink = 0.0f;
        }
    }
    if (input.hasNewShortcut(kCut, false, false, true)) {
        cutSelection();
    } else if (input.hasNewShortcut(kCopy, false, false, true)) {
        copySelection();
    } else if (input.hasNewShortcut(kPaste, false, false, true)) {
        pasteClipboard();
    } else if (input.hasNewShortcut(kSelectAll, false, false, true)) {
        selectAll();
    }
    globalInputKey(input);
    return true;
}

std::string TextBox::selectedText() const
{
    const uint64_t a = std::min<uint64_t>(std::min(mCursor, mAnchor), mText.size());
    const uint64_t b = std::min<uint64_t>(std::max(mCursor, mAnchor), mText.size());
    return mText.substr(size_t(a), size_t(b - a));
}

void TextBox::cutSelection()
{
    if (mProtected)
        return;
    WindowSystem::copyToClipboard(selectedText().c_str());
    deleteSelection();
}

void TextBox::copySelection() const
{
    if (!mProtected)
        WindowSystem::copyToClipboard(selectedText().c_str());
}

void TextBox::pasteClipboard()
{
    std::string pasted;
    if (WindowSystem::pasteFromClipboard(pasted)) {
        // The selection is deleted only after the clipboard has given its text, so a failed read
        // leaves the box unchanged.
        deleteSelection();
        insert(pasted);
    }
}

ContextMenu* TextBox::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    // The items run later, from the menu, so their callbacks hold a reference to the box instead
    // of a bare this.
    SmartReference<TextBox> self(this);
    ControlCallback cut, copy, paste;
    cut = [self] { self->cutSelection(); };
    copy = [self] { self->copySelection(); };
    paste = [self] { self->pasteClipboard(); };
    menu->addItem("Cut", cut);
    menu->addItem("Copy", copy);
    // The clipboard is read once, as the menu is built: reading it for every drawn frame
    // of the open menu would ask the X server each time.
    std::string text;
    const bool hasText = WindowSystem::pasteFromClipboard(text);
    const unsigned pasteIndex = menu->addItem("Paste", paste);
    menu->setEnabledFunc(int(pasteIndex), [hasText](int) { return hasText; });
    if (contextMenuFunction)
        contextMenuFunction(menu);
    return menu;
}

void TextBox::insert(const std::string& s)
{
    // Ignores the anchor, so callers delete the selection first. Pasting "XY" over "llo" in "hello
    // world" starts from "he world" with the caret at 2 and ends as "heXY world" with it at 4.
    const size_t at = size_t(std::min<uint64_t>(mCursor, mText.size()));
    std::string t = mText;
    t.insert(at, s);
    setTextOnly(t);
    mCursor = mAnchor = std::min<uint64_t>(at + s.size(), mText.size());
    mBlink = 0.0f;
}

void TextBox::focusedInputText(const char* text)
{
    if (!getFocused() || !getEnabled() || !text)
        return;
    deleteSelection();
    insert(text);
    editCallback(this);
}

void TextBox::globalInputKey(const Input& input)
{
    if (globalKeyFunction)
        globalKeyFunction(input);
    for (int r = 0; r < 4; ++r) {
        const Input::ButtonState& k = input.keys[kRepeatKeys[r]];
        if (k.pressed)
            mRepeat[r] = kRepeatDelay;
        else if (!k.down)
            mRepeat[r] = -1.0f;
    }
    mShift = input.keys[Input::Shift].down;
}

void TextBox::setFocused(bool focused)
{
    Control::setFocused(focused);
    if (focused && mSelectOnFocus) {
        selectAll();
    } else if (!textToValue()) {
        // Leaving the box reports one of two outcomes. With a value of 7, typing 42 runs
        // changeCallback inside textToValue, while "abc" brings back "7" and runs cancelCallback,
        // as does text left unedited.
        cancelCallback(this);
    }
    if (!focused)
        WindowSystem::setMouseCursor(WindowSystem::MouseCursor(0));
}

void TextBox::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    WindowSystem::setMouseCursor(WindowSystem::MouseCursor(hasMouseOver(false) ? 1 : 0));
}

// ---- ContextTextBox ----

ContextTextBox::ContextTextBox() : TextBox(nullptr) {}
ContextTextBox::~ContextTextBox() = default;

void ContextTextBox::open(float x, float y, Control* control)
{
    if (!control)
        return;
    // Holds the box while it has no parent, between removeSelf and the add below.
    SmartReference<Control> self(this);
    removeSelf();
    Control* root = control;
    while (root->getParent())
        root = root->getParent();
    root->add(self);
    control->makeWorldSpace(x, y);
    root->makeLocalSpace(x, y);
    x += root->getBounds().getX0();  // into the root's own space (its local origin)
    y += root->getBounds().getY0();
    autoSize();
    GUIRect r = getBounds();
    r.shiftTo(x - root->getBounds().getX0(), y - root->getBounds().getY0());
    // Needs the size autoSize has just set. In a root 300 wide, a box 60 wide opened at x = 290
    // would end at 350, so it moves left until its right edge is at 292.
    r.moveWithinParent(root->getBounds(), 8.0f);
    setBounds(r);
    // A box without the focus is taken out again by the next animateSelf, so opening has to end
    // with this.
    GUI::setFocus(self, nullptr);
}

void ContextTextBox::animateSelf()
{
    TextBox::animateSelf();
    if (!hasFocus(true) && getParent()) {
        SmartReference<Control> self(this);
        removeSelf();
    }
}

}  // namespace qorv
