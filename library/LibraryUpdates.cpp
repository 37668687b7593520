// Previews of local copies for display, and bringing outdated local copies up to date.

#include "library/Library.h"

#include "app/brevel/HTTP.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryNames.h"

namespace qorv {

namespace {

constexpr int32_t kDescriptionTimeoutSeconds = 15;

SmartReference<TextureLoadJob> libraryPreviewJob(const Library::Node* node, const std::string& file)
{
    if (!node || file.empty())
        return SmartReference<TextureLoadJob>();
    const std::string path = Library::getAbsolutePath(node) + "/" + file;
    // Preview pictures hold sRGB colours; the GUI blends in linear light.
    rux::TextureDesc desc;
    desc.sRGB = true;
    return TextureResource::jobFromFile(path.c_str(), desc, 0, false);
}

// Reloads the resource of a preview file when one is loaded, so a preview on screen
// shows the new picture.
void reloadLibraryPreview(const std::string& path)
{
    if (Resource* resource = Resource::get(path.c_str()))
        resource->reload();
}

// The dependency entries of the service's fresh description of the node.
std::vector<std::string> freshDependencies(const Library::Node& node)
{
    std::vector<std::string> dependencies;
    const std::string& host = Library::getServiceHost();
    if (host.empty())
        return dependencies;
    brevel::HTTP::RequestDesc desc;
    desc.host = host;
    desc.path = "/" + Library::getRelativePath(&node) + "/info.json";
    desc.port = 443;
    desc.timeout = kDescriptionTimeoutSeconds;
    desc.maxSize = Library::kMaxDescriptionBytes;
    if (node.remoteVersion >= 0)
        desc.addParam("v", std::to_string(node.remoteVersion).c_str());
    brevel::HTTP::Request* request = brevel::HTTP::send(desc);
    brevel::HTTP::Result* result = brevel::HTTP::waitOnRequest(request);
    if (result && result->status >= 200 && result->status <= 299 && result->data && result->size.load() > 0) {
        SmartReference<Library::Node> fresh = Library::nodeFromJSON(reinterpret_cast<const char*>(result->data));
        if (fresh)
            dependencies = fresh->dependencies;
    }
    brevel::HTTP::closeRequest(request);
    return dependencies;
}

}  // namespace

SmartReference<TextureLoadJob> Library::loadPreview(const Node* node)
{
    return libraryPreviewJob(node, node ? node->previewSmall : std::string());
}

SmartReference<TextureLoadJob> Library::loadLargePreview(const Node* node)
{
    return libraryPreviewJob(node, node ? node->previewLarge : std::string());
}

void Library::updateLocalAssets()
{
    if (!mRoot)
        return;
    // Downloads change no child list, but a completion might: walk held copies.
    std::vector<SmartReference<Node>> pending{mRoot};
    while (!pending.empty()) {
        SmartReference<Node> node = pending.back();
        pending.pop_back();
        if (node->isOutdated)
            updateLocalAsset(node.get());
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(*child);
    }
}

void Library::updateLocalAsset(Node* node)
{
    if (!node)
        return;
    const SmartReference<Node> held(node);
    for (const std::string& dependency : freshDependencies(*node)) {
        // Only entries that stay below a library folder (a path variable, safe names).
        if (!LibraryNames::isSafeDependency(dependency))
            continue;
        const std::string entry = dependency.back() == '/' ? dependency : dependency + "/";
        if (FileSystem::fileExists((entry + "info.json").c_str()) || !mRoot)
            continue;
        const size_t slash = entry.find('/');
        const std::string treePath = entry.substr(slash + 1, entry.size() - slash - 2);
        if (Node* found = mRoot->getNodeFromPath(treePath.c_str(), false))
            download(found, AssetJob::Contents, nullptr);
    }
    download(node, AssetJob::Contents, nullptr);
    download(node, AssetJob::SmallPreviewRefresh, [](Node* done) {
        if (done && !done->previewSmall.empty())
            reloadLibraryPreview(getAbsolutePath(done) + "/" + done->previewSmall);
    });
    if (!node->previewLarge.empty() &&
        FileSystem::fileExists((getAbsolutePath(node) + "/" + node->previewLarge).c_str())) {
        const std::string large = getAbsolutePath(node) + "/" + node->previewLarge;
        download(node, AssetJob::LargePreview, [large](Node*) { reloadLibraryPreview(large); });
    }
}

}  // namespace qorv
