#pragma once

// The "Scene" tool window (id "scene"): a row of add-object buttons, a search bar with a
// kind filter, the scene outline in a scroll box, a separator, and the properties
// window behind a lock wall in a second scroll box. It owns the search-suggestion
// pop-up, keeps the outline's height in workspaces ("outlineSize"), restores the
// selection by object id across undo and redo, and handles the scene keys while it has
// the keyboard.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Button;
class LockableControl;
class Menu;
class MenuButton;
class PropertiesWindow;
class SceneOutline;
class ScrollBox;
class SearchBar;
class SearchMenu;
class Separator;

class SceneWindow : public AutoWindow {
public:
    static constexpr float kMinWidth = 300.0f, kMinHeight = 210.0f;
    static constexpr float kDefaultWidth = 300.0f, kDefaultHeight = 410.0f;
    static constexpr float kDragScrollSpeed = 15.0f;

    SceneWindow();
    ~SceneWindow() override;

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    bool focusedInputKey(const Input& input) override;
    void serializeWorkspaceAux(std::vector<WorkspaceAux>& out) const override;
    void deserializeWorkspaceAux(const std::vector<WorkspaceAux>& in) override;

    // The outline's deleteSelection, then a change and a history push are requested.
    virtual void deleteSelection();
    // Before an undo or redo rebuilds the scene: remembers the selection's ids.
    virtual void sceneRevert();
    // After the scene was replaced: selects the remembered ids that still exist.
    virtual void sceneChanged();

    static void onDelete(Control* control, void* window);

    // Rebuilds the suggestion pop-up for the typed text, or closes it.
    void updateSearchList(const std::string& text);
    void closeSearchPopup();

    SceneOutline* getOutline() const { return mOutline.get(); }
    PropertiesWindow* getPropertiesWindow() const { return mProperties.get(); }
    LockableControl* getLockWall() const { return mLockWall.get(); }
    ScrollBox* getOutlineBox() const { return mOutlineBox.get(); }
    ScrollBox* getPropertiesBox() const { return mPropertiesBox.get(); }
    SearchBar* getSearchBar() const { return mSearchBar.get(); }
    MenuButton* getFilterButton() const { return mFilterButton.get(); }
    SearchMenu* getSearchPopup() const { return mPopup.get(); }
    // The pop-up's item captions, in order (empty while closed).
    std::vector<std::string> getSuggestions() const;
    const std::vector<uint64_t>& getSavedSelection() const { return mSavedSelection; }
    float getDragSpeed() const { return mDragSpeed; }
    float getOutlineHeight() const;
    void setOutlineHeight(float height);

private:
    std::vector<std::string> searchTerms() const;
    void searchCancelled();
    void onDragPosition(float x, float y);

    SmartReference<SceneOutline> mOutline;
    SmartReference<ScrollBox> mOutlineBox;
    SmartReference<ScrollBox> mPropertiesBox;
    SmartReference<Separator> mSeparator;
    SmartReference<SearchBar> mSearchBar;
    SmartReference<SearchMenu> mPopup;
    // A closed pop-up kept until the next frame: it may be closed from its own handler.
    SmartReference<SearchMenu> mRetiredPopup;
    std::vector<uint64_t> mSavedSelection;
    float mDragSpeed = 0.0f;
    bool mLaidOut = false;
    // The outline height a workspace asked for, kept until the first real layout uses it
    // in place of the even split (0: none asked).
    float mRequestedOutlineHeight = 0.0f;
    SmartReference<PropertiesWindow> mProperties;
    SmartReference<LockableControl> mLockWall;
    SmartReference<MenuButton> mFilterButton;
    std::vector<SmartReference<GUITexture>> mIcons;
};

}  // namespace qorv
