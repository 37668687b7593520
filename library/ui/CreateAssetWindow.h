#pragma once

// The small modal window in which the user names a new user asset and chooses its
// place before it is written: name, top-level folder ("Type"), sub-folder ("Category"),
// author and tags, then an optional settings panel of the caller. Save (or Return) runs
// the save action with the details; a failure it reports shows as an error line and the
// window stays open. Registered with the editor as "createasset". Main thread only.

#include "gui/AutoWindow.h"
#include "library/Library.h"
#include "library/LibraryHelper.h"

#include <string>

namespace qorv {

class ListBox;
class Text;

class CreateAssetWindow : public AutoWindow {
public:
    static constexpr const char* kWindowId = "createasset";

    // Opens the window for a new user asset of the type in the program's library, titled
    // by the type, named defaultName, placed by the library's tree; Save writes the asset
    // with the two functions and closes the window when that succeeded. False (logged,
    // nothing opens) without both functions, an editor or a library.
    static bool open(Library::AssetType type, const std::string& defaultName,
                     const Library::SerializeFunction& serialize, const Library::ThumbnailFunction& thumbnail,
                     AutoWindow* extra = nullptr);
    // "Material Properties" and the like; "Asset Properties" for other types.
    static const char* titleOf(Library::AssetType type);

    // extra: the caller's settings, shown below the tags; null for none.
    explicit CreateAssetWindow(const LibraryHelper::UserAssetPlacements& placements, AutoWindow* extra = nullptr);
    ~CreateAssetWindow() override;

    void setDefaultName(const std::string& name) { details.name = name; refreshValues(); }
    // Selects the category of that name (nothing when there is none).
    void setDefaultFolder(const std::string& category);
    // What Save does: an empty name shows an error; otherwise the save action runs and
    // a failure it returns shows its message.
    void handleSaveClicked();
    bool focusedInputKey(const Input& input) override;
    // A hidden window is destroyed through its id.
    void onHide() override;

    Function<Library::Result(const Library::UserAssetDetails&)> saveAction;
    Library::UserAssetDetails details;

    Text* getErrorText() const { return mErrorText; }
    ListBox* getTypeList() const { return mTypeList; }
    ListBox* getCategoryList() const { return mCategoryList; }

private:
    void typeChanged(int index);
    void categoryChanged(int index);
    void showError(const char* text);
    void refreshValues();

    Text* mErrorText = nullptr;
    ListBox* mTypeList = nullptr;
    ListBox* mCategoryList = nullptr;
    int mTypeIndex = -1;  // the lists' selections, as they bind them
    int mCategoryIndex = -1;
    LibraryHelper::UserAssetPlacements mPlacements;
};

}  // namespace qorv
