// Building the library tree from the service's index, the local and the user folder.

#include "library/Library.h"

#include "app/brevel/HTTP.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "library/LibraryNames.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace qorv {

namespace {

namespace fs = std::filesystem;

// Applies to the HEAD and the GET request separately, as the second is a copy of the first.
constexpr int32_t kIndexTimeoutSeconds = 15;
// Folders below a library folder nest at most this deep.
constexpr int kMaxIndexFolderDepth = 64;

// One instance is passed by reference through a whole walk, so the node limit holds for the tree
// and not for each folder.
struct IndexFolderReading {
    uint64_t nodes = 0;
};

// A folder node; the top folder of a library has an empty name, as the tree's root.
SmartReference<Library::Node> indexFolderNode(const std::string& name)
{
    SmartReference<Library::Node> node(new Library::Node());
    node->type = Library::AssetType::Folder;
    // Whatever is built from disk counts as local, which also keeps removeNonLocalPreviews away
    // from it.
    node->isLocal = true;
    node->name = name;
    return node;
}

SmartReference<Library::Node> nodeFromIndexFolder(const std::string& folder, const std::string& name, bool user,
                                                  int depth, IndexFolderReading& reading)
{
    // Works in two passes over one listing. If an info file describes an asset, the folder is that
    // asset and its subfolders are not read. Otherwise the subfolders are walked, and a library
    // folder in which no asset turns up gives null and so vanishes from the tree, while a user
    // folder gets a node even when empty.
    std::vector<std::string> entries;
    {
        // Names found on disk may contain a %NAME% token, which must not be expanded into another
        // folder.
        FileSystem::LiteralPathScope literal;
        FileSystem::listDirectory(entries, (folder + "/").c_str(), FileType::ANY);
    }
    for (const std::string& entry : entries) {
        const std::string entryName = FileSystem::removeDirectory(entry.c_str());
        if (entryName.find("info.json") == std::string::npos)
            continue;
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link named info.json is skipped. The
        // error code overload keeps an entry that has just disappeared from throwing.
        if (fs::symlink_status(entry, ec).type() != fs::file_type::regular)
            continue;
        FileSystem::LiteralPathScope literal;
        SmartReference<Library::Node> asset = Library::nodeFromFile(entry.c_str());
        // A file that gives no node, or a folder node, does not end the search; the next candidate
        // is tried, and failing all of them the directory is walked as a plain folder.
        if (asset && asset->type != Library::AssetType::Folder) {
            // The folder's name replaces the one in the file, so that tree paths match disk paths.
            // The caller passes an empty name at depth 0, so there it is taken from the path.
            asset->name = depth == 0 ? FileSystem::removeDirectory(folder.c_str()) : name;
            asset->children.clear();
            return asset;
        }
    }
    SmartReference<Library::Node> result = user ? indexFolderNode(name) : SmartReference<Library::Node>();
    // A user folder at the limit still appears, but without its children.
    if (depth >= kMaxIndexFolderDepth)
        return result;
    for (const std::string& entry : entries) {
        const std::string entryName = FileSystem::removeDirectory(entry.c_str());
        // The dot test drops ordinary files such as a.png, and with them folders such as v1.0.
        // Names that are left become parts of paths later, so they must be safe too.
        if (entryName.find('.') != std::string::npos || !LibraryNames::isSafeName(entryName))
            continue;
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(entry, ec).type();
        if (type == fs::file_type::symlink)
            continue;  // links are never followed
        // Past the limit the count stays too high, so each enclosing loop also breaks at its next
        // entry. The tree is cut short, and what was read so far is kept.
        if (++reading.nodes > Library::kMaxDescribedNodes)
            break;
        SmartReference<Library::Node> child =
            type == fs::file_type::directory ? nodeFromIndexFolder(entry, entryName, user, depth + 1, reading)
                                             : (user ? indexFolderNode(entryName) : SmartReference<Library::Node>());
        if (!child)
            continue;
        // A library folder gets its node only once a first child exists.
        if (!result)
            result = indexFolderNode(name);
        child->name = entryName;
        child->parent = result.get();
        result->children.push_back(child);
    }
    return result;
}

void markUserTree(Library::Node& node)
{
    // Has to run before mergeUser, which mixes these nodes into the library's tree, where the flag
    // is what tells them apart.
    node.isUser = true;
    node.isLocal = true;
    for (const SmartReference<Library::Node>& child : node.children)
        markUserTree(*child);
}

void collectServiceNames(const Library::Node& node, std::unordered_set<std::string>& names)
{
    // Names go into one flat set without their paths, so a local asset counts as listed wherever
    // the service has that name.
    names.insert(node.name);
    for (const SmartReference<Library::Node>& child : node.children)
        collectServiceNames(*child, names);
}

// Children before their parent; local nodes whose name the service does not know.
void collectUnlisted(const SmartReference<Library::Node>& node, const std::unordered_set<std::string>& names,
                     std::vector<SmartReference<Library::Node>>& out)
{
    // Only gathers the nodes; removing them here would change the child lists while they are being
    // walked.
    for (const SmartReference<Library::Node>& child : node->children)
        collectUnlisted(child, names, out);
    // The root has an empty name and is never gathered. Folders are judged by name just like
    // assets.
    if (!node->name.empty() && !names.count(node->name))
        out.push_back(node);
}

void sortIndexChildren(Library::Node& node)
{
    // Stable, because a library asset and a user asset may share a name; the library's was added
    // first and stays first.
    std::stable_sort(node.children.begin(), node.children.end(),
                     [](const SmartReference<Library::Node>& a, const SmartReference<Library::Node>& b) {
                         return a->name < b->name;
                     });
}

std::string readIndexText(const std::string& path, bool& opened)
{
    std::string text;
    FileSystem::LiteralPathScope literal;
    // A cached index is held to the same size limit as a downloaded one.
    const FileSystem::ReadStatus status = FileSystem::readUserFile(path.c_str(), text, Library::kMaxDescriptionBytes);
    // Lets the caller tell an empty file, which was opened, from one that could not be read; both
    // give empty text.
    opened = status == FileSystem::ReadStatus::Read;
    return opened ? text : std::string();
}

void writeIndexFile(const std::string& path, const void* data, uint64_t size)
{
    FileSystem::LiteralPathScope literal;
    FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
    AtomicFileStream out(path.c_str());
    // Committed only when every byte was taken, so a short write does not replace the existing
    // file. Failure is not reported to the caller.
    if (out.valid() && out.write(data, (int64_t)size) == (int64_t)size)
        out.commit();
}

}  // namespace

SmartReference<Library::Node> Library::nodeFromFolder(const std::string& folder, bool user)
{
    // Variables are expanded once, here, because the walk takes paths literally. Trailing slashes
    // go so that the last step of the path is a name, but a lone "/" is kept.
    std::string path = folder;
    FileSystem::expandPathVariables(path);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    IndexFolderReading reading;
    return nodeFromIndexFolder(path, std::string(), user, 0, reading);
}

SmartReference<Library::Node> Library::merge(SmartReference<Node> local, SmartReference<Node> service)
{
    // The local node survives and takes the remote version, the tags and any missing children from
    // the service; its other fields stay. With local version 3 and service version 5,
    // remoteVersion becomes 5 and isOutdated is set.
    if (!local)
        return service;
    if (!service)
        return local;
    local->remoteVersion = service->version;
    if (local->version < service->version)
        local->isOutdated = true;
    local->tags = service->tags;
    const std::vector<SmartReference<Node>> offered = service->children;
    for (const SmartReference<Node>& s : offered) {
        // The child is changed in place, so the returned reference is not needed.
        if (Node* l = local->findChild(s->name)) {
            merge(SmartReference<Node>(l), s);
        } else {
            s->parent = local.get();
            local->children.push_back(s);
        }
    }
    // The children now belong to the local tree, so the service tree must not be used after the
    // merge.
    service->children.clear();
    return local;
}

SmartReference<Library::Node> Library::mergeUser(SmartReference<Node> merged, SmartReference<Node> user)
{
    // Unlike merge, this joins folders only. A user asset whose name is already taken is added
    // beside the other one, and the fields of the library's folder, including isUser, stay as they
    // were.
    if (!merged)
        return user;
    if (!user)
        return merged;
    const std::vector<SmartReference<Node>> mine = user->children;
    for (const SmartReference<Node>& u : mine) {
        Node* t = merged->findChild(u->name);
        if (t && t->type == AssetType::Folder) {
            mergeUser(SmartReference<Node>(t), u);
        } else {
            u->parent = merged.get();
            merged->children.push_back(u);
        }
    }
    user->children.clear();
    return merged;
}

void Library::removeNonLocalPreviews(Node& node)
{
    for (const SmartReference<Node>& child : node.children) {
        if (child->type == AssetType::Folder) {
            removeNonLocalPreviews(*child);
            continue;
        }
        // An asset that is on disk keeps its previews.
        if (child->isLocal)
            continue;
        const std::string folder = getLocalDir() + getRelativePath(child.get()) + "/";
        for (const std::string* preview : {&child->previewSmall, &child->previewLarge}) {
            const std::string path = folder + *preview;
            // Preview names can come from the service's index, so each must be a plain name and
            // its path must lie inside the library folders before anything is deleted. An empty
            // name fails the first test.
            if (LibraryNames::isSafeName(*preview) && isInsideLibraryFolders(path)) {
                FileSystem::LiteralPathScope literal;
                FileSystem::deleteFile(path.c_str());
            }
        }
    }
}

void Library::buildIndex()
{
    // The old tree is dropped first, so there is no tree until the last step sets the new one.
    mRoot = SmartReference<Node>();
    const std::string host = getServiceHost();
    brevel::HTTP::RequestDesc head;
    head.method = "HEAD";
    head.host = host;
    head.path = "/index.json";
    head.port = 443;
    head.timeout = kIndexTimeoutSeconds;
    head.maxSize = kMaxDescriptionBytes;
    // Sent before the folders are read and waited for afterwards, so the service can answer while
    // the disk is scanned.
    brevel::HTTP::Request* headRequest = host.empty() ? nullptr : brevel::HTTP::send(head);

    const std::string indexPath = getLocalDir() + "index.json";
    const std::string datePath = getLocalDir() + "index_date.txt";
    bool opened = false;
    const std::string cachedDate = readIndexText(datePath, opened);

    SmartReference<Node> local = getLocalDir().empty() ? SmartReference<Node>() : nodeFromFolder(getLocalDir(), false);
    SmartReference<Node> user = getUserDir().empty() ? SmartReference<Node>() : nodeFromFolder(getUserDir(), true);
    if (user)
        markUserTree(*user);

    bool unchanged = false;
    // The dates are compared as text, not by age: any difference, even to an older date, leads to
    // a download.
    if (brevel::HTTP::Result* result = brevel::HTTP::waitOnRequest(headRequest))
        unchanged = result->status >= 200 && result->status <= 299 && result->lastModified == cachedDate;
    brevel::HTTP::closeRequest(headRequest);

    SmartReference<Node> service;
    bool fresh = false;
    bool download = true;
    if (unchanged) {
        const std::string text = readIndexText(indexPath, opened);
        // A cached index that cannot be opened leads quietly to the download; one that opens but
        // does not parse is logged first.
        if (opened) {
            service = nodeFromJSON(text.c_str());
            if (service)
                download = false;
            else
                Log::error("cached library index could not be loaded!");
        }
    }
    if (download && !host.empty()) {
        brevel::HTTP::RequestDesc get = head;
        get.method = "GET";
        brevel::HTTP::Request* request = brevel::HTTP::send(get);
        brevel::HTTP::Result* result = brevel::HTTP::waitOnRequest(request);
        if (result && result->status >= 200 && result->status <= 299) {
            // Set on any successful answer. It stays false when the cached index is used, and then
            // the previews on disk are kept.
            fresh = true;
            const uint64_t size = result->size.load();
            if (result->data && size > 0) {
                service = nodeFromJSON(reinterpret_cast<const char*>(result->data));
                // The size counts one byte more than the body, the terminator that lets the data
                // be parsed as a C string, so it is left out of the file.
                writeIndexFile(indexPath, result->data, size - 1);
                // Written after the index: if the run stops in between, the old date no longer
                // matches and the index is fetched again. The other way round, an old index would
                // pass as current.
                writeIndexFile(datePath, result->lastModified.data(), result->lastModified.size());
            }
            if (!service)
                Log::error("library index could not be retrieved!");
        } else if (result) {
            Log::error("library index could not be retrieved!");
        }
        brevel::HTTP::closeRequest(request);
    }

    const bool haveService = (bool)service;
    std::unordered_set<std::string> serviceNames;
    // Must come before merge, which empties the service's child list.
    if (haveService)
        collectServiceNames(*service, serviceNames);
    SmartReference<Node> root = merge(local, service);
    // Without a service index there is nothing to compare with, so all local assets stay in the
    // tree.
    if (haveService && root) {
        std::vector<SmartReference<Node>> unlisted;
        collectUnlisted(root, serviceNames, unlisted);
        for (const SmartReference<Node>& node : unlisted)
            node->removeSelf(false);
    }
    if (fresh && root)
        removeNonLocalPreviews(*root);
    // Joined only after the pruning, which goes by name and would otherwise remove user assets the
    // service does not know.
    root = mergeUser(root, user);
    if (root) {
        sortIndexChildren(*root);
        // Only the root and the level below it are sorted; deeper folders keep the order of
        // merging.
        for (const SmartReference<Node>& child : root->children)
            sortIndexChildren(*child);
        root->verifyDependencies();
    }
    mRoot = root;
    // Counts every build, even one that ends with the same tree or with none.
    ++changeCount;
}

}  // namespace qorv
