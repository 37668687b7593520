// The download job lists of the library: queuing, polling and finishing asset jobs.

#include "library/Library.h"

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryNames.h"

#include <atomic>
#include <memory>
#include <vector>

namespace qorv {

using AssetJobRef = SmartReference<Library::AssetJob>;

// Each kind of job has a queue that runs it and a list that remembers it. submitAssetJob enters a
// job in both, and finishJobs takes it off the list when it is finalized, so a job missing from
// its list would never reach its completion.
struct Library::JobLists {
    JobQueue contentsQueue{2};
    JobQueue previewQueue{2};
    JobQueue largePreviewQueue{1};
    std::vector<AssetJobRef> contentsJobs;
    std::vector<AssetJobRef> previewJobs;
    std::vector<AssetJobRef> largePreviewJobs;
};

namespace {

// Shared by all libraries and read when a job is built, so a new host applies only to jobs built
// afterwards.
std::string sServiceHost;

// A job with none of these bits is a payload download, even when its flags are 0.
constexpr uint32_t kAssetJobPreviewFlags =
    Library::AssetJob::SmallPreview | Library::AssetJob::LargePreview | Library::AssetJob::SmallPreviewRefresh;

// Null gives null, and a node without a parent is its own top.
Library::Node* libraryTopOf(Library::Node* node)
{
    while (node && node->parent)
        node = node->parent;
    return node;
}

void submitAssetJob(Library::JobLists& jobs, const AssetJobRef& job)
{
    // Works on a copy: the job keeps the path with its variable, while the folder test and
    // createFolder get the expanded one.
    std::string contents = job->contentsPath;
    FileSystem::expandPathVariables(contents);
    if (Library::isInsideLibraryFolders(contents)) {
        FileSystem::LiteralPathScope literal;
        FileSystem::createFolder(contents.c_str());
    }
    // SmallPreview is tested first, so a job with both preview bits goes to the small list only.
    if (job->flags & Library::AssetJob::SmallPreview) {
        jobs.previewJobs.push_back(job);
        jobs.previewQueue.submit(job);
    } else if (job->flags & Library::AssetJob::LargePreview) {
        jobs.largePreviewJobs.push_back(job);
        jobs.largePreviewQueue.submit(job);
    } else {
        jobs.contentsJobs.push_back(job);
        jobs.contentsQueue.submit(job);
    }
}

// Paths are compared as text, so the argument needs the trailing slash that each assetPath
// carries.
bool dependencyJobPending(const Library::JobLists& jobs, const std::string& assetPath)
{
    for (const AssetJobRef& job : jobs.contentsJobs)
        if (job->assetPath == assetPath && !(job->flags & kAssetJobPreviewFlags))
            return true;
    return false;
}

// The folder has to end in a slash, because the file name is appended directly. This file is what
// marks an asset as present.
bool libraryDescriptionExists(const std::string& folder)
{
    return FileSystem::fileExists((folder + "info.json").c_str());
}

// Queues a payload job for each dependency that is neither on disk nor already under way. A
// dependency listed twice gets one job, since the second round finds the first in contentsJobs.
void queueDependencies(Library::JobLists& jobs, Library::Node& node, uint32_t flags, const std::string& token)
{
    Library::Node* top = libraryTopOf(&node);
    for (const std::string& dependency : node.dependencies) {
        if (!LibraryNames::isSafeDependency(dependency))
            continue;
        const std::string entry = dependency.back() == '/' ? dependency : dependency + "/";
        if (libraryDescriptionExists(entry) || dependencyJobPending(jobs, entry))
            continue;
        const bool user = entry.rfind("%QORVUSERLIBRARY%/", 0) == 0;
        // Splits the variable from the path: for "%ZARUDIDEDIZ%/T/Oak/" the slash is at 13 and the
        // length is 20, so substr(14, 5) gives "T/Oak" for the tree. The service path keeps its
        // final slash, "T/Oak/".
        const size_t slash = entry.find('/');
        const std::string treePath = entry.substr(slash + 1, entry.size() - slash - 2);
        Library::Node* found = top->getNodeFromPath(treePath.c_str(), user);
        if (!found) {
            Log::error("Unable to find an asset dependency in the tree");
            continue;
        }
        // Carries no completion, so the caller's runs for the assets asked for and not for their
        // dependencies.
        AssetJobRef job(new Library::AssetJob());
        job->node = found;
        job->host = sServiceHost;
        job->urlPath = entry.substr(slash + 1);
        job->assetPath = entry;
        job->contentsPath = entry + "contents/";
        job->authToken = token;
        job->flags = flags;
        found->isQueued = true;
        submitAssetJob(jobs, job);
    }
}

void downloadBelow(Library::JobLists& jobs, Library::Node& node, uint32_t flags,
                   const Function<void(Library::Node*)>& completion, const std::string& urlPath,
                   const std::string& token)
{
    // A folder makes no job itself. Without Recurse nothing below it is visited either.
    if (node.type == Library::AssetType::Folder) {
        if (!(flags & Library::AssetJob::Recurse))
            return;
        // The copy holds references and keeps the loop valid should the folder's children change
        // during the recursion.
        const std::vector<SmartReference<Library::Node>> children = node.children;
        for (const SmartReference<Library::Node>& child : children)
            downloadBelow(jobs, *child, flags, completion, urlPath + child->name + "/", token);
        return;
    }
    const bool payload = !(flags & kAssetJobPreviewFlags);
    // Keeps a payload that is already queued from getting a second job; preview requests pass.
    if (node.isQueued && (flags & Library::AssetJob::Contents))
        return;
    // Dependencies enter contentsJobs ahead of the asset, so a blocking finishJobs pass waits for
    // them first. It also comes before the user check, so a user's own asset gets its dependencies
    // as well.
    if (payload)
        queueDependencies(jobs, node, flags, token);
    if (node.isUser) {
        if (libraryDescriptionExists("%QORVUSERLIBRARY%/" + urlPath)) {
            node.isLocal = true;
            node.isQueued = true;
        }
        return;
    }
    AssetJobRef job(new Library::AssetJob());
    job->node = &node;
    job->host = sServiceHost;
    job->urlPath = urlPath;
    // For "Materials/Oak/" this gives "%ZARUDIDEDIZ%/Materials/Oak/", and the payload goes to
    // "contents/" below it.
    job->assetPath = "%ZARUDIDEDIZ%/" + urlPath;
    job->contentsPath = job->assetPath + "contents/";
    job->authToken = token;
    job->flags = flags;
    job->onComplete = completion;
    if (payload)
        node.isQueued = true;
    submitAssetJob(jobs, job);
    node.isOutdated = false;
}

// A payload waits for the descriptions of its dependencies before it is finished.
bool libraryJobWaitsForDependencies(const Library::AssetJob& job)
{
    // Previews need no dependencies, and without a node there is no list to check.
    if ((job.flags & kAssetJobPreviewFlags) || !job.node)
        return false;
    for (const std::string& dependency : job.node->dependencies)
        if (!libraryDescriptionExists(dependency.back() == '/' ? dependency : dependency + "/"))
            return true;
    return false;
}

// Finishes the listed jobs that have run (with block, waits for each first); jobs
// waiting for dependencies stay.
void finishJobs(std::vector<AssetJobRef>& list, JobQueue& queue, bool block, std::atomic<uint64_t>& downloadCount)
{
    std::vector<AssetJobRef> finished;
    // The index moves only when a job stays, since erasing brings the next job to the same place.
    for (size_t i = 0; i < list.size();) {
        if (block)
            queue.wait(list[i].get());
        if (!libraryJobWaitsForDependencies(*list[i]) && list[i]->hint()) {
            // hint() only selects the job; the wait comes before finalize reads its result.
            queue.wait(list[i].get());
            finished.push_back(list[i]);
            list.erase(list.begin() + (std::ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    // Completions may queue new jobs: they run once the list is settled.
    for (const AssetJobRef& job : finished) {
        job->finalize();
        // Counts each finished job, including one that brought no result.
        ++downloadCount;
        if (Library::Node* top = libraryTopOf(job->node.get()))
            top->verifyDependencies();
    }
}

void updateLibraryJobs(Library::JobLists& jobs, bool block, std::atomic<uint64_t>& downloadCount)
{
    finishJobs(jobs.contentsJobs, jobs.contentsQueue, block, downloadCount);
    // Runs after finishJobs, so only jobs still listed report. LibraryProgressBar reads these
    // numbers: 512 of 2048 bytes shows as 0.25. A report of 0 and 0 leaves the earlier numbers in
    // place.
    for (const AssetJobRef& job : jobs.contentsJobs) {
        const std::pair<uint64_t, uint64_t> progress = job->progress();
        if (job->node && (progress.first || progress.second)) {
            job->node->bytesReceived = progress.first;
            job->node->bytesTotal = progress.second;
        }
    }
    finishJobs(jobs.previewJobs, jobs.previewQueue, block, downloadCount);
    finishJobs(jobs.largePreviewJobs, jobs.largePreviewQueue, block, downloadCount);
}

}  // namespace

Library::Library() : mJobs(std::make_unique<JobLists>()) {}

Library::~Library()
{
    // Gives up the main place first, because the wait below still runs completions, which may call
    // get().
    if (get() == this)
        setMain(nullptr);
    waitForTransactions();
    // The queues end (joining their workers) before the tree goes.
    mJobs.reset();
    mRoot = SmartReference<Node>();
}

void Library::setServiceHost(const std::string& host) { sServiceHost = host; }
const std::string& Library::getServiceHost() { return sServiceHost; }
void Library::setAuthenticationToken(const char* token) { mAuthToken = token ? token : ""; }

bool Library::download(Node* node, uint32_t flags, const Function<void(Node*)>& completion)
{
    // True means the request was accepted, not that a job exists: a folder without Recurse also
    // returns true.
    if (!node || checkJobPending(node, flags))
        return false;
    const std::string relative = getRelativePath(node);
    // The top's path is empty and stays so, which avoids a leading slash. "Materials" becomes
    // "Materials/", and its child Oak then gets "Materials/Oak/".
    downloadBelow(*mJobs, *node, flags, completion, relative.empty() ? relative : relative + "/", mAuthToken);
    return true;
}

bool Library::checkJobPending(const Node* node, uint32_t flags) const
{
    const JobLists& jobs = *mJobs;
    const std::vector<AssetJobRef>* list = nullptr;
    if (flags & AssetJob::Contents)
        list = &jobs.contentsJobs;
    else if (flags & AssetJob::SmallPreview)
        list = &jobs.previewJobs;
    else if (flags & AssetJob::LargePreview)
        list = &jobs.largePreviewJobs;
    // A node without a parent never counts as pending, because the match below needs the parent's
    // name.
    if (!list || !node || !node->parent)
        return false;
    for (const AssetJobRef& job : *list) {
        const Node* other = job->node.get();
        if ((job->flags & AssetJob::SmallPreviewRefresh) || !other || !other->parent)
            continue;
        // Compares names and not pointers, so a node of a rebuilt tree is still matched with a job
        // holding the old one.
        if (other->name == node->name && other->parent->name == node->parent->name)
            return true;
    }
    return false;
}

void Library::updateJobs()
{
    updateLibraryJobs(*mJobs, false, mDownloadCount);
}

void Library::update()
{
    updateJobs();
    updatePathIndex();
}

void Library::waitForTransactions()
{
    // Makes one pass over the lists: a job whose dependency descriptions are still absent after
    // the wait stays listed.
    updateLibraryJobs(*mJobs, true, mDownloadCount);
}

// Runs from finishJobs, on the thread that updates the library, and moves what the job read into
// the tree's node.
void Library::AssetJob::finalize()
{
    if (node && result) {
        node->name = result->name;
        node->author = result->author;
        node->link = result->link;
        node->type = result->type;
        node->version = result->version;
        node->requiredClient = result->requiredClient;
        node->tags = result->tags;
        node->contentsMain = result->contentsMain;
        node->previewSmall = result->previewSmall;
        node->previewLarge = result->previewLarge;
        node->isLocal = true;
        node->isQueued = false;
        node->isOutdated = false;
        Log::warning("asset %s download complete", node->name.c_str());
    }
    // Called with or without a result, and with null when the job has no node, so a completion has
    // to cope with both.
    if (onComplete)
        onComplete(node.get());
}

}  // namespace qorv
