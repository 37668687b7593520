/*
 * Puts a drop-down on top of a Menu whose check mark mirrors an index kept in the value converter.
 * A press runs mouseDown(), beginOpen(), placeMenu() and openMenu() in that order; a choice comes
 * back through itemSelect(), which turns the menu's mark into the stored index and then runs the
 * callbacks. Changes made to the bound value travel the other way: animateSelf() notices them and
 * calls selectItem(). Drawing, hit testing and menu placement all take the box's left edge from
 * labelWidth(), so they must keep agreeing on it.
 */
#include "gui/ListBox.h"

#include "app/Input.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"

#include <cmath>
#include <cstring>

namespace qorv {

ListBox::ListBox(const char* label)
    : mMenu(new Menu(false)),
      mFixedHeight(Theme::controlHeight),
      mTextColor(Theme::textColor),
      mHoverTextColor(Theme::textHoverColor),
      mDisabledTextColor(Theme::textDisabledColor)
{
    // itemSelect() stops at the first checked item and updateCheckMarks() only sets a mark, so
    // both count on the menu holding one mark at a time.
    mMenu->setCheckMarkMode(Menu::Exclusive);
    mIconImage = GUIDraw::createTexture("listboxarrow.tga", 0, 1);
    mBoxImage = GUIDraw::createTexture("button.tga", 0, 1);
    mBoxHoverImage = GUIDraw::createTexture("buttonhover.tga", 0, 1);
    getConverter().fromInt(-1);
    // Consumes the change made by writing −1, so the first animateSelf() does not take it for a
    // new value.
    getConverter().detectChange();
    mMenu->uncheckAll();
    setText(label);
}

void ListBox::addItem(const char* text) { addItem(text, ControlCallback(&ListBox::itemSelect, this)); }

// The given callback takes the place of itemSelect(): choosing this item in the menu writes no
// index and runs neither selectFunction nor selectCallback unless the callback sees to it.
void ListBox::addItem(const char* text, ControlCallback callback)
{
    mMenu->addItem(text, callback, KeyBind(), true);
    // The value may have been set before its item existed: with 2 stored, the mark appears when
    // the third item is added.
    updateCheckMarks();
}

void ListBox::addItem(const char* text, uint64_t id)
{
    mMenu->addItem(text, id, ControlCallback(&ListBox::itemSelect, this), KeyBind(), true);
    updateCheckMarks();
}

void ListBox::clearItems()
{
    mMenu->clearItems();
    // Unlike selectItem(), this leaves the change unconsumed, so the next animateSelf() can still
    // see it.
    getConverter().fromInt(-1);
}

int ListBox::getSelectedItem() const { return getConverter().toInt(); }

std::string ListBox::getSelectedItemName() const
{
    const Menu::MenuItem* item = mMenu->getItem(getSelectedItem());
    return item ? item->caption : std::string();
}

// On false, id keeps the caller's value.
bool ListBox::getSelectedItemID(uint64_t& id) const
{
    const Menu::MenuItem* item = mMenu->getItem(getSelectedItem());
    if (!item)
        return false;
    id = item->id;
    return true;
}

// The menu decides first, and the index is written here only if it accepts. A refusal, such as
// index 7 of four items, clears the marks but leaves the stored index alone.
bool ListBox::selectItem(int index, bool invoke)
{
    if (mMenu->selectItem(index, invoke)) {
        getConverter().fromInt(index);
        // Without this the next animateSelf() would find the change and run the item's callback a
        // second time.
        getConverter().detectChange();
        return true;
    }
    mMenu->uncheckAll();
    return false;
}

// The match is exact and case-sensitive, and the first of several equal captions wins. The result
// says that the name was found, even if selectItem() then refused the item.
int ListBox::selectItemByName(const char* name, bool invoke)
{
    for (unsigned i = 0; i < mMenu->getItemCount(); ++i)
        if (name && mMenu->getItem(int(i))->caption == name) {
            selectItem(int(i), invoke);
            return int(i);
        }
    return -1;
}

int ListBox::selectItemByID(uint64_t id, bool invoke)
{
    for (unsigned i = 0; i < mMenu->getItemCount(); ++i)
        if (mMenu->getItem(int(i))->id == id) {
            selectItem(int(i), invoke);
            return int(i);
        }
    return -1;
}

void ListBox::selectNone()
{
    getConverter().fromInt(-1);
    mMenu->uncheckAll();
}

void ListBox::updateCheckMarks()
{
    if (mMenu)
        mMenu->checkItem(getSelectedItem(), true);
}

// Runs through the whole list without stopping, so items that share a caption all get the
// predicate.
void ListBox::setEnabledFuncByName(const char* name, const Function<bool(int)>& f)
{
    for (unsigned i = 0; i < mMenu->getItemCount(); ++i)
        if (name && mMenu->getItem(int(i))->caption == name)
            mMenu->setEnabledFunc(int(i), f);
}

void ListBox::setEnabledFuncByID(uint64_t id, const Function<bool(int)>& f)
{
    for (unsigned i = 0; i < mMenu->getItemCount(); ++i)
        if (mMenu->getItem(int(i))->id == id)
            mMenu->setEnabledFunc(int(i), f);
}

void ListBox::setIconMode(int mode)
{
    mIconImage = GUIDraw::createTexture(mode == 1 ? "listboxmenu.tga" : "listboxarrow.tga", 0, 1);
}

void ListBox::itemSelect(Control*, void* listBox)
{
    auto* self = static_cast<ListBox*>(listBox);
    // The callbacks below may drop the last outside reference to the list box; this one keeps it
    // alive until the handler returns.
    SmartReference<Control> keep(self);
    for (unsigned i = 0; i < self->mMenu->getItemCount(); ++i) {
        const Menu::MenuItem* item = self->mMenu->getItem(int(i));
        if (!item->checked)
            continue;
        // Has to run before the write, while the converter still holds the previous values.
        if (self->selectFunction)
            self->selectFunction(self->getConverter().toInts(), int(i));
        self->getConverter().fromInt(int(i));
        // A boxless list draws no caption of its own, so the choice is shown by replacing the
        // label.
        if (self->mBoxless)
            self->setText(item->caption.c_str());
        break;
    }
    self->applyUndoTag();
    // Called through a copy, so a handler may assign a new selectCallback while the old one is
    // still running.
    const ControlCallback cb = self->selectCallback;
    cb(self);
}

// Where the box begins, counted from the control's left edge: the text width plus a gap of 4, or 0
// when there is no text or the text stands in for the selection.
float ListBox::labelWidth() const
{
    if (mTextAsSelection)
        return 0.0f;
    const float w = getFont().getStringWidth(getText());
    return w > 0.0f && getText()[0] ? w + 4.0f : 0.0f;
}

void ListBox::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    ValueTracker::getDesiredSize(width, height, stretchX, stretchY);
    height = mFixedHeight;
    if (mFixedWidth >= 0.0f) {
        width = mFixedWidth;
        return;
    }
    const Font& font = getFont();
    float longest = 0.0f;
    // An explicit stack walks the submenus too, so the width also allows for captions nested at
    // any depth.
    std::vector<const Menu*> pending{mMenu.get()};
    while (!pending.empty()) {
        const Menu* m = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < m->getItemCount(); ++i) {
            const Menu::MenuItem* item = m->getItem(int(i));
            longest = std::max(longest, font.getStringWidth(item->caption.c_str()));
            if (item->submenu)
                pending.push_back(item->submenu.get());
        }
    }
    const float icon = mIconImage ? mIconImage->pointWidth() : 0.0f;
    const bool hasText = getText()[0] != 0;
    // With an icon 8 wide, a longest caption of 60, a label of 40 and font size 12, the normal
    // width is 8 + 60 + (40 + 2 + 4) + 4 + 10 = 128.
    if (mTextAsSelection)
        width = hasText ? icon + longest + 4.0f + 10.0f : 35.0f;
    else
        width = icon + longest +
                (font.getStringWidth(getText()) + std::floor(font.getSize() * 0.2f) + (hasText ? 4.0f : 0.0f)) + 4.0f +
                10.0f;
}

void ListBox::animateSelf()
{
    // detectChange() stands first so that the change is consumed even with reselection off;
    // turning the flag on later does not replay it.
    if (getConverter().detectChange() && mSelectOnValueChange)
        selectItem(getConverter().toInt(), true);
}

bool ListBox::beginOpen(MouseButton button, float x, float y)
{
    const float H = getBounds().getHeight();
    const float Lw = labelWidth();
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    // A separate label does not open the menu; in boxless and text-as-selection modes the whole
    // control does.
    if (!mBoxless && !mTextAsSelection && lx >= 0.0f && lx < Lw && ly >= 0.0f && ly < H)
        return false;
    if (button != Input::LMB || !getEnabled())
        return false;
    if (mMenu->isOpen()) {
        mMenu->close();
        return false;
    }
    // Runs before the count is taken, so the callback can fill the list at the last moment.
    openCallback(this);
    return mMenu->getItemCount() != 0;
}

// Takes a point local to the control. Without a frame the result stays in world coordinates;
// fractions are cut off toward zero.
void ListBox::toScreen(UIFrame* frame, float px, float py, int32_t& ox, int32_t& oy) const
{
    makeWorldSpace(px, py);
    ox = int32_t(px), oy = int32_t(py);
    if (frame)
        frame->convertWorldToFrameCoords(ox, oy);
}

bool ListBox::placeMenu(UIFrame* frame, float& mx, float& my) const
{
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    float mw, mh;
    bool sx, sy;
    mMenu->getDesiredSize(mw, mh, sx, sy);
    int32_t cornerX, cornerY, boxX, boxY;
    // y grows upward, so −mh is the bottom of a menu hanging from the box's lower edge.
    toScreen(frame, W + mw, -mh, cornerX, cornerY);
    toScreen(frame, W, 0.0f, boxX, boxY);
    mx = mTextAsSelection ? 0.0f : labelWidth();
    my = 0.0f;
    const bool below = frame && frame->belowWorkArea(cornerY);
    if (below) {
        int32_t sw = 0, sh = 0;
        frame->getVirtualScreenDimensions(sw, sh);
        // The menu flips only if the box is also in the lowest fifth of the screen: at height
        // 1000, a box at 150 flips but one at 300 does not. With H = 20 and mh = 60 the top goes
        // to 80, so the menu spans 20 to 80, resting on the box.
        if (boxY < sh / 5)
            my = H + mh;
    }
    if (mMenuAlignment == Right)
        mx = W - mw;
    return below;
}

void ListBox::openMenu(UIFrame* frame, float mx, float my, bool keyboard)
{
    const float W = getBounds().getWidth();
    int32_t sx, sy;
    toScreen(frame, mx, my, sx, sy);
    // Set before the move so the menu is laid out at the width of the box part, rounded up so as
    // not to fall short of it.
    mMenu->setPreferredWidth(mTextAsSelection ? W : std::ceil(W - labelWidth()));
    if (keyboard)
        mMenu->setKeyboardNavigable(true);
    mMenu->moveTo(float(sx), float(sy));
}

void ListBox::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    ValueTracker::mouseDown(button, x, y, input);
    // beginOpen() runs openCallback, which may release the list box; the steps after it still use
    // members.
    SmartReference<Control> keep(this);
    if (!beginOpen(button, x, y))
        return;
    UIFrame* frame = getFrame();
    float mx, my;
    placeMenu(frame, mx, my);
    openMenu(frame, mx, my, true);
}

void ListBox::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    ValueTracker::mouseMove(x, y, dx, dy, input);
    if (mMenu->isOpen())
        GUI::forceMouseDown(Input::LMB, nullptr);
    if (mBoxless || mTextAsSelection) {
        mBoxHover = true;
        return;
    }
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    // The excluded rectangle is the one beginOpen() rejects, so the highlight shows just where a
    // press can open the menu.
    mBoxHover = !(lx >= 0.0f && lx < labelWidth() && ly >= 0.0f && ly < getBounds().getHeight());
}

void ListBox::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    if (!over)
        mBoxHover = false;
}

void ListBox::globalInputKey(const Input& input)
{
    Control::globalInputKey(input);
    // Passed on whether or not the menu is open, so a closed menu sees the keys too.
    mMenu->globalInputKey(input);
}

ContextMenu* ListBox::createContextMenu(float, float, const Input&)
{
    return contextMenuFunction ? contextMenuFunction() : nullptr;
}

// Null when nothing is chosen. Disagreeing values take precedence over any item. The pointer may
// lead into a menu item, so use it before the items change.
const std::string* ListBox::shownCaption() const
{
    static const std::string kMixed = "mixed";
    if (!getConverter().valuesAgree())
        return &kMixed;
    const Menu::MenuItem* item = mMenu->getItem(getSelectedItem());
    return item ? &item->caption : nullptr;
}

std::string ListBox::fitted(const Font& font, std::string text, float width)
{
    // Stops at the empty string as well, so a negative width from a very narrow box ends the loop.
    while (!text.empty() && font.getStringWidth(text.c_str()) > width)
        text.pop_back();
    return text;
}

void ListBox::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float W = b.getWidth(), H = b.getHeight();
    const float Lw = labelWidth();
    const bool enabled = getEnabled();
    const bool hover = mBoxHover && enabled;
    const std::string* shown = shownCaption();
    const float ox = b.getX0(), oy = b.getY0();
    if (!mBoxless) {
        const SmartReference<GUITexture>& box = hover ? mBoxHoverImage : mBoxImage;
        if (box) {
            GUIRect r(ox + Lw, oy, ox + W, oy + H);
            if (!enabled)
                r.setColor(Theme::disabledBgColor);
            GUIDraw::begin(box.get());
            GUIDraw::stretchedFrameRect(r, box->pointWidth(), box->pointHeight(), true);
            GUIDraw::end();
        }
    }
    const float arrowW = mIconImage ? mIconImage->pointWidth() : 0.0f;
    if (mIconImage) {
        const float ah = mIconImage->pointHeight();
        // The arrow keeps 5 from the right edge: 8 wide in a control 200 wide, it spans 187 to
        // 195.
        GUIRect r(ox + W - arrowW - 5.0f, oy + (H - ah) * 0.5f, ox + W - 5.0f, oy + (H + ah) * 0.5f);
        r.setColor(!enabled ? Theme::textDisabledColor : hover ? mHoverTextColor : mTextColor);
        GUIDraw::begin(mIconImage.get());
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    // A copy, so the colours set below do not stick to the control's own font.
    Font font = getFont();
    const float textW = font.getStringWidth(getText());
    const bool hasText = getText()[0] != 0;
    if (!mBoxless && shown) {
        font.setColor(!enabled ? Theme::textDisabledColor : hover ? mHoverTextColor : mTextColor);
        // With W = 200, an arrow of 8 and a label of 40, the caption gets 200 − 8 − 9 − 44 = 139.
        const std::string s = fitted(font, *shown, W - arrowW - 9.0f - (hasText ? textW + 4.0f : 0.0f));
        printAt(font, s.c_str(), ox + Lw + 5.0f, oy + (H - 10.0f) * 0.5f);
    }
    // setDisabledTextColor() affects the label alone; the arrow and the caption take the theme's
    // disabled colour.
    font.setColor(!enabled ? mDisabledTextColor : hover ? mHoverTextColor : mTextColor);
    std::string label = getText();
    // A boxless list without a label still shows its choice, or "mixed", in the label's place.
    if (label.empty() && mBoxless && shown)
        label = *shown;
    if (!mBoxless)
        label = fitted(font, label, W - arrowW - 9.0f);
    const float lx = mTextAsSelection ? (hasText ? 4.0f : 0.0f) + 1.0f : 0.0f;
    printAt(font, label.c_str(), ox + lx, oy + (H - 10.0f) * 0.5f);
}

}  // namespace qorv
