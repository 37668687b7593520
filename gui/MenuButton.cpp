/*
 * Turns a button press into an open context menu and the item picked there into an index. A press
 * runs openCallback, copies the index into the menu's check marks, works out where the menu fits
 * on the screen and opens it. A choice comes back through menuItemSelected, which reads the
 * checked item and hands its position to setIndex, and that stores it and notifies. The tracker
 * holds the index that counts; the marks and the icon are refreshed from it.
 */
#include "gui/MenuButton.h"

#include "app/Input.h"
#include "gui/DragPayloadFiles.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowStack.h"

namespace qorv {

MenuButton::MenuButton(const char* caption) : Button(caption), menu(new ContextMenu()), indexTracker(new ValueTracker())
{
    menu->setCheckMarkMode(Menu::Exclusive);
    menu->setHideLeftGutter(true);
}

void MenuButton::addItem(const char* text, const SmartReference<GUITexture>& icon)
{
    addItem(text, icon, ControlCallback(&MenuButton::menuItemSelected, this));
}

void MenuButton::addItem(const char* text, const SmartReference<GUITexture>& icon, ControlCallback callback)
{
    menu->addItem(text, callback, KeyBind(), true, icon);
}

void MenuButton::clearItems()
{
    menu->clearItems();
    indexTracker->getConverter().fromInt(-1);
}

void MenuButton::uncheckAll()
{
    menu->uncheckAll();
    indexTracker->getConverter().fromInt(-1);
}

void MenuButton::setCheckable(bool on)
{
    if (on == checkable)
        return;
    checkable = on;
    // In Exclusive mode, checking index −1 matches no item and so clears the marks.
    if (!on)
        menu->checkItem(-1, true);
}

void MenuButton::setIndex(int index, bool notify)
{
    // The early return needs checkable: without marks, picking the same item again must still
    // notify.
    if (checkable && index == getIndex())
        return;
    indexTracker->getConverter().fromInt(index);
    if (checkable)
        menu->checkItem(index, true);
    if (notify)
        selectCallback(this);
    updateIcon();
}

void MenuButton::updateIcon()
{
    if (!showSelectedIcon)
        return;
    // Index −1 gives no item, and the button then keeps its present icon.
    if (const Menu::MenuItem* item = menu->getItem(getIndex()))
        setIcon(item->icon.get());
}

void MenuButton::trackLambda(const Function<int()>& getter, const Function<void(int)>& setter)
{
    indexTracker->trackLambda(getter, setter);
    menu->checkItem(getIndex(), true);
}

void MenuButton::menuItemSelected(Control* control, void* user)
{
    auto* self = static_cast<MenuButton*>(user);
    Menu* m = dynamic_cast<Menu*>(control);
    if (!m)
        m = self->menu.get();
    int choice = -1;
    // The menu marks the chosen item before this handler runs, so the first checked item is the
    // choice.
    for (unsigned i = 0; i < m->getItemCount() && choice < 0; ++i)
        if (m->getItem(int(i))->checked)
            choice = int(i);
    if (choice < 0)
        return;
    if (!self->checkable)
        m->uncheckAll();
    self->setIndex(choice, true);
}

void MenuButton::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB || !getEnabled())
        return;
    if (menu->isOpen()) {
        setLit(false);
        menu->close();
        if (menu->onClose)
            menu->onClose();
        Button::mouseDown(button, x, y, input);
        return;
    }
    setLit(true);
    // openCallback may drop the last outside reference to this button; this one keeps it alive
    // until the press is handled.
    SmartReference<Control> keep(this);
    openCallback(this);
    if (menu->getItemCount() == 0)
        return;
    if (checkable)
        menu->checkItem(getIndex(), true);
    UIFrame* frame = getFrame();
    auto toScreen = [&](float px, float py, int32_t& sx, int32_t& sy) {
        makeWorldSpace(px, py);
        sx = int32_t(px), sy = int32_t(py);
        if (frame)
            frame->convertWorldToFrameCoords(sx, sy);
    };
    // The right edge of the nearest enclosing stack limits a left-aligned menu.
    float limit = 1e30f;
    for (Control* c = getParent(); c; c = c->getParent())
        if (dynamic_cast<WindowStack*>(c)) {
            int32_t lx, ly;
            float rx = c->getBounds().getWidth(), ry = 0.0f;
            c->makeWorldSpace(rx, ry);
            lx = int32_t(rx), ly = int32_t(ry);
            if (frame)
                frame->convertWorldToFrameCoords(lx, ly);
            limit = float(lx);
            break;
        }
    float mw, mh;
    bool stretchX, stretchY;
    menu->getDesiredSize(mw, mh, stretchX, stretchY);
    int32_t cx, cy;
    toScreen(mw, -mh, cx, cy);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    // Past the limit the right edges are aligned instead: with W = 100 and mw = 150 the menu
    // starts at −50.
    const float ox = float(cx) > limit ? W - mw : 0.0f;
    // moveTo takes the top-left corner and y grows upwards, so opening above needs H + mh: 20 + 60
    // puts the top at 80 and the bottom on the button's top edge.
    const float oy = frame && frame->belowWorkArea(cy) ? H + mh : 0.0f;
    int32_t sx, sy;
    toScreen(ox, oy, sx, sy);
    if (frame) {
        int32_t vw = 0, vh = 0;
        frame->getVirtualScreenDimensions(vw, vh);
        if (float(sx) + mw + 2.0f > float(vw))
            sx = int32_t(float(vw) - mw);
    }
    menu->moveTo(float(sx), float(sy));
    Button::mouseDown(button, x, y, input);
}

void MenuButton::animateSelf()
{
    if (litWhileOpen)
        setLit(menu->isOpen());
    updateIcon();
    Button::animateSelf();
}

bool MenuButton::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files)
        return false;
    // Only the first path is passed on, yet a file payload counts as accepted even without a
    // function or paths.
    if (fileDropFunction && !files->paths.empty())
        fileDropFunction(files->paths[0].c_str());
    return true;
}

}  // namespace qorv
