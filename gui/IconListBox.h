#pragma once

// The list box for items with pictures (texture and material presets): the box shows the
// chosen item's icon and name, and the menu shows the icons at the largest of three cell
// sizes (large, medium, small) that fits below the box on the screen.

#include "gui/GUIDraw.h"
#include "gui/ListBox.h"

namespace qorv {

class IconListBox : public ListBox {
public:
    enum MenuSize { Large = 0, Medium = 1, Small = 2 };

    IconListBox();

    using ListBox::addItem;
    void addItem(const char* text, SmartReference<GUITexture> icon);
    void addItem(const char* text, const SmartReference<TextureResource>& icon)
    {
        addItem(text, GUIDraw::wrapTexture(icon));
    }
    // The chosen item's icon size in the box, and the menu's icon cell size for now.
    void setIconSize(float w, float h, float menuW, float menuH);
    void setLargeMenuSize(float w, float h) { setMenuSize(Large, w, h); }
    void setMediumMenuSize(float w, float h) { setMenuSize(Medium, w, h); }
    void setSmallMenuSize(float w, float h) { setMenuSize(Small, w, h); }
    float getIconWidth() const { return mIconWidth; }
    float getIconHeight() const { return mIconHeight; }

    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;

private:
    void setMenuSize(MenuSize size, float w, float h) { mMenuIconWidths[size] = w, mMenuIconHeights[size] = h; }

    SmartReference<GUITexture> mIconBoxImage, mIconBoxHoverImage;
    float mIconWidth = 0.0f, mIconHeight = 0.0f;
    float mMenuIconWidths[3] = {0.0f, 0.0f, 0.0f};
    float mMenuIconHeights[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace qorv
