/*
 * Connects the windows above the library with the library itself: it resets browsers, lists the
 * folders a user asset can go into, and has assets written. The upper layer is reached through
 * static function pointers that start null, and each one is tested before it is called. Creating
 * an asset goes to the create window if one is installed; otherwise a name is confirmed here and
 * the main library writes the asset at once.
 */
#include "library/LibraryHelper.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <algorithm>
#include <cctype>

namespace qorv {

void (*LibraryHelper::resetBrowsers)(bool folderPaths) = nullptr;

void LibraryHelper::resetFolderPaths()
{
    // The library goes first so that the browsers, reset next, show the new folders. Without a
    // library only the browsers are reset.
    if (Library* library = Library::get())
        library->resetFolderPaths();
    if (resetBrowsers)
        resetBrowsers(true);
}

void LibraryHelper::resetAllLibraryWindows()
{
    if (resetBrowsers)
        resetBrowsers(false);
}

namespace {

LibraryHelper::Confirm sConfirm = nullptr;

// Case-blind byte order, the lowered bytes compared as signed 8-bit values (bytes of 128
// and above first); a name that begins another comes first.
bool placementNameBefore(const std::string& a, const std::string& b)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values. In the
    // C locale a name starting with byte 0xC3 compares as -61 and so comes before "Apple", whose
    // lowered first byte is 97.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto left = static_cast<int8_t>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto right = static_cast<int8_t>(std::tolower(static_cast<unsigned char>(b[i])));
        if (left != right)
            return left < right;
    }
    return a.size() < b.size();
}

// Walks depth first, a folder before its own subfolders: Floor holding Dark gives "Floor", then
// "Floor/Dark". Other node types are skipped together with anything below them.
void collectPlacementFolders(const Library::Node& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const SmartReference<Library::Node>& child : node.children) {
        if (child->type != Library::AssetType::Folder)
            continue;
        out.push_back(prefix + child->name);
        collectPlacementFolders(*child, prefix + child->name + "/", out);
    }
}

}  // namespace

LibraryHelper::CreateWindow LibraryHelper::openCreateWindow = nullptr;
void (*LibraryHelper::openUsdAssetWindow)(bool selectedOnly) = nullptr;

void LibraryHelper::createUserUsdAsset(bool selectedOnly)
{
    if (!openUsdAssetWindow) {
        Log::error("saving objects to the library as USD is not available");
        return;
    }
    openUsdAssetWindow(selectedOnly);
}

bool LibraryHelper::getUserAssetPlacements(Library::AssetType type, UserAssetPlacements& out)
{
    return getUserAssetPlacements(Library::get(), type, out);
}

bool LibraryHelper::getUserAssetPlacements(const Library* library, Library::AssetType type, UserAssetPlacements& out)
{
    // Cleared before the early return, so a reused struct comes back empty when there is no
    // library or tree.
    out.folders.clear();
    out.subfolders.clear();
    out.defaultFolder.clear();
    const Library::Node* root = library ? library->getTree().get() : nullptr;
    if (!root)
        return true;
    const std::string preferred = Library::defaultUserFolder(type);
    for (const SmartReference<Library::Node>& child : root->children) {
        if (child->type != Library::AssetType::Folder)
            continue;
        out.folders.push_back(child->name);
        // This match is exact, letter case included, unlike the sort below.
        if (child->name == preferred)
            out.defaultFolder = child->name;
    }
    // Sorting has to come before the next two steps: the fallback takes the last sorted name, and
    // subfolders[i] belongs to folders[i].
    std::stable_sort(out.folders.begin(), out.folders.end(), placementNameBefore);
    if (out.defaultFolder.empty() && !out.folders.empty())
        out.defaultFolder = out.folders.back();
    out.subfolders.resize(out.folders.size());
    for (size_t i = 0; i < out.folders.size(); ++i) {
        if (const Library::Node* top = root->findChild(out.folders[i]))
            collectPlacementFolders(*top, std::string(), out.subfolders[i]);
        std::stable_sort(out.subfolders[i].begin(), out.subfolders[i].end(), placementNameBefore);
    }
    return true;
}

void LibraryHelper::setConfirmFunction(Confirm confirm) { sConfirm = confirm; }

bool LibraryHelper::getUserAssetFolder(int type, std::string& out)
{
    const std::string kind = Library::defaultUserFolder(Library::AssetType(type));
    if (kind.empty() || Library::getUserDir().empty())
        return false;
    // Joined without a separator, so the result relies on the user directory already ending in
    // "/". When the function returns false, out is left as it was.
    out = Library::getUserDir() + kind + "/";
    return true;
}

bool LibraryHelper::createUserAsset(int type, const std::string& proposedName, const Serialize& serialize,
                                    const Thumbnail& thumbnail, AutoWindow* extra)
{
    if (!serialize || !thumbnail) {
        Log::error("a valid serialize function and thumbnail function are mandatory");
        return false;
    }
    // An installed window takes over here, before the confirmation and the check for a library, so
    // neither happens in this call.
    if (openCreateWindow)
        return openCreateWindow(Library::AssetType(type), proposedName, serialize, thumbnail, extra);
    std::string name = proposedName;
    // The function receives name by reference and may change it; the changed name is the one
    // saved. An empty name counts as cancelled and is not logged.
    const bool confirmed = sConfirm ? sConfirm(type, name) : !FileSystem::isHeadless();
    if (!confirmed || name.empty())
        return false;
    Library* library = Library::get();
    if (!library) {
        Log::error("no content library to save the asset \"%s\" into", name.c_str());
        return false;
    }
    Library::UserAssetDetails details;
    details.name = name;
    return library->createUserAsset(Library::AssetType(type), serialize, thumbnail, details) ==
           Library::Result::Success;
}

}  // namespace qorv
