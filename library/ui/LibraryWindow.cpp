// The browser window's construction, layout, library menu, filter bar and per-frame
// refresh. Navigation, search, the entry tree and the display list are in
// LibraryWindowBrowse.cpp.
#include "library/ui/LibraryWindow.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/Slider.h"
#include "gui/Theme.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryOutline.h"
#include "scene/Editor.h"

#include <algorithm>
#include <cstdio>

namespace qorv {

namespace {

// The filter bar's image between the source and the marker toggles, stretched.
class LibrarySeparatorBar : public Control {
public:
    explicit LibrarySeparatorBar(const char* image) : mIcon(GUIDraw::createIcon(image)) {}
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override
    {
        width = 4.0f, height = 20.0f, stretchX = stretchY = false;
    }
    void drawSelf() const override
    {
        // The image may be null; the bar then keeps its space in the row and draws nothing.
        if (!mIcon)
            return;
        GUIDraw::begin(mIcon.get());
        GUIDraw::rect(getBounds());
        GUIDraw::end();
    }

private:
    SmartReference<GUITexture> mIcon;
};

constexpr const char* kLibraryContentsResetText =
    "A hard reset will erase all local copies of library assets and rebuild the file listing from the server. "
    "This is mainly useful for solving problems with downloaded files. Continue?";
constexpr const char* kLibraryUserResetText =
    "A hard reset will erase all user-created library assets and rebuild the file listing. This is mainly useful for "
    "solving problems with misconfigured assets. Continue?";

// Discards the stretch flags, for callers that need a plain width and height.
void libraryWindowDesiredSize(Control& control, float& width, float& height)
{
    bool sx = false, sy = false;
    control.getDesiredSize(width, height, sx, sy);
}

// Gives the control its desired size with (x, y) as the lower left corner; y grows upward, which
// is why setBounds puts the tool bar at H - 30 to H.
void libraryWindowPlace(Control& control, float x, float y)
{
    float w = 0.0f, h = 0.0f;
    libraryWindowDesiredSize(control, w, h);
    control.setBounds(GUIRect(x, y, x + w, y + h));
}

ControlCallback libraryWindowCallback(Function<void()> action)
{
    ControlCallback callback;
    callback.action = std::move(action);
    return callback;
}

// The button starts at x 0 and the caller or setBounds moves it sideways later; its y of 6 stays.
// The returned pointer does not own the button, the bar's reference keeps it alive.
Button* libraryWindowButton(Window& bar, const char* image, const char* tooltip, Function<void()> click)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(image).get());
    button->setTooltip(tooltip, false);
    button->callback = libraryWindowCallback(std::move(click));
    libraryWindowPlace(*button, 0.0f, 6.0f);
    bar.add(button);
    return button.get();
}

// A toggle bound to a flag; the click runs changed after the flag flipped.
ToggleButton* libraryWindowToggle(Window& bar, const char* image, const char* tooltip, bool& flag,
                                  Function<void()> changed)
{
    SmartReference<ToggleButton> toggle(new ToggleButton());
    SmartReference<GUITexture> icon = GUIDraw::createIcon(image);
    toggle->setIcons(icon.get(), icon.get());
    toggle->setTooltip(tooltip, false);
    // Both lambdas keep the flag's address, so the flag must outlive the toggle. buildFilterBar
    // passes members of the window that holds the bar. The toggle reads its state from the flag
    // itself, so there is no second copy to keep in step.
    bool* value = &flag;
    toggle->trackLambda(Function<bool()>([value] { return *value; }), Function<void(bool)>([value, changed](bool on) {
                            *value = on;
                            if (changed)
                                changed();
                        }));
    bar.add(toggle);
    return toggle.get();
}

}  // namespace

// The order matters: the marker icons are loaded before buildFilterBar uses them, the controls
// exist before the first setBounds lays them out, and the entry tree is built before display, the
// outline and the history take its root.
LibraryWindow::LibraryWindow(Library* library) : Window("Library"), mLibrary(library)
{
    setMinimumWidth(620.0f);
    setMinimumHeight(160.0f);
    setDefaultWidth(626.0f);
    setDefaultHeight(344.0f);
    setResizeable(true);
    setSerializeHidden(false);

    // The icons are static and shared by the browser windows. Index i loads
    // "browserfilter<i>.tga", so marker k, which uses index k + 1, shows "browserfilter1.tga" for
    // k = 0.
    for (size_t i = 0; i < FilterDisplay::sIcons.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "browserfilter%zu.tga", i);
        FilterDisplay::sIcons[i] = GUIDraw::createIcon(name);
    }

    buildToolBar();

    SmartReference<LibraryOutline> outline(new LibraryOutline(library, nullptr));
    outline->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 1.0f));
    outline->onSelectFolder = [this](LibraryEntry* entry) { folderChosen(entry); };
    outline->getCurrentFolder = [this]() { return mCurrent; };
    mOutline = outline.get();
    SmartReference<ScrollBox> outlineScroll(new ScrollBox());
    outlineScroll->setContainedControl(outline);
    outlineScroll->setBounds(outline->getBounds());
    outlineScroll->setStretchable(false, true);
    mOutlineScroll = outlineScroll.get();
    add(outlineScroll);

    SmartReference<LibraryItemWindow> pane(new LibraryItemWindow(this));
    pane->setAutoRowBreaks(true);
    mItemWindow = pane.get();
    SmartReference<ScrollBox> itemScroll(new ScrollBox());
    itemScroll->setContainedControl(pane);
    itemScroll->setBounds(GUIRect(0.0f, 0.0f, 1.0f, 436.0f));
    itemScroll->setStretchable(true, true);
    mItemScroll = itemScroll.get();
    add(itemScroll);

    buildFilterBar();

    // A tree 200 wide puts the separator at 203. In the first layout, 600 wide, the upper limit is
    // 600 - 380 = 220, so 203 is kept.
    mSeparatorOffset = mOutlineScroll->getBounds().getX1() + 3.0f;
    SmartReference<Separator> separator(new Separator());
    separator->setHorizontal(true);
    GUIRect sb = separator->getBounds();
    sb.shiftToX(mSeparatorOffset);
    separator->setBounds(sb);
    separator->onShift = [this](float distance) { separatorDragged(distance); };
    mSeparator = separator.get();
    add(separator);

    setBounds(GUIRect(0.0f, 0.0f, 600.0f, 320.0f));

    buildLibraryTree();
    display(mRoot.get());
    mOutline->setRoot(mRoot.get());
    mActiveFolder = mRoot.get();
    // The history starts with the root as its one entry, so index 0 is valid from the beginning.
    mHistory.assign(1, mRoot);
    mHistoryIndex = 0;
    // Both counts are taken after the tree is built and shown, so the first animateSelf does not
    // mistake the existing state for a change.
    mLibraryVersion = Library::getVersion();
    mDownloadCount = mLibrary ? mLibrary->getDownloadCount() : 0;
}

LibraryWindow::~LibraryWindow()
{
    // The suggestion menu lives in a frame of its own: it must not call back into a
    // window that is gone.
    for (SearchMenu* menu : {mSearchPopup.get(), mRetiredPopup.get()}) {
        if (!menu)
            continue;
        // The callbacks are cleared before close, so nothing that closing sets off can reach this
        // window through them.
        menu->onText = nullptr;
        menu->onBackspace = nullptr;
        menu->onReturn = nullptr;
        menu->onEscape = nullptr;
        menu->clearItems();
        menu->close();
        if (menu->isOpen())
            menu->close();
    }
}

// Creates the tool bar's controls, but gives a final x to the four navigation buttons alone. The
// others depend on the separator or the window's width, so setBounds places them at every layout.
void LibraryWindow::buildToolBar()
{
    SmartReference<Window> bar(new Window());
    bar->setVisibleFrame(false);
    bar->setBounds(GUIRect(0.0f, 0.0f, 1.0f, 38.0f));
    mToolBar = bar.get();
    add(bar);
    Window& b = *mToolBar;
    mRootButton = libraryWindowButton(b, "browserroot.tga", "library_root_folder", [this] { goToRoot(); });
    mBackButton = libraryWindowButton(b, "browserback.tga", "library_back_history", [this] { moveHistoryBack(); });
    mForwardButton =
        libraryWindowButton(b, "browserforward.tga", "library_forward_history", [this] { moveHistoryForward(); });
    mParentButton = libraryWindowButton(b, "browserup.tga", "library_parent_folder", [this] { goToParent(); });
    // Each button starts 2 after the end of the one before: with buttons 20 wide, at 0, 22, 44 and
    // 66.
    float x = 0.0f;
    for (Button* button : {mRootButton, mBackButton, mForwardButton, mParentButton}) {
        GUIRect r = button->getBounds();
        r.shiftToX(x);
        button->setBounds(r);
        x = r.getX1() + 2.0f;
    }
    // The outline is made after the tool bar, so the lambda reads mOutline when clicked instead of
    // taking its value here, where it is still null.
    mNewFolderButton = libraryWindowButton(b, "browserfoldernew.tga", "library_folder_new", [this] {
        if (mOutline)
            mOutline->newUserFolder();
    });
    mDeleteFolderButton = libraryWindowButton(b, "browserfolderdelete.tga", "library_folder_delete", [this] {
        if (mOutline)
            mOutline->deleteUserSelection();
    });
    mDeleteFolderButton->setEnabled(false);

    SmartReference<SearchBar> search(new SearchBar());
    search->changeFunction = [this] { searchChanged(); };
    search->escapeFunction = [this] { searchEscape(); };
    search->typedTextFunction = [this](const std::string& text) { updateSearchList(text); };
    mSearchBar = search.get();
    b.add(search);

    // The commands on selected assets arrive with their own change; the buttons stand.
    mDownloadButton = libraryWindowButton(b, "browserdownload.tga", "library_download_selected", {});
    mOpenButton = libraryWindowButton(b, "browseropen.tga", "library_open_selected", {});
    mDeleteButton = libraryWindowButton(b, "browserdelete.tga", "library_delete_selected", {});

    SmartReference<ListBox> menu(new ListBox());
    menu->setTextAsSelection(true);
    menu->setIconMode(1);
    menu->setMenuAlignment(ListBox::Right);
    menu->addItem("Open User Directory", libraryWindowCallback(Function<void()>([] {
                      FileSystem::launchFile("%QORVUSERLIBRARY%/", false);
                  })));
    // The index is shared, so after a rebuild every browser window the editor holds is reset, not
    // just the one whose menu was used.
    menu->addItem("Refresh User Data", libraryWindowCallback(Function<void()>([this] {
                      if (mLibrary)
                          mLibrary->buildIndex();
                      resetAllWindows();
                  })));
    menu->addItem(nullptr);
    menu->addItem("Quorvane Hard Reset...", libraryWindowCallback(Function<void()>([this] {
                      hardReset(false);
                  })));
    menu->addItem("User Hard Reset...", libraryWindowCallback(Function<void()>([this] { hardReset(true); })));
    menu->getMenu()->setHideLeftGutter(true);
    libraryWindowPlace(*menu, 0.0f, 6.0f);
    mMenuButton = menu.get();
    b.add(menu);
}

void LibraryWindow::buildFilterBar()
{
    SmartReference<Window> bar(new Window());
    bar->setVisibleFrame(false);
    bar->setBounds(GUIRect(0.0f, 0.0f, 1.0f, 32.0f));
    mFilterBar = bar.get();
    add(bar);
    Window& b = *mFilterBar;
    // Five of the source toggles need no more than a new display of the current folder. The scene
    // toggle has its own handler because the scene's asset names must be collected or dropped
    // first.
    const Function<void()> redisplay = [this] { display(mCurrent); };
    // A braced list is evaluated from left to right, so the toggles are added to the bar in the
    // order they are placed below.
    std::vector<Control*> sources = {
        libraryWindowToggle(b, "browserfilterfirst.tga", "library_filter_first", mFirstPartyFilter, redisplay),
        libraryWindowToggle(b, "browserfilterthird.tga", "library_filter_user", mThirdPartyFilter, redisplay),
        libraryWindowToggle(b, "browserfilterlocal.tga", "library_filter_local", mLocalFilter, redisplay),
        libraryWindowToggle(b, "browserfilterdownload.tga", "library_filter_download", mRemoteFilter, redisplay),
        libraryWindowToggle(b, "browserfilterupdate.tga", "library_filter_update", mUpdateFilter, redisplay),
        libraryWindowToggle(b, "browserfilterscene.tga", "library_filter_scene", mSceneFilter,
                            [this] { sceneFilterChanged(); })};
    float x = 0.0f;
    for (Control* c : sources) {
        libraryWindowPlace(*c, x, 0.0f);
        x = c->getBounds().getX1() + 2.0f;
    }
    // Leaves a gap of 1 instead of 2 before the separator image. With six toggles 20 wide, x is
    // 132 after the loop, the image covers 131 to 135 and the first marker toggle starts at 135.
    x -= 1.0f;
    SmartReference<LibrarySeparatorBar> gap(new LibrarySeparatorBar("browserfilterseparator.tga"));
    gap->setBounds(GUIRect(x, 0.0f, x + 4.0f, 20.0f));
    b.add(gap);
    x += 4.0f;
    for (int k = 0; k < kMarkerCount; ++k) {
        SmartReference<ToggleButton> toggle(new ToggleButton());
        toggle->setIcons(FilterDisplay::sIcons[size_t(k) + 1].get(), FilterDisplay::sIcons[size_t(k) + 1].get());
        toggle->setTooltip("library_filter_color", false);
        // Points into the window's fixed array, whose elements do not move. A marker counts as on
        // at exactly 1; other values show the toggle as off.
        int32_t* value = &mUserFilters[size_t(k)];
        toggle->trackLambda(Function<bool()>([value] { return *value == 1; }), Function<void(bool)>([this, value](bool on) {
                                *value = on ? 1 : 0;
                                display(mCurrent);
                            }));
        b.add(toggle);
        libraryWindowPlace(*toggle, x, 0.0f);
        x = toggle->getBounds().getX1();
    }
    x += 4.0f;
    SmartReference<Slider> slider(new Slider("- / +"));
    slider->setRange(0.0f, float(LibraryItem::sItemSizeCount - 1));
    // The slider's value and the applied size start equal, so itemSizeChanged rebuilds nothing
    // until another step is chosen.
    mItemSize = float(LibraryItem::sDefaultItemSize);
    mAppliedItemSize = LibraryItem::sDefaultItemSize;
    slider->trackValue(mItemSize);
    slider->changeCallback = libraryWindowCallback(Function<void()>([this] { itemSizeChanged(); }));
    slider->setBounds(GUIRect(x, 0.0f, x + 65.0f, 20.0f));
    mSizeSlider = slider.get();
    b.add(slider);
}

// Lays the window out from the separator outward: its x fixes the folder tree and the tile pane,
// and the pane's left edge and the leftmost action button then bound the search bar. Parts that do
// not exist yet are skipped. Controls inside the two bars are placed relative to their bar, and
// the tool bar starts at x 6, hence the offsets of 6 below.
void LibraryWindow::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    if (mSeparator) {
        // Keeps at least 160 for the left side and, when the window is wide enough, 380 for the
        // right. The inner max keeps the upper limit from falling below the lower one, which
        // std::clamp does not allow: at W = 500 both are 160. mSeparatorOffset itself is not
        // changed, so a window made narrow and then wide again gets its old split back.
        const float x = std::clamp(mSeparatorOffset, 160.0f, std::max(160.0f, W - 380.0f));
        const float width = mSeparator->getBounds().getWidth();
        mSeparator->setBounds(GUIRect(x, 3.0f, x + width, 3.0f + (H - 33.0f)));
    }
    const float sx0 = mSeparator ? mSeparator->getBounds().getX0() : 160.0f;
    const float sx1 = mSeparator ? mSeparator->getBounds().getX1() : 160.0f;
    if (mToolBar)
        mToolBar->setBounds(GUIRect(6.0f, H - 30.0f, W, H));
    auto placeAt = [](Control* c, float x) {
        if (!c)
            return;
        GUIRect r = c->getBounds();
        r.shiftToX(x);
        c->setBounds(r);
    };
    // With sx0 = 203 and buttons 20 wide, delete covers 177 to 197 and new 151 to 171 in the bar.
    // The bar's own offset of 6 brings the delete button's right end to the separator's left edge
    // at 203. The spacing of 6 between them relies on both buttons having the same width.
    if (mDeleteFolderButton && mNewFolderButton) {
        const float wd = mDeleteFolderButton->getBounds().getWidth();
        const float wn = mNewFolderButton->getBounds().getWidth();
        placeAt(mDeleteFolderButton, sx0 - wd - 6.0f);
        placeAt(mNewFolderButton, sx0 - 2.0f * wn - 12.0f);
    }
    if (mOutlineScroll)
        mOutlineScroll->setBounds(GUIRect(6.0f, 3.0f, sx0 - 3.0f, H - 30.0f));
    // The pane starts 30 above the tree's bottom, at y 33, to leave room for the filter bar, which
    // ends at 32.
    if (mItemScroll && mOutlineScroll) {
        const GUIRect& tree = mOutlineScroll->getBounds();
        mItemScroll->setBounds(GUIRect(sx1 + 3.0f, tree.getY0() + 30.0f, W - 3.0f, tree.getY1()));
    }
    // The right edge still free, moved left as controls are placed. At W = 626 with controls 20
    // wide, the menu starts at 596, delete at 572, open at 548 and download at 524, and the search
    // bar ends at 520.
    float right = W - 10.0f;
    if (mMenuButton) {
        placeAt(mMenuButton, right - mMenuButton->getBounds().getWidth());
        right = mMenuButton->getBounds().getX0();
    }
    for (Button* button : {mDeleteButton, mOpenButton, mDownloadButton}) {
        if (!button)
            continue;
        placeAt(button, right - 4.0f - button->getBounds().getWidth());
        right = button->getBounds().getX0();
    }
    if (mSearchBar && mItemScroll)
        mSearchBar->setBounds(
            GUIRect(mItemScroll->getBounds().getX0() - 6.0f, 6.0f, right - 4.0f, 6.0f + Theme::controlHeight));
    // The bar reaches 375 in from the right edge, which fits the 380 that the separator's upper
    // limit reserves; change the two numbers together.
    if (mFilterBar)
        mFilterBar->setBounds(GUIRect(W - 375.0f, 6.0f, W - 4.0f, 32.0f));
    // The tiles' bounds come first, then the pane arranges the tiles, and last the scroll box
    // checks the arranged result.
    for (const SmartReference<LibraryItem>& item : mItems)
        item->resetBounds();
    if (mItemWindow)
        mItemWindow->arrangeElements();
    if (mItemScroll)
        mItemScroll->checkResize();
}

void LibraryWindow::separatorDragged(float distance)
{
    // Starts from the separator's shown position, not the stored offset, which may lie beyond the
    // limit. At W = 620 a stored 300 is shown at 240; a drag of -10 gives 230 and moves at once,
    // where 290 would be clamped back to 240. setBounds clamps the new value.
    mSeparatorOffset = mSeparator->getBounds().getX0() + distance;
    setBounds(getBounds());
}

void LibraryWindow::setItemSize(uint64_t size)
{
    // A size past the end becomes the largest step.
    mItemSize = float(std::min<uint64_t>(size, LibraryItem::sItemSizeCount - 1));
    itemSizeChanged();
}

void LibraryWindow::itemSizeChanged()
{
    // Rounds to the nearest step: 1.4 gives 1 and 1.5 gives 2. The clamp comes before the
    // conversion because a negative float has no defined value as an unsigned integer.
    const uint64_t size = uint64_t(std::clamp(mItemSize + 0.5f, 0.0f, float(LibraryItem::sItemSizeCount - 1)));
    // Slider movement within one step ends here, without rebuilding the tiles.
    if (size == mAppliedItemSize)
        return;
    // Set before display, so tiles that read getAppliedItemSize while being built see the new
    // size.
    mAppliedItemSize = size;
    const float offset = mItemScroll->getOffset();
    display(mCurrent);
    mItemScroll->scrollTo(offset);
}

void LibraryWindow::sceneFilterChanged()
{
    // The scene's asset names must be current before display filters by them; with the filter off,
    // the list is emptied so no stale names remain.
    if (mSceneFilter)
        updateSceneFilter();
    else
        mSceneAssets.clear();
    display(mCurrent);
}

// Does nothing unless the user confirms and there is a library.
void LibraryWindow::hardReset(bool user)
{
    const int32_t answer = WindowSystem::dialogBox(WindowSystem::DIALOG_OK_CANCEL,
                                                   user ? kLibraryUserResetText : kLibraryContentsResetText,
                                                   user ? "Clear User Assets" : "Rebuild Library");
    if (answer != WindowSystem::DIALOG_RESULT_AFFIRMATIVE || !mLibrary)
        return;
    // The cursor is popped only when the push succeeded, which keeps the cursor stack balanced.
    const bool pushed = WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9));
    if (user)
        mLibrary->resetUserContents();
    else
        mLibrary->resetContents();
    if (pushed)
        WindowSystem::popMouseCursor();
    resetAllWindows();
}

// Looks the windows up by id, "library0" upward, and skips ids without a browser window. A browser
// the editor does not hold is not reached here; its own animateSelf notices the new library root.
void LibraryWindow::resetAllWindows()
{
    if (!Editor::Main)
        return;
    for (int32_t i = 0; i < Editor::kMaxLibraryWindows; ++i)
        if (auto* window = Editor::Main->getWindow<LibraryWindow>("library" + std::to_string(i)))
            window->reset();
}

void LibraryWindow::resetAllFolderPaths()
{
    if (!Editor::Main)
        return;
    for (int32_t i = 0; i < Editor::kMaxLibraryWindows; ++i)
        if (auto* window = Editor::Main->getWindow<LibraryWindow>("library" + std::to_string(i)))
            window->resetFolderPaths();
}

// mActiveFolder is a plain pointer into the entry tree, so it must move to the new root once the
// tree is replaced. The history holds references, which keep old entries alive until pruneHistory
// compares them with the new tree; that step therefore comes last. mLibraryVersion is left alone,
// so the next frame may refresh once more.
void LibraryWindow::reset()
{
    buildLibraryTree();
    display(mRoot.get());
    mOutline->setRoot(mRoot.get());
    mActiveFolder = mRoot.get();
    pruneHistory();
}

void LibraryWindow::resetFolderPaths()
{
    buildLibraryTree();
    mOutline->setRoot(mRoot.get());
    display(mRoot.get());
    mActiveFolder = mRoot.get();
    pruneHistory();
}

void LibraryWindow::onDestroy()
{
    // Unregisters the id only while it still belongs to this window; another window registered
    // under the same id stays.
    if (Editor::Main && !getId().empty() && Editor::Main->getWindow(getId()) == this)
        Editor::Main->unregisterWindow(getId());
}

// Handles one kind of change per frame, the largest first: a new library root rebuilds the entry
// tree, a new version updates it in place, and otherwise an active scene filter is brought up to
// date, since the scene can change without the library doing so.
void LibraryWindow::animateSelf()
{
    Window::animateSelf();
    const Library::Node* libraryRoot = mLibrary ? mLibrary->getTree().get() : nullptr;
    // The tree is told apart by its root's address. buildLibraryTree has to leave mShownRootNode
    // at the new root, or this branch would run every frame. Without a library both are null and
    // nothing is rebuilt.
    if (libraryRoot != mShownRootNode) {
        // A new index build made a new tree: mirror it from scratch.
        reset();
        mLibraryVersion = Library::getVersion();
    } else if (Library::getVersion() != mLibraryVersion) {
        // The entries are updated before the tiles are made from them, and the scroll offset is
        // carried across so that a change in the library does not make the pane jump.
        updateLibraryTree();
        const float offset = mItemScroll->getOffset();
        if (mSceneFilter)
            updateSceneFilter();
        else
            display(mCurrent);
        mLibraryVersion = Library::getVersion();
        mItemScroll->scrollTo(offset);
    } else if (mSceneFilter) {
        updateSceneFilter();
    }
    // The count is stored only while the remote filter is on. Downloads that finished with it off
    // are noticed in the first frame after it is turned on, which costs one extra display.
    if (mRemoteFilter && mLibrary && mLibrary->getDownloadCount() != mDownloadCount) {
        display(mCurrent);
        mDownloadCount = mLibrary->getDownloadCount();
    }
    // A finished preview never changes the list, but keep the tiles while walking it.
    const std::vector<SmartReference<LibraryItem>> items = mItems;
    for (const SmartReference<LibraryItem>& item : items)
        item->finalizePreview();
}

}  // namespace qorv
