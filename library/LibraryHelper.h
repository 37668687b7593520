#pragma once

// Making user assets. Until the library's own windows arrive, the create-asset window is
// a seam: the confirmation function answers with the asset's name (tests and automation
// install one); without one a headless run cancels and an interactive run takes the
// proposed name. Assets go into the per-user library folder of their kind. Main thread
// only.

#include "core/Function.h"
#include "library/Library.h"

#include <string>
#include <vector>

namespace qorv {

class LibraryHelper {
public:
    enum AssetType : int { Scene = 1, Material = 2, Sky = 3, Model = 8 };

    // Given the asset folder (ending in "/"), the asset name and the list of files the
    // asset keeps; false when the asset could not be written.
    using Serialize = Function<bool(const std::string& folder, const std::string& name,
                                    std::vector<std::string>& files)>;
    // Renders the asset's preview at a width and height; false when none was made.
    using Thumbnail = Function<bool(int width, int height)>;
    // The create-asset window: true with the confirmed name, false when cancelled.
    using Confirm = bool (*)(int type, std::string& name);

    // Both functions are mandatory (logged otherwise). True when the asset was confirmed
    // and its serialize function succeeded.
    static bool createUserAsset(int type, const std::string& proposedName, const Serialize& serialize,
                                const Thumbnail& thumbnail);
    // The folder (ending in "/") of the user's assets of a kind; false without a home.
    static bool getUserAssetFolder(int type, std::string& out);
    static void setConfirmFunction(Confirm confirm);

    // The places offered for a user asset: the top-level folders of the tree, sorted
    // case-blind; for each, every folder below it as a path relative to it, sorted the
    // same way; and the folder to preselect for the type (its default folder, else the
    // last of folders).
    struct UserAssetPlacements {
        std::vector<std::string> folders;
        std::vector<std::vector<std::string>> subfolders;
        std::string defaultFolder;
    };
    // Of the program's library (Library::get()); no folders without one. Always true.
    static bool getUserAssetPlacements(Library::AssetType type, UserAssetPlacements& out);
    static bool getUserAssetPlacements(const Library* library, Library::AssetType type, UserAssetPlacements& out);
};

}  // namespace qorv
