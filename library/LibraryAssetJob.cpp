/*
 * Fetches the pieces of one asset in a fixed order: description, previews, payload. execute first
 * settles which description applies, because that names the files and the version of the later
 * requests. Previews and payload both go through fetchAssetFile, which blocks and hands the body
 * to a callback before it closes the request. Only an installed payload sets result, so a failed
 * preview leaves no trace there. The running payload request is shared with progress through
 * mRequest, under mRequestLock.
 */
#include "library/LibraryAssetJob.h"

#include "app/brevel/HTTP.h"
#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "library/LibraryNames.h"

#include <cstring>

namespace qorv {

namespace {

constexpr const char* kLibraryProduct = "lantrix5";

// Leaves out the tree links and local state such as isLocal, isQueued and remoteVersion. A
// descriptive field added to Node has to be added here too, or it is missing from the description
// installed for an asset that is not outdated.
void copyAssetDescription(const Library::Node& from, Library::Node& to)
{
    to.name = from.name;
    to.author = from.author;
    to.link = from.link;
    to.version = from.version;
    to.requiredClient = from.requiredClient;
    to.type = from.type;
    to.contentsMain = from.contentsMain;
    to.previewSmall = from.previewSmall;
    to.previewLarge = from.previewLarge;
    to.tags = from.tags;
    to.extension = from.extension;
    to.filter = from.filter;
    to.dependencies = from.dependencies;
}

bool isLibraryResponseSuccess(int32_t status)
{
    return status >= 200 && status <= 299;
}

}  // namespace

Library::AssetJob::~AssetJob() = default;

std::pair<uint64_t, uint64_t> Library::AssetJob::progress() const
{
    // Held during the whole check: fetchAssetFile needs this lock to clear mRequest before it
    // closes the request, so the pointer stays valid here.
    std::lock_guard<std::mutex> lock(mRequestLock);
    return brevel::HTTP::checkProgress(static_cast<brevel::HTTP::Request*>(mRequest));
}

bool Library::AssetJob::fetchAssetFile(const std::string& file, int32_t version, uint64_t maxSize, bool isPayload,
                                       const AssetFileUse& use, int32_t& status)
{
    // Remains -1 without a host or a result, and the payload error then reads "HTTP -1".
    status = -1;
    if (host.empty())
        return false;
    brevel::HTTP::RequestDesc desc;
    desc.host = host;
    desc.path = "/" + urlPath + file;
    desc.port = 443;
    desc.maxSize = maxSize;
    // Version 0 is still sent as "v=0"; only a negative one drops the parameter.
    if (version >= 0)
        desc.addParam("v", std::to_string(version).c_str());
    if (isPayload) {
        // Headers go only to this origin (the client drops them after a redirect away).
        desc.addHeader("quorvane-auth", authToken.empty() ? "nil" : authToken.c_str());
        desc.addHeader("quorvane-product", kLibraryProduct);
    }
    brevel::HTTP::Request* request = brevel::HTTP::send(desc);
    if (isPayload) {
        std::lock_guard<std::mutex> lock(mRequestLock);
        mRequest = request;
    }
    brevel::HTTP::Result* got = brevel::HTTP::waitOnRequest(request);
    bool ok = false;
    if (got) {
        status = got->status;
        const uint64_t size = got->size.load();
        // The size counts the client's closing zero byte: a body of 10 bytes gives 11 and use
        // receives 10, while an empty body gives 1 and fails even with status 200.
        if (isLibraryResponseSuccess(status) && got->data && size > 1) {
            use(got->data, size - 1);
            ok = true;
        }
    }
    // Unpublished before closeRequest, or progress could read a request that is already freed.
    if (isPayload) {
        std::lock_guard<std::mutex> lock(mRequestLock);
        mRequest = nullptr;
    }
    brevel::HTTP::closeRequest(request);
    return ok;
}

void Library::AssetJob::fetchPreview(const std::string& file, int32_t version)
{
    if (file.empty() || !LibraryNames::isSafePreviewName(file))
        return;
    std::string path = assetPath + file;
    FileSystem::expandPathVariables(path);
    if (!isInsideLibraryFolders(path))
        return;
    int32_t status = -1;
    // A failed request keeps the old preview; nothing is logged.
    fetchAssetFile(file, version, kMaxPreviewResponse, false, [&path](const uint8_t* data, uint64_t size) {
        FileSystem::LiteralPathScope literal;
        FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
        AtomicFileStream out(path.c_str());
        // Commit comes only after a complete write, so a short one does not replace the old
        // preview.
        if (out.valid() && out.write(data, (int64_t)size) == (int64_t)size)
            out.commit();
    }, status);
}

void Library::AssetJob::execute()
{
    if (!node)
        return;
    // Worker-made, and without the node's links: counts of nodes in the tree are only
    // changed on the main thread.
    SmartReference<Node> description(new Node());
    copyAssetDescription(*node, *description);
    int32_t status = -1;
    // With version 3 and remoteVersion 5 this asks for "info.json?v=5"; equal versions cost no
    // request.
    if (node->remoteVersion > node->version) {
        SmartReference<Node> fresh;
        fetchAssetFile("info.json", node->remoteVersion, kMaxDescriptionResponse, false,
                       [&fresh](const uint8_t* data, uint64_t size) {
                           fresh = nodeFromJSON(std::string(reinterpret_cast<const char*>(data), size).c_str());
                       },
                       status);
        // A fresh description never renames its node: its folder stays where it is.
        if (fresh && fresh->type != AssetType::Folder && fresh->name == node->name)
            description = fresh;
    }
    if (flags & (SmallPreview | SmallPreviewRefresh))
        fetchPreview(description->previewSmall, description->version);
    if (flags & LargePreview)
        fetchPreview(description->previewLarge, description->version);
    if (!(flags & Contents))
        return;

    const std::string requested = "/" + urlPath + description->contentsMain;
    bool installed = false;
    const bool fetched = !description->contentsMain.empty() &&
                         fetchAssetFile(description->contentsMain, description->version, kMaxPayloadResponse, true,
                                        [&](const uint8_t* data, uint64_t size) {
                                            installed = installPayload(assetPath, data, size, *description);
                                        },
                                        status);
    // A payload that arrived but failed to install enters neither branch: installPayload has
    // logged it, and result stays empty.
    if (!fetched)
        Log::error("cannot retrieve asset payload (HTTP %i) (%s)", (int)status, requested.c_str());
    else if (installed)
        result = description;
}

}  // namespace qorv
