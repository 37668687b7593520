#include "library/Library.h"

#include "core/Log.h"

#include <cstring>

namespace qorv {

Function<bool(const std::string&)> Library::transport;

namespace {
bool sBooted = false;
bool sStaging = false;

struct Job {
    std::string path;
    Library::Completion completion;
};

Library::Node& root()
{
    static Library::Node sRoot;
    return sRoot;
}

std::vector<Job>& jobs()
{
    static std::vector<Job> sJobs;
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
}  // namespace

void Library::boot(bool useStagingServer)
{
    sBooted = true;
    sStaging = useStagingServer;
}

bool Library::isBooted() { return sBooted; }
bool Library::usesStagingServer() { return sStaging; }

Library::Node* Library::Node::findChild(const std::string& childName) const
{
    for (const std::unique_ptr<Node>& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}

Library::Node* Library::Node::getNodeFromPath(const char* nodePath, bool userLibrary)
{
    if (userLibrary || !nodePath)
        return nullptr;
    Node* node = this;
    for (const std::string& part : splitPath(nodePath)) {
        node = node->findChild(part);
        if (!node)
            return nullptr;
    }
    return node == this ? nullptr : node;
}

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
            node->children.push_back(std::make_unique<Node>());
            child = node->children.back().get();
            child->name = part;
            child->path = walked;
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

bool Library::checkAssetExists(const char* path)
{
    Node* node = root().getNodeFromPath(path, false);
    return node && node->kind != 0;
}

Library::Node* Library::getRoot()
{
    return &root();
}

bool Library::download(const char* path, const Completion& completion)
{
    if (!checkAssetExists(path) || checkJobPending(path))
        return false;
    if (!transport) {
        Log::warning("content library downloads are not available: '%s' was not downloaded", path);
        return false;
    }
    root().getNodeFromPath(path, false)->downloading = true;
    jobs().push_back(Job{path, completion});
    return true;
}

bool Library::checkJobPending(const char* path)
{
    for (const Job& job : jobs())
        if (path && job.path == path)
            return true;
    return false;
}

void Library::update()
{
    // Completions may start new downloads: finish from a copy.
    std::vector<Job> done;
    std::vector<Job>& pending = jobs();
    for (size_t i = 0; i < pending.size();) {
        if (transport && transport(pending[i].path)) {
            done.push_back(std::move(pending[i]));
            pending.erase(pending.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (Job& job : done) {
        Node* node = root().getNodeFromPath(job.path.c_str(), false);
        if (node) {
            node->downloading = false;
            node->progress = 1.0f;
        }
        if (job.completion)
            job.completion(node);
    }
}

}  // namespace qorv
