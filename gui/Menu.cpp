/*
 * Lays out, draws and runs menus whose items are stacked from the top down in a space where y
 * points up. Adding items fixes their top and height; drawing and hit testing both read those two
 * numbers, so they have to agree with the menu's bounds. moveTo gives the menu a frame, mouse and
 * key handlers move the highlight and end in selectItem, and close takes the frame away again.
 * mFrame says whether the menu is open and mClosePending whether a close has been requested;
 * animateSelf turns the request into the real close. Parent and submenus reach each other through
 * mParentMenu and the item's submenu reference.
 */
#include "gui/Menu.h"

#include "app/Input.h"
#include "app/InputCommand.h"
#include "app/UserKeys.h"
#include "core/Log.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/ScrollBox.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"
#include "gui/FrameDock.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <cmath>

namespace qorv {

namespace {

// Holds the scroll box around a menu too tall for the screen; passes its bounds on.
class MenuContainer : public Window {
public:
    MenuContainer() { setModal(); }
    // Children get the very same rectangle, not one inset or offset from it. moveTo passes a
    // rectangle starting at (0, 0), so the scroll box fills the whole frame.
    void setBounds(const GUIRect& rect) override
    {
        Control::setBounds(rect);
        for (unsigned i = 0; i < getChildCount(); ++i)
            getChild(i)->setBounds(rect);
    }
};

// Row height given by addItem; recalculateElementBounds replaces it with Theme::controlHeight.
constexpr float kItemHeight = 18.0f;
constexpr int32_t kScreenMargin = 16;  // kept free at the top and bottom of the screen

// A missing image counts as zero points wide or high, so the layout sums below need no null
// checks.
float menuPointWidth(const SmartReference<GUITexture>& t) { return t ? t->pointWidth() : 0.0f; }
float menuPointHeight(const SmartReference<GUITexture>& t) { return t ? t->pointHeight() : 0.0f; }

}  // namespace

// The argument is ignored: what makes a menu a submenu is mParentMenu, which addSubmenu sets after
// construction.
Menu::Menu(bool)
{
    setPickPriority(PickHigh);
    setId("menu");
    setModal();
    mFrameImage = GUIDraw::createTexture("menuframe.tga", 0, 1);
    mHighlightImage = GUIDraw::createTexture("menuhighlight.tga", 0, 1);
    mHighlightClickImage = GUIDraw::createIcon("menuhighlightclick.tga");
    mSeparatorImage = GUIDraw::createTexture("menuseparator.tga", 0, 1);
    mSubmenuArrowImage = GUIDraw::createIcon("menusubmenuicon.tga");
    mCheckMarkImage = GUIDraw::createIcon("menucheckmark.tga");
    mIconBorderImage = GUIDraw::createIcon("iconlistboxborder.tga");
}

// An open frame is left alone: the frame's tree holds a reference while it is open.
Menu::~Menu() = default;

// An empty or null caption means a separator, as tall as its image. Otherwise a fixed icon height
// wins over the standard height, with 6 points of padding: icons of 32 give rows of 38.
float Menu::defaultItemHeight(const char* caption, float standard) const
{
    if (!caption || !caption[0])
        return menuPointHeight(mSeparatorImage);
    return mFixedIconHeight > 0.0f ? mFixedIconHeight + 6.0f : standard;
}

// Each item starts where the previous one ends, so two plain items of 18 get tops 0 and 18. The
// height is taken at this moment: after a later setFixedIconSize, existing items keep their old
// height until recalculateElementBounds runs.
unsigned Menu::addItem(const char* caption, uint64_t id, ControlCallback cb, KeyBind bind, bool checkable,
                       SmartReference<GUITexture> icon)
{
    SmartReference<MenuItem> item(new MenuItem());
    item->caption = caption ? caption : "";
    item->id = id;
    item->callback = cb;
    // itemEnabled treats an empty predicate as disabled, so every new item needs one that says
    // yes.
    item->enabledFunc = [](int) { return true; };
    item->keyBind = bind;
    item->checkable = checkable;
    item->icon = icon;
    item->height = defaultItemHeight(caption, kItemHeight);
    item->top = mItems.empty() ? 0.0f : mItems.back()->top + mItems.back()->height;
    mItems.push_back(item);
    return unsigned(mItems.size() - 1);
}

unsigned Menu::addItem(const char* caption, ControlCallback cb, KeyBind bind, bool checkable,
                       SmartReference<GUITexture> icon)
{
    // The size before the append is the index the new item is about to get.
    return addItem(caption, uint64_t(mItems.size()), cb, bind, checkable, icon);
}

unsigned Menu::addItem(const std::string& caption, ControlCallback cb, KeyBind bind, bool checkable,
                       SmartReference<GUITexture> icon)
{
    return addItem(caption.c_str(), cb, bind, checkable, icon);
}

// A separator is an ordinary entry with an empty caption, so it takes up an index and shifts those
// of the items after it.
unsigned Menu::addSeparator() { return addItem(""); }

// The returned pointer is owned by the item: clearItems drops that reference, so the pointer must
// not be kept beyond it.
Menu* Menu::addSubmenu(const char* caption, SmartReference<GUITexture> icon)
{
    const unsigned index = addItem(caption && caption[0] ? caption : "Submenu");
    MenuItem* item = mItems[index].get();
    item->icon = icon;
    item->submenu = new Menu(true);
    // A plain back pointer, since a counted one would form a cycle with the item's reference to
    // the submenu.
    item->submenu->mParentMenu = this;
    return item->submenu.get();
}

void Menu::clearItems()
{
    mItems.clear();
    // The old index would otherwise point at whatever item is added in its place.
    mHighlightedItem = -1;
}

Menu::MenuItem* Menu::getItem(int index) const
{
    return index >= 0 && index < int(mItems.size()) ? mItems[size_t(index)].get() : nullptr;
}

// The predicate is asked anew on each call, including for every row on every draw, so it should be
// cheap.
bool Menu::itemEnabled(int index) const
{
    const MenuItem* item = getItem(index);
    return item && item->enabledFunc && item->enabledFunc(index);
}

// The stored mark and the predicate are combined with "or": clearing the mark does not uncheck an
// item whose predicate still returns true.
bool Menu::itemChecked(int index) const
{
    const MenuItem* item = getItem(index);
    return item && (item->checked || (item->checkedFunc && item->checkedFunc(index)));
}

// In Exclusive mode every other mark is cleared as well. With checked false, or an index out of
// range, no item stays marked; in Independent mode a bad index changes nothing.
void Menu::checkItem(int index, bool checked)
{
    if (mCheckMarkMode == Exclusive) {
        for (size_t i = 0; i < mItems.size(); ++i)
            mItems[i]->checked = int(i) == index && checked;
    } else if (MenuItem* item = getItem(index)) {
        item->checked = checked;
    }
}

void Menu::uncheckAll()
{
    for (auto& item : mItems)
        item->checked = false;
}

bool Menu::anySelected() const
{
    for (const auto& item : mItems)
        if (item->checked)
            return true;
    return false;
}

void Menu::setCheckedFunc(int index, const Function<bool(int)>& f)
{
    if (MenuItem* item = getItem(index))
        item->checkedFunc = f;
}

void Menu::setEnabledFunc(int index, const Function<bool(int)>& f)
{
    if (MenuItem* item = getItem(index))
        item->enabledFunc = f;
}

// Restacks all items from the top with the current icon size and theme height. It does not resize
// an open menu's bounds or frame.
void Menu::recalculateElementBounds()
{
    float top = 0.0f;
    for (auto& item : mItems) {
        item->top = top;
        item->height = defaultItemHeight(item->caption.c_str(), Theme::controlHeight);
        top += item->height;
    }
}

// The width is that of the widest row. With a check mark of 16, a caption of 80 and a shortcut of
// 40, a row needs 16 + 12 + 80 = 108, plus 24 + 40 + 8 for the shortcut, so 180. One submenu
// anywhere adds 12 for the arrow.
void Menu::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    stretchX = stretchY = false;
    const Font& font = getFont();
    const float check = menuPointWidth(mCheckMarkImage);
    float w = 0.0f, h = 0.0f;
    bool anySubmenu = false;
    for (const auto& item : mItems) {
        float iw = check + 12.0f + font.getStringWidth(item->caption.c_str());
        const std::string& shortcut = UserKeys::getDisplay(item->keyBind);
        if (!shortcut.empty())
            iw += 24.0f + font.getStringWidth(shortcut.c_str()) + 8.0f;
        w = std::max(w, iw);
        h += item->height;
        anySubmenu = anySubmenu || item->submenu;
    }
    if (anySubmenu)
        w += 12.0f;
    width = std::max(w, mPreferredWidth);
    // With a fixed icon height the rows are counted rather than summed: three items with icons of
    // 32 give 3 * 38 = 114, and 116 with the 2 points added below.
    if (mFixedIconHeight > 0.0f)
        h = (mFixedIconHeight + 6.0f) * float(mItems.size());
    height = h + 2.0f;
}

// Item tops count downwards while localY counts upwards, hence the subtraction from the height. In
// a menu 38 high with two items of 18, item 0 covers 20 to 38 and item 1 covers 2 to 20. The lower
// edge belongs to an item and the upper one does not, so y = 20 hits item 0 only; the lowest 2
// points hit nothing.
int Menu::findItem(float localY) const
{
    const float h = getBounds().getHeight();
    for (size_t i = 0; i < mItems.size(); ++i) {
        const MenuItem& item = *mItems[i];
        if (h - item.top - item.height <= localY && localY < h - item.top)
            return item.caption.empty() ? -1 : int(i);
    }
    return -1;
}

void Menu::drawSelf() const
{
    if (mItems.empty())
        return;
    const GUIRect& b = getBounds();
    if (mFrameImage) {
        GUIDraw::begin(mFrameImage.get());
        GUIDraw::stretchedFrameRect(b, mFrameImage->pointWidth(), mFrameImage->pointHeight(), true);
        GUIDraw::end();
    }
    // One checked item shifts the content of all rows by 2 points, so this must be known before
    // the first row is drawn; captions then stay aligned.
    bool anyChecked = false;
    for (size_t i = 0; i < mItems.size(); ++i)
        anyChecked = anyChecked || itemChecked(int(i));
    const float W = b.getWidth();
    const Font& font = getFont();
    for (size_t i = 0; i < mItems.size(); ++i) {
        const MenuItem& item = *mItems[i];
        const int index = int(i);
        const float h = item.height;
        const float ox = b.getX0(), oy = b.getY1() - item.top - h;  // the item's bottom-left corner
        // Turns coordinates relative to the item's corner into those of the menu's parent space,
        // in which getBounds is given.
        auto at = [&](float x0, float y0, float x1, float y1) { return GUIRect(ox + x0, oy + y0, ox + x1, oy + y1); };
        const bool enabled = itemEnabled(index);
        vec4 c = enabled ? Theme::textColor : Theme::textDisabledColor;
        // An item with an icon but no caption is drawn as a normal row, although findItem does not
        // report it.
        if (item.caption.empty() && !item.icon) {
            if (mSeparatorImage) {
                GUIDraw::begin(mSeparatorImage.get());
                GUIDraw::rect(at(0.0f, 0.0f, W, h));
                GUIDraw::end();
            }
            continue;
        }
        const bool checked = itemChecked(index);
        // Without the left gutter no check mark is drawn, so the checked item shows the highlight
        // bar instead, until the pointer or a key highlights some item.
        const bool highlighted = index == mHighlightedItem || (mHideLeftGutter && checked && mHighlightedItem < 0);
        if (highlighted && enabled) {
            const SmartReference<GUITexture>& bar = mPressed ? mHighlightClickImage : mHighlightImage;
            if (bar) {
                GUIDraw::begin(bar.get());
                GUIDraw::stretchedFrameRect(at(0.0f, 0.0f, W, h), bar->pointWidth(), bar->pointHeight(), true);
                GUIDraw::end();
            }
            c = mPressed ? Theme::textPressedColor : Theme::textHoverColor;
        }
        if (!mHideLeftGutter && checked && mCheckMarkImage) {
            const float cw = mCheckMarkImage->pointWidth(), chh = mCheckMarkImage->pointHeight();
            // Centres the mark in a fixed-height row: with icons of 32 and a mark of 18, (38 - 18)
            // / 2 = 10 points above the row's lower edge.
            const float y = mFixedIconHeight > 0.0f ? ((mFixedIconHeight + 6.0f) - chh) * 0.5f : 0.0f;
            GUIRect r = at(0.0f, y, cw, y + chh);
            r.setColor(highlighted ? Theme::textSelectedColor : c);
            GUIDraw::begin(mCheckMarkImage.get());
            GUIDraw::rect(r);
            GUIDraw::end();
        }
        const float x0 = (anyChecked ? 2.0f : 0.0f) + (mHideLeftGutter ? 4.0f : menuPointWidth(mCheckMarkImage));
        float cw = 0.0f;
        if (item.icon) {
            cw = mFixedIconWidth > 0.0f ? mFixedIconWidth : item.icon->pointWidth();
            const float ch = mFixedIconHeight > 0.0f ? mFixedIconHeight : item.icon->pointHeight();
            const float iy = (h - ch) * 0.5f;
            // The extra point leaves room for the left border strip. With a fixed width of 16 the
            // icon covers x0 + 1 to x0 + 17, and the strips lie at x0 and x0 + 17.
            const float ix = mFixedIconWidth > 0.0f ? x0 + 1.0f : x0;
            GUIRect r = at(ix, iy, ix + cw, iy + ch);
            r.setColor(c);
            GUIDraw::begin(item.icon.get());
            GUIDraw::rect(r);
            GUIDraw::end();
            if (mIconBorder && mIconBorderImage) {
                // The border is four strips one point thick, drawn with a different blend setting;
                // it has to be set back to 1 before the caption and the following rows are drawn.
                GUIDraw::setBlend(0);
                GUIDraw::begin(mIconBorderImage.get());
                GUIDraw::rect(at(x0, iy, x0 + 1.0f, iy + ch));
                GUIDraw::rect(at(x0 + cw + 1.0f, iy, x0 + cw + 2.0f, iy + ch));
                GUIDraw::rect(at(x0, iy - 1.0f, x0 + cw + 2.0f, iy));
                GUIDraw::rect(at(x0, iy + ch, x0 + cw + 2.0f, iy + ch + 1.0f));
                GUIDraw::end();
                GUIDraw::setBlend(1);
            }
        }
        const float tx = x0 + (item.icon ? 4.0f : 0.0f) + cw + (mFixedIconWidth > 0.0f ? 2.0f : 0.0f);
        const float ty = mFixedIconHeight > 0.0f ? ((mFixedIconHeight + 6.0f) - (font.getSize() + 2.0f)) * 0.5f : 3.0f;
        const std::string caption = " " + item.caption;
        // The menu's font is shared and const here, so the colour is set on a copy; the shortcut
        // below keeps the untinted font.
        Font tinted = font;
        tinted.setColor(c);
        printAt(tinted, caption.c_str(), ox + tx, oy + ty);
        const std::string& shortcut = UserKeys::getDisplay(item.keyBind);
        if (!shortcut.empty()) {
            printAt(font, shortcut.c_str(), ox + W - font.getStringWidth(shortcut.c_str()) - 8.0f, oy + 3.0f);
        } else if (item.submenu && mSubmenuArrowImage) {
            GUIDraw::begin(mSubmenuArrowImage.get());
            GUIDraw::rect(at(W - 4.0f - mSubmenuArrowImage->pointWidth(), 0.0f, W - 4.0f, h));
            GUIDraw::end();
        }
    }
}

// Measures the menu, clips it to the screen less a margin, and docks it in a new frame. Calling it
// on an open menu moves the menu by replacing its frame, in which case onOpen is not run.
void Menu::moveTo(float fx, float fy)
{
    if (mFrame) {
        UIFrame* old = mFrame;
        // Cleared before the teardown so that isOpen is already false while the old frame goes
        // away. The local reference keeps the menu alive once the frame's tree lets go of it.
        mFrame = nullptr;
        SmartReference<Control> keep(this);
        removeSelf();
        undockFromOwnFrame(old);
        UIFrame::destroy(old);
    } else if (onOpen) {
        // Has to come before the measuring, so that items added or changed by the handler count
        // towards the size.
        onOpen();
    }
    float dw, dh;
    bool sx, sy;
    getDesiredSize(dw, dh, sx, sy);
    const int32_t x = int32_t(fx);
    int32_t h = int32_t(std::ceil(dh));
    const int32_t w = int32_t(std::ceil(dw));
    int32_t bottom = UIFrame::calculateWindowYPos(int32_t(fy), h);
    int32_t scrX, scrY, scrW, scrH;
    float ppp;
    UIFrame::getVirtualScreenDimensions(scrX, scrY, scrW, scrH, ppp, x, bottom);
    scrY += kScreenMargin;
    scrH -= 2 * kScreenMargin;
    const int32_t fullH = h, fullBottom = bottom;
    bool clipped = false;
    // Cuts at the bottom and leaves the top edge where it was: with bottom -100, height 600 and
    // the usable screen starting at 16, the height becomes 600 - 116 = 484, and the top stays at
    // 500.
    if (bottom < scrY) {
        h -= scrY - bottom;
        bottom = scrY;
        // The other branch handles a menu reaching above the screen: its bottom stays and the
        // height shrinks to what is left.
        clipped = true;
    } else if (bottom + h > scrY + scrH) {
        h = scrY + scrH - bottom;
        clipped = true;
    }
    // Nothing of the menu would lie on the reported screen, so it opens unclipped at the position
    // first computed.
    if (h <= 0) {
        Log::warn("could not clip menu with bounds: {x,y = %i,%i, w,h = %i,%i} against screen dimensions reported "
                  "as: {x,y = %i,%i, w,h = %i,%i}",
                  x, fullBottom, w, fullH, scrX, scrY, scrW, scrH);
        h = fullH;
        bottom = fullBottom;
        clipped = false;
    }
    UIFrameDesc desc;
    desc.x = x;
    desc.y = bottom;
    desc.width = w;
    desc.height = h;
    desc.frameBar = false;
    desc.borderWidth = desc.borderHeight = 0;
    desc.activate = true;
    UIFrame* frame = UIFrame::create(desc);
    if (!frame)
        return;
    mFrame = frame;
    // removeSelf may drop the last counted reference held by a former parent; this one carries the
    // menu over until it is docked.
    SmartReference<Control> keep(this);
    removeSelf();
    // A clipped menu leaves drags alone, since it then sits inside a scroll box.
    mStealsDrag = !clipped;
    if (!clipped) {
        setBounds(GUIRect(0.0f, 0.0f, float(w), dh));
        dockInOwnFrame(frame, SmartReference<Window>(this), w, h);
    } else {
        // The menu keeps its full height inside a scroll box the size of the frame.
        setBounds(GUIRect(0.0f, 0.0f, float(w), std::ceil(dh)));
        SmartReference<ScrollBox> scroll(new ScrollBox());
        scroll->setMinimalStyle(true);
        scroll->setContainedControl(keep);
        SmartReference<MenuContainer> container(new MenuContainer());
        container->add(SmartReference<Control>(scroll.get()));
        container->setBounds(GUIRect(0.0f, 0.0f, float(w), float(h)));
        dockInOwnFrame(frame, SmartReference<Window>(container.get()), w, h);
    }
    frame->setIgnoreModal(true);
    GUI::setFocus(keep, nullptr);
    // A close requested before the menu opened must not shut it on the first tick.
    mClosePending = false;
}

// A menu without a frame only has its flag set, however often this is called. The flag is cleared
// again when moveTo opens the menu.
void Menu::close()
{
    mPressed = false;
    if (!mFrame || !mClosePending) {
        mClosePending = true;
        return;
    }
    UIFrame* frame = mFrame;
    // The state is reset before the frame is destroyed, so anything that asks during the teardown
    // sees a closed menu. The reference below is needed because the frame's tree may hold the last
    // one, and members are still used afterwards.
    mFrame = nullptr;
    mHighlightedItem = -1;
    SmartReference<Control> keep(this);
    removeSelf();
    undockFromOwnFrame(frame);
    UIFrame::destroy(frame);
    // For an open submenu this is normally just the request, and its own tick finishes it; one
    // with a request already pending closes right here.
    for (auto& item : mItems)
        if (item->submenu && item->submenu->isOpen())
            item->submenu->close();
    mClosePending = false;
    if (onClose)
        onClose();
    // Whatever the chosen item changed becomes one undo step.
    if (GUI::getEditorHooks().menuClosed)
        GUI::getEditorHooks().menuClosed();
}

bool Menu::anySubmenuOpen() const
{
    for (const auto& item : mItems)
        if (item->submenu && item->submenu->isOpen())
            return true;
    return false;
}

// Carries out a pending close, or requests one when the focus has gone elsewhere. The menu stays
// while its own frame has the focus, while a submenu is open, or while the parent has the focus
// and still highlights the item this menu hangs from.
void Menu::animateSelf()
{
    if (mClosePending) {
        close();
        return;
    }
    if (!mFrame)
        return;
    UIFrame* focused = UIFrame::getFocused();
    if (focused == mFrame || anySubmenuOpen())
        return;
    if (mParentMenu && focused == mParentMenu->mFrame) {
        const MenuItem* holder = mParentMenu->getItem(mParentMenu->mHighlightedItem);
        if (holder && holder->submenu.get() == this)
            return;
    }
    // Only the flag is set, so the menu closes on the following tick.
    mClosePending = true;
}

// An unchanged index returns at once, so moving the pointer within an item does not open its
// submenu again. The highlight also moves to disabled items, but their submenus stay shut.
void Menu::highlightItem(int index, bool openSubmenu)
{
    if (index == mHighlightedItem)
        return;
    mHighlightedItem = index;
    MenuItem* item = getItem(index);
    if (!item || !itemEnabled(index) || !openSubmenu)
        return;
    Menu* sub = item->submenu.get();
    if (!sub || sub->isOpen() || !mFrame)
        return;
    // A submenu opened while the button is held shows the pressed look as well.
    if (mPressed)
        sub->mPressed = true;
    float sw, sh;
    bool sx, sy;
    sub->getDesiredSize(sw, sh, sx, sy);
    const float H = getBounds().getHeight();
    // The item's upper right corner, where the submenu's upper left corner goes.
    float lx = getBounds().getWidth(), ly = H - item->top;
    float wx = lx, wy = ly;
    makeWorldSpace(wx, wy);
    int32_t x = int32_t(wx), y = int32_t(wy);
    mFrame->convertWorldToFrameCoords(x, y);
    if (mFrame->belowWorkArea(y - int32_t(std::ceil(sh)))) {
        // Too low: the submenu is raised until its bottom meets the item's. For a menu 200 high,
        // an item at top 100 with height 18 and a submenu of 90, the upper edge goes from 100 to
        // 100 + 90 - 18 = 172, and the lower one lands on 82, the item's own.
        wx = lx, wy = H - item->top + (sh - item->height);
        makeWorldSpace(wx, wy);
        int32_t ux = int32_t(wx), uy = int32_t(wy);
        mFrame->convertWorldToFrameCoords(ux, uy);
        y = uy;
    }
    int32_t scrW, scrH;
    mFrame->getVirtualScreenDimensions(scrW, scrH);
    int32_t scrX = 0, scrY = 0, dummyW, dummyH;
    float ppp;
    UIFrame::getVirtualScreenDimensions(scrX, scrY, dummyW, dummyH, ppp, x, y);
    // No room on the right: the submenu goes to the left of this menu instead. At x = 1850 with
    // width 100 on a screen ending at 1920, 1952 is too far; if this frame starts at 1700, x
    // becomes 1600.
    if (float(x) + sw + 2.0f > float(scrX + dummyW)) {
        int32_t fx = 0, fy = 0;
        mFrame->convertWorldToFrameCoords(fx, fy);
        x = fx - int32_t(sw);
    }
    sub->moveTo(float(x), float(y));
}

// Common end of clicks, the return key and shortcuts. An item with a submenu counts as chosen but
// runs no callback and closes nothing.
bool Menu::selectItem(int index, bool invoke)
{
    // Held by reference because the callback may clear the items. A null item, from an index of -1
    // for instance, ends the call below.
    SmartReference<MenuItem> item(getItem(index));
    if (!item || !item->enabledFunc || !item->enabledFunc(index))
        return false;
    if (item->submenu)
        return true;
    if (item->checkable) {
        // In Exclusive mode choosing the checked item again leaves it checked; in Independent mode
        // it toggles. The marks change before the callback runs, so the callback sees the new
        // state.
        if (mCheckMarkMode == Exclusive)
            for (size_t i = 0; i < mItems.size(); ++i)
                mItems[i]->checked = int(i) == index;
        else
            item->checked = !item->checked;
    }
    // The item's action may rebuild the panel that owns this menu and the menus above it
    // (a menu button's list of what to add): each is held until it has been closed.
    std::vector<SmartReference<Control>> keep;
    for (Menu* m = this; m; m = m->mParentMenu)
        keep.emplace_back(m);
    if (invoke)
        item->callback(this);
    if (mCloseOnSelect) {
        close();
        if (onClose)
            onClose();
    }
    // Entry 0 is this menu, dealt with above. The parents are closed whatever mCloseOnSelect says.
    for (size_t i = 1; i < keep.size(); ++i)
        static_cast<Menu*>(keep[i].get())->close();
    return true;
}

void Menu::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Window::mouseDown(button, x, y, input);
    if (button == Input::LMB)
        mPressed = true;
}

void Menu::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Window::mouseUp(button, x, y, input);
    if (button == Input::LMB) {
        float lx = x, ly = y;
        makeLocalSpace(lx, ly);
        // The item under the pointer at release is chosen, not the one that was pressed. A
        // separator or a miss gives -1, which selectItem rejects.
        selectItem(findItem(ly), true);
        mPressed = false;
    }
}

void Menu::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
}

void Menu::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Window::mouseMove(x, y, dx, dy, input);
    GUI::forceMouseDown(Input::LMB, SmartReference<Control>(this));
    float lx = x, ly = y;
    makeLocalSpace(lx, ly);
    const int index = findItem(ly);
    highlightItem(index, true);
    // Only the submenu of the item under the pointer may stay open. On a separator the index is
    // -1, so all of them are asked to close.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (int(i) != index && mItems[i]->submenu && mItems[i]->submenu->isOpen())
            mItems[i]->submenu->close();
}

// With a submenu open the highlight has to stay: the submenu's animateSelf looks at it to decide
// whether it still belongs to the highlighted item.
void Menu::setMouseOver(bool over)
{
    Window::setMouseOver(over);
    if (!over && !anySubmenuOpen())
        mHighlightedItem = -1;
}

// Escape works in every menu, the other keys only in navigable ones. Arrows and return are
// consumed even when nothing changes.
bool Menu::focusedInputKey(const Input& input)
{
    if (input.hasShortcut(KeyBind("escape"), true, true, true)) {
        close();
        return true;
    }
    if (!mKeyboardNavigable)
        return false;
    // Separators and disabled items are stepped over. The search does not wrap: from the last
    // usable item, down leaves the highlight in place.
    auto navigable = [&](int i) { return !mItems[size_t(i)]->caption.empty() && itemEnabled(i); };
    if (input.hasShortcut(KeyBind("down"), true, true, true)) {
        for (int i = mHighlightedItem + 1; i < int(mItems.size()); ++i)
            if (navigable(i)) {
                highlightItem(i, false);
                break;
            }
        return true;
    }
    if (input.hasShortcut(KeyBind("up"), true, true, true)) {
        // With nothing highlighted, up starts at the last item, just as down starts at -1 + 1 = 0.
        const int start = mHighlightedItem < 0 ? int(mItems.size()) - 1 : mHighlightedItem - 1;
        for (int i = start; i >= 0; --i)
            if (navigable(i)) {
                highlightItem(i, false);
                break;
            }
        return true;
    }
    if (input.hasShortcut(KeyBind("return"), true, true, true)) {
        selectItem(mHighlightedItem, true);
        return true;
    }
    return false;
}

// Looks for an item whose shortcut was pressed, whether or not the menu is open, and descends into
// submenus. A disabled item is skipped together with everything below it.
void Menu::globalInputKey(const Input& input)
{
    for (size_t i = 0; i < mItems.size(); ++i) {
        const int index = int(i);
        if (!itemEnabled(index))
            continue;
        SmartReference<MenuItem> item(mItems[i]);
        if (item->keyBind.name[0] && UserKeys::getInputCommand(item->keyBind).applied(input, false, false, true)) {
            mHighlightedItem = index;
            selectItem(index, true);
            return;
        }
        if (item->submenu)
            item->submenu->globalInputKey(input);
    }
}

// Forgets the frame without destroying it, so a later close cannot reach a frame that is gone.
void Menu::onDestroy()
{
    mClosePending = false;
    mFrame = nullptr;
}

}  // namespace qorv
