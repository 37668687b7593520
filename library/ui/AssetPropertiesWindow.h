#pragma once

// The modal "Asset Properties" window of one library asset: its large preview, and its
// name, type (top-level folder), category (the folders below that), author and tags.
// A user asset's fields can be edited and saved, which renames or moves it in the user
// library; a library asset offers downloading it or, once on disk, loading it. The
// buttons and the progress bar follow the node every frame. Registered with the editor
// as "assetproperties"; hiding it destroys it. Main thread only.

#include "gui/AutoWindow.h"
#include "gui/Window.h"
#include "library/Library.h"
#include "library/LibraryHelper.h"

#include <string>
#include <vector>

namespace qorv {

class Button;
class ImageBox;
class LibraryProgressBar;
class ListBox;
class Text;
class TextBox;
class TextureLoadJob;

class AssetPropertiesWindow : public Window {
public:
    static constexpr const char* kWindowId = "assetproperties";

    AssetPropertiesWindow();
    ~AssetPropertiesWindow() override;

    // Shows the node (null: nothing).
    void setCurrentAsset(Library::Node* node);
    Library::Node* getCurrentAsset() const { return currentAsset.get(); }
    void animateSelf() override;
    void onHide() override;
    void onDestroy() override;

    void finalizePreview();
    void setButtonStates();
    void enableEditing(bool enabled);
    void buildCategoryList();
    void buildActiveTagString();
    // The tag text as unique, non-empty, lower-case tags in the order they first appear.
    void parseTagList(std::vector<std::string>& tags) const;
    bool loadPreview();
    void clearPreviewTexture();
    void onDownloadAsset();
    void onSaveAsset();
    void onLoadAsset();

    SmartReference<Library::Node> currentAsset;
    SmartReference<GUITexture> previewTexture;
    SmartReference<GUITexture> blankTexture;
    SmartReference<TextureLoadJob> previewJob;
    ImageBox* previewBox = nullptr;
    AutoWindow* panel = nullptr;
    TextBox* nameBox = nullptr;
    ListBox* typeList = nullptr;
    ListBox* categoryList = nullptr;
    TextBox* authorBox = nullptr;
    TextBox* tagsBox = nullptr;
    Button* saveButton = nullptr;
    Button* downloadButton = nullptr;
    Button* loadButton = nullptr;
    LibraryProgressBar* progressBar = nullptr;
    Text* errorText = nullptr;
    Text* tagsLabel = nullptr;
    Library::UserAssetDetails details;
    LibraryHelper::UserAssetPlacements placements;

private:
    void typeChosen(int index);
    void categoryChosen(int index);
    int mTypeIndex = -1;  // the lists' selections, as they bind them
    int mCategoryIndex = -1;
};

}  // namespace qorv
