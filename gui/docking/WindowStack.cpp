/*
 * Keeps several windows in one docked cell, shows them under a shared tab strip, and moves them
 * between stacks and floating frames. mWindows holds the members and the tab bar holds a tab for
 * each, keyed by window id, so changes must keep both in step with the windows' hidden flags.
 * Pointer events arrive through callbacks set in the constructor; they move the enclosing frame,
 * split off one window, or ask the owner through removalCallback to take the stack away. Bounds
 * flow down through setBounds, while a window's size request comes up through autoSizeRequest to
 * onAutoSize.
 */
#include "gui/docking/WindowStack.h"

#include "gui/Buttons.h"
#include "gui/docking/DockHelpers.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/docking/GrabHandle.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/UIFrame.h"
#include "rux/src/Mat.h"

#include <algorithm>

namespace qorv {

namespace {
// A floating frame for the stack at the pointer; while dragging, the press moves on to
// the new frame's title bar so that the pointer carries the frame.
bool floatStack(WindowStack* stack, bool rightOfPointer, bool dragging)
{
    UIFrame* frame = UIFrame::create(SmartReference<WindowStack>(stack), true, true, rightOfPointer, true, true, false);
    // A false result tells removeWindow that no frame took the stack, so it can take the window
    // back.
    if (!frame)
        return false;
    if (dragging) {
        if (GUIRoot* root = frame->getRoot(); root && root->getTitleBar())
            GUI::forceMouseDown(Input::LMB, SmartReference<Control>(root->getTitleBar()));
        frame->forceReposition();
    }
    return true;
}
}  // namespace

// Replaceable hook, with floatStack as the default. It may also be empty: removeWindow tests it
// before detaching anything.
Function<bool(WindowStack*, bool, bool)> WindowStack::createFloatingFrame = floatStack;

namespace {
constexpr float kHighlightWidth = 3.0f;
// Padding around the undock icon in the tab strip.
constexpr float kUndockPadding = 6.0f;


}  // namespace

WindowStack::WindowStack()
{
    mValidTexture = GUIDraw::createTexture("hovervalid.tga", 0, 1);
    mInvalidTexture = GUIDraw::createTexture("hoverinvalid.tga", 0, 1);

    mTabBar = new TabBar();
    add(mTabBar);
    // These callbacks capture the raw this pointer, so they must not fire once the stack is gone.
    // Press, drag and release move the frame only while movesOwnFrame() holds; dragging a tab out
    // goes to removeTab instead.
    mTabBar->onMouseDown = [this] { handleTabClick(); };
    mTabBar->onMouseUp = [this] { endRepositionFrame(); };
    mTabBar->onMouseDrag = [this] { repositionFrame(); };
    mTabBar->onDoubleClick = [this] { handleTabDoubleClick(); };
    mTabBar->onTabSelected = [this](const Tab* tab) { selectTab(tab); };
    mTabBar->onTabDragOut = [this] { removeTab(); };

    mGrabHandle = new GrabHandle();
    mGrabHandle->onPress = [this] { beginRepositionFrame(); };
    mGrabHandle->onRelease = [this] { endRepositionFrame(); };
    mGrabHandle->onDrag = [this] { repositionFrame(); };
    mGrabHandle->onDragOut = [this] { requestRemoval(true, true); };
    // Stays hidden until addWindow receives a toolbar window.
    mGrabHandle->setHidden(true);
    add(mGrabHandle);

    mTabStripTexture = GUIDraw::createIcon("tabselectorbg.tga");
    mBackgroundTexture = GUIDraw::createIcon("windowbg.tga");
    mUndockIcon = GUIDraw::createIcon("windowstackundock.tga");
    mUndockButton = new Button();
    mUndockButton->setFrameless(true);
    mUndockButton->setIcon(mUndockIcon.get());
    mUndockButton->setTooltip("windowstack_undock", false);
    // A click is not a drag, so the owner is told not to tie the removed stack to the pointer,
    // unlike the grab handle's drag-out above.
    mUndockButton->callback = [this] { requestRemoval(false, false); };
    add(mUndockButton);
}

WindowStack::~WindowStack()
{
    // Windows can outlive the stack (the editor's registry holds them): their size
    // requests must not reach it any more.
    for (const SmartReference<Window>& w : mWindows)
        w->autoSizeRequest = nullptr;
}

void WindowStack::requestRemoval(bool dragging, bool rightOfPointer)
{
    // The owner replaces or clears the callback while it runs (the stack moves to
    // another row or frame): run a copy.
    const Function<void(bool, bool)> callback = removalCallback;
    if (callback)
        callback(dragging, rightOfPointer);
}

// ---- Lookup ----

Window* WindowStack::windowWithId(const std::string& id) const
{
    // The first match wins, so ids need to be unique within a stack; a second window with the same
    // id could not be reached through this lookup.
    for (const SmartReference<Window>& w : mWindows)
        if (w->getId() == id)
            return w.get();
    return nullptr;
}

Window* WindowStack::windowWithText(const std::string& text) const
{
    for (const SmartReference<Window>& w : mWindows)
        if (text == w->getText())
            return w.get();
    return nullptr;
}

Window* WindowStack::selectedWindow() const
{
    // Goes through the tab's key, which is the window id given to addTab, and not through the
    // displayed name. The result is null when no tab is selected or no member has that id.
    const Tab* tab = mTabBar->getSelectedTab();
    return tab ? windowWithId(tab->getKey()) : nullptr;
}

float WindowStack::tabBarHeight() const { return mTabBar->getBounds().getHeight(); }

// Without an icon the width is 0, and setBounds then gives the undock button an empty width while
// still reserving the padding.
float WindowStack::undockIconWidth() const { return mUndockIcon ? mUndockIcon->pointWidth() : 0.0f; }

// ---- Windows ----

bool WindowStack::addWindow(const SmartReference<Window>& window)
{
    if (!window)
        return false;
    // While the tab bar is hidden, a window that is not stackable is refused, and so is any window
    // once the stack holds two. Both refusals come before the first change, so the stack and the
    // window are left as they were.
    if (mTabBar->getHidden() && (mWindows.size() >= 2 || !window->isStackable()))
        return false;
    mTabBar->setHidden(!window->isStackable());
    mUndockButton->setHidden(!window->isStackable());
    mGrabHandle->setHidden(!window->isToolbar());
    // The newcomer becomes the one window on show, so the present members are hidden before it
    // joins the list.
    for (const SmartReference<Window>& w : mWindows)
        w->setHidden(true);
    window->setHidden(false);
    window->setVisibleFrame(false);
    mWindows.push_back(window);
    add(window);
    mTabBar->addTab(window->getText(), window->getId());
    // Replaces whatever request target the window had, so a window moved here from another stack
    // now reports its size to this one.
    window->autoSizeRequest = [this](float w, float h) { onAutoSize(w, h); };
    return true;
}

void WindowStack::addWindow(const SmartReference<Window>& window, bool visible)
{
    // A window that starts invisible is still added in full and then hidden, so its tab exists and
    // showWindow can bring it back later. A refused window is not hidden.
    if (addWindow(window) && !visible)
        hideWindow(window->getId());
}

bool WindowStack::hasWindow(const std::string& id, bool visibleOnly) const
{
    return windowWithId(id) && mTabBar->hasTab(id, visibleOnly);
}

bool WindowStack::showWindow(const std::string& id)
{
    Window* window = windowWithId(id);
    if (!window)
        return false;
    for (const SmartReference<Window>& w : mWindows)
        w->setHidden(true);
    // Unhidden before the tab bar is touched: should showing the tab fire onTabSelected, selectTab
    // finds the window already visible and does not call onShow a second time.
    window->setHidden(false);
    window->onShow();
    mTabBar->showTabByKey(id);
    relayout();
    GUI::setFocus(SmartReference<Control>(window), SmartReference<Control>());
    return true;
}

bool WindowStack::hideWindow(const std::string& id)
{
    Window* window = windowWithId(id);
    if (!window)
        return false;
    window->setHidden(true);
    window->onHide();
    mTabBar->hideTab(window->getText());
    if (mTabBar->getNumVisible() > 0) {
        // The tab now selected is matched by its key, the window's id, so a window whose
        // text changed after it was added is still found.
        if (Window* shown = selectedWindow())
            shown->setHidden(false);
    }
    relayout();
    return true;
}

unsigned WindowStack::getWindowCount(bool visibleOnly) const
{
    if (!visibleOnly)
        return unsigned(mWindows.size());
    unsigned n = 0;
    // Counts windows with a visible tab, not windows that are unhidden. With three visible tabs
    // two windows are normally hidden behind the selected one, yet the count is 3.
    for (const SmartReference<Window>& w : mWindows)
        n += mTabBar->hasTab(w->getId(), true) ? 1 : 0;
    return n;
}

void WindowStack::setActiveWindow(const std::string& name) { mTabBar->showTab(name); }

std::string WindowStack::getSelectedText() const
{
    const Tab* tab = mTabBar->getSelectedTab();
    if (!tab)
        return std::string();
    // The tab keeps the name it was given when added. If the window's text has changed since, the
    // name finds nothing and the key is tried; the window's current text is returned either way.
    const Window* window = windowWithText(tab->getName());
    if (!window)
        window = windowWithId(tab->getKey());
    return window ? window->getText() : std::string();
}

void WindowStack::selectTab(const Tab* tab)
{
    if (!tab)
        return;
    for (const SmartReference<Window>& w : mWindows) {
        if (w->getId() == tab->getKey()) {
            // onShow runs only on the change from hidden to shown, so selecting the tab that is
            // already active does not repeat it. It runs while the window still counts as hidden.
            if (w->getHidden())
                w->onShow();
            w->setHidden(false);
        } else {
            w->setHidden(true);
        }
    }
}

// ---- Flags and sizes ----

bool WindowStack::isDockable() const
{
    return dock::every(mWindows, &Window::isDockable);
}
bool WindowStack::isStackable() const
{
    return dock::every(mWindows, &Window::isStackable);
}
bool WindowStack::isResizeable() const
{
    return dock::every(mWindows, &Window::isResizeable);
}
bool WindowStack::isToolbar() const
{
    return dock::every(mWindows, &Window::isToolbar);
}
bool WindowStack::canSerialize() const
{
    return dock::any(mWindows, &Window::canSerializeHidden);
}

float WindowStack::getMinWidth() const
{
    float m = 0.0f;
    for (const SmartReference<Window>& w : mWindows)
        m = std::max(m, w->getMinWidth());
    return m;
}

float WindowStack::getDefaultWidth() const
{
    float m = 0.0f;
    for (const SmartReference<Window>& w : mWindows)
        m = std::max(m, w->getDefaultWidth());
    return m;
}

float WindowStack::getMinHeight() const
{
    float m = 0.0f;
    // The tab bar is added per window, and only for stackable ones. With a bar of 24, a stackable
    // window of 100 and a non-stackable one of 110 give max(124, 110) = 124.
    for (const SmartReference<Window>& w : mWindows)
        m = std::max(m, w->getMinHeight() + (w->isStackable() ? tabBarHeight() : 0.0f));
    return m;
}

float WindowStack::getDefaultHeight() const
{
    float m = 0.0f;
    bool anyStackable = false;
    for (const SmartReference<Window>& w : mWindows) {
        m = std::max(m, w->getDefaultHeight());
        anyStackable = anyStackable || w->isStackable();
    }
    // Here the bar is added once, after the maximum, if at least one window is stackable. With a
    // bar of 24, a stackable window of 200 and a non-stackable one of 300 give 324. An empty stack
    // reports 0.
    return mWindows.empty() ? 0.0f : m + (anyStackable ? tabBarHeight() : 0.0f);
}

// ---- Layout and drawing ----

void WindowStack::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    const float U = undockIconWidth();
    float h = 0.0f;
    float w = 0.0f, dh = 0.0f;
    bool sx = false, sy = false;
    if (!mTabBar->getHidden()) {
        // Room kept free at the right for the undock button, so the tabs do not run beneath it.
        // With an icon 16 wide the tab bar ends 16 + 6 = 22 before the right edge.
        const float r = mUndockButton->getHidden() ? 0.0f : U + kUndockPadding;
        mTabBar->getDesiredSize(w, dh, sx, sy);
        h = dh;
        mTabBar->setBounds(GUIRect(0.0f, H - dh - 1.0f, W - r, H));
    }
    if (!mGrabHandle->getHidden()) {
        mGrabHandle->getDesiredSize(w, dh, sx, sy);
        // When the grab handle is visible its height replaces the tab bar's in h, and the button
        // and windows below are laid out from that value.
        h = dh;
        mGrabHandle->setBounds(GUIRect(0.0f, H - dh, W, H));
    }
    // The strip lies at the high-y end of the stack. With W = 200, H = 300, U = 16 and h = 24 the
    // button spans x 181 to 197 and y 280 to 296, and the windows fill y 0 to 276. Hidden windows
    // are sized too, so they fit at once when selected.
    mUndockButton->setBounds(GUIRect(W - U - 3.0f, H - h + 4.0f, W - 3.0f, H - 4.0f));
    for (const SmartReference<Window>& window : mWindows)
        window->setBounds(GUIRect(0.0f, 0.0f, W, H - h));
}

void WindowStack::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float x0 = b.getX0(), x1 = b.getX1(), y1 = b.getY1();
    if (!mTabBar->getHidden()) {
        float w = 0.0f, th = 0.0f;
        bool sx = false, sy = false;
        mTabBar->getDesiredSize(w, th, sx, sy);
        if (!mCollapsedHorizontal) {
            dock::drawStretched(mTabStripTexture.get(), GUIRect(x0, y1 - th, x1, y1));
        } else {
            dock::drawStretched(mBackgroundTexture.get(), b);
            dock::drawStretched(mTabStripTexture.get(), GUIRect(x0, y1 - th, x1, y1));
            const Font& font = getFont();
            // A translation matrix with the offset in its last four entries; it places the hint
            // the width of two underscores in from the left and 50 below the upper edge.
            const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x0 + font.getStringWidth("__"), y1 - 50.0f, 0, 1};
            rux::Mat::setMode(rux::Mat::MODEL);
            rux::Mat::push(shift);
            font.print("Expand to show content.");
            rux::Mat::pop();
        }
    }
    // Stays in force after this method returns and is popped at the start of drawSelfPost, so the
    // two must run as a pair or the scissor stack goes out of balance.
    GUIDraw::pushScissor(getWorldBounds(), true);
}

void WindowStack::drawSelfPost() const
{
    // Popped first, so that the filler strip and the highlight below are not clipped by the
    // scissor drawSelf set.
    GUIDraw::popScissor();
    const GUIRect& b = getBounds();
    const float x0 = b.getX0(), y0 = b.getY0(), x1 = b.getX1(), y1 = b.getY1();
    if (mCollapsedHorizontal) {
        float w = 0.0f, th = 0.0f;
        bool sx = false, sy = false;
        mTabBar->getDesiredSize(w, th, sx, sy);
        dock::drawStretched(mBackgroundTexture.get(), GUIRect(x0, y1 - th - 2.0f, x1, y1 - th));
    }
    if (mHoverShown) {
        const GUITexture* t = mHoverValid ? mValidTexture.get() : mInvalidTexture.get();
        const float d = kHighlightWidth;
        // Four bars form the highlight. For a stack of 100 by 50 at the origin they are (0, 0, 3,
        // 47), (3, 0, 100, 3), (97, 0, 100, 47) and (0, 47, 100, 50).
        dock::drawStretched(t, GUIRect(x0, y0, x0 + d, y1 - d));
        dock::drawStretched(t, GUIRect(x0 + d, y0, x1, y0 + d));
        dock::drawStretched(t, GUIRect(x1 - d, y0, x1, y1 - d));
        dock::drawStretched(t, GUIRect(x0, y1 - d, x1, y1));
    }
}

// ---- Collapse ----

void WindowStack::collapseVertical()
{
    // Saved before the stack shrinks; serialize writes it out as the height to expand to.
    mExpandedHeight = getBounds().getHeight();
    // Only the parent link is cut. The windows stay in mWindows, which is how the expand methods
    // know what to attach again.
    for (const SmartReference<Window>& w : mWindows)
        remove(w);
    mCollapsedVertical = true;
}

void WindowStack::collapseHorizontal()
{
    for (const SmartReference<Window>& w : mWindows)
        remove(w);
    mCollapsedHorizontal = true;
}

void WindowStack::expandVertical()
{
    if (!mCollapsedVertical)
        return;
    // Windows return only when neither direction is collapsed. If both are, expandVertical just
    // clears its flag and the later expandHorizontal adds the windows, or the other way round. The
    // early return above keeps them from being added twice.
    if (!mCollapsedHorizontal)
        for (const SmartReference<Window>& w : mWindows)
            add(w);
    mCollapsedVertical = false;
}

void WindowStack::expandHorizontal()
{
    if (!mCollapsedHorizontal)
        return;
    if (!mCollapsedVertical)
        for (const SmartReference<Window>& w : mWindows)
            add(w);
    mCollapsedHorizontal = false;
}

void WindowStack::showUndockButton()
{
    mUndockButton->setHidden(!isStackable());
    relayout();
}

void WindowStack::hideUndockButton()
{
    mUndockButton->setHidden(true);
    relayout();
}

// ---- Frame ----

GUIRoot* WindowStack::getRoot() const { return dock::rootOf(this); }

bool WindowStack::soleVisibleStack() const
{
    const GUIRoot* root = getRoot();
    return root && root->getColumnCount(true) == 1 && root->getRowCount(true) == 1 && root->getStackCount(true) == 1;
}

bool WindowStack::movesOwnFrame() const
{
    const GUIRoot* root = getRoot();
    // With a single visible tab in the only visible stack, dragging the tab amounts to dragging
    // the whole frame. As soon as there is a second tab or stack, the frame stays put. The root
    // and its frame are checked here, so the three methods below use them without another test.
    return root && root->getFrame() && mTabBar->getNumVisible() == 1 && soleVisibleStack();
}

void WindowStack::beginRepositionFrame()
{
    if (movesOwnFrame())
        getRoot()->getFrame()->beginReposition();
}

void WindowStack::repositionFrame()
{
    if (movesOwnFrame())
        getRoot()->getFrame()->reposition();
}

void WindowStack::endRepositionFrame()
{
    if (movesOwnFrame())
        getRoot()->getFrame()->endReposition();
}

void WindowStack::handleTabClick()
{
    if (mCollapsedVertical) {
        // Clears the tab bar's drag state before the owner is asked to expand the stack.
        mTabBar->resetDragState();
        if (expandCallback)
            expandCallback();
    }
    beginRepositionFrame();
}

void WindowStack::handleTabDoubleClick()
{
    if (mCollapsedVertical) {
        // The stack does not change its own state here; the owner's callbacks decide how to expand
        // or collapse it.
        if (expandCallback)
            expandCallback();
    } else if (collapseCallback) {
        collapseCallback();
    }
}

void WindowStack::removeTab()
{
    // Counts hidden windows as well. A stack of two windows with one tab hidden therefore goes on
    // to removeWindow, which finds a single visible tab and asks for the whole stack to be removed
    // after all.
    if (mWindows.size() == 1) {
        requestRemoval(true, true);
    } else {
        removeWindow();
    }
}

void WindowStack::removeWindow()
{
    if (mTabBar->getNumVisible() < 2 || mCollapsedHorizontal) {
        // Nothing may be touched after this call except to return, since the owner can move the
        // stack while it runs.
        requestRemoval(true, false);
        return;
    }
    // Looked up while its tab is still selected, and held by reference so that it survives leaving
    // both the child list and mWindows.
    SmartReference<Window> window(selectedWindow());
    if (!window || !createFloatingFrame) {
        // No window under the selected tab, or nowhere to put it: it stays.
        mTabBar->resetDragState();
        return;
    }
    remove(window);
    std::erase(mWindows, window);
    mTabBar->removeSelectedTab();
    mTabBar->resetPosition();
    // Removing the tab leaves another one selected, and its window was hidden until now.
    if (Window* shown = selectedWindow())
        shown->setHidden(false);
    relayout();
    window->setBounds(GUIRect(0.0f, 0.0f, window->getDefaultWidth(), window->getDefaultHeight()));
    SmartReference<WindowStack> stack(new WindowStack());
    // Also points the window's size requests at the new stack.
    stack->addWindow(window);
    if (!createFloatingFrame(stack.get(), true, true)) {
        // The frame could not be made: the window comes back as the selected tab.
        stack->remove(window);
        addWindow(window);
        relayout();
    }
}

void WindowStack::onAutoSize(float w, float h)
{
    // The frame may adjust the size (a dialog's frame grows to its title).
    if (GUIRoot* root = getRoot(); root && root->getFrame())
        root->getFrame()->setDimensions(w, h);
    setBounds(GUIRect(0.0f, 0.0f, w, h));
}

// ---- Hover and drop ----

bool WindowStack::overTabStrip(int x, int y) const
{
    if (getHidden() || mTabBar->getHidden())
        return false;
    float lx = float(x), ly = float(y);
    makeLocalSpace(lx, ly);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    // The strip is the band at the high-y end, edges included: with H = 300 and a bar of 24, local
    // y from 276 to 300 counts.
    return lx >= 0.0f && lx <= W && ly >= H - tabBarHeight() && ly <= H;
}

bool WindowStack::checkHover(int x, int y, bool valid)
{
    if (getHidden()) {
        mHoverShown = false;
        return false;
    }
    if (overTabStrip(x, y)) {
        mHoverShown = true;
        // A horizontally collapsed stack still lights up, but as invalid, because checkDrop
        // refuses it.
        mHoverValid = valid && !mCollapsedHorizontal;
    }
    return mHoverShown;
}

bool WindowStack::checkDrop(int x, int y, WindowStack* dragged)
{
    if (!dragged || dragged == this || mCollapsedHorizontal || !checkHover(x, y, true))
        return false;
    const Tab* selected = dragged->mTabBar->getSelectedTab();
    // The dragged stack's selection is copied out now, since its tab bar is emptied below and the
    // dropped selection should become the active one here.
    const std::string key = selected ? selected->getKey() : std::string();
    // The copy keeps the windows referenced while they change parents.
    const std::vector<SmartReference<Window>> copy = dragged->mWindows;
    for (const SmartReference<Window>& window : copy) {
        dragged->remove(window);
        // Read before the dragged stack is cleared, so that a tab hidden there arrives hidden
        // here.
        const bool visible = dragged->mTabBar->hasTab(window->getId(), true);
        addWindow(window, visible);
    }
    dragged->clear();
    // Must be emptied: the destructor clears autoSizeRequest on whatever is still listed, which
    // would cut the moved windows off from this stack.
    dragged->mWindows.clear();
    mTabBar->selectTab(key);
    // Each addWindow call left its own window on show, so visibility is set afresh for all members
    // from the dragged selection.
    for (const SmartReference<Window>& window : mWindows)
        window->setHidden(window->getId() != key);
    relayout();
    if (soleVisibleStack())
        hideUndockButton();
    else
        showUndockButton();
    mHoverShown = false;
    return true;
}

// ---- Workspace ----

void WindowStack::serialize(Workspace::StackDesc& desc) const
{
    dock::writePlace(*this, desc);
    desc.collapsedH = mCollapsedHorizontal;
    desc.collapsedV = mCollapsedVertical;
    desc.expandH = int(mExpandedHeight);
    desc.autoResize = mAutoResize;
    desc.windows.clear();
    auto record = [&desc, this](const Window* w) {
        Workspace::WindowDesc& d = desc.windows.emplace_back();
        d.id = w->getId();
        d.visible = mTabBar->hasTab(w->getId(), true);
        w->serializeWorkspaceAux(d.aux);
    };
    // Guards the passes below, which may meet the same window more than once; each id is written a
    // single time.
    auto recorded = [&desc](const std::string& id) {
        return std::any_of(desc.windows.begin(), desc.windows.end(), [&id](const auto& d) { return d.id == id; });
    };
    const std::string list = mTabBar->getTabListString();
    // With no tab list to give an order, windows are written in the order they were added and the
    // last one counts as active.
    if (list.empty()) {
        for (const SmartReference<Window>& w : mWindows)
            record(w.get());
        desc.active = mWindows.empty() ? std::string() : mWindows.back()->getId();
        return;
    }
    size_t start = 0;
    // Each name must end in a semicolon. For "A;B;" the loop takes "A" from 0 to 1 and "B" from 2
    // to 3, then finds no further semicolon and stops. This pass comes first so that the saved
    // order follows the tabs.
    for (size_t end = list.find(';'); end != std::string::npos; start = end + 1, end = list.find(';', start)) {
        const std::string name = list.substr(start, end - start);
        for (const SmartReference<Window>& w : mWindows)
            if (name == w->getText() && !recorded(w->getId()))
                record(w.get());
    }
    for (const SmartReference<Window>& w : mWindows)
        if (w->getHidden() && !mTabBar->hasTab(w->getId(), true) && !recorded(w->getId()))
            record(w.get());
    // Every window is recorded: one whose text changed after it was added is kept too.
    for (const SmartReference<Window>& w : mWindows)
        if (!recorded(w->getId()))
            record(w.get());
    const Tab* tab = mTabBar->getSelectedTab();
    // The active id is stored only if a window with that id was written, so the description never
    // points at a window it lacks.
    desc.active = tab && recorded(tab->getKey()) ? tab->getKey() : std::string();
}

// ---- Notifications ----

void WindowStack::onHide()
{
    for (const SmartReference<Window>& w : mWindows)
        w->autoSizeRequest = nullptr;
    // Just the window under the selected tab is told, whereas onDestroy and onDpiChange pass on
    // the whole list.
    const Tab* tab = mTabBar->getSelectedTab();
    if (Window* w = tab ? windowWithText(tab->getName()) : nullptr)
        w->onHide();
}

void WindowStack::onDestroy() { dock::tellEach(mWindows, &Window::onDestroy); }
void WindowStack::onDpiChange() { dock::tellEach(mWindows, &Window::onDpiChange); }

}  // namespace qorv
