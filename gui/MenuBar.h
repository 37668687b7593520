#pragma once

// The application's menu bar: a row of captions, each owning a drop-down menu. It opens
// its menus below the captions, switches between them while one is open, and passes
// global keys to all of them so that menu shortcuts work while the menus are closed.

#include "gui/Menu.h"

#include <vector>

namespace qorv {

class MenuBar : public Control {
public:
    struct MenuRef {
        float x = 0.0f;  // left edge of the caption cell from the bar's left edge
        float width = 0.0f;
        SmartReference<Menu> menu;  // its caption is the menu's text
    };

    MenuBar();

    // The new menu (the bar keeps it) in a cell after the last one.
    Menu* addMenu(const char* caption);
    bool anyMenusOpen() const;
    bool menuIsOpen(const SmartReference<Menu>& menu) const;
    void openMenu(const MenuRef& ref);
    // Opens (or with toggle closes) the menu of the cell under the world point (x, y).
    void pickMenu(float x, float y, bool toggle);
    int pickHover(float x, float y) const;  // −1 outside the bar or any cell
    const std::vector<MenuRef>& getMenus() const { return mMenus; }
    int getHoverIndex() const { return mHoverIndex; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void globalInputKey(const Input& input) override;

private:
    int cellAt(float x, float y) const;

    std::vector<MenuRef> mMenus;
    SmartReference<GUITexture> mBarImage, mOpenImage, mHoverImage;
    int mHoverIndex = -1;
};

}  // namespace qorv
