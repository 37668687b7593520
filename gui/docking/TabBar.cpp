/*
 * Lays out a shelf of tabs with its scroll buttons, forwards tab calls to the shelf and passes the
 * shelf's events on to the owner. setBounds decides whether the buttons are needed, so calls that
 * show or hide a tab run it again with the same rectangle. Renaming starts with a double click on
 * a tab when allowed and puts a text box over it. It ends either in confirmRename, which reports
 * the names, or in animateSelf, which drops the box once it has lost the focus.
 */
#include "gui/docking/TabBar.h"

#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabShelf.h"
#include "gui/TextBox.h"
#include "gui/Theme.h"

namespace qorv {

namespace {
// Distance the shelf scrolls per animateSelf call while a scroll button is held, so the speed
// follows the animation rate.
constexpr float kScrollStep = 5.0f;
}

TabBar::TabBar()
    : mBackground(GUIDraw::createTexture("tabselectorbg.tga")),
      mTextColor(Theme::tabTextColor),
      mTextHoverColor(Theme::tabTextHoverColor),
      mTextSelectedColor(Theme::tabTextSelectedColor)
{
    SmartReference<TabShelf> shelf(new TabShelf());
    SmartReference<Button> left(new Button());
    SmartReference<Button> right(new Button());
    for (Button* b : {left.get(), right.get()})
        b->setFrameless(true);
    left->setIcon(GUIDraw::createIcon("scrolltableft.tga").get());
    right->setIcon(GUIDraw::createIcon("scrolltabright.tga").get());
    add(shelf);
    add(left);
    add(right);
    mShelf = shelf.get();
    mScrollLeft = left.get();
    mScrollRight = right.get();

    mShelf->onMouseUp = [this] { handleMouseUp(); };
    mShelf->onMouseDown = [this] { handleMouseDown(); };
    mShelf->onTabDrag = [this] { handleMouseDrag(); };
    mShelf->onDoubleClick = [this] { handleDoubleClick(); };
    mShelf->onTabDoubleClick = [this](Tab* tab) { handleDoubleClick(tab); };
    mShelf->onTabSelected = [this](const Tab* tab) {
        if (onTabSelected)
            onTabSelected(tab);
    };
    mShelf->onTabDragOut = [this] {
        if (onTabDragOut)
            onTabDragOut();
    };

    mRenameBox = new TextBox();
    mRenameBox->setHidden(true);
    mRenameBox->trackValue(mRenameText);
    mRenameBox->changeCallback = [this] { confirmRename(); };
}

TabBar::~TabBar() = default;

void TabBar::addTab(const std::string& name, const std::string& key)
{
    mShelf->addTab(name, key, mTextColor, mTextHoverColor, mTextSelectedColor);
    mShelf->scrollToSelected();
}

void TabBar::showTab(const std::string& name)
{
    mShelf->showTab(name);
    // A tab that appears can push the full width past the bar's, so the layout is redone before
    // scrolling to the selection.
    setBounds(getBounds());
    mShelf->scrollToSelected();
}

void TabBar::showTabByKey(const std::string& key)
{
    mShelf->showTabByKey(key);
    setBounds(getBounds());
    mShelf->scrollToSelected();
}

void TabBar::hideTab(const std::string& name)
{
    mShelf->hideTab(name);
    setBounds(getBounds());
}

void TabBar::selectTab(const std::string& key) { mShelf->selectTab(key); }
void TabBar::deselectTab() { mShelf->deselectTab(); }
Tab* TabBar::getTabAt(float x, float y) const { return mShelf->getTabAt(x, y); }
Tab* TabBar::getSelectedTab() const { return mShelf->getSelectedTab(); }
void TabBar::removeSelectedTab() { mShelf->removeSelectedTab(); }
void TabBar::removeAllTabs() { mShelf->removeAllTabs(); }
bool TabBar::hasTab(const std::string& key, bool visibleOnly) const { return mShelf->hasTab(key, visibleOnly); }
unsigned TabBar::getNumTabs() const { return mShelf->getNumTabs(); }
unsigned TabBar::getNumVisible() const { return mShelf->getNumVisible(); }
void TabBar::resetPosition() { mShelf->resetPosition(); }
void TabBar::resetDragState() { mShelf->resetDragState(); }
std::string TabBar::getTabListString() const { return mShelf->getTabListString(); }

void TabBar::setTabImages(GUITexture* normal, GUITexture* selected, GUITexture* hover)
{
    mShelf->setTabImages(normal, selected, hover);
}

void TabBar::setTabTextColors(const vec4& normal, const vec4& hover, const vec4& selected)
{
    // Stored for tabs added later; this call does not recolour tabs already on the shelf.
    mTextColor = normal;
    mTextHoverColor = hover;
    mTextSelectedColor = selected;
}

void TabBar::handleMouseUp()
{
    if (onMouseUp)
        onMouseUp();
}

void TabBar::handleMouseDown()
{
    if (onMouseDown)
        onMouseDown();
}

void TabBar::handleMouseDrag()
{
    if (onMouseDrag)
        onMouseDrag();
}

void TabBar::handleDoubleClick()
{
    if (onDoubleClick)
        onDoubleClick();
}

void TabBar::handleDoubleClick(Tab* tab)
{
    if (onDoubleClick)
        onDoubleClick();
    if (mAllowRename)
        handleTabRename(tab);
}

void TabBar::handleTabRename(Tab* tab)
{
    if (!tab)
        return;
    // A rename begun while the box is still open reuses it rather than adding it twice.
    if (mRenameBox->getParent() != this)
        add(mRenameBox);
    const GUIRect& t = tab->getBounds();
    // The tab's rectangle is in the shelf's space; the box sits in the bar's.
    const float dx = mShelf->getBounds().getX0(), dy = mShelf->getBounds().getY0();
    // For a tab from x 40 to 120 on a shelf at x 17, the box runs from 64 to 130, 7 points in from
    // either side.
    mRenameBox->setBounds(GUIRect(t.getX0() + 7.0f + dx, t.getY0() + 3.0f + dy, t.getX1() - 7.0f + dx, t.getHeight() - 3.0f + dy));
    mRenameText = tab->getName();
    mRenameBox->trackValue(mRenameText);
    mRenameBox->setHidden(false);
    // The box needs the focus before the next animateSelf, which would otherwise drop it as
    // abandoned.
    GUI::setFocus(mRenameBox, SmartReference<Control>());
    mRenameBox->selectAll();
}

void TabBar::confirmRename()
{
    // A hidden box means no rename is open, so a repeated change event reports nothing. Hiding the
    // box before the steps below also covers a change event raised by the focus move or the
    // removal.
    if (mRenameBox->getHidden())
        return;
    mRenameBox->setHidden(true);
    // If the box has the focus, the bar takes it before the box is removed, so the focus is not
    // left on a control that is no longer a child.
    if (GUI::getFocus().get() == mRenameBox.get())
        GUI::setFocus(SmartReference<Control>(this), SmartReference<Control>());
    remove(mRenameBox);
    if (const Tab* tab = getSelectedTab())
        if (onRename)
            onRename(tab->getName(), mRenameText);
}

void TabBar::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float w = rect.getWidth(), h = rect.getHeight();
    // With a bar 200 wide and a left button that asks for 16, the buttons take 0 to 16 and 184 to
    // 200 and the shelf 17 to 183. If the tabs fit, the shelf runs from 0 to 199 and the buttons
    // are hidden.
    if (mShelf->getFullTabsWidth() > w) {
        float bw = 0.0f, bh = 0.0f;
        bool sx = false, sy = false;
        mScrollLeft->getDesiredSize(bw, bh, sx, sy);
        mScrollLeft->setBounds(GUIRect(0.0f, 0.0f, bw, h));
        mScrollRight->setBounds(GUIRect(w - bw, 0.0f, w, h));
        mScrollLeft->setHidden(false);
        mScrollRight->setHidden(false);
        mShelf->setBounds(GUIRect(bw + 1.0f, 0.0f, w - bw - 1.0f, h));
        // The old scroll position belongs to the previous layout, so it is reset before the
        // selected tab is brought into view.
        mShelf->resetPosition();
        mShelf->scrollToSelected();
    } else {
        mScrollLeft->setHidden(true);
        mScrollRight->setHidden(true);
        mShelf->setBounds(GUIRect(0.0f, 0.0f, w - 1.0f, h));
        mShelf->resetPosition();
    }
}

void TabBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // The scroll buttons are not counted, since they show only when the bar is too narrow for its
    // tabs.
    mShelf->getDesiredSize(width, height, stretchX, stretchY);
}

void TabBar::animateSelf()
{
    if (mScrollLeft->getPressed())
        mShelf->scroll(kScrollStep);
    if (mScrollRight->getPressed())
        mShelf->scroll(-kScrollStep);
    // A rename left without confirming it is dropped.
    if (!mRenameBox->getHidden() && GUI::getFocus().get() != mRenameBox.get()) {
        mRenameBox->setHidden(true);
        remove(mRenameBox);
    }
}

void TabBar::drawSelf() const
{
    if (!mBackground)
        return;
    GUIDraw::begin(mBackground.get());
    GUIDraw::stretchedFrameRect(getBounds(), mBackground->pointWidth(), mBackground->pointHeight(), true);
    GUIDraw::end();
}

}  // namespace qorv
