// What a workspace keeps of a browser window: tile size, expanded folders, the folder
// chosen in the tree, the filters, the search tags and the separator.
#include "library/ui/LibraryWindow.h"

#include "gui/Buttons.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "gui/SearchTag.h"
#include "library/ui/ImportAssetWindow.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryOutline.h"
#include "scene/EditorWindows.h"

#include <cmath>

namespace qorv {

namespace {

// Appends the library path of each expanded folder below entry, a parent before its children. The
// entry passed in is not written itself, so the root's own collapsed flag is not kept.
void stateOpenFolders(const LibraryEntry& entry, std::vector<std::string>& out)
{
    for (const SmartReference<LibraryEntry>& child : entry.mChildren) {
        if (!child->isFolder())
            continue;
        if (!child->mCollapsed)
            out.push_back(Library::getAbsolutePath(child->mNode.get()));
        // The walk goes on below a collapsed folder too, so a folder left expanded inside it is
        // still recorded.
        stateOpenFolders(*child, out);
    }
}

// Every folder the "/"-separated steps reach from entry (any folder of each step's name,
// library or user), depth first in child order.
void stateWalk(LibraryEntry& entry, const std::vector<std::string>& steps, size_t at, std::vector<LibraryEntry*>& out)
{
    if (at == steps.size()) {
        out.push_back(&entry);
        return;
    }
    for (const SmartReference<LibraryEntry>& child : entry.mChildren)
        if (child->isFolder() && child->mNode->name == steps[at])
            stateWalk(*child, steps, at + 1, out);
}

// Splits at each "/": "Materials/Wood" gives two steps. The piece after the last slash is added in
// any case, so the result holds at least one step, an empty one for an empty path.
std::vector<std::string> stateSteps(const std::string& path)
{
    std::vector<std::string> steps;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        steps.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return steps;
        start = slash + 1;
    }
}

// False tells the caller that the window is no library browser; desc is then untouched.
bool stateSave(const Window& window, Workspace::LibraryDesc& desc)
{
    const auto* browser = dynamic_cast<const LibraryWindow*>(&window);
    if (!browser)
        return false;
    browser->serialize(desc);
    return true;
}

void stateLoad(Window& window, const Workspace::LibraryDesc& desc)
{
    if (auto* browser = dynamic_cast<LibraryWindow*>(&window))
        browser->deserialize(desc);
}

}  // namespace

void LibraryWindow::registerWithEditor()
{
    // The lambda asks for the library when a browser is made, not at registration.
    EditorWindows::setFactory("library", [](Editor&) { return SmartReference<Window>(new LibraryWindow(Library::get())); });
    EditorWindows::setLibraryWindowStateHooks(&stateSave, &stateLoad);
    OpenImportWindow = &ImportAssetWindow::open;
}

void LibraryWindow::serialize(Workspace::LibraryDesc& desc) const
{
    // activeFolder is cleared below, but the open folders, markers and tags are appended, so those
    // lists have to come in empty.
    desc.itemSize = int(mAppliedItemSize);
    if (mRoot)
        stateOpenFolders(*mRoot, desc.openFolders);
    desc.activeFolder.clear();
    // Climbs towards the root, putting each name in front. The root has no parent, so its name is
    // left out: Wood in Materials gives "Materials/Wood", and the root itself an empty path.
    for (const LibraryEntry* e = mActiveFolder; e && e->mParent; e = e->mParent)
        desc.activeFolder = e->mNode->name + (desc.activeFolder.empty() ? "" : "/" + desc.activeFolder);
    desc.localFilter = mLocalFilter;
    desc.remoteFilter = mRemoteFilter;
    desc.firstPartyFilter = mFirstPartyFilter;
    desc.thirdPartyFilter = mThirdPartyFilter;
    desc.updateFilter = mUpdateFilter;
    desc.sceneFilter = mSceneFilter;
    desc.userFilters.insert(desc.userFilters.end(), mUserFilters.begin(), mUserFilters.end());
    for (const SearchTag* tag : mSearchBar->getTags())
        desc.searchTags.emplace_back(tag->getText());
    desc.separatorOffset = mSeparator->getBounds().getX0();
}

void LibraryWindow::deserialize(const Workspace::LibraryDesc& desc)
{
    // A negative size, or one from sItemSizeCount up, falls back to the default.
    const uint64_t size = (desc.itemSize >= 0 && uint64_t(desc.itemSize) < LibraryItem::sItemSizeCount)
                              ? uint64_t(desc.itemSize)
                              : LibraryItem::sDefaultItemSize;
    mItemSize = float(size);
    mAppliedItemSize = size;
    if (mRoot) {
        for (const std::string& path : desc.openFolders) {
            // The text before the first slash is a path variable, as in
            // "%QORVUSERLIBRARY%/Materials". It names no folder of the tree, so the walk starts
            // behind it.
            const size_t slash = path.find('/');
            if (slash == std::string::npos)
                continue;
            std::vector<LibraryEntry*> reached;
            stateWalk(*mRoot, stateSteps(path.substr(slash + 1)), 0, reached);
            for (LibraryEntry* entry : reached)
                entry->mCollapsed = false;
        }
        if (!desc.activeFolder.empty()) {
            std::vector<LibraryEntry*> reached;
            stateWalk(*mRoot, stateSteps(desc.activeFolder), 0, reached);
            // One path can reach several folders and the record does not tell them apart, so the
            // last match is taken. With no match the shown folder stays.
            if (!reached.empty())
                mOutline->selectFolder(reached.back());
        }
    }
    mLocalFilter = desc.localFilter;
    mRemoteFilter = desc.remoteFilter;
    mFirstPartyFilter = desc.firstPartyFilter;
    mThirdPartyFilter = desc.thirdPartyFilter;
    mUpdateFilter = desc.updateFilter;
    mSceneFilter = desc.sceneFilter;
    // The markers are taken as a whole or not at all, so a list of another length changes none.
    if (desc.userFilters.size() == mUserFilters.size())
        for (size_t k = 0; k < mUserFilters.size(); ++k)
            mUserFilters[k] = desc.userFilters[k];
    for (const std::string& tag : desc.searchTags)
        mSearchBar->forceTags(tag.c_str());
    // A damaged file's offset (not a number, infinite) would leave no layout at all.
    const float x = mSeparator->getBounds().getX0();
    // NaN is unequal to every number, so the comparison alone would let it through. Setting the
    // same bounds again lays the window out with the new offset.
    if (std::isfinite(desc.separatorOffset) && desc.separatorOffset != x) {
        mSeparatorOffset = desc.separatorOffset;
        setBounds(getBounds());
    }
    // This comes last so that the tiles are chosen by the restored filters and tags.
    display(mCurrent);
}

}  // namespace qorv
