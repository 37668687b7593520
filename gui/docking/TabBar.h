#pragma once

// The tab strip owners use (window stacks, the workspace bar): a TabShelf between two
// scroll buttons over the bar background, with in-place renaming of a tab and the
// shelf's events turned into callbacks. The bar never renames a tab itself: onRename
// hands the old and new names to the owner. Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"

#include <string>

namespace qorv {

class Button;
class GUITexture;
class Tab;
class TabShelf;
class TextBox;

class TabBar : public Control {
public:
    TabBar();
    ~TabBar() override;

    // Adds a tab with the bar's text colours and selects it.
    void addTab(const std::string& name, const std::string& key);
    void showTab(const std::string& name);
    void showTabByKey(const std::string& key);
    void hideTab(const std::string& name);
    void selectTab(const std::string& key);
    void deselectTab();
    Tab* getTabAt(float x, float y) const;
    Tab* getSelectedTab() const;
    void removeSelectedTab();
    void removeAllTabs();
    bool hasTab(const std::string& key, bool visibleOnly) const;
    unsigned getNumTabs() const;
    unsigned getNumVisible() const;
    void resetPosition();
    void resetDragState();
    std::string getTabListString() const;
    void setTabImages(GUITexture* normal, GUITexture* selected, GUITexture* hover);
    void setTabTextColors(const vec4& normal, const vec4& hover, const vec4& selected);
    void setAllowRename(bool allow) { mAllowRename = allow; }

    void handleMouseUp();
    void handleMouseDown();
    void handleMouseDrag();
    void handleDoubleClick();
    void handleDoubleClick(Tab* tab);
    // Opens the rename box over the tab, focused, with the whole name selected.
    void handleTabRename(Tab* tab);

    TabShelf* getShelf() const { return mShelf; }
    Button* getScrollLeftButton() const { return mScrollLeft; }
    Button* getScrollRightButton() const { return mScrollRight; }
    TextBox* getRenameBox() const { return mRenameBox.get(); }

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;

    Function<void()> onMouseDown;
    Function<void()> onMouseUp;
    Function<void()> onMouseDrag;
    Function<void()> onDoubleClick;
    Function<void(const Tab*)> onTabSelected;
    Function<void()> onTabDragOut;
    Function<void(const std::string&, const std::string&)> onRename;  // old name, new name

private:
    void confirmRename();

    TabShelf* mShelf = nullptr;  // children: the bar holds the references
    Button* mScrollLeft = nullptr;
    Button* mScrollRight = nullptr;
    SmartReference<GUITexture> mBackground;
    SmartReference<TextBox> mRenameBox;  // a child only while renaming
    std::string mRenameText;
    bool mAllowRename = false;
    vec4 mTextColor, mTextHoverColor, mTextSelectedColor;
};

}  // namespace qorv
