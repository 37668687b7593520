// The user asset store: user assets and folders written, renamed, moved and deleted on
// disk and in the tree together.

#include "library/Library.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "library/LibraryNames.h"

namespace qorv {

namespace {

constexpr const char* kUserLibraryPrefix = "%QORVUSERLIBRARY%/";

// A user-given name as one folder name: control bytes and <>:"/\|?* become "_". Empty
// when what is left could still not be one folder ("", ".", "..", a "%NAME%" token, too
// long).
std::string userAssetFolderName(const std::string& name)
{
    const std::string sanitized = FileSystem::sanitize(name.c_str(), '_');
    return LibraryNames::isSafeName(sanitized) ? sanitized : std::string();
}

SmartReference<Library::Node> makeUserFolderNode(const std::string& name)
{
    SmartReference<Library::Node> folder(new Library::Node());
    folder->name = name;
    folder->type = Library::AssetType::Folder;
    folder->isUser = true;
    folder->isLocal = true;
    return folder;
}

void appendUserChild(Library::Node& parent, const SmartReference<Library::Node>& child)
{
    child->parent = &parent;
    parent.children.push_back(child);
}

// The path with its variables expanded, when it lies below the user library folder;
// empty otherwise (logged): node names never leave the folder.
std::string expandedUserAssetPath(const std::string& path)
{
    std::string expanded = path;
    FileSystem::expandPathVariables(expanded);
    if (Library::getUserDir().empty() || !LibraryNames::isPathBelowFolder(expanded, Library::getUserDir())) {
        Log::error("refusing a user asset path outside the user library folder: %s", expanded.c_str());
        return std::string();
    }
    return expanded;
}

// Tags: the text split at every comma (empty pieces kept), each piece reduced.
std::vector<std::string> userAssetTags(const std::string& text)
{
    std::vector<std::string> tags;
    if (text.empty())
        return tags;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        tags.push_back(reduce(piece, " ", " \t"));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return tags;
}

void reloadShownPreview(const std::string& path)
{
    if (Resource* resource = Resource::get(path.c_str()))
        resource->reload();
}

void writeUserAssetPreviews(Library::AssetType type, const Library::UserAssetDetails& details,
                            const Library::ThumbnailFunction& thumbnail, const std::string& folder)
{
    const std::pair<int32_t, const char*> sizes[] = {{256, "preview256.png"}, {1024, "preview1024.png"}};
    if (type == Library::AssetType::Object && details.category == "Lights") {
        for (const auto& [size, file] : sizes) {
            const std::string source = std::string(FileSystem::getAppDirectory()) + "/data/gui/library/preview_light" +
                                       std::to_string(size) + ".png";
            if (!FileSystem::isAbsolutePath(source.c_str()))
                continue;
            const std::string target = folder + "/" + file;
            FileSystem::LiteralPathScope literal;
            FileSystem::copyFile(source.c_str(), target.c_str());
        }
        return;
    }
    for (const auto& [size, file] : sizes) {
        SmartReference<Image> image = thumbnail(size, size);
        if (!image)
            continue;
        // Device-drawn previews come back RGBA; the picture files hold BGRA.
        if (image->getFormat() != ImageFormat::BGRA8)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
        if (!image) {
            Log::error("cannot write the preview %s/%s: its pixel format does not convert", folder.c_str(), file);
            continue;
        }
        const std::string target = folder + "/" + file;
        FileSystem::LiteralPathScope literal;
        if (!ImageLoader::writeFile(image.get(), target.c_str()))
            Log::error("cannot write the preview %s", target.c_str());
    }
}

// Moves the written folder over the asset's old one: the old goes aside first and is
// deleted only once the new is in place; on failure the old comes back.
bool swapInUserAsset(const std::string& written, const std::string& target)
{
    FileSystem::LiteralPathScope literal;
    const std::string aside = FileSystem::getDirectoryOf(target.c_str()) + FileSystem::generateRandomName();
    if (!FileSystem::moveFile(target.c_str(), aside.c_str()))
        return false;
    if (!FileSystem::moveFile(written.c_str(), target.c_str())) {
        FileSystem::moveFile(aside.c_str(), target.c_str());
        return false;
    }
    FileSystem::deleteFolder(aside.c_str());
    return true;
}

bool askUserAssetOverride()
{
    if (Library::AskOverride)
        return Library::AskOverride();
    return WindowSystem::dialogBox(WindowSystem::DIALOG_YES_NO,
                                   "Asset already exists, would you like to override the existing asset?",
                                   "Override?") == WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
}

}  // namespace

bool (*Library::AskOverride)() = nullptr;

const char* Library::defaultUserFolder(AssetType type)
{
    switch (type) {
    case AssetType::Scene: return "Scenes";
    case AssetType::Material: return "Materials";
    case AssetType::Sky: return "Skies";
    case AssetType::Texture: return "Textures";
    case AssetType::SmartMaterial: return "Smart Materials";
    case AssetType::SmartMask: return "Smart Masks";
    case AssetType::Brush: return "Brushes";
    case AssetType::Object: return "Objects";
    default: return "";
    }
}

Library::Result Library::createUserAsset(AssetType type, const SerializeFunction& serialize,
                                         const ThumbnailFunction& thumbnail, UserAssetDetails details)
{
    if (!serialize || !thumbnail) {
        Log::error("a valid serialize function and thumbnail function are mandatory");
        return Result::Error;
    }
    const std::string name = userAssetFolderName(details.name);
    const std::string top = userAssetFolderName(details.assetFolder.empty() ? defaultUserFolder(type) : details.assetFolder);
    if (name.empty() || top.empty()) {
        Log::error("cannot create the user asset \"%s\": not a usable name", details.name.c_str());
        return Result::Error;
    }
    // The folder chain: the top-level folder and one folder a category piece (empty
    // pieces give no folder).
    SmartReference<Node> chainRoot = makeUserFolderNode("");
    SmartReference<Node> topFolder = makeUserFolderNode(top);
    appendUserChild(*chainRoot, topFolder);
    Node* assetParent = topFolder.get();
    for (size_t start = 0; start <= details.category.size() && !details.category.empty();) {
        const size_t slash = std::min(details.category.find('/', start), details.category.size());
        const std::string piece = details.category.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty())
            continue;
        const std::string folderName = userAssetFolderName(piece);
        if (folderName.empty()) {
            Log::error("cannot create the user asset \"%s\": the category \"%s\" is not a usable folder path",
                       details.name.c_str(), details.category.c_str());
            return Result::Error;
        }
        SmartReference<Node> folder = makeUserFolderNode(folderName);
        appendUserChild(*assetParent, folder);
        assetParent = folder.get();
    }

    SmartReference<Node> asset(new Node());
    asset->name = name;
    asset->author = details.author;
    asset->version = 100;
    asset->requiredClient = type == AssetType::Object ? 4006 : 4000;
    asset->type = type;
    asset->contentsMain = "contents";
    asset->previewSmall = "preview256.png";
    asset->tags = userAssetTags(details.tags);
    asset->extension = details.extension;
    asset->isUser = true;
    asset->isLocal = true;
    appendUserChild(*assetParent, asset);
    const std::string assetPath = getAbsolutePath(asset.get());
    const std::string target = expandedUserAssetPath(assetPath);
    if (target.empty())
        return Result::Error;

    const bool overriding = FileSystem::folderExists(target.c_str());
    if (overriding && !askUserAssetOverride())
        return Result::Cancelled;

    // A new asset is written in place; one that overrides is written beside the old and
    // swapped in after.
    const std::string beside = overriding ? FileSystem::generateRandomName() : std::string();
    const std::string written = overriding ? FileSystem::getDirectoryOf(target.c_str()) + beside : target;
    // The serialize function is given the folder in its library form, as stored paths are.
    const std::string writtenPath = overriding ? FileSystem::getDirectoryOf(assetPath.c_str()) + beside : assetPath;
    WindowSystem::pushMouseCursor(WindowSystem::MouseCursor(9));
    {
        FileSystem::LiteralPathScope literal;
        FileSystem::createFolder((written + "/contents").c_str());
    }
    std::vector<std::string> dependencies;
    if (!serialize(writtenPath + "/contents/", name, dependencies)) {
        FileSystem::LiteralPathScope literal;
        FileSystem::deleteFolder(written.c_str());
        WindowSystem::popMouseCursor();
        return Result::Error;
    }
    writeUserAssetPreviews(type, details, thumbnail, written);
    {
        FileSystem::LiteralPathScope literal;
        if (FileSystem::fileExists((written + "/preview1024.png").c_str()))
            asset->previewLarge = "preview1024.png";
    }
    asset->dependencies = dependencies;
    bool described = false;
    {
        FileSystem::LiteralPathScope literal;
        described = fileFromNode(*asset, (written + "/info.json").c_str());
    }
    if (!described || (overriding && !swapInUserAsset(written, target))) {
        Log::error("cannot write the user asset to %s", target.c_str());
        FileSystem::LiteralPathScope literal;
        FileSystem::deleteFolder(written.c_str());
        WindowSystem::popMouseCursor();
        return Result::Error;
    }
    WindowSystem::popMouseCursor();
    reloadShownPreview(assetPath + "/preview256.png");
    reloadShownPreview(assetPath + "/preview1024.png");

    if (overriding && mRoot) {
        SmartReference<Node> old(nodeFromPath(*mRoot, assetPath.c_str(), true));
        if (old && old->isUser)
            old->removeSelf(true);
    }
    chainRoot->isUser = true;
    chainRoot->isLocal = true;
    mRoot = mergeUser(mRoot, chainRoot);
    ++changeCount;
    return Result::Success;
}

Library::Result Library::createUserFolder(Node* parent, std::string name, SmartReference<Node>& out)
{
    out = SmartReference<Node>();
    name = userAssetFolderName(name);
    if (!parent || name.empty())
        return Result::Error;
    if (Node* existing = parent->findChild(name)) {
        out = SmartReference<Node>(existing);
        return Result::NameExists;
    }
    SmartReference<Node> folder = makeUserFolderNode(name);
    appendUserChild(*parent, folder);
    const std::string path = expandedUserAssetPath(getAbsolutePath(folder.get()));
    bool made = false;
    if (!path.empty()) {
        FileSystem::LiteralPathScope literal;
        made = FileSystem::createFolder(path.c_str());
    }
    if (!made) {
        Log::error("cannot create user data folder: \"%s\"", path.c_str());
        folder->removeSelf(true);
        return Result::Error;
    }
    out = folder;
    ++changeCount;
    return Result::Success;
}

bool Library::renameUserAsset(Node* node, std::string name)
{
    name = userAssetFolderName(name);
    if (!node || name.empty() || !node->isUser)
        return false;
    if (node->parent)
        for (const SmartReference<Node>& sibling : node->parent->children)
            if (sibling->name == name)
                return false;
    const std::string from = expandedUserAssetPath(getAbsolutePath(node));
    const std::string to = from.empty() ? std::string() : FileSystem::getDirectoryOf(from.c_str()) + name;
    bool moved = false;
    if (!to.empty() && !expandedUserAssetPath(to).empty()) {
        FileSystem::LiteralPathScope literal;
        moved = FileSystem::moveFile(from.c_str(), to.c_str());
    }
    if (!moved) {
        Log::error("could not move/rename asset to path: \"%s\"", to.c_str());
        return false;
    }
    node->name = name;
    ++changeCount;
    return true;
}

bool Library::moveUserFolder(const SmartReference<Node>& destination, const SmartReference<Node>& node)
{
    if (!destination || !node || !node->isUser || destination->type != AssetType::Folder)
        return false;
    if (node->parent == destination.get())
        return true;
    for (const Node* above = destination.get(); above; above = above->parent)
        if (above == node.get())
            return false;
    if (destination->findChild(node->name))
        return false;

    const std::string oldPath = expandedUserAssetPath(getAbsolutePath(node.get()));
    Node* oldParent = node->parent;
    auto putBack = [&] {
        node->removeSelf(true);
        if (oldParent)
            appendUserChild(*oldParent, node);
    };
    node->removeSelf(false);
    appendUserChild(*destination, node);
    const std::string newPath = expandedUserAssetPath(getAbsolutePath(node.get()));
    if (oldPath.empty() || newPath.empty()) {
        putBack();
        return false;
    }
    FileSystem::LiteralPathScope literal;
    if (!FileSystem::createFolder(FileSystem::getDirectoryOf(newPath.c_str()).c_str())) {
        putBack();
        return false;
    }
    if (!FileSystem::moveFile(oldPath.c_str(), newPath.c_str())) {
        putBack();
        Log::error("cannot move file from \"%s\" to \"%s\", path may be invalid or too long", oldPath.c_str(),
                   newPath.c_str());
        return false;
    }
    ++changeCount;
    return true;
}

bool Library::moveUserAsset(const SmartReference<Node>& node, UserAssetDetails details)
{
    if (!node || !mRoot)
        return false;
    const std::string folderPath = std::string(kUserLibraryPrefix) + details.assetFolder + "/" + details.category;
    SmartReference<Node> destination(nodeFromPath(*mRoot, folderPath.c_str(), true));
    if (!destination)
        return false;
    if (node->name != details.name && !renameUserAsset(node.get(), details.name))
        return false;
    if (!moveUserFolder(destination, node))
        return false;
    saveLocalChanges(node.get());
    ++changeCount;
    return true;
}

bool Library::deleteUserAsset(Node* node)
{
    if (!node || !node->isUser)
        return false;
    const SmartReference<Node> held(node);
    const std::string path = expandedUserAssetPath(getAbsolutePath(node));
    if (path.empty())
        return false;
    {
        FileSystem::LiteralPathScope literal;
        if (!FileSystem::deleteFolder(path.c_str()))
            return false;
    }
    node->removeSelf(true);
    ++changeCount;
    return true;
}

}  // namespace qorv
