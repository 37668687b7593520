#pragma once

// The two pick lists of the asset windows (asset properties, import assets): the user
// asset folders ("types"), and the categories of one folder after "(None)".

#include "library/LibraryHelper.h"

#include <string>

namespace qorv {

class ListBox;

void fillAssetTypeList(ListBox& list, const LibraryHelper::UserAssetPlacements& placements);
void fillAssetCategoryList(ListBox& list, const LibraryHelper::UserAssetPlacements& placements,
                           const std::string& folder);

}  // namespace qorv
