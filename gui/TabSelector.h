#pragma once

// A one-row tab bar: equal-width buttons with captions, one of them selected, and a
// callback fired when the user clicks a tab (also the tab already selected). Setting the
// selection in code fires nothing.
//
// Main thread only.

#include "gui/Control.h"

#include <string>
#include <vector>

namespace qorv {

class TabSelector : public Control {
public:
    struct Tab {
        std::string caption;
    };

    TabSelector();

    // Fired with the selector after a click chose a tab.
    ControlCallback callback;

    // False (nothing changes) for an index outside the tabs.
    bool selectTab(int index);
    // A null caption adds nothing.
    void addTab(const char* caption);
    // Removes a valid index; the selected index then steps down by one unless it is 0,
    // whichever tab went.
    void removeTab(int index);
    void clear() override;
    int getSelectedTab() const { return mSelected; }
    // Null outside the tabs.
    const char* getTab(int index) const;
    int getTabCount() const { return int(mTabs.size()); }

    // Height of the button art; with tabs, the captions' widths plus "____" each.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // Left button: the tab under the pointer becomes the selection and the callback
    // fires; right of the last tab nothing happens.
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;

private:
    std::vector<Tab> mTabs;
    int mSelected = 0;
    SmartReference<GUITexture> mButton;
    SmartReference<GUITexture> mButtonPressed;
};

}  // namespace qorv
