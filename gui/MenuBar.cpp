/*
 * Shows a row of captions, each of which opens a drop-down menu beneath it. addMenu gives every
 * menu a cell with an offset and a width, and the same widths drive drawing, hit testing and the
 * place where a menu opens. A press toggles the menu under the pointer; once one is open, moving
 * or dragging over another cell opens that one. Key input is passed on to all the menus, so their
 * shortcuts work while they are closed.
 */
#include "gui/MenuBar.h"

#include "app/Input.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"

#include <cmath>

namespace qorv {

MenuBar::MenuBar()
{
    mBarImage = GUIDraw::createTexture("menubar.tga", 0, 1);
    mOpenImage = GUIDraw::createTexture("menuhighlight.tga", 0, 1);
    mHoverImage = GUIDraw::createTexture("menubarhover.tga", 0, 1);
}

// Cells lie side by side in the order of the calls: widths of 50 and 60 give offsets 0 and 50, and
// a third cell starts at 110. The width of two underscores is added as padding. The bar owns the
// menu, and the returned pointer is for filling it.
Menu* MenuBar::addMenu(const char* caption)
{
    MenuRef ref;
    ref.menu = new Menu(false);
    ref.menu->setText(caption);
    ref.x = mMenus.empty() ? 0.0f : mMenus.back().x + mMenus.back().width;
    ref.width = getFont().getStringWidth(caption ? caption : "") + getFont().getStringWidth("__");
    mMenus.push_back(ref);
    return mMenus.back().menu.get();
}

// The stretch flags come from Control; width and height are replaced by the sum of the cells and
// the height of the bar image.
void MenuBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = mBarImage ? mBarImage->pointHeight() : 0.0f;
    float w = 0.0f;
    for (const MenuRef& ref : mMenus)
        w += ref.width;
    width = std::ceil(w);
}

bool MenuBar::anyMenusOpen() const
{
    for (const MenuRef& ref : mMenus)
        if (ref.menu->isOpen())
            return true;
    return false;
}

// A menu that does not belong to this bar gives false, even if it is open.
bool MenuBar::menuIsOpen(const SmartReference<Menu>& menu) const
{
    for (const MenuRef& ref : mMenus)
        if (ref.menu == menu)
            return menu->isOpen();
    return false;
}

// The early return matters because moveTo on an open menu would tear down and rebuild its frame,
// and pickMenu comes here on every mouse move.
void MenuBar::openMenu(const MenuRef& ref)
{
    if (ref.menu->isOpen())
        return;
    // The cell's lower left corner, so the menu hangs from the bar's bottom edge.
    float x = ref.x, y = 0.0f;
    makeWorldSpace(x, y);
    int32_t sx = int32_t(x), sy = int32_t(y);
    if (UIFrame* frame = getFrame())
        frame->convertWorldToFrameCoords(sx, sy);
    ref.menu->moveTo(float(sx), float(sy));
}

// The bounds are in the parent's space, so the point is converted there first. A cell excludes its
// left edge and includes its right one: with cells of 50 and 60, a distance of 50 is cell 0, 51 is
// cell 1, and 0 is none.
int MenuBar::cellAt(float x, float y) const
{
    float px = x, py = y;
    makeParentSpace(px, py);
    if (!getBounds().contains(px, py))
        return -1;
    // Cell offsets count from the bar's left edge: compare them with the point's
    // distance from that edge (a bar away from its parent's left edge picks the cell
    // under the pointer, not one shifted by the bar's position).
    const float bx = px - getBounds().getX0();
    for (size_t i = 0; i < mMenus.size(); ++i)
        if (mMenus[i].x < bx && bx <= mMenus[i].x + mMenus[i].width)
            return int(i);
    return -1;
}

// Other open menus are not closed here: each one asks for its own close in animateSelf after
// losing the focus to the new frame.
void MenuBar::pickMenu(float x, float y, bool toggle)
{
    const int i = cellAt(x, y);
    if (i < 0)
        return;
    const MenuRef& ref = mMenus[size_t(i)];
    if (toggle && ref.menu->isOpen())
        ref.menu->close();
    else
        openMenu(ref);
}

int MenuBar::pickHover(float x, float y) const { return cellAt(x, y); }

void MenuBar::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB)
        return;
    // A press that is part of resizing or moving the main window must not open a menu.
    if (UIFrame* main = UIFrame::getMainFrame())
        if (main->isResizing() || main->isRepositioning())
            return;
    pickMenu(x, y, true);
}

void MenuBar::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
}

void MenuBar::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    // No toggling here, or a drag within the cell of an open menu would close it.
    if (anyMenusOpen())
        pickMenu(x, y, false);
}

void MenuBar::mouseMove(float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseMove(x, y, dx, dy, input);
    if (anyMenusOpen())
        pickMenu(x, y, false);
    mHoverIndex = pickHover(x, y);
}

void MenuBar::animateSelf()
{
    // Clears the hover look once the pointer has left, when mouseMove may no longer be called to
    // do it.
    if (!hasMouseOver(true))
        mHoverIndex = -1;
}

void MenuBar::globalInputKey(const Input& input)
{
    for (const MenuRef& ref : mMenus)
        ref.menu->globalInputKey(input);
}

void MenuBar::drawSelf() const
{
    const GUIRect& b = getBounds();
    if (mBarImage) {
        GUIDraw::begin(mBarImage.get());
        GUIDraw::stretchedFrameRect(b, mBarImage->pointWidth(), mBarImage->pointHeight(), true);
        GUIDraw::end();
    }
    const float H = b.getHeight();
    float ox = b.getX0();
    for (size_t i = 0; i < mMenus.size(); ++i) {
        const MenuRef& ref = mMenus[i];
        Font font = getFont();
        font.setColor(Theme::titleBarMenuTextColor);
        const GUITexture* cell = nullptr;
        // Open wins over hovered, so an open menu's cell keeps its look with the pointer on it.
        if (ref.menu->isOpen()) {
            cell = mOpenImage.get();
            font.setColor(Theme::titleBarMenuSelectedTextColor);
        } else if (int(i) == mHoverIndex) {
            cell = mHoverImage.get();
            font.setColor(Theme::titleBarMenuHoverTextColor);
        }
        if (cell) {
            GUIDraw::begin(cell);
            GUIDraw::stretchedFrameRect(GUIRect(ox, b.getY0(), ox + ref.width, b.getY0() + H), cell->pointWidth(),
                                        cell->pointHeight(), true);
            GUIDraw::end();
        }
        const char* caption = ref.menu->getText();
        // Centres the caption on a whole offset: a width of 70 and a caption of 50 start 10 points
        // into the cell.
        printAt(font, caption, ox + std::floor((ref.width - font.getStringWidth(caption)) * 0.5f),
                b.getY0() + (H - font.getSize()) * 0.5f);
        // Advances by the same widths that addMenu summed into the offsets, which keeps the drawn
        // cells in line with cellAt.
        ox += ref.width;
    }
}

}  // namespace qorv
