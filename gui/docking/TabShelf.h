#pragma once

// The scrolling row of tabs inside a TabBar: lays the tabs out side by side, selects
// one, reorders them while one is dragged along the row, and reports when a dragged tab
// leaves the row. Tabs sit at y 0, as high as the tab art; hiding, showing and removing
// leave gaps of 1 point, new and dragged tabs go flush. Owners normally use TabBar.
// Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "gui/Control.h"
#include "gui/GUIRect.h"

#include <string>
#include <vector>

namespace qorv {

class GUITexture;
class Tab;

class TabShelf : public Control {
public:
    static constexpr float kDoubleClickTime = 0.33f;
    // How far beyond the shelf a dragged tab may go before it counts as dragged out.
    static constexpr float kDragOutX = 25.0f;
    static constexpr float kDragOutY = 15.0f;

    TabShelf();
    ~TabShelf() override;

    void addTab(const std::string& name, const std::string& key, const vec4& normal, const vec4& hover,
                const vec4& selected);
    // Selection by these operations runs no callback.
    void selectTab(const std::string& key);
    void deselectTab();
    void showTab(const std::string& name);
    void showTabByKey(const std::string& key);
    void hideTab(const std::string& name);
    void removeSelectedTab();
    void removeAllTabs();
    // (x, y) in frame space; the last tab containing it, or null.
    Tab* getTabAt(float x, float y) const;
    Tab* getSelectedTab() const;
    bool hasTab(const std::string& key, bool visibleOnly) const;
    unsigned getNumTabs() const { return unsigned(mTabs.size()); }
    unsigned getNumVisible() const;
    float getFullTabsWidth() const;
    // Names of the visible tabs from left to right, each followed by ";".
    std::string getTabListString() const;
    // The tab before / after the selected one in insertion order (not selected); null
    // without tabs.
    Tab* cyclePrevTab() const;
    Tab* cycleNextTab() const;
    void scroll(float delta);
    void scrollToSelected();
    void resetPosition();
    void resetDragState() { mDragging = false; }
    void setTabImages(GUITexture* normal, GUITexture* selected, GUITexture* hover);
    const std::vector<Tab*>& getTabs() const { return mTabs; }

    // The per-tab handlers addTab installs; x and y in frame space.
    void handleTabUp(Tab* tab);
    void handleTabDown(Tab* tab, MouseButton button, float x, float y);
    void handleTabDrag(Tab* tab, float x, float y);
    // x in the shelf's space.
    void repositionTab(Tab* tab, float x);
    void handleTabDoubleClick(Tab* tab);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void drawSelfPost() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;

    Function<void()> onMouseUp;
    Function<void()> onMouseDown;
    Function<void()> onTabDrag;
    Function<void()> onDoubleClick;
    Function<void(Tab*)> onTabDoubleClick;
    Function<void(const Tab*)> onTabSelected;
    Function<void()> onTabDragOut;

private:
    float tabHeight() const;
    Tab* firstWithName(const std::string& name) const;
    Tab* firstWithKey(const std::string& key) const;
    // Index in mTabs of the first selected tab; the tab count when none is.
    size_t selectedIndex() const;
    Tab* leftmostVisible() const;
    void shiftTabsRightOf(float x, float dx, const Tab* except);

    std::vector<Tab*> mTabs;  // insertion order; the children hold the references
    float mDownX = 0.0f, mDownY = 0.0f;
    float mLastX = 0.0f;
    GUIRect mHomeSlot;
    bool mDragging = false;
    float mDoubleClickTimer = 0.0f;
    double mDoubleClickEvent = 0.0;  // the event time of the press that set the timer
    SmartReference<GUITexture> mNormalTexture, mSelectedTexture, mHoverTexture;
};

}  // namespace qorv
