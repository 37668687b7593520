// The two library folders, their path variables, the paths of nodes and the checks
// of what an asset has on disk.

#include "library/Library.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "library/LibraryNames.h"

#include <string_view>
#include <vector>

namespace qorv {

namespace {

constexpr const char* kLocalLibraryVariableName = "ZARUDIDEDIZ";
constexpr const char* kUserLibraryVariableName = "QORVUSERLIBRARY";
constexpr const char* kLibraryAppFolder = "Quorvane Lantrix 5";

// Set by bootLibraryFolders. Each ends in "/" or is empty when no folder could be determined.
std::string sLocalLibraryDir;
std::string sUserLibraryDir;

// Changing comes first so that a repeated boot replaces the value; adding serves the first boot,
// when the variable does not exist yet.
void setLibraryPathVariable(const char* name, const std::string& value)
{
    if (!FileSystem::changePathVariable(name, value.c_str()) && !FileSystem::addPathVariable(name, value.c_str()))
        Log::error("content library: cannot set the path variable %s", name);
}

// The preference's folder, or the default below the per-user folder (written back).
std::string libraryFolderFromPreference(std::string& preference, const char* leaf)
{
    std::string folder = preference;
    // "/data/lib//" becomes "/data/lib", because the caller appends its own slash. The size test
    // keeps a bare "/" from turning into an empty string, which would mean "not set".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // A configured folder is used without rewriting the preference, so closing slashes remain
    // there.
    if (!folder.empty())
        return folder;
    if (!FileSystem::getAppDataDirectory(folder, kLibraryAppFolder)) {
        Log::error("content library: no per-user folder for the %s library", leaf);
        return std::string();
    }
    folder += std::string("/") + leaf;
    preference = folder;
    return folder;
}

// Gives the file types that count as an asset's main file. A type without a case accepts any file.
const FileType::TypeList& mainFileTypesOf(Library::AssetType type)
{
    // The lists are built on the first call and live on, so the returned references stay valid.
    static const FileType::TypeList sScene(FileType::TYPE_LQSCENE);
    static const FileType::TypeList sMaterial(FileType::TYPE_LQMAT);
    static const FileType::TypeList sSky(FileType::TYPE_LQSKY);
    static const FileType::TypeList sSmartMaterial(FileType::TYPE_SMARTMAT);
    static const FileType::TypeList sSmartMask(FileType::TYPE_SMARTMASK);
    static const FileType::TypeList sBrush(FileType::TYPE_LQTOOL);
    switch (type) {
    case Library::AssetType::Scene: return sScene;
    case Library::AssetType::Material: return sMaterial;
    case Library::AssetType::Sky: return sSky;
    case Library::AssetType::Texture: return FileType::IMAGE_ALL;
    case Library::AssetType::SmartMaterial: return sSmartMaterial;
    case Library::AssetType::SmartMask: return sSmartMask;
    case Library::AssetType::Brush: return sBrush;
    case Library::AssetType::Object: return FileType::USD_ALL;
    default: return FileType::ANY;
    }
}

bool libraryFileExists(const std::string& path)
{
    return FileSystem::fileExists(path.c_str());
}

// The search form: does node's ancestry agree with steps[0 .. last)?
bool libraryAncestorsAgree(const Library::Node& node, const std::vector<std::string_view>& steps)
{
    const Library::Node* ancestor = node.parent;
    // The last step was matched by the caller, so with three steps i takes the values 1 and 0.
    // steps must not be empty, or size() - 1 would wrap.
    for (size_t i = steps.size() - 1; i-- > 0;) {
        // Coming to the unnamed root before the steps run out counts as agreement:
        // Extra/Materials/Wood/Oak still fits Materials/Wood/Oak.
        if (!ancestor || ancestor->name.empty())
            return true;
        if (ancestor->name != steps[i])
            return false;
        ancestor = ancestor->parent;
    }
    return true;
}

// Depth first, in the order of the children, and the first hit wins. Folders are searched but not
// returned themselves, so a path that ends in a folder name finds nothing.
Library::Node* librarySearch(Library::Node& node, const std::vector<std::string_view>& steps)
{
    for (const SmartReference<Library::Node>& child : node.children) {
        if (child->type != Library::AssetType::Folder && child->name == steps.back() &&
            libraryAncestorsAgree(*child, steps))
            return child.get();
        if (Library::Node* found = librarySearch(*child, steps))
            return found;
    }
    return nullptr;
}

}  // namespace

// Has to run before a path with one of the two variables is expanded, and again after a library
// preference has changed. The variables get the folder without a closing slash, since paths are
// written as the variable followed by "/".
void bootLibraryFolders()
{
    Preferences& preferences = Preferences::Global;
    const std::string local = libraryFolderFromPreference(preferences.libraryLocalPath, "library");
    const std::string user = libraryFolderFromPreference(preferences.libraryUserPath, "userlibrary");
    setLibraryPathVariable(kLocalLibraryVariableName, local);
    setLibraryPathVariable(kUserLibraryVariableName, user);
    // A missing folder stays empty instead of becoming "/", which would make the whole file system
    // look like the library.
    sLocalLibraryDir = local.empty() ? std::string() : local + "/";
    sUserLibraryDir = user.empty() ? std::string() : user + "/";
}

const std::string& Library::getLocalDir() { return sLocalLibraryDir; }
const std::string& Library::getUserDir() { return sUserLibraryDir; }

std::string Library::getRelativePath(const Node* node)
{
    std::string path;
    for (; node; node = node->parent) {
        // The root has no name; adding it would put a slash in front of the path.
        if (node->name.empty())
            continue;
        path = path.empty() ? node->name : node->name + "/" + path;
    }
    return path;
}

// The variable is left unexpanded in the result. It depends on the isUser flag of this node alone,
// not on its ancestors, and a null node gives the local library's root.
std::string Library::getAbsolutePath(const Node* node)
{
    const bool user = node && node->isUser;
    return std::string(user ? "%QORVUSERLIBRARY%/" : "%ZARUDIDEDIZ%/") + getRelativePath(node);
}

std::string Library::getContentsPath(const Node* node)
{
    return getAbsolutePath(node) + "/contents/";
}

// The first component is dropped unread, so both library variables lead to the same node. The
// exact form then walks down name by name from the given node; the other form searches the tree
// for an asset whose last steps fit.
Library::Node* Library::nodeFromPath(Node& from, const char* path, bool exact)
{
    if (!path || path[0] == '/')
        return nullptr;
    std::string_view rest(path);
    const size_t variableEnd = rest.find('/');
    // A path without any slash has no steps, so the exact form answers with the starting node.
    if (variableEnd == std::string_view::npos)
        return exact ? &from : nullptr;
    rest.remove_prefix(variableEnd + 1);
    std::vector<std::string_view> steps;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        // Doubled and closing slashes give empty steps, which are skipped: "//Materials//" leaves
        // the single step "Materials". The steps are views into path.
        if (slash != 0)
            steps.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (exact) {
        Node* node = &from;
        for (std::string_view step : steps) {
            node = node->findChild(std::string(step));
            if (!node)
                return nullptr;
        }
        return node;
    }
    // A name alone says too little about which asset is meant, so the search wants at least one
    // parent step with it. This also keeps steps.back() valid in librarySearch.
    if (steps.size() < 2)
        return nullptr;
    return librarySearch(from, steps);
}

// An unset folder contains nothing and is left out of the test.
bool Library::isInsideLibraryFolders(const std::string& path)
{
    return (!sLocalLibraryDir.empty() && LibraryNames::isPathBelowFolder(path, sLocalLibraryDir)) ||
           (!sUserLibraryDir.empty() && LibraryNames::isPathBelowFolder(path, sUserLibraryDir));
}

bool Library::Node::verifyContents() const
{
    if (type == AssetType::Folder)
        return true;
    const std::string absolute = getAbsolutePath(this);
    const bool hasInfo = libraryFileExists(absolute + "/info.json");
    const std::string contents = absolute + "/contents";
    if (!FileSystem::folderExists(contents.c_str()))
        return false;
    std::vector<std::string> files;
    FileSystem::listDirectory(files, contents.c_str(), mainFileTypesOf(type));
    bool found = false;
    for (const std::string& file : files) {
        // The main file must carry the asset's name, so node Oak needs Oak.lqmat; oak.lqmat or an
        // empty file does not count.
        const std::string stem = FileSystem::removeFileExtension(FileSystem::removeDirectory(file.c_str()).c_str());
        if (stem == name && FileSystem::fileSize(file.c_str()) > 0 && !FileSystem::folderExists(file.c_str()))
            found = true;
    }
    return found && hasInfo;
}

// For assets of the local library this can clear isLocal but does not set it again. A user asset
// whose dependencies are present gets the flag from its own info.json, and its contents folder is
// not looked at.
void Library::Node::verifyDependencies()
{
    bool dependenciesPresent = true;
    for (const std::string& dependency : dependencies) {
        if (!libraryFileExists(dependency + "/info.json")) {
            isLocal = false;
            dependenciesPresent = false;
            break;
        }
    }
    // A user folder has no description of its own: it stays as it was.
    if (dependenciesPresent && isUser && type != AssetType::Folder) {
        isLocal = libraryFileExists(getAbsolutePath(this) + "/info.json");
        isQueued = false;
    }
    // Children are visited even if this node lacks a dependency, as each one is judged by its own
    // list.
    for (const SmartReference<Node>& child : children)
        child->verifyDependencies();
}

}  // namespace qorv
