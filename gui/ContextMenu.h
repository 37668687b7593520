#pragma once

#include "gui/Menu.h"

namespace qorv {

// A menu opened at a point of a control (right-click menus, button callbacks).
class ContextMenu : public Menu {
public:
    ContextMenu() : Menu(false) {}
    ~ContextMenu() override;
    // Opens for the point (x, y) in the local space of control, which must be in a GUI tree.
    void open(float x, float y, Control* control);
    void getClickOrigin(float& x, float& y) const { x = mClickOriginX, y = mClickOriginY; }

private:
    float mClickOriginX = 0.0f, mClickOriginY = 0.0f;
};

}  // namespace qorv
