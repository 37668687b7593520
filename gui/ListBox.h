#pragma once

// The drop-down chooser of the settings panels: an optional label, a box showing the
// chosen item and an arrow. A press opens a menu of the items below (or above) the box;
// choosing one stores its index in the bound value (−1 for none).

#include "gui/ContextMenu.h"
#include "gui/ValueTracker.h"

#include <string>
#include <vector>

namespace qorv {

class ListBox : public ValueTracker {
public:
    enum MenuAlignment { Left = 0, Right = 1 };

    explicit ListBox(const char* label = nullptr);

    void addItem(const char* text);
    void addItem(const char* text, ControlCallback callback);
    void addItem(const char* text, uint64_t id);
    void clearItems();
    unsigned getItemCount() const { return mMenu->getItemCount(); }
    SmartReference<Menu> getMenu() const { return mMenu; }
    int getSelectedItem() const;
    std::string getSelectedItemName() const;
    bool getSelectedItemID(uint64_t& id) const;
    bool selectItem(int index, bool invoke);
    int selectItemByName(const char* name, bool invoke);  // its index, or −1
    int selectItemByID(uint64_t id, bool invoke);
    void selectNone();
    void updateCheckMarks();
    void setEnabledFunc(int index, const Function<bool(int)>& f) { mMenu->setEnabledFunc(index, f); }
    void setEnabledFuncByName(const char* name, const Function<bool(int)>& f);
    void setEnabledFuncByID(uint64_t id, const Function<bool(int)>& f);
    void setIconMode(int mode);
    void setFixedWidth(float w) { mFixedWidth = w; }
    float getFixedWidth() const { return mFixedWidth; }
    void setFixedHeight(float h) { mFixedHeight = h; }
    void setTextColor(const vec4& c) { mTextColor = c; }
    void setHoverTextColor(const vec4& c) { mHoverTextColor = c; }
    void setDisabledTextColor(const vec4& c) { mDisabledTextColor = c; }
    const vec4& getDisabledTextColor() const { return mDisabledTextColor; }
    void setBackground(const SmartReference<GUITexture>& t) { mBoxImage = t; }
    void setHoverBackground(const SmartReference<GUITexture>& t) { mBoxHoverImage = t; }
    void setMenuAlignment(MenuAlignment a) { mMenuAlignment = a; }
    void setTextAsSelection(bool on) { mTextAsSelection = on; }
    void setBoxless(bool on) { mBoxless = on; }
    void setSelectOnValueChange(bool on) { mSelectOnValueChange = on; }
    bool isBoxHover() const { return mBoxHover; }

    // The menu's item handler; userData is the list box.
    static void itemSelect(Control* sender, void* listBox);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void globalInputKey(const Input& input) override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;
    void newValueTracked() override { updateCheckMarks(); }

    ControlCallback openCallback;  // a press is about to open the menu
    ControlCallback selectCallback;  // after an item was chosen
    // Before the value is written: the values the binding held and the new index.
    Function<void(std::vector<int>, int)> selectFunction;
    Function<ContextMenu*()> contextMenuFunction;

protected:
    // Opening steps shared with the icon list box. beginOpen: false when the press opens
    // nothing (the label part, another button, disabled, the menu was open and is now
    // closed, or no items after openCallback). placeMenu: the menu's local top-left
    // below the box, or above it near the bottom of the screen; true when a menu below
    // the box would run past the work area. openMenu: moves the menu there.
    bool beginOpen(MouseButton button, float x, float y);
    bool placeMenu(UIFrame* frame, float& mx, float& my) const;
    void openMenu(UIFrame* frame, float mx, float my, bool keyboard);
    void toScreen(UIFrame* frame, float px, float py, int32_t& ox, int32_t& oy) const;
    float labelWidth() const;
    // Drops trailing bytes until the text fits the width (no ellipsis).
    static std::string fitted(const Font& font, std::string text, float width);
    const std::string* shownCaption() const;

    SmartReference<Menu> mMenu;
    SmartReference<GUITexture> mIconImage, mBoxImage, mBoxHoverImage;
    bool mBoxless = false;
    float mFixedWidth = -1.0f;
    float mFixedHeight;
    bool mBoxHover = false;
    bool mTextAsSelection = false;
    MenuAlignment mMenuAlignment = Left;
    bool mSelectOnValueChange = true;
    vec4 mTextColor, mHoverTextColor, mDisabledTextColor;
};

}  // namespace qorv
