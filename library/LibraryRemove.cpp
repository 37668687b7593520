// Removing local copies of assets, and wiping a library folder of what it owns.

#include "library/Library.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryNames.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qorv {

namespace {

namespace fs = std::filesystem;

// Deletes the file or folder at path (variables expanded) when it lies inside a
// library folder; failures are ignored.
void deleteInsideLibrary(const std::string& path, bool folder)
{
    // The check and the deletion must see the same string, so the variables are expanded once,
    // before both.
    std::string expanded = path;
    FileSystem::expandPathVariables(expanded);
    if (!Library::isInsideLibraryFolders(expanded)) {
        Log::error("content library: refused to delete %s outside the library folders", expanded.c_str());
        return;
    }
    FileSystem::LiteralPathScope literal;
    if (folder)
        FileSystem::deleteFolder(expanded.c_str());
    else
        FileSystem::deleteFile(expanded.c_str());
}

// `relative` is the node's path below the library folder, either empty or ending in "/", so that
// names can be appended directly: "M/" becomes "M/Oak/" for the child Oak.
void removeLibraryNode(const SmartReference<Library::Node>& node, uint32_t flags, const std::string& relative)
{
    using Job = Library::AssetJob;
    if (node->type == Library::AssetType::Folder) {
        if (!(flags & Job::Recurse))
            return;
        // User assets leave the child list while it is walked: walk a copy.
        const std::vector<SmartReference<Library::Node>> children = node->children;
        for (const SmartReference<Library::Node>& child : children)
            removeLibraryNode(child, flags, relative + child->name + "/");
        return;
    }
    // A queued asset is passed over with its files and its state, whatever the flags; this comes
    // before the user asset case, so it holds there too.
    if (node->isQueued)
        return;
    // A user asset has its whole folder deleted and leaves the tree, without a look at the preview
    // or contents flags. The caller's reference keeps the node alive through removeSelf().
    if (node->isUser) {
        deleteInsideLibrary(Library::getUserDir() + relative, true);
        node->removeSelf(true);
        return;
    }
    const std::string folder = Library::getLocalDir() + relative;
    // Either preview flag takes both pictures. Their names are joined to the path as they stand,
    // and deleteInsideLibrary() confines a path to the library folders but not to this asset,
    // hence the name check.
    if (flags & (Job::SmallPreview | Job::LargePreview)) {
        for (const std::string* preview : {&node->previewSmall, &node->previewLarge})
            if (LibraryNames::isSafeName(*preview))
                deleteInsideLibrary(folder + *preview, false);
    }
    // The node of a library asset stays in the tree; only its local state is reset, to match the
    // deleted files.
    if (flags & Job::Contents) {
        deleteInsideLibrary(folder + "contents/", true);
        deleteInsideLibrary(folder + "info.json", false);
        node->isLocal = false;
        node->isOutdated = false;
        node->filter = 0;
        node->bytesReceived = 0;
        node->bytesTotal = 0;
    }
}

// Bottom-up: asset folders go whole, other folders go when left empty. True when the
// folder itself is gone.
bool wipeOwnedBelow(const fs::path& folder)
{
    std::error_code ec;
    // symlink_status() does not follow links, so a link named info.json does not mark a folder as
    // an asset.
    if (fs::symlink_status(folder / "info.json", ec).type() == fs::file_type::regular) {
        FileSystem::LiteralPathScope literal;
        return FileSystem::deleteFolder(folder.c_str());
    }
    // The subfolders are collected first because the walk below deletes entries, and an open
    // directory iterator need not reflect such changes.
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            subfolders.push_back(it->path());
    for (const fs::path& sub : subfolders)
        wipeOwnedBelow(sub);
    // Reached after the subfolders are done: with Empty/Deeper, Deeper goes first and leaves Empty
    // empty. A remaining file or link keeps its folder, and so the folders above it.
    return fs::is_empty(folder, ec) && fs::remove(folder, ec);
}

}  // namespace

bool Library::remove(Node* node, uint32_t flags)
{
    if (!node)
        return true;
    // Taking a user asset out of the tree may drop the tree's reference, so this one keeps the
    // node alive until the end.
    const SmartReference<Node> held(node);
    // The top and the relative path are found before anything is removed, while the node still has
    // its parents.
    Node* top = node;
    while (top->parent)
        top = top->parent;
    const std::string relative = getRelativePath(node);
    removeLibraryNode(held, flags, relative.empty() ? relative : relative + "/");
    top->verifyDependencies();
    // Raised once per call, not per asset, and also when the flags left nothing to delete.
    ++changeCount;
    return true;
}

bool Library::wipeLibraryFolder(const std::string& folder)
{
    std::string expanded = folder;
    FileSystem::expandPathVariables(expanded);
    // Brings the path to one form for the comparisons below: "/data/lib//" becomes "/data/lib",
    // while "/" stays.
    while (expanded.size() > 1 && expanded.back() == '/')
        expanded.pop_back();
    const char* home = std::getenv("HOME");
    std::string homeFolder = home ? home : "";
    while (homeFolder.size() > 1 && homeFolder.back() == '/')
        homeFolder.pop_back();
    const bool isLibraryFolder = (!getLocalDir().empty() && expanded + "/" == getLocalDir()) ||
                                 (!getUserDir().empty() && expanded + "/" == getUserDir());
    // These folders are refused even when the preferences name one of them as the library folder.
    // The test for an empty string must precede the look at the first character.
    if (!isLibraryFolder || expanded.empty() || expanded == "/" || expanded == "~" || expanded[0] != '/' ||
        expanded == homeFolder) {
        Log::error("content library: refused to wipe the folder %s", expanded.c_str());
        return false;
    }
    std::error_code ec;
    if (fs::symlink_status(expanded, ec).type() != fs::file_type::directory)
        return true;  // nothing there yet (a link to a folder is not followed)
    for (const char* owned : {"index.json", "index_date.txt"}) {
        const fs::path file = fs::path(expanded) / owned;
        if (fs::symlink_status(file, ec).type() == fs::file_type::regular)
            fs::remove(file, ec);
    }
    // wipeOwnedBelow() runs on the subfolders, not on the library folder, which therefore stays,
    // even if an info.json lies directly in it.
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(expanded, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            subfolders.push_back(it->path());
    for (const fs::path& sub : subfolders)
        wipeOwnedBelow(sub);
    ++changeCount;
    return true;
}

void Library::resetContents()
{
    // Running transactions end first, so that they cannot write into the folder during the wipe;
    // the index is built last, from what remains.
    waitForTransactions();
    wipeLibraryFolder(getLocalDir());
    buildIndex();
}

void Library::resetUserContents()
{
    waitForTransactions();
    wipeLibraryFolder(getUserDir());
    buildIndex();
}

void Library::saveLocalChanges(const Node* node)
{
    if (!node)
        return;
    std::string path = getAbsolutePath(node) + "/info.json";
    FileSystem::expandPathVariables(path);
    if (!isInsideLibraryFolders(path)) {
        Log::error("cannot write metadata file to %s", path.c_str());
        return;
    }
    FileSystem::LiteralPathScope literal;
    if (!fileFromNode(*node, path.c_str()))
        Log::error("cannot write metadata file to %s", path.c_str());
}

}  // namespace qorv
