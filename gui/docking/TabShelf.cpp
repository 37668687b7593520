/*
 * Lays out, selects and drags tabs by editing the tabs' own bounds and flags: there is no separate
 * layout pass, so adding, hiding, showing, removing and scrolling shift the tabs in place.
 * Positions are in the shelf's space and go negative when scrolled. mTabs gives the order for
 * lookup and cycling, while left-to-right order is read from the bounds. A drag starts in
 * handleTabDown, which stores the tab's slot in mHomeSlot, continues through handleTabDrag and
 * repositionTab, which swaps neighbours and moves that slot, and ends in handleTabUp, which snaps
 * the tab into it.
 */
#include "gui/docking/TabShelf.h"

#include "core/Timer.h"
#include "gui/DoubleClick.h"
#include "gui/GUIDraw.h"
#include "gui/docking/Tab.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {
// How near to 0 the leftmost visible tab must be for scroll to count the row as already at its
// left end.
constexpr float kShelfEpsilon = 1.1920929e-07f;
}

TabShelf::TabShelf()
    : mNormalTexture(GUIDraw::createTexture("tabselectorbutton.tga")),
      mSelectedTexture(GUIDraw::createTexture("tabselectorbuttonpressed.tga")),
      mHoverTexture(GUIDraw::createTexture("tabselectorbuttonhover.tga"))
{
}

TabShelf::~TabShelf() = default;

// Without a normal image the height is 0, so tabs added then get bounds of no height.
float TabShelf::tabHeight() const { return mNormalTexture ? mNormalTexture->pointHeight() : 0.0f; }

Tab* TabShelf::firstWithName(const std::string& name) const
{
    for (Tab* tab : mTabs)
        if (tab->getName() == name)
            return tab;
    return nullptr;
}

// Used to pick the next selection and to find the row's start. On equal positions the earlier
// added tab wins; null when no tab is visible.
Tab* TabShelf::leftmostVisible() const
{
    Tab* best = nullptr;
    for (Tab* tab : mTabs)
        if (!tab->getHidden() && (!best || tab->getBounds().getX0() < best->getBounds().getX0()))
            best = tab;
    return best;
}

// Hidden tabs move too, so they keep their place in the row for a later showTabByKey. A tab
// exactly at x stays where it is, which lets a caller pass a tab's own left edge and move just
// those after it.
void TabShelf::shiftTabsRightOf(float x, float dx, const Tab* except)
{
    for (Tab* tab : mTabs)
        if (tab != except && tab->getBounds().getX0() > x)
            tab->getBounds().shift(dx, 0.0f);
}

void TabShelf::addTab(const std::string& name, const std::string& key, const vec4& normal, const vec4& hover,
                      const vec4& selected)
{
    // The new tab goes after the visible tab lying furthest right, not after the last one in
    // mTabs, because dragging changes positions without changing mTabs. With no visible tab it
    // starts at 0.
    float x = 0.0f;
    const Tab* last = nullptr;
    for (const Tab* tab : mTabs)
        if (!tab->getHidden() && (!last || tab->getBounds().getX0() > last->getBounds().getX0()))
            last = tab;
    if (last)
        x = std::ceil(last->getBounds().getX1());
    SmartReference<Tab> tab(new Tab(mNormalTexture.get(), mSelectedTexture.get(), mHoverTexture.get()));
    tab->setName(name);
    tab->setKey(key);
    tab->setTextColors(normal, hover, selected);
    const Font& font = tab->getFont();
    // The text gets the width of two underscores as padding on both sides. Rounding up keeps
    // widths whole: padding of 11.2 twice and a name of 30.5 give 52.9, so 53.
    const float width = std::ceil(2.0f * font.getStringWidth("__") + font.getStringWidth(name.c_str()));
    tab->setBounds(GUIRect(x, 0.0f, x + width, tabHeight()));
    add(tab);
    // The handlers live inside the tab, so they capture a plain pointer; a counted reference there
    // would have the tab keep itself alive. The child list filled by add holds the reference once
    // the local one ends.
    Tab* raw = tab.get();
    raw->onMouseUp = [this, raw] { handleTabUp(raw); };
    raw->onMouseDown = [this, raw](MouseButton button, float px, float py) { handleTabDown(raw, button, px, py); };
    raw->onMouseDrag = [this, raw](float px, float py) { handleTabDrag(raw, px, py); };
    raw->onDoubleClick = [this, raw] { handleTabDoubleClick(raw); };
    mTabs.push_back(raw);
    selectTab(key);
}

// Keys are not checked for duplicates: the earliest added tab with the key is found, and selectTab
// and showTabByKey act on that one.
Tab* TabShelf::firstWithKey(const std::string& key) const
{
    for (Tab* tab : mTabs)
        if (tab->getKey() == key)
            return tab;
    return nullptr;
}

size_t TabShelf::selectedIndex() const
{
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (mTabs[i]->getSelected())
            return i;
    return mTabs.size();
}

// An unknown key leaves the present selection alone, since the lookup comes before deselectTab. A
// hidden tab can be selected and stays hidden; showTabByKey is the one that reveals it.
void TabShelf::selectTab(const std::string& key)
{
    Tab* chosen = firstWithKey(key);
    if (!chosen)
        return;
    deselectTab();
    chosen->setSelected(true);
}

void TabShelf::deselectTab()
{
    for (Tab* tab : mTabs)
        tab->setSelected(false);
}

void TabShelf::showTab(const std::string& name)
{
    if (const Tab* tab = firstWithName(name))
        showTabByKey(tab->getKey());
}

// Also selects the tab, whether or not it was hidden. Room is made only for a hidden one, so
// repeated calls do not push the row apart.
void TabShelf::showTabByKey(const std::string& key)
{
    Tab* shown = firstWithKey(key);
    if (!shown)
        return;
    if (shown->getHidden()) {
        const float width = shown->getBounds().getWidth();
        const float x = shown->getBounds().getX0();
        const Tab* left = nullptr;
        bool othersVisible = false;
        for (const Tab* tab : mTabs) {
            if (tab == shown || tab->getHidden())
                continue;
            othersVisible = true;
            const float tx = tab->getBounds().getX0();
            // Finds the nearest visible tab strictly left of the old place. A tab at the same x is
            // taken as the right neighbour, because hideTab moved it there to close the gap.
            if (tx < x && (!left || tx > left->getBounds().getX0()))
                left = tab;
        }
        if (othersVisible && left) {
            // With widths of 20, A at 0 and C closed up to 20, showing B moves C by 21 to 41 and
            // puts B at 21, leaving 1 point on both sides. The left neighbour itself does not
            // move, so its right edge can be read after the shift.
            shiftTabsRightOf(left->getBounds().getX0(), width + 1.0f, shown);
            shown->getBounds().shiftToX(left->getBounds().getX1() + 1.0f);
        } else if (othersVisible) {
            // Nothing visible lies to the left, so the tab becomes the first at 0 and the others,
            // hidden ones included, make room.
            for (Tab* tab : mTabs)
                if (tab != shown)
                    tab->getBounds().shift(width + 1.0f, 0.0f);
            shown->getBounds().shiftToX(0.0f);
        }
    }
    shown->setHidden(false);
    deselectTab();
    shown->setSelected(true);
}

void TabShelf::hideTab(const std::string& name)
{
    Tab* hidden = nullptr;
    // Skips tabs already hidden, so with duplicate names a second call hides the next one.
    for (Tab* tab : mTabs)
        if (tab->getName() == name && !tab->getHidden()) {
            hidden = tab;
            break;
        }
    if (!hidden)
        return;
    const bool wasSelected = hidden->getSelected();
    hidden->setHidden(true);
    hidden->setSelected(false);
    // The later tabs close the gap by the tab's width only: with flush neighbours a
    // further point would overlap them and put the next one left of the hidden tab's
    // place, so that showing it again would land it after its right neighbour.
    shiftTabsRightOf(hidden->getBounds().getX0(), -hidden->getBounds().getWidth(), hidden);
    // Selection moves on only if the hidden tab had it, and no onTabSelected runs. When no visible
    // tab is left, nothing is selected.
    if (wasSelected)
        if (Tab* first = leftmostVisible())
            first->setSelected(true);
}

void TabShelf::removeSelectedTab()
{
    const size_t index = selectedIndex();
    if (index == mTabs.size())
        return;
    Tab* removed = mTabs[index];
    if (!removed)
        return;
    // Position and width are copied first because the tab may be gone after remove. It also leaves
    // mTabs before that, so the later loops over mTabs never meet a dead pointer.
    const float x = removed->getBounds().getX0();
    const float width = removed->getBounds().getWidth();
    std::erase(mTabs, removed);
    remove(SmartReference<Control>(removed));  // may delete it: no use afterwards
    shiftTabsRightOf(x, -width, nullptr);  // as hideTab: no overlap with flush neighbours
    deselectTab();
    if (Tab* first = leftmostVisible())
        first->setSelected(true);
}

void TabShelf::removeAllTabs()
{
    std::vector<Tab*> tabs;
    // Emptying mTabs before the removals means that it holds no pointer to a tab that is being
    // released.
    tabs.swap(mTabs);
    for (Tab* tab : tabs)
        remove(SmartReference<Control>(tab));
    mDragging = false;
}

Tab* TabShelf::getTabAt(float x, float y) const
{
    // Tab bounds are in the shelf's space, so the point is converted in place before the
    // comparison.
    makeLocalSpace(x, y);
    for (auto it = mTabs.rbegin(); it != mTabs.rend(); ++it)
        if ((*it)->getBounds().contains(x, y))
            return *it;
    return nullptr;
}

// Searches from the back while selectedIndex searches from the front; the two agree as long as at
// most one tab is selected.
Tab* TabShelf::getSelectedTab() const
{
    for (auto it = mTabs.rbegin(); it != mTabs.rend(); ++it)
        if ((*it)->getSelected())
            return *it;
    return nullptr;
}

bool TabShelf::hasTab(const std::string& key, bool visibleOnly) const
{
    for (const Tab* tab : mTabs)
        if (tab->getKey() == key && (!visibleOnly || !tab->getHidden()))
            return true;
    return false;
}

unsigned TabShelf::getNumVisible() const
{
    unsigned n = 0;
    for (const Tab* tab : mTabs)
        n += tab->getHidden() ? 0 : 1;
    return n;
}

float TabShelf::getFullTabsWidth() const
{
    float width = 0.0f;
    for (const Tab* tab : mTabs)
        if (!tab->getHidden())
            width += tab->getBounds().getWidth();
    return std::ceil(width);
}

std::string TabShelf::getTabListString() const
{
    std::vector<const Tab*> visible;
    for (const Tab* tab : mTabs)
        if (!tab->getHidden())
            visible.push_back(tab);
    // The sort is stable, so tabs at the same x keep their insertion order.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const Tab* a, const Tab* b) { return a->getBounds().getX0() < b->getBounds().getX0(); });
    std::string list;
    for (const Tab* tab : visible)
        list += tab->getName() + ";";
    return list;
}

Tab* TabShelf::cyclePrevTab() const
{
    const size_t n = mTabs.size();
    // Adding n first keeps the unsigned value from wrapping: with 3 tabs and index 0, (3 + 0 - 1)
    // % 3 is 2, the last. With no selection the index is n and the result is also the last tab.
    // Hidden tabs are not skipped.
    return n ? mTabs[(n + selectedIndex() - 1) % n] : nullptr;
}

Tab* TabShelf::cycleNextTab() const
{
    const size_t n = mTabs.size();
    return n ? mTabs[(selectedIndex() + 1) % n] : nullptr;
}

// Moves all tabs, hidden ones too, by the full delta or not at all. Right is refused when the
// leftmost visible tab is at 0, left when the last visible right edge is inside the shelf.
void TabShelf::scroll(float delta)
{
    float minLeft = std::numeric_limits<float>::infinity();
    float maxRight = 0.0f;
    for (const Tab* tab : mTabs)
        if (!tab->getHidden()) {
            minLeft = std::min(minLeft, tab->getBounds().getX0());
            maxRight = std::max(maxRight, tab->getBounds().getX1());
        }
    if (delta > 0.0f && std::fabs(minLeft) < kShelfEpsilon)
        return;
    if (delta < 0.0f && getBounds().getWidth() > maxRight)
        return;
    for (Tab* tab : mTabs)
        tab->getBounds().shift(delta, 0.0f);
}

void TabShelf::scrollToSelected()
{
    const Tab* tab = getSelectedTab();
    if (!tab || tab->getName().empty())
        return;
    // The tab scrolls in from the side it lies on, until the edge on that side is in (its
    // right edge when it lies right of the shelf's view, else its left edge). Each step
    // either moves every tab or is refused; a refused step ends the loop. Scrolling one
    // way only keeps a tab wider than the shelf, or nearly as wide, from swinging across
    // both edges without end.
    const bool leftward = tab->getBounds().getX1() > getBounds().getWidth();
    // For a shelf 100 wide and a tab from 130 to 160, twelve steps of 5 bring the right edge to
    // 100. The counter bounds the loop whatever the positions are.
    for (int guard = 0; guard < 100000; ++guard) {
        const float before = tab->getBounds().getX0();
        if (leftward ? tab->getBounds().getX1() <= getBounds().getWidth() : before >= 0.0f)
            return;
        scroll(leftward ? -5.0f : 5.0f);
        if (tab->getBounds().getX0() == before)
            return;
    }
}

// Undoes leftward scrolling only: a row that starts right of 0 is left there.
void TabShelf::resetPosition()
{
    const Tab* first = leftmostVisible();
    if (!first)
        return;
    const float x = first->getBounds().getX0();
    if (x < 0.0f)
        for (Tab* tab : mTabs)
            tab->getBounds().shift(-x, 0.0f);
}

// Tabs already added are not given the new images here; addTab hands them to later tabs. tabHeight
// follows the new normal image at once.
void TabShelf::setTabImages(GUITexture* normal, GUITexture* selected, GUITexture* hover)
{
    mNormalTexture = normal;
    mSelectedTexture = selected;
    mHoverTexture = hover;
}

void TabShelf::handleTabUp(Tab* tab)
{
    // The dragged tab may be anywhere between slots, so it snaps to the slot repositionTab last
    // assigned. The mouse-up callback runs even when no drag was on.
    if (mDragging)
        tab->getBounds().shiftToX(mHomeSlot.getX0());
    mDownX = mDownY = mLastX = 0.0f;
    mDragging = false;
    if (onMouseUp)
        onMouseUp();
}

void TabShelf::handleTabDown(Tab* tab, MouseButton button, float x, float y)
{
    if (button == Input::LMB && !mTabs.empty()) {
        // Positions are kept in the shelf's space, the space repositionTab compares in.
        makeLocalSpace(x, y);
        mDownX = x;
        mDownY = y;
        mDragging = true;
        mLastX = x;
        deselectTab();
        tab->setSelected(true);
        // scrollToSelected works on the selected tab, so the selection has to be set before this.
        if (tab->getBounds().getX0() < 0.0f || tab->getBounds().getX1() > getBounds().getWidth())
            scrollToSelected();
        // Taken after the scroll, which shifts the tab; a slot stored earlier would send it back
        // to the old place on release.
        mHomeSlot = tab->getBounds();
        if (onTabSelected)
            onTabSelected(tab);
    }
    if (onMouseDown)
        onMouseDown();
}

void TabShelf::handleTabDrag(Tab* tab, float x, float y)
{
    if (onTabDrag)
        onTabDrag();
    makeLocalSpace(x, y);
    if (!mDragging)
        return;
    const float w = getBounds().getWidth(), h = getBounds().getHeight();
    // A shelf of 1000 by 22 accepts x from -25 to 1025 and y from -15 to 37. Beyond that, each
    // drag event reports onTabDragOut again until the drag state is reset.
    const bool inside = x >= -kDragOutX && x <= w + kDragOutX && y >= -kDragOutY && y <= h + kDragOutY;
    if (inside) {
        if (getNumVisible() >= 2)
            repositionTab(tab, x);
    } else if (onTabDragOut) {
        onTabDragOut();
    }
}

void TabShelf::repositionTab(Tab* tab, float x)
{
    // Within the margin beyond the ends the tab stays and mLastX is kept. Going from 990 to 1010
    // and back to 980 therefore gives one delta of -10.
    if (x < 0.0f || x > getBounds().getWidth())
        return;
    Tab* left = nullptr;
    Tab* right = nullptr;
    const float home = mHomeSlot.getX0();
    for (Tab* other : mTabs) {
        if (other == tab || other->getHidden())
            continue;
        const float ox = other->getBounds().getX0();
        // Neighbours are judged from the home slot, not from the dragged tab's present position,
        // which already overlaps them.
        if (ox < home && (!left || ox > left->getBounds().getX0()))
            left = other;
        if (ox > home && (!right || ox < right->getBounds().getX0()))
            right = other;
    }
    const float delta = x - mLastX;
    tab->getBounds().shift(delta, 0.0f);
    // Drawn last, on top of the tabs it passes.
    SmartReference<Control> keep(tab);
    remove(keep);
    add(keep);
    const float width = tab->getBounds().getWidth();
    if (delta < 0.0f && left && left->getBounds().getX0() >= tab->getBounds().getX0()) {
        left->getBounds().shift(width, 0.0f);
        mHomeSlot.shift(-left->getBounds().getWidth(), 0.0f);
    } else if (delta > 0.0f && right && tab->getBounds().getX1() >= right->getBounds().getX1()) {
        right->getBounds().shift(-width, 0.0f);
        mHomeSlot.shift(right->getBounds().getWidth(), 0.0f);
    }
    mLastX = x;
}

void TabShelf::handleTabDoubleClick(Tab* tab)
{
    if (onTabDoubleClick)
        onTabDoubleClick(tab);
}

// Counts hidden tabs as well, unlike getFullTabsWidth. The stretch flags stay as the caller set
// them.
void TabShelf::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    (void)stretchX;
    (void)stretchY;
    width = 0.0f;
    for (const Tab* tab : mTabs)
        width += tab->getBounds().getWidth();
    height = tabHeight();
}

void TabShelf::animateSelf() { mDoubleClickTimer -= AppClock::Step; }

// Pushes a clip to the shelf's world bounds that drawSelfPost pops; the two must stay paired.
void TabShelf::drawSelf() const { GUIDraw::pushScissor(getWorldBounds(), true); }

void TabShelf::drawSelfPost() const { GUIDraw::popScissor(); }

void TabShelf::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    const double made = pressEventSeconds(input, button);
    // A double click does not restart the timer, so a further press in the same window can count
    // again. A shelf without tabs never starts it.
    if (isDoubleClickByTimer(mDoubleClickEvent, made, mDoubleClickTimer, kDoubleClickTime)) {
        if (onDoubleClick)
            onDoubleClick();
    } else if (button == Input::LMB && !mTabs.empty()) {
        mDoubleClickTimer = kDoubleClickTime;
        mDoubleClickEvent = made;
    }
}

}  // namespace qorv
