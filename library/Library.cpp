#include "library/Library.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "library/LibraryAssetJob.h"

#include <cstring>

namespace qorv {

// In LibraryPaths.cpp.
void bootLibraryFolders();

Function<bool(const std::string&)> Library::transport;

namespace {
Library* sMainLibrary = nullptr;
bool sBooted = false;
bool sStaging = false;

struct PathIndexJob {
    std::string path;
    Library::Completion completion;
};

// Held by a counted reference like every node, so a caller that takes one of its
// own (remove, a job) never frees it.
Library::Node& root()
{
    static const SmartReference<Library::Node> sRoot(new Library::Node());
    return *sRoot;
}

std::vector<PathIndexJob>& jobs()
{
    static std::vector<PathIndexJob> sJobs;
    return sJobs;
}

std::vector<std::string> splitPath(const char* path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = path; c && *c; ++c) {
        if (*c == '/') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}
// The path index's own lookup: empty steps are skipped, as the index's users expect.
Library::Node* standInNodeAt(Library::Node& from, const char* path)
{
    Library::Node* node = &from;
    for (const std::string& part : splitPath(path)) {
        node = node->findChild(part);
        if (!node)
            return nullptr;
    }
    return node == &from ? nullptr : node;
}
}  // namespace

void Library::boot(bool useStagingServer)
{
    sBooted = true;
    sStaging = useStagingServer;
    bootLibraryFolders();
    const Preferences& preferences = Preferences::Global;
    setServiceHost(useStagingServer ? preferences.libraryStagingHost : preferences.libraryHost);
}

Library* Library::get() { return sMainLibrary; }
void Library::setMain(Library* library) { sMainLibrary = library; }

void Library::resetFolderPaths()
{
    boot(Preferences::Global.useAssetLibraryStagingServer);
    buildIndex();
}

Library::Node* Library::nodeFromPath(const char* path, bool exact) const
{
    return mRoot ? nodeFromPath(*mRoot, path, exact) : nullptr;
}

bool Library::isBooted() { return sBooted; }
bool Library::usesStagingServer() { return sStaging; }

void Library::addAsset(const char* path, int32_t kind)
{
    std::vector<std::string> parts = splitPath(path);
    if (parts.empty())
        return;
    Node* node = &root();
    std::string walked;
    for (const std::string& part : parts) {
        walked += walked.empty() ? part : "/" + part;
        Node* child = node->findChild(part);
        if (!child) {
            SmartReference<Node> made(new Node());
            made->name = part;
            made->path = walked;
            made->type = AssetType::Folder;
            made->parent = node;
            node->children.push_back(made);
            child = made.get();
        }
        node = child;
    }
    node->kind = kind;
}

void Library::clearIndex()
{
    root().children.clear();
    jobs().clear();
}

namespace {

// The program's library answers path lookups once it has a tree; the path index stands
// in before (and in tests that fill it). Paths without a library variable are taken as
// downloaded-library paths.
Library::Node* programLibraryNode(const char* path)
{
    Library* library = Library::get();
    if (!library || !library->getTree() || !path)
        return nullptr;
    const std::string full = path[0] == '%' ? std::string(path) : std::string("%ZARUDIDEDIZ%/") + path;
    return library->nodeFromPath(full.c_str(), false);
}

bool programLibraryAnswers()
{
    return Library::get() && Library::get()->getTree();
}

}  // namespace

bool Library::checkAssetExists(const char* path)
{
    if (programLibraryAnswers())
        return programLibraryNode(path) != nullptr;
    Node* node = standInNodeAt(root(), path);
    return node && node->kind != 0;
}

Library::Node* Library::getRoot()
{
    if (programLibraryAnswers())
        return get()->getTree().get();
    return &root();
}

bool Library::download(const char* path, const Completion& completion)
{
    if (programLibraryAnswers()) {
        // Previews first, then the payload, whose job runs the completion.
        Node* node = programLibraryNode(path);
        if (!node)
            return false;
        get()->download(node, AssetJob::SmallPreview, nullptr);
        get()->download(node, AssetJob::LargePreview, nullptr);
        return get()->download(node, AssetJob::Contents, completion);
    }
    if (!checkAssetExists(path) || checkJobPending(path))
        return false;
    if (!transport) {
        Log::warning("content library downloads are not available: '%s' was not downloaded", path);
        return false;
    }
    standInNodeAt(root(), path)->downloading = true;
    jobs().push_back(PathIndexJob{path, completion});
    return true;
}

bool Library::checkJobPending(const char* path)
{
    if (programLibraryAnswers()) {
        const Node* node = programLibraryNode(path);
        return node && get()->checkJobPending(node, AssetJob::Contents);
    }
    for (const PathIndexJob& job : jobs())
        if (path && job.path == path)
            return true;
    return false;
}

void Library::updatePathIndex()
{
    // Completions may start new downloads: finish from a copy.
    std::vector<PathIndexJob> done;
    std::vector<PathIndexJob>& pending = jobs();
    for (size_t i = 0; i < pending.size();) {
        if (transport && transport(pending[i].path)) {
            done.push_back(std::move(pending[i]));
            pending.erase(pending.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (PathIndexJob& job : done) {
        Node* node = standInNodeAt(root(), job.path.c_str());
        if (node) {
            node->downloading = false;
            node->progress = 1.0f;
        }
        if (job.completion)
            job.completion(node);
    }
}

}  // namespace qorv
