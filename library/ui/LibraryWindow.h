#pragma once

// The content library browser: a dockable window showing the program's one Library as a
// folder tree on the left and a pane of tiles on the right, a tool bar (navigation, the
// search bar, actions, the library menu) along the top and a filter bar (six source
// toggles, seven marker toggles, the tile-size slider) at the bottom right. Several may
// be open ("library0".."library7"), each with its own entry tree, folder, filters,
// search, history and selection. The window is not told of library changes: every frame
// it compares the library's change and download counts with those it saw last.
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Window.h"
#include "gui/Workspace.h"
#include "library/Library.h"
#include "library/ui/LibraryEntry.h"
#include "scene/SearchMenu.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Button;
class AutoWindow;
class LibraryItem;
class LibraryItemWindow;
class LibraryOutline;
class ListBox;
class ScrollBox;
class SearchBar;
class Separator;
class Slider;
class ToggleButton;

// A suggestion of the search pop-up: a tag as the assets write it, and how many assets
// of the shown folder carry it.
struct TagEntry {
    std::string tag;
    int32_t count = 0;
};

class LibraryWindow : public Window {
public:
    static constexpr size_t kHistoryLimit = 20;
    static constexpr int kMarkerCount = 7;
    static constexpr int kMaxSuggestions = 10;

    explicit LibraryWindow(Library* library);
    ~LibraryWindow() override;

    Library* getLibrary() const { return mLibrary; }

    void setBounds(const GUIRect& rect) override;
    // The per-frame refresh: the entry tree after a library change, the display after a
    // download while the remote filter is on, the scene assets while that filter is on,
    // and the tiles' finished previews.
    void animateSelf() override;
    void onDestroy() override;

    // A new entry tree shown from its root (the folder tree follows).
    void reset();
    // reset of every browser window the editor holds.
    static void resetAllWindows();
    // Every open browser takes the library's folders again (they changed).
    static void resetAllFolderPaths();
    void resetFolderPaths();

    // ---- Entry tree and display list ----
    void buildLibraryTree();
    void updateLibraryTree();
    // Shows the folder (null: nothing) and rebuilds the tiles.
    void display(LibraryEntry* entry);
    void buildDisplayList(LibraryEntry& entry, const std::vector<const Library::Node*>& selected, bool recursive);
    bool filterNode(const Library::Node* node) const;
    void updateSceneFilter();
    // Stores the node's marker change; its tile goes when it no longer passes.
    void saveNode(Library::Node* node);
    void select(LibraryItem* item, bool additive);
    void selectRange(LibraryItem* item);
    bool selected(const LibraryItem* item) const;

    // ---- Navigation, history and search ----
    // Appends the folder to the history (at most kHistoryLimit, oldest dropped) and shows it.
    void pushAndShow(LibraryEntry* entry);
    void goToRoot();
    void goToParent();
    // The folder tree's choice: pushed, the active folder when a folder, shown.
    void folderChosen(LibraryEntry* entry);
    // A folder tile's click: the active folder, shown, no push.
    void openFolder(LibraryEntry* entry);
    void moveHistoryBack();
    void moveHistoryForward();
    // Shows the top-level folder of that exact name (library or user); false otherwise.
    bool navigateTo(const std::string& name);
    // Whether the node matches every search tag.
    bool searchNode(const Library::Node* node) const;
    // Rebuilds the suggestions of the typed text (the shown folder's assets).
    void updateSearchList(const std::string& text);
    static void addSearchListKeywords(const Library::Node* node, const std::string& text);
    // The suggestions' labels, at most kMaxSuggestions: tags with counts, most first,
    // then asset names in byte order.
    const std::vector<std::string>& getSuggestions() const { return mSuggestions; }
    // The open suggestion menu under the search bar, or null.
    SearchMenu* getSearchPopup() const { return mSearchPopup.get(); }
    // Chooses a suggestion: its words become the search tags (a count in brackets does
    // not), and the menu is forgotten.
    void chooseSuggestion(const std::string& label);
    // Turns every filter off and drops the search tags.
    void onClearFilters();

    // ---- Commands on the selected tiles (none changes the selection) ----
    // Downloads the remote ones, updates the outdated local ones.
    void onDownloadSelected();
    // Loads the local ones into the scene in selection order; refused for two scenes.
    void onOpenSelected();
    // Asks first, then removes user assets and local copies.
    void onDeleteSelected();
    void onUpdateSelected();
    // The folder of the one selected asset in the file browser.
    void onOpenFolder();
    // The asset properties window ("assetproperties", made when missing) shows the one
    // selected asset.
    void onViewProperties();
    // The items the context menu offers for the selection, in order (see createContextMenu).
    std::vector<std::string> contextMenuItems() const;
    // Answers the deletion questions; null asks the user with an OK/Cancel box.
    static bool (*AskDeletion)(const char* title, const char* text);
    // Opens the import-assets window for desktop files dropped on the browser; null (until
    // that window is installed) refuses the drop.
    static bool (*OpenImportWindow)(const std::vector<std::string>& paths);

    // A new user asset through the create-asset window (LibraryHelper::createUserAsset);
    // a material offered while a folder inside "Materials" is shown is placed in that
    // folder. extra: the caller's settings panel, or null.
    void createUserAsset(Library::AssetType type, const std::string& name, const Library::SerializeFunction& serialize,
                         const Library::ThumbnailFunction& thumbnail, AutoWindow* extra);

    bool isDraggable(float x, float y) const override;
    SmartReference<DragPayload> getDragPayload(float x, float y) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    // ---- Workspace state ----
    void serialize(Workspace::LibraryDesc& desc) const;
    void deserialize(const Workspace::LibraryDesc& desc);

    // The editor makes its library windows ("library0".."library7") as browsers of the
    // program's library and keeps their state in workspaces. Before the editor's init.
    static void registerWithEditor();

    // ---- State the tiles, the panes and tests read ----
    LibraryEntry* getRoot() const { return mRoot.get(); }
    LibraryEntry* getCurrent() const { return mCurrent; }
    LibraryEntry* getActiveFolder() const { return mActiveFolder; }
    const std::vector<SmartReference<LibraryItem>>& getItems() const { return mItems; }
    const std::vector<SmartReference<LibraryItem>>& getSelection() const { return mSelection; }
    const std::vector<SmartReference<LibraryEntry>>& getHistory() const { return mHistory; }
    int32_t getHistoryIndex() const { return mHistoryIndex; }
    uint64_t getAppliedItemSize() const { return mAppliedItemSize; }
    // The slider's choice; the tiles are rebuilt when it differs from the applied one.
    void setItemSize(uint64_t size);
    LibraryItemWindow* getItemWindow() const { return mItemWindow; }
    ScrollBox* getItemScroll() const { return mItemScroll; }
    LibraryOutline* getOutline() const { return mOutline; }
    SearchBar* getSearchBar() const { return mSearchBar; }
    Separator* getSeparator() const { return mSeparator; }
    Button* getDeleteFolderButton() const { return mDeleteFolderButton; }
    ListBox* getMenuButton() const { return mMenuButton; }
    const std::vector<std::string>& getSceneAssets() const { return mSceneAssets; }

    bool mLocalFilter = false;
    bool mRemoteFilter = false;
    bool mUpdateFilter = false;
    bool mFirstPartyFilter = false;
    bool mThirdPartyFilter = false;
    bool mSceneFilter = false;
    std::array<int32_t, kMarkerCount> mUserFilters{};

private:
    void buildToolBar();
    void buildFilterBar();
    void separatorDragged(float distance);
    // The library menu's hard resets: asked first, then the library folder (or the user
    // folder) is wiped and indexed again and every browser window reset.
    void hardReset(bool user);
    void itemSizeChanged();
    void sceneFilterChanged();
    void searchChanged();
    void searchEscape();
    void markerPicked(LibraryItem* item, int marker);
    bool anyFilterOn() const;
    // Entries of the history that left the tree are dropped (the index follows).
    void pruneHistory();
    // Closes and forgets the suggestion menu; the search bar's highlight goes.
    void closeSearchPopup();
    void openSearchPopup();

    Library* mLibrary = nullptr;
    SmartReference<LibraryEntry> mRoot;
    Window* mToolBar = nullptr;
    Window* mFilterBar = nullptr;
    Separator* mSeparator = nullptr;
    float mSeparatorOffset = 0.0f;
    LibraryOutline* mOutline = nullptr;
    LibraryItemWindow* mItemWindow = nullptr;
    ScrollBox* mOutlineScroll = nullptr;
    ScrollBox* mItemScroll = nullptr;
    SearchBar* mSearchBar = nullptr;
    Button* mRootButton = nullptr;
    Button* mBackButton = nullptr;
    Button* mForwardButton = nullptr;
    Button* mParentButton = nullptr;
    Button* mOpenButton = nullptr;
    Button* mDownloadButton = nullptr;
    Button* mDeleteButton = nullptr;
    Button* mNewFolderButton = nullptr;
    Button* mDeleteFolderButton = nullptr;
    ListBox* mMenuButton = nullptr;
    Slider* mSizeSlider = nullptr;
    LibraryEntry* mCurrent = nullptr;
    LibraryEntry* mActiveFolder = nullptr;
    std::vector<SmartReference<LibraryItem>> mItems;  // the shown tiles, in display order
    std::vector<SmartReference<LibraryItem>> mSelection;
    std::vector<std::string> mSceneAssets;
    std::vector<std::string> mSuggestions;
    SmartReference<SearchMenu> mSearchPopup;
    // A closed menu lives until its close is carried out (the next tick), and while its
    // own item runs.
    SmartReference<SearchMenu> mRetiredPopup;
    float mItemSize = 2.0f;  // the slider's value
    uint64_t mAppliedItemSize = 2;
    int32_t mHistoryIndex = 0;
    std::vector<SmartReference<LibraryEntry>> mHistory;
    uint64_t mLibraryVersion = 0;
    uint64_t mDownloadCount = 0;
    Library::Node* mShownRootNode = nullptr;  // the library root the entry tree mirrors
};

// The shared suggestion lists, rebuilt completely by every updateSearchList.
extern std::vector<TagEntry> sSearchTags;
extern std::vector<std::string> sSearchTerms;

}  // namespace qorv
