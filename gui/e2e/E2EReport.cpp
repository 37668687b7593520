/*
 * Turns controls and menus into JSON text with rectangles in pixels, y down, offset by the frame's
 * root origin. Menu rows are derived from the menu's own rectangle, so both share one origin.
 * Value reports go out only on a change, with the caller's map as the memory.
 */
#include "gui/e2e/E2EReport.h"

#include "gui/Control.h"
#include "gui/Menu.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"

#include <cmath>
#include <cstdio>

namespace qorv::e2e {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Control characters are dropped, not escaped, so a line break between a and b yields
        // "ab". Without the cast, bytes above 0x7F would be negative where char is signed and
        // would be lost too.
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

std::string quotedList(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + quoted(texts[i]);
    return out + "]";
}

// The fallback serves a control that has no frame. One of the two must exist, because the frame is
// used unchecked.
std::string rootRect(const Control& control, const UIFrame* fallback)
{
    const UIFrame* frame = control.getFrame() ? control.getFrame() : fallback;
    const float ppp = frame->getPointToPixelMultiplier();
    const float viewHeight = float(frame->getViewHeight());
    int32_t ox = 0, oy = 0;
    rootOrigin(frame, ox, oy);
    const GUIRect r = control.getWorldBounds();
    char buffer[96];
    // Control points run upwards, so the top edge y1 is measured from the view's top: with height
    // 600, y1 550 and 2 pixels per point, (600 - 550) * 2 = 100.
    std::snprintf(buffer, sizeof(buffer), "[%d,%d,%d,%d]", ox + int(std::lround(r.getX0() * ppp)),
                  oy + int(std::lround((viewHeight - r.getY1()) * ppp)), int(std::lround(r.getWidth() * ppp)),
                  int(std::lround(r.getHeight() * ppp)));
    return buffer;
}

namespace {

// Searches depth first and returns the first menu that has a frame. A hidden control rules out its
// whole subtree, and the search never goes below a menu.
const Menu* openMenuBelow(const Control* root)
{
    if (!root || root->getHidden())
        return nullptr;
    if (const auto* menu = dynamic_cast<const Menu*>(root))
        return menu->getFrame() ? menu : nullptr;
    for (const SmartReference<Control>& child : root->getChildren())
        if (const Menu* found = openMenuBelow(child.get()))
            return found;
    return nullptr;
}

}  // namespace

std::vector<const Menu*> openMenus()
{
    std::vector<const Menu*> menus;
    for (const UIFrame* frame : UIFrame::getFrames())
        if (const Menu* menu = frame ? openMenuBelow(frame->getRoot()) : nullptr)
            menus.push_back(menu);
    return menus;
}

std::vector<MenuItemRect> menuItemRects(const Menu& menu)
{
    std::vector<MenuItemRect> items;
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Reading the numbers back from rootRect gives the rows the same rounding as the menu's
    // reported rectangle.
    if (!menu.getFrame() || std::sscanf(rootRect(menu, nullptr).c_str(), "[%d,%d,%d,%d]", &x, &y, &w, &h) != 4)
        return items;
    const float ppp = menu.getFrame()->getPointToPixelMultiplier();
    for (unsigned i = 0; i < menu.getItemCount(); ++i) {
        const Menu::MenuItem* item = menu.getItem(int(i));
        // Items without a caption are left out but still count, so the reported index stays valid
        // for getItem.
        if (!item || item->caption.empty())
            continue;
        char rect[64];
        // An item's top is added downwards from the menu's top, so it needs no flip: y 100, top 20
        // and 2 pixels per point give 140.
        std::snprintf(rect, sizeof(rect), "[%d,%d,%d,%d]", x, y + int(std::lround(item->top * ppp)), w,
                      int(std::lround(item->height * ppp)));
        items.push_back({item->caption, rect, int(i), bool(item->submenu)});
    }
    return items;
}

bool menuItemEnabled(const Menu& menu, int index)
{
    const Menu::MenuItem* item = menu.getItem(index);
    // An item without an enabledFunc counts as disabled, as does an index with no item.
    return item && item->enabledFunc && item->enabledFunc(index);
}

void emitValueChanged(std::map<std::string, std::string>& last, const std::string& name, const std::string& value)
{
    // A new name starts as an empty string, so its first non-empty value is reported. The value is
    // inserted as is and must already be valid JSON.
    std::string& was = last[name];
    if (was == value)
        return;
    was = value;
    emit("{\"ctl\":" + quoted(name) + ",\"value\":" + value + "}");
}

}  // namespace qorv::e2e
