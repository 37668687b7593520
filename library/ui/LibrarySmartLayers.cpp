/*
 * Saves the selected smart layers of a layer project as a user asset, either at once or through
 * the create-asset window. The choice between mask and material is made first, then the layers are
 * isolated into a project of their own, and two callbacks are built on it, one writing the files
 * and one drawing the preview. Neither callback captures the source project pointer.
 */
#include "library/ui/LibrarySmartLayers.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "library/LibraryHelper.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/SmartMaterial.h"

#include <string>
#include <vector>

namespace qorv {

namespace LibrarySmartLayers {

bool addToLibrary(const LayerProject* project, const Library::UserAssetDetails* details)
{
    if (!project)
        return false;
    // A mixed selection counts as a material: one material layer plus one mask gives false here.
    // So does an empty selection, which is then refused once the isolated project turns out empty.
    const bool mask = SmartMaterial::getSmartMaterialSelection(project).empty() &&
                      !SmartMaterial::getSmartMaskSelection(project).empty();
    return addKindToLibrary(project, mask, details);
}

bool addKindToLibrary(const LayerProject* project, bool mask, const Library::UserAssetDetails* details)
{
    if (!project)
        return false;
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(project, mask);
    if (smart.empty())
        return false;
    const Library::AssetType type = mask ? Library::AssetType::SmartMask : Library::AssetType::SmartMaterial;
    // Each copy of the function shares the isolated project, which lives as long as they do.
    Library::SerializeFunction serialize = [smart](const std::string& contents, const std::string& name,
                                                   std::vector<std::string>& dependencies) mutable {
        std::string folder = contents;
        FileSystem::expandPathVariables(folder);
        // "a/b//" becomes "a/b", while a lone "/" is kept by the size check.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Opened only after the expansion above, which still needs the variables in contents to be
        // replaced.
        FileSystem::LiteralPathScope literal;
        if (!SmartMaterial::exportSmartMaterial(smart, folder, name))
            return false;
        for (const std::string& dependency : smart.dependencies)
            dependencies.push_back(SmartMaterial::dependencyFolder(dependency));
        return true;
    };
    Library::ThumbnailFunction thumbnail = [smart](int32_t width, int32_t height) mutable {
        return SmartMaterial::generateProjectThumbnail(smart, width, height, true);
    };
    if (!details)
        return LibraryHelper::createUserAsset(int(type), mask ? "Smart Mask" : "Smart Material", serialize, thumbnail);
    Library* library = Library::get();
    if (!library) {
        // details is not null here, since the null case has already returned through the window.
        Log::error("no content library to save the smart layers \"%s\" into", details->name.c_str());
        return false;
    }
    return library->createUserAsset(type, serialize, thumbnail, *details) == Library::Result::Success;
}

}  // namespace LibrarySmartLayers

}  // namespace qorv
