// A brush preset file becoming a user brush asset.

#include "library/ui/LibraryImports.h"

#include "core/FileSystem.h"
#include "core/JSONObject.h"
#include "core/Log.h"
#include "paint/BrushExport.h"

#include <string>
#include <vector>

namespace qorv {

void importLibraryBrush(const ImportAssetData& data)
{
    Library* library = Library::get();
    if (!library) {
        Log::error("no content library to import %s into", data.path.c_str());
        return;
    }
    JSONObject document;
    {
        FileSystem::LiteralPathScope literal;
        document = JSONObject(data.path.c_str());
    }
    if (!document.isValid() || document.isArray()) {
        Log::error("The brush preset %s is not a JSON object; it was not imported", data.path.c_str());
        return;
    }
    const std::string source = data.path;
    library->createUserAsset(
        Library::AssetType::Brush,
        [document, source](const std::string& contents, const std::string& name, std::vector<std::string>& refs) {
            // The preset's relative references resolve beside the imported file; the
            // copies land in the asset, whose folder is a real path from here on.
            FileSystem::ProjDirectoryScope beside(FileSystem::getDirectoryOf(source.c_str()).c_str());
            std::string folder = contents;
            FileSystem::expandPathVariables(folder);
            return BrushExport::savePresetFromJSON(document.duplicate(), folder.c_str(), "", name.c_str(), false, false,
                                                   refs);
        },
        [source](int32_t width, int32_t height) {
            const BrushExport::PresetThumbnail preview = BrushExport::thumbnails().preset;
            return preview ? preview(source.c_str(), width, height) : SmartReference<Image>();
        },
        data.details);
}

}  // namespace qorv
