#pragma once

// Drop-down and pop-up menus: a vertical list of items (caption, icon, check mark,
// shortcut, submenu, enabled predicate, callback). An open menu lives in a UI frame of
// its own so that it can reach beyond the window it was opened from; submenus open in
// further frames beside their item. Closing is two-phase (a request, carried out on the
// next tick) so that a menu is never destroyed inside its own event handling.

#include "app/KeyBind.h"
#include "core/Function.h"
#include "gui/Window.h"

#include <vector>

namespace qorv {

class GUITexture;
class UIFrame;

class Menu : public Window {
public:
    struct MenuItem : public SmartReferenceObject {
        ~MenuItem() override = default;
        std::string caption;  // empty for a separator
        uint64_t id = 0;
        ControlCallback callback;
        Function<bool(int)> checkedFunc;
        Function<bool(int)> enabledFunc;
        SmartReference<Menu> submenu;
        KeyBind keyBind;
        float top = 0.0f;  // distance of the top edge below the menu's top edge
        float height = 0.0f;
        bool checked = false;
        bool checkable = false;
        SmartReference<GUITexture> icon;
    };
    enum CheckMarkMode { Independent = 0, Exclusive = 1 };

    explicit Menu(bool isSubmenu = false);
    ~Menu() override;

    // Appends an item and returns its index; without an id the id is the index.
    unsigned addItem(const char* caption, uint64_t id, ControlCallback cb, KeyBind bind = KeyBind(),
                     bool checkable = false, SmartReference<GUITexture> icon = nullptr);
    unsigned addItem(const char* caption, ControlCallback cb = ControlCallback(), KeyBind bind = KeyBind(),
                     bool checkable = false, SmartReference<GUITexture> icon = nullptr);
    unsigned addItem(const std::string& caption, ControlCallback cb = ControlCallback(), KeyBind bind = KeyBind(),
                     bool checkable = false, SmartReference<GUITexture> icon = nullptr);
    unsigned addSeparator();
    // The new submenu (owned by its item); "Submenu" when the caption is empty.
    Menu* addSubmenu(const char* caption, SmartReference<GUITexture> icon = nullptr);
    void clearItems();
    MenuItem* getItem(int index) const;  // null when out of range
    unsigned getItemCount() const { return unsigned(mItems.size()); }
    int getHighlightedItem() const { return mHighlightedItem; }
    void checkItem(int index, bool checked);
    void uncheckAll();
    bool anySelected() const;  // stored marks only; predicates are not asked
    void setCheckedFunc(int index, const Function<bool(int)>& f);
    void setEnabledFunc(int index, const Function<bool(int)>& f);
    void setCheckMarkMode(CheckMarkMode mode) { mCheckMarkMode = mode; }
    CheckMarkMode getCheckMarkMode() const { return mCheckMarkMode; }
    void setCloseOnSelect(bool on) { mCloseOnSelect = on; }
    void setHideLeftGutter(bool on) { mHideLeftGutter = on; }
    void setIconBorder(bool on) { mIconBorder = on; }
    void setKeyboardNavigable(bool on) { mKeyboardNavigable = on; }
    bool isKeyboardNavigable() const { return mKeyboardNavigable; }
    void setPreferredWidth(float w) { mPreferredWidth = w; }
    void setFixedIconSize(float w, float h) { mFixedIconWidth = w, mFixedIconHeight = h; }
    void recalculateElementBounds();

    // Opens the menu with its top-left corner at the screen point (x, y), y up.
    void moveTo(float x, float y);
    // First call requests the close; the next one (normally the next tick) carries it out.
    void close();
    bool isOpen() const { return mFrame != nullptr; }
    bool isClosePending() const { return mClosePending; }
    UIFrame* getMenuFrame() const { return mFrame; }
    Menu* getParentMenu() const { return mParentMenu; }
    // Chooses an item: false when out of range, disabled or missing.
    bool selectItem(int index, bool invoke);
    void highlightItem(int index, bool openSubmenu);
    int findItem(float localY) const;  // −1 for separators and misses
    bool isStealingDrag() const { return mStealsDrag; }

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool stealsMouseDrag() const override { return mStealsDrag; }
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;
    void setMouseOver(bool over) override;
    void onDestroy() override;

    Function<void()> onClose;
    Function<void()> onOpen;  // run by moveTo before a closed menu opens

private:
    float defaultItemHeight(const char* caption, float standard) const;
    bool itemEnabled(int index) const;
    bool itemChecked(int index) const;
    bool anySubmenuOpen() const;

    SmartReference<GUITexture> mFrameImage, mHighlightImage, mHighlightClickImage, mSeparatorImage,
        mSubmenuArrowImage, mCheckMarkImage, mIconBorderImage;
    int mHighlightedItem = -1;
    CheckMarkMode mCheckMarkMode = Independent;
    std::vector<SmartReference<MenuItem>> mItems;
    float mPreferredWidth = 0.0f;
    bool mPressed = false;
    bool mHideLeftGutter = false;
    bool mIconBorder = false;
    bool mCloseOnSelect = true;
    bool mStealsDrag = true;
    bool mKeyboardNavigable = false;
    bool mClosePending = false;
    UIFrame* mFrame = nullptr;
    Menu* mParentMenu = nullptr;
    float mFixedIconWidth = 0.0f, mFixedIconHeight = 0.0f;
};

}  // namespace qorv
