#pragma once

// The pieces of the JSON lines the end-to-end programs report their windows in: strings,
// control rectangles in the desktop's pixels, and values told only when they change.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {
class Control;
class Menu;
class UIFrame;
}  // namespace qorv

namespace qorv::e2e {

// `text` as a JSON string: quotes and backslashes escaped, control characters dropped.
std::string quoted(const std::string& text);

// ["A","B",...]: the texts as a JSON array of strings.
std::string quotedList(const std::vector<std::string>& texts);

// "[x,y,w,h]": the control's bounds in pixels, its top-left corner on the desktop's root
// window, so that outside programs can click it. A control not yet in a frame is
// measured in `fallback`, which must then be given.
std::string rootRect(const Control& control, const UIFrame* fallback);

// The open menus on the desktop frames, in the frames' order.
std::vector<const Menu*> openMenus();

// An item of an open menu with a caption (no separator), its rectangle as rootRect's
// and its index in the menu.
struct MenuItemRect {
    std::string caption;
    std::string rect;
    int index = 0;
    bool submenu = false;
};
std::vector<MenuItemRect> menuItemRects(const Menu& menu);

// Whether the menu's item is enabled, as the menu counts it (an item without its
// predicate is not).
bool menuItemEnabled(const Menu& menu, int index);

// {"ctl":NAME,"value":VALUE} (VALUE already JSON) when it differs from `last[name]`,
// which then holds it.
void emitValueChanged(std::map<std::string, std::string>& last, const std::string& name, const std::string& value);

}  // namespace qorv::e2e
