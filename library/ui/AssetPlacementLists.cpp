/*
 * Refills two list boxes from the user's folder data, clearing each first so that it can be called
 * again.
 */
#include "library/ui/AssetPlacementLists.h"

#include "gui/ListBox.h"

namespace qorv {

void fillAssetTypeList(ListBox& list, const LibraryHelper::UserAssetPlacements& placements)
{
    list.clearItems();
    for (const std::string& folder : placements.folders)
        list.addItem(folder.c_str());
}

void fillAssetCategoryList(ListBox& list, const LibraryHelper::UserAssetPlacements& placements,
                           const std::string& folder)
{
    list.clearItems();
    list.addItem("(None)");
    // Folder i owns subfolders[i], and the loop ends with the shorter list; a folder without a
    // match leaves only "(None)".
    for (size_t i = 0; i < placements.folders.size() && i < placements.subfolders.size(); ++i)
        if (placements.folders[i] == folder)
            for (const std::string& sub : placements.subfolders[i])
                list.addItem(sub.c_str());
}

}  // namespace qorv
