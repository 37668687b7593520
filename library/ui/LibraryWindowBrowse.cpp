// The browser window's entry tree and display list, its filters and tile selection, its
// navigation history and its search.
#include "library/ui/LibraryWindow.h"

#include "core/FileSystem.h"
#include "core/Resource.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/SearchTag.h"
#include "library/LibraryAssetJob.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryOutline.h"
#include "gui/UIFrame.h"

#include <algorithm>
#include <cctype>

namespace qorv {

// Scratch lists shared by the static addSearchListKeywords, which fills them, and
// updateSearchList, which empties them before each run and turns them into suggestion labels.
std::vector<TagEntry> sSearchTags;
std::vector<std::string> sSearchTerms;

namespace {

std::string browseLower(std::string text)
{
    // tolower takes an unsigned char value; a plain char may be negative for bytes above 127, so
    // the cast has to stay.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cut at every single space: two spaces give an empty word between them.
std::vector<std::string> browseWords(const std::string& text)
{
    // "a  b" gives "a", "" and "b", and an empty text gives one empty word. The result therefore
    // has at least one element, which addSearchListKeywords relies on when it takes query.front().
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return words;
        start = space + 1;
    }
}

bool browseStartsWith(const std::string& text, const std::string& prefix)
{
    // compare cuts the count to the text's own length, so a text shorter than the prefix just
    // differs. An empty prefix matches every text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Climbs the parent links, so an entry counts as below itself. A null entry or a null root gives
// false.
bool browseIsBelow(const LibraryEntry* entry, const LibraryEntry* root)
{
    for (const LibraryEntry* e = entry; e; e = e->mParent)
        if (e == root)
            return true;
    return false;
}

void browseRecursiveSearch(const LibraryEntry& entry, const std::string& text)
{
    // Folders are walked into but offer no keywords themselves; only the assets under them do.
    for (const SmartReference<LibraryEntry>& child : entry.mChildren) {
        if (child->isFolder())
            browseRecursiveSearch(*child, text);
        else if (child->mNode)
            LibraryWindow::addSearchListKeywords(child->mNode.get(), text);
    }
}

}  // namespace

// ---- Entry tree ----

void LibraryWindow::buildLibraryTree()
{
    Library::Node* root = mLibrary ? mLibrary->getTree().get() : nullptr;
    mShownRootNode = root;
    // Before the first index build an empty folder stands in for the library's root.
    if (!root) {
        SmartReference<Library::Node> empty(new Library::Node());
        empty->type = Library::AssetType::Folder;
        mRoot = SmartReference<LibraryEntry>(new LibraryEntry(empty.get(), false));
    } else {
        mRoot = LibraryEntry::buildTree(root);
    }
    // Both may name entries of the tree just replaced. mCurrent stays null until display is called
    // with an entry of the new tree.
    mCurrent = nullptr;
    mActiveFolder = nullptr;
}

void LibraryWindow::updateLibraryTree()
{
    if (!mRoot)
        return;
    // The update may drop these two entries from the tree. The references keep them alive so that
    // the checks after it can still follow their parent links.
    SmartReference<LibraryEntry> current(mCurrent);
    SmartReference<LibraryEntry> active(mActiveFolder);
    LibraryEntry::updateTree(*mRoot);
    if (mCurrent && !browseIsBelow(mCurrent, mRoot.get()))
        mCurrent = nullptr;
    if (mActiveFolder && !browseIsBelow(mActiveFolder, mRoot.get()))
        mActiveFolder = nullptr;
    pruneHistory();
}

void LibraryWindow::pruneHistory()
{
    // The entries still in the tree stay; the shown one stays shown, or else the last
    // kept one before it.
    std::vector<SmartReference<LibraryEntry>> kept;
    int32_t index = 0;
    for (size_t i = 0; i < mHistory.size(); ++i) {
        if (!browseIsBelow(mHistory[i].get(), mRoot.get()))
            continue;
        kept.push_back(mHistory[i]);
        // With A, B, C, D in the history, C shown (index 2) and C gone from the tree, A and B set
        // the index to 0 and 1, and D at 3 is past the old index and leaves it alone. The result
        // is A, B, D with B shown.
        if (int32_t(i) <= mHistoryIndex)
            index = int32_t(kept.size()) - 1;
    }
    if (kept.empty() && mRoot)
        kept.push_back(mRoot);
    mHistory = std::move(kept);
    // Without a root the list can be empty, and size - 1 would be -1. The inner max lifts that to
    // 0, since clamp needs an upper bound no lower than its lower one.
    mHistoryIndex = std::clamp(index, 0, std::max(int32_t(mHistory.size()) - 1, 0));
}

// ---- Display list ----

bool LibraryWindow::anyFilterOn() const
{
    // A user filter is on only at the value 1. Search tags are not counted here; display asks the
    // search bar about them itself.
    return mLocalFilter || mRemoteFilter || mUpdateFilter || mFirstPartyFilter || mThirdPartyFilter || mSceneFilter ||
           std::any_of(mUserFilters.begin(), mUserFilters.end(), [](int32_t v) { return v == 1; });
}

// Replaces all tiles by those for the entry, or just removes them when it is null. No history step
// is recorded here; pushAndShow does that before it calls this.
void LibraryWindow::display(LibraryEntry* entry)
{
    // Each display makes new tile objects, so the selection is carried over by node:
    // buildDisplayList selects the new tile of every noted node it lists. A node that is filtered
    // out loses its selection.
    std::vector<const Library::Node*> noted;
    for (const SmartReference<LibraryItem>& item : mSelection)
        noted.push_back(item->getNode());
    mSelection.clear();
    // This has to come before mItems is cleared, while the old tiles can still be reached.
    for (const SmartReference<LibraryItem>& item : mItems)
        if (item->getNode() && item->getNode()->type != Library::AssetType::Folder)
            item->closeFilterDisplay();
    mCurrent = entry;
    mItemWindow->clearElements();
    mItems.clear();
    if (!entry) {
        mItemScroll->scrollHome();
        return;
    }
    bool recursive = true;
    // The root with no filter and no search tag shows one level, with its folders as tiles. In
    // every other case the whole subtree is listed flat, so a filter or a search at the root
    // reaches assets at any depth.
    if (mRoot && entry->mNode.get() == mRoot->mNode.get())
        recursive = anyFilterOn() || !mSearchBar->getTags().empty();
    mItems.reserve(32);
    buildDisplayList(*entry, noted, recursive);
    // Tiles are made only for children that have a node, so the names are read without a null
    // check.
    std::sort(mItems.begin(), mItems.end(), [](const SmartReference<LibraryItem>& a, const SmartReference<LibraryItem>& b) {
        return LibraryEntry::tileCompare(a->getNode()->name, b->getNode()->name);
    });
    for (const SmartReference<LibraryItem>& item : mItems) {
        mItemWindow->addElement(SmartReference<Control>(item.get()));
        // User assets are not on the service: asking it for their previews would only
        // send the user's names out.
        if (!item->loadPreview() && mLibrary && !item->getNode()->isUser)
            mLibrary->download(item->getNode(), Library::AssetJob::SmallPreview, {});
    }
    if (mAppliedItemSize == 0)
        mItemWindow->setPadding(4.0f, 6.0f, 4.0f, 2.0f);
    else
        mItemWindow->setPadding(4.0f, 4.0f, 4.0f, 4.0f);
    for (const SmartReference<LibraryItem>& item : mItems)
        item->resetBounds();
    // An empty result gets a clickable text that resets filters and search. A null entry has
    // returned earlier and shows nothing at all.
    if (mItems.empty()) {
        SmartReference<NoResultsText> none(new NoResultsText());
        none->mOnClick = [this] { onClearFilters(); };
        mItemWindow->addElement(none);
    }
    mItemWindow->arrangeElements();
    mItemScroll->checkResize();
    mItemScroll->scrollHome();
}

void LibraryWindow::buildDisplayList(LibraryEntry& entry, const std::vector<const Library::Node*>& selectedNodes,
                                     bool recursive)
{
    for (const SmartReference<LibraryEntry>& child : entry.mChildren) {
        Library::Node* node = child->mNode.get();
        if (!node)
            continue;
        // A folder is replaced by its contents in a recursive run. Otherwise it goes on to become
        // a tile; display asks for that only when there are no filters and no search tags, so the
        // tests below let it through.
        if (child->isFolder() && recursive) {
            buildDisplayList(*child, selectedNodes, true);
            continue;
        }
        if (!filterNode(node) || !searchNode(node))
            continue;
        SmartReference<LibraryItem> item(new LibraryItem(child.get(), this));
        // The callback is stored in the tile itself. A counted reference in it would make the tile
        // keep itself alive, hence the raw pointer.
        LibraryItem* raw = item.get();
        item->filterCallback = [this, raw](int marker) { markerPicked(raw, marker); };
        mItems.push_back(item);
        if (std::find(selectedNodes.begin(), selectedNodes.end(), node) != selectedNodes.end())
            mSelection.push_back(item);
    }
}

// The kinds of filter are combined with "and", the user markers among themselves with "or". A
// folder passes whatever is set.
bool LibraryWindow::filterNode(const Library::Node* node) const
{
    if (!node)
        return false;
    if (node->type == Library::AssetType::Folder)
        return true;
    // Both flags equal, on or off, means no restriction. With only first party on, user assets are
    // refused; with only third party on, the test becomes isUser == false and just user assets
    // remain.
    if (mFirstPartyFilter != mThirdPartyFilter && node->isUser == mFirstPartyFilter)
        return false;
    // The same pairing: only local on refuses what is not local, only remote on refuses what is
    // local, and both on show everything.
    if (mLocalFilter != mRemoteFilter && node->isLocal != mLocalFilter)
        return false;
    if (mUpdateFilter && !node->isOutdated)
        return false;
    // An asset must be local to pass, and the four types listed below are refused outright. For
    // the others the path is compared as exact text with the folders that updateSceneFilter
    // collected.
    if (mSceneFilter) {
        if (!node->isLocal)
            return false;
        switch (node->type) {
        case Library::AssetType::Scene:
        case Library::AssetType::SmartMaterial:
        case Library::AssetType::SmartMask:
        case Library::AssetType::Brush:
            return false;
        default:
            break;
        }
        const std::string path = Library::getAbsolutePath(node);
        if (std::find(mSceneAssets.begin(), mSceneAssets.end(), path) == mSceneAssets.end())
            return false;
    }
    bool anyMarker = false;
    for (size_t k = 0; k < mUserFilters.size(); ++k) {
        if (mUserFilters[k] != 1)
            continue;
        anyMarker = true;
        // Markers count from 1 and slots from 0: slot 0 lets nodes with filter 1 through, slot 2
        // those with filter 3. When no slot is on, the return after the loop accepts every node.
        if (node->filter == k + 1)
            return true;
    }
    return !anyMarker;
}

// Collects the library folders whose resources are in use and shows the current entry again only
// if that list has changed.
void LibraryWindow::updateSceneFilter()
{
    std::vector<std::string> assets;
    SmartReference<SmartReferenceObject> cursor;
    const char* name = nullptr;
    // The walk ends at the first resource that has no name or whose name does not start with '%',
    // so it depends on the '%' names coming first in the iteration.
    while (Resource* resource = Resource::iterate(cursor, &name)) {
        if (!name || name[0] != '%')
            break;
        // A single reference does not count as use in the scene; at least two are needed.
        if (resource->refCount < 2)
            continue;
        const std::string text = name;
        if (text.find("%ZARUDIDEDIZ%") == std::string::npos && text.find("%QORVUSERLIBRARY%") == std::string::npos)
            continue;
        // "%QORVUSERLIBRARY%/Wood/contents/a.png" becomes ".../Wood/contents" and, once the suffix
        // is cut, "%QORVUSERLIBRARY%/Wood". A file in a folder deeper than contents does not end
        // in the suffix and is skipped.
        std::string folder = FileSystem::getDirectoryOf(text.c_str());
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        static const std::string kContents = "/contents";
        // The length is tested first because the subtraction is unsigned and would wrap for a
        // shorter folder. compare gives 0 for equal, so a nonzero result means another ending.
        if (folder.size() < kContents.size() || folder.compare(folder.size() - kContents.size(), kContents.size(), kContents))
            continue;
        folder.resize(folder.size() - kContents.size());
        // Several files of one asset lead to the same folder, which is kept once.
        if (std::find(assets.begin(), assets.end(), folder) == assets.end())
            assets.push_back(folder);
    }
    if (assets == mSceneAssets)
        return;
    mSceneAssets = std::move(assets);
    display(mCurrent);
}

// Stores the change and, if the node no longer passes the filters, takes out its tile alone. The
// other tiles and the scroll position are not rebuilt as display would do.
void LibraryWindow::saveNode(Library::Node* node)
{
    if (!node)
        return;
    Library::saveLocalChanges(node);
    if (filterNode(node))
        return;
    const auto it = std::find_if(mItems.begin(), mItems.end(),
                                 [node](const SmartReference<LibraryItem>& i) { return i->getNode() == node; });
    if (it == mItems.end())
        return;
    // Erasing from mItems may drop the list's reference, so this one keeps the tile alive for
    // removeElement.
    SmartReference<LibraryItem> item = *it;
    mItems.erase(it);
    mItemWindow->removeElement(SmartReference<Control>(item.get()));
    mItemWindow->arrangeElements();
}

// The marker goes to the selected tiles that are local and not queued, and also to the picked tile
// when it is outside the selection.
void LibraryWindow::markerPicked(LibraryItem* item, int marker)
{
    for (const SmartReference<LibraryItem>& chosen : mSelection) {
        const Library::Node* node = chosen->getNode();
        if (node && node->isLocal && !node->isQueued)
            chosen->setFilter(marker);
    }
    if (!selected(item))
        item->setFilter(marker);
}

// ---- Selection ----

void LibraryWindow::select(LibraryItem* item, bool additive)
{
    if (!additive) {
        mSelection.clear();
        if (item)
            mSelection.emplace_back(item);
        return;
    }
    if (!item)
        return;
    const auto it = std::find_if(mSelection.begin(), mSelection.end(),
                                 [item](const SmartReference<LibraryItem>& s) { return s.get() == item; });
    if (it != mSelection.end())
        mSelection.erase(it);
    else
        mSelection.emplace_back(item);
}

void LibraryWindow::selectRange(LibraryItem* item)
{
    if (!item || selected(item))
        return;
    const auto at = std::find_if(mItems.begin(), mItems.end(),
                                 [item](const SmartReference<LibraryItem>& i) { return i.get() == item; });
    if (at == mItems.end())
        return;
    const ptrdiff_t c = at - mItems.begin();
    ptrdiff_t anchor = -1;
    // The nearest selected tile before the clicked one wins, and one after it is used only if
    // there is none before. With tiles 2 and 8 selected and 5 clicked, the anchor is 2 and the
    // range 2 to 5 is added, while 8 stays selected.
    for (ptrdiff_t i = c - 1; i >= 0 && anchor < 0; --i)
        if (selected(mItems[size_t(i)].get()))
            anchor = i;
    for (ptrdiff_t i = c + 1; i < ptrdiff_t(mItems.size()) && anchor < 0; ++i)
        if (selected(mItems[size_t(i)].get()))
            anchor = i;
    // With nothing selected the range shrinks to the clicked tile.
    if (anchor < 0)
        anchor = c;
    for (ptrdiff_t i = std::min(anchor, c); i <= std::max(anchor, c); ++i)
        if (!selected(mItems[size_t(i)].get()))
            mSelection.emplace_back(mItems[size_t(i)]);
}

bool LibraryWindow::selected(const LibraryItem* item) const
{
    return item && std::any_of(mSelection.begin(), mSelection.end(),
                               [item](const SmartReference<LibraryItem>& s) { return s.get() == item; });
}

// ---- Navigation ----

void LibraryWindow::pushAndShow(LibraryEntry* entry)
{
    mHistory.emplace_back(entry);
    // The oldest step goes when the limit is passed. The index is worked out afterwards, because
    // the erase moves every step down by one.
    if (mHistory.size() > kHistoryLimit)
        mHistory.erase(mHistory.begin());
    mHistoryIndex = int32_t(mHistory.size()) - 1;
    display(entry);
}

// Climbs from the shown entry, not from mRoot, and records a step even if that entry is the top
// already.
void LibraryWindow::goToRoot()
{
    if (!mCurrent)
        return;
    LibraryEntry* top = mCurrent;
    while (top->mParent)
        top = top->mParent;
    pushAndShow(top);
}

void LibraryWindow::goToParent()
{
    if (mCurrent && mCurrent->mParent)
        pushAndShow(mCurrent->mParent);
}

void LibraryWindow::folderChosen(LibraryEntry* entry)
{
    if (!entry)
        return;
    SmartReference<LibraryEntry> keep(entry);
    // Only a folder becomes the active one, though any entry can be shown.
    if (entry->isFolder())
        mActiveFolder = entry;
    pushAndShow(entry);
    // The button depends on what is selected in the outline, so it is brought up to date with each
    // choice.
    if (mDeleteFolderButton && mOutline)
        mDeleteFolderButton->setEnabled(mOutline->selectionIsDeletable());
}

// Shows a folder without adding a history step, unlike folderChosen.
void LibraryWindow::openFolder(LibraryEntry* entry)
{
    if (!entry)
        return;
    // The tile that asked goes with the old display: keep the entry.
    SmartReference<LibraryEntry> keep(entry);
    mActiveFolder = entry;
    display(entry);
}

void LibraryWindow::moveHistoryBack()
{
    // Index 0 is the oldest step. Going back or forward only moves the index; the list stays as it
    // is.
    if (mHistoryIndex < 1)
        return;
    --mHistoryIndex;
    display(mHistory[size_t(mHistoryIndex)].get());
}

void LibraryWindow::moveHistoryForward()
{
    // Adding 1 on the left avoids size() - 1, which would wrap on an empty history.
    if (size_t(mHistoryIndex) + 1 >= mHistory.size())
        return;
    ++mHistoryIndex;
    display(mHistory[size_t(mHistoryIndex)].get());
}

// Succeeds only for a folder found under the root. Neither the history nor mActiveFolder changes;
// the local reference holds the entry while it is shown.
bool LibraryWindow::navigateTo(const std::string& name)
{
    if (!mRoot)
        return false;
    SmartReference<LibraryEntry> found = mRoot->findChild(name, LibraryEntry::kAnySource);
    if (!found || !found->isFolder())
        return false;
    display(found.get());
    return true;
}

// ---- Search ----

bool LibraryWindow::searchNode(const Library::Node* node) const
{
    // Without a search bar nothing narrows the list, so any node but null passes.
    if (!node || !mSearchBar)
        return node != nullptr;
    const std::vector<SearchTag*>& tags = mSearchBar->getTags();
    if (tags.empty())
        return true;
    const std::vector<std::string> words = browseWords(node->name);
    // Every search tag has to match, ignoring case, either the start of a node tag or any part of
    // one word of the name. "oo" finds an asset named "Wood Floor" but not the node tag "wood".
    // Name words hold no spaces, so a search tag with a space can only match a node tag.
    for (const SearchTag* tag : tags) {
        const std::string wanted = browseLower(tag->getText());
        bool match = std::any_of(node->tags.begin(), node->tags.end(),
                                 [&](const std::string& t) { return browseStartsWith(browseLower(t), wanted); });
        if (!match)
            match = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                return browseLower(w).find(wanted) != std::string::npos;
            });
        if (!match)
            return false;
    }
    return true;
}

void LibraryWindow::addSearchListKeywords(const Library::Node* node, const std::string& text)
{
    if (!node)
        return;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return;
    // Trims the ends: in "  red wo " the first letter is at 2 and the last at 7, so 6 characters,
    // "red wo", are cut into words. A text of spaces alone has returned above.
    const std::vector<std::string> query = browseWords(text.substr(first, text.find_last_not_of(' ') - first + 1));
    for (const std::string& rawWord : query) {
        const std::string word = browseLower(rawWord);
        for (const std::string& tag : node->tags) {
            if (!browseStartsWith(browseLower(tag), word))
                continue;
            // Matching ignores case but the tally goes by exact spelling, so "Wood" and "wood" are
            // counted apart. The count rises for each query word that starts the tag.
            const auto it = std::find_if(sSearchTags.begin(), sSearchTags.end(),
                                         [&](const TagEntry& e) { return e.tag == tag; });
            if (it != sSearchTags.end())
                ++it->count;
            else
                sSearchTags.push_back({tag, 1});
        }
    }
    // Names are matched by the first query word only. The whole name is offered, once, however
    // many assets share it.
    const std::string firstWord = browseLower(query.front());
    for (const std::string& nameWord : browseWords(node->name)) {
        if (!browseStartsWith(browseLower(nameWord), firstWord))
            continue;
        if (std::find(sSearchTerms.begin(), sSearchTerms.end(), node->name) == sSearchTerms.end())
            sSearchTerms.push_back(node->name);
        break;
    }
}

// Rebuilds the suggestions from everything under the shown entry, whatever the filters are. Tags
// come first, the most frequent leading, and names in alphabetical order fill the room left up to
// kMaxSuggestions.
void LibraryWindow::updateSearchList(const std::string& text)
{
    if (text.empty() && mSearchPopup)
        closeSearchPopup();
    sSearchTags.clear();
    sSearchTerms.clear();
    mSuggestions.clear();
    if (!mCurrent || text.empty())
        return;
    browseRecursiveSearch(*mCurrent, text);
    std::sort(sSearchTags.begin(), sSearchTags.end(), [](const TagEntry& a, const TagEntry& b) { return a.count > b.count; });
    for (const TagEntry& entry : sSearchTags) {
        if (mSuggestions.size() >= size_t(kMaxSuggestions))
            break;
        // A tag "wood" counted three times reads "wood (3)". chooseSuggestion hands the label to
        // the search bar in this form.
        mSuggestions.push_back(entry.tag + " (" + std::to_string(entry.count) + ")");
    }
    std::sort(sSearchTerms.begin(), sSearchTerms.end());
    for (const std::string& term : sSearchTerms) {
        if (mSuggestions.size() >= size_t(kMaxSuggestions))
            break;
        mSuggestions.push_back(term);
    }
    if (mSuggestions.empty()) {
        closeSearchPopup();
        return;
    }
    openSearchPopup();
}

void LibraryWindow::openSearchPopup()
{
    // Only a search bar shown in a frame has a place for the menu.
    if (!mSearchBar->getFrame())
        return;
    // Noted before the menu is made, because the placement at the end needs to know whether this
    // call created it.
    const bool opening = !mSearchPopup;
    if (mSearchPopup) {
        // Its callbacks stay: typing into the menu is what refreshes it.
        mSearchPopup->clearItems();
    } else {
        mSearchPopup = SmartReference<SearchMenu>(new SearchMenu());
        mSearchPopup->setCloseOnSelect(true);
        SearchBar* bar = mSearchBar;
        // The menu holds the keyboard focus while it is open, so what is typed there is passed on
        // to the bar. mSearchPopup is tested after that, and the focus is taken back only if a
        // menu is still there.
        mSearchPopup->onText = [this, bar](const std::string& typed) {
            bar->forceString(typed.c_str());
            if (mSearchPopup)
                GUI::setFocus(SmartReference<Control>(mSearchPopup.get()), nullptr);
        };
        mSearchPopup->onBackspace = [bar] { bar->forceBackspace(); };
        mSearchPopup->onReturn = [bar] { bar->forceEnter(); };
        mSearchPopup->onEscape = [this, bar] {
            closeSearchPopup();
            bar->setFocused();
        };
    }
    SearchMenu* menu = mSearchPopup.get();
    for (const std::string& label : mSuggestions) {
        ControlCallback choose;
        // The label is captured by value, since mSuggestions is cleared and refilled while the
        // menu lives.
        choose.action = [this, label] { chooseSuggestion(label); };
        menu->addItem(label, choose);
    }
    mSearchBar->setHighlight(true);
    // Under the bar, left edges aligned, 2 points away; above it when there is no room.
    menu->recalculateElementBounds();
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    menu->getDesiredSize(w, h, sx, sy);
    float x = 0.0f, y = -2.0f;
    mSearchBar->makeWorldSpace(x, y);
    UIFrame* frame = mSearchBar->getFrame();
    // y grows upwards from the bar's lower edge. With a bar 20 high and a menu 100 high, -2
    // becomes -2 + 20 + 100 + 4 = 122, which puts the menu's lower edge at 22, 2 points above the
    // bar.
    if (opening && frame->belowWorkArea(int32_t(y - 210.0f)))
        y += mSearchBar->getBounds().getHeight() + h + 4.0f;
    menu->moveTo(x + float(frame->getViewPosX()), y + float(frame->getViewPosY()));
}

void LibraryWindow::closeSearchPopup()
{
    if (mSearchPopup) {
        mSearchPopup->close();
        // The call can come from the menu's own escape callback. The retired reference keeps the
        // menu alive until that callback has returned.
        mRetiredPopup = mSearchPopup;
        mSearchPopup = SmartReference<SearchMenu>();
        GUI::releaseMouseOver();
        GUI::clearMouseDown();
    }
    mSearchBar->setHighlight(false);
}

void LibraryWindow::chooseSuggestion(const std::string& label)
{
    // The label belongs to a callback of the menu, so the menu is kept while forceTags reads it.
    // It is not closed here, as it was set to close on selection, and with mSearchPopup empty
    // searchChanged finds no popup to close.
    mRetiredPopup = mSearchPopup;
    mSearchPopup = SmartReference<SearchMenu>();
    mSearchBar->forceTags(label.c_str());
}

void LibraryWindow::searchChanged()
{
    display(mCurrent);
    mSuggestions.clear();
    if (mSearchPopup)
        closeSearchPopup();
}

void LibraryWindow::searchEscape()
{
    // Escape works in steps: the first press removes the suggestions, the next empties the text,
    // and one with neither left gives up the focus.
    if (mSearchPopup || !mSuggestions.empty()) {
        mSuggestions.clear();
        closeSearchPopup();
        return;
    }
    if (!mSearchBar->getText().empty()) {
        mSearchBar->replaceString("");
        return;
    }
    mSearchBar->setHighlight(false);
    GUI::setFocus(SmartReference<Control>(), GUI::getFocus());
}

void LibraryWindow::onClearFilters()
{
    mLocalFilter = mRemoteFilter = mUpdateFilter = mFirstPartyFilter = mThirdPartyFilter = mSceneFilter = false;
    mUserFilters.fill(0);
    mSceneAssets.clear();
    if (mSearchBar)
        mSearchBar->clearSearchTags();
    // Filters and search tags are all reset by now, so the root is listed by folders again and any
    // other folder in full.
    display(mCurrent);
}

}  // namespace qorv
