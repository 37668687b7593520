#include "library/LibraryHelper.h"

#include "core/FileSystem.h"
#include "core/Log.h"

namespace qorv {

namespace {

LibraryHelper::Confirm sConfirm = nullptr;

const char* folderOf(int type)
{
    switch (type) {
    case LibraryHelper::Scene: return "Scenes";
    case LibraryHelper::Material: return "Materials";
    case LibraryHelper::Sky: return "Skies";
    case LibraryHelper::Model: return "Models";
    default: return nullptr;
    }
}

}  // namespace

void LibraryHelper::setConfirmFunction(Confirm confirm) { sConfirm = confirm; }

bool LibraryHelper::getUserAssetFolder(int type, std::string& out)
{
    const char* kind = folderOf(type);
    if (!kind)
        return false;
    std::string base;
    if (!FileSystem::getAppDataDirectory(base, FileSystem::AppDirectoryName))
        return false;
    out = FileSystem::joinPath(FileSystem::joinPath(base.c_str(), "Library/User").c_str(), kind) + "/";
    return true;
}

bool LibraryHelper::createUserAsset(int type, const std::string& proposedName, const Serialize& serialize,
                                    const Thumbnail& thumbnail)
{
    if (!serialize || !thumbnail) {
        Log::error("a valid serialize function and thumbnail function are mandatory");
        return false;
    }
    std::string name = proposedName;
    const bool confirmed = sConfirm ? sConfirm(type, name) : !FileSystem::isHeadless();
    if (!confirmed || name.empty())
        return false;
    std::string folder;
    if (!getUserAssetFolder(type, folder)) {
        Log::error("LibraryHelper::createUserAsset - no user library folder for asset type %d", type);
        return false;
    }
    if (!FileSystem::createFolder(folder.c_str())) {
        Log::error("LibraryHelper::createUserAsset - cannot create '%s'", folder.c_str());
        return false;
    }
    std::vector<std::string> files;
    return serialize(folder, name, files);
}

}  // namespace qorv
