#pragma once

// Making user assets, file imports and placements. The program's create-asset window
// sits above the library and is installed at start-up (openCreateWindow); without it
// (library-only programs and tests) the confirmation function answers with the asset's
// name; without one a headless run cancels and an interactive run takes the proposed
// name. The asset is then written by the program's library (Library::createUserAsset)
// into its user folder. Main thread only.

#include "core/Function.h"
#include "image/Image.h"
#include "library/Library.h"

#include <string>
#include <vector>

namespace qorv {

class AutoWindow;

// One file to import as a user asset.
struct ImportAssetData {
    std::string path;
    std::string fileName;  // the file-name part of path (the import window's labels)
    Library::UserAssetDetails details;
    bool copyDependencies = true;  // a material's textures go into the asset
    bool importAsSkybox = false;   // an image becomes a sky, not a texture
};

class LibraryHelper {
public:
    enum AssetType : int { Scene = 1, Material = 2, Sky = 3, Model = 8 };

    // Given the asset folder (ending in "/"), the asset name and the list of files the
    // asset keeps; false when the asset could not be written.
    using Serialize = Function<bool(const std::string& folder, const std::string& name,
                                    std::vector<std::string>& files)>;
    // The asset's preview at a width and height; null when there is none.
    using Thumbnail = Library::ThumbnailFunction;
    // The create-asset window: true with the confirmed name, false when cancelled.
    using Confirm = bool (*)(int type, std::string& name);

    // Both functions are mandatory (logged otherwise). True when the asset was confirmed
    // and written into the program's library (none: logged, false). extra: the caller's
    // settings panel, shown in the create-asset window below the tags (null for none).
    static bool createUserAsset(int type, const std::string& proposedName, const Serialize& serialize,
                                const Thumbnail& thumbnail, AutoWindow* extra = nullptr);
    // The scene, or its selected objects, as a USD object asset of the user library,
    // through the create-asset window (logged while the program has installed none).
    static void createUserUsdAsset(bool selectedOnly);
    static void (*openUsdAssetWindow)(bool selectedOnly);
    // The user library's top-level folder (ending in "/") of a kind; false for kinds
    // without one and before the library is booted.
    static bool getUserAssetFolder(int type, std::string& out);
    static void setConfirmFunction(Confirm confirm);
    // The program's create-asset window (it sits above the library), filled at start-up:
    // when set, createUserAsset opens it and returns at once (true when it opened); the
    // asset is written when the user presses Save.
    using CreateWindow = bool (*)(Library::AssetType type, const std::string& name, const Serialize& serialize,
                                  const Thumbnail& thumbnail, AutoWindow* extra);
    static CreateWindow openCreateWindow;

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

    // Applies the library folders of the preferences (after a script changed them) to the
    // program's library (boot again, new index), then shows them in every open browser.
    static void resetFolderPaths();
    // Resets every open browser to its root over the library as it is now.
    static void resetAllLibraryWindows();
    // The browsers sit above the library: filled at start-up (folderPaths true: the
    // library's folders changed, not only its tree).
    static void (*resetBrowsers)(bool folderPaths);

    // ---- Loading assets ----

    // The main file of an asset: its contents path (with its library variable), its name
    // and the suffix of its type (a texture's and an object's own extension when they
    // have one; a brush's ".lqtool" when that file is there, else ".json"). False, out
    // unchanged, for null and for folders and unknown types.
    static bool getLoadPath(const Library::Node* node, std::string& out);
    // An asset of unknown type whose contents hold "<name>.usda" or "<name>.usdc"
    // becomes an object asset, and its description is written again.
    static void findUnknownType(Library::Node* node);

    // ---- Importing files (main thread; blocks until the asset is written) ----

    // The file's extension (lower-cased) is one of the eighteen importable ones.
    static bool isSupportedImportType(const std::string& path);
    // The asset type an importable extension gives; Unknown for others.
    static Library::AssetType getDefaultAssetType(const std::string& path);
    // The asset type of a top-level folder name, any letter case ("skies": Sky);
    // Unknown for other names, "scenes" too.
    static Library::AssetType getAssetTypeFromName(std::string name);
    // The frame count a frame strip's file name holds: "Dots_8x.png" (or "_8X") is eight
    // frames side by side. The number after the last "_" is read as C reads "%i" (so "0x10"
    // is sixteen) and may be 0 or negative; -1 when the name holds no such count.
    static int32_t getImageFrameCount(const std::string& path);
    // The device-drawn preview of an image file (path, width, height), filled at start-up
    // by the part of the program that draws previews; while empty the texture import
    // scales the picture on the processor.
    using ImagePreview = SmartReference<Image> (*)(const std::string& path, int32_t width, int32_t height);
    static ImagePreview drawTexturePreview;
    // Imports an image file as a user texture asset into the program's library: its
    // details' extension becomes the file's. Failures are logged.
    static void importTexture(ImportAssetData& data);
    // The importers of the kinds whose loaders sit above the library; each is filled at
    // start-up by the part of the program that can load that kind, and is logged as
    // unavailable while empty.
    using Importer = void (*)(const ImportAssetData& data);
    static Importer importMaterial;
    static Importer importSkyBox;
    static Importer importSmartLayer;
    static Importer importBrush;
    static Importer importUsdObject;
};

}  // namespace qorv
