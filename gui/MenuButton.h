#pragma once

// A drop-down chooser button: a press opens a context menu of items under (or above)
// the button; the chosen item's index goes to a value tracker that owners bind to an
// int. The button can show the chosen item's icon and stays lit while its menu is open.

#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/ValueTracker.h"

namespace qorv {

class MenuButton : public Button {
public:
    explicit MenuButton(const char* caption = nullptr);

    // An item whose choice stores its index (the button's item handler).
    void addItem(const char* text, const SmartReference<GUITexture>& icon = nullptr);
    // A checkable item with its own callback; it does not update the index by itself.
    void addItem(const char* text, const SmartReference<GUITexture>& icon, ControlCallback callback);
    void clearItems();
    void uncheckAll();
    void setCheckable(bool on);
    int getIndex() const { return indexTracker->getConverter().toInt(); }
    void setIndex(int index, bool notify);
    void updateIcon();
    void trackLambda(const Function<int()>& getter, const Function<void(int)>& setter);
    SmartReference<ContextMenu> getMenu() const { return menu; }
    void setShowSelectedIcon(bool on) { showSelectedIcon = on; }
    void setLitWhileOpen(bool on) { litWhileOpen = on; }

    static void menuItemSelected(Control* control, void* user);

    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void animateSelf() override;
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;

    ControlCallback selectCallback;  // run by setIndex when asked to notify
    Function<void(const char*)> fileDropFunction;
    ControlCallback openCallback;  // a press is about to open the menu

private:
    bool checkable = true;
    SmartReference<ContextMenu> menu;
    SmartReference<ValueTracker> indexTracker;
    bool showSelectedIcon = false;
    bool litWhileOpen = true;
};

}  // namespace qorv
