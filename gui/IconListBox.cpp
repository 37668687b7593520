/*
 * Builds a list box whose entries carry a picture: addItem puts text and icon into the inherited
 * menu, and drawSelf shows the selected entry's icon and caption in the closed box. A press passes
 * through beginOpen, then tries the stored cell sizes until one can be placed, and openMenu shows
 * the menu at that position. Those sizes start at zero, and a press hands them to the menu as they
 * are.
 */
#include "gui/IconListBox.h"

#include "app/Input.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"
#include "gui/Theme.h"
#include "gui/UIFrame.h"

namespace qorv {

IconListBox::IconListBox() : ListBox(nullptr)
{
    mMenu->setIconBorder(true);
    mIconBoxImage = GUIDraw::createTexture("iconlistbox.tga", 0, 1);
    mIconBoxHoverImage = GUIDraw::createTexture("iconlistboxhover.tga", 0, 1);
}

void IconListBox::addItem(const char* text, SmartReference<GUITexture> icon)
{
    mMenu->addItem(text, ControlCallback(&ListBox::itemSelect, this), KeyBind(), true, icon);
    updateCheckMarks();
}

// The menu cell size given here lasts only until a press opens the menu, because mouseDown then
// sets one of the three stored sizes. The icon size in the box stays.
void IconListBox::setIconSize(float w, float h, float menuW, float menuH)
{
    mIconWidth = w;
    mIconHeight = h;
    mMenu->setFixedIconSize(menuW, menuH);
}

void IconListBox::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    ValueTracker::mouseDown(button, x, y, input);
    SmartReference<Control> keep(this);
    if (!beginOpen(button, x, y))
        return;
    UIFrame* frame = getFrame();
    // The largest icon cells whose menu fits below the box; past the smallest, the last
    // position computed (above the box near the screen's bottom, else clipped below).
    float mx = 0.0f, my = 0.0f;
    for (int size = Large; size <= Small; ++size) {
        mMenu->setFixedIconSize(mMenuIconWidths[size], mMenuIconHeights[size]);
        // A new cell size changes the menu's extent, so its bounds are recomputed before placeMenu
        // uses them. If Large does not fit and Medium does, the loop stops at 1 with the medium
        // cells still set.
        mMenu->recalculateElementBounds();
        if (!placeMenu(frame, mx, my))
            break;
    }
    openMenu(frame, mx, my, false);
}

void IconListBox::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float W = b.getWidth(), H = b.getHeight();
    const float ox = b.getX0(), oy = b.getY0();
    Font font = getFont();
    const float Lw = font.getStringWidth(getText());
    const bool enabled = getEnabled();
    const bool hover = mBoxHover && enabled;
    const SmartReference<GUITexture>& box = hover ? mIconBoxHoverImage : mIconBoxImage;
    if (box) {
        GUIDraw::begin(box.get());
        GUIDraw::stretchedFrameRect(GUIRect(ox + Lw, oy, ox + W, oy + H), box->pointWidth(), box->pointHeight(), true);
        GUIDraw::end();
    }
    const Menu::MenuItem* item = mMenu->getItem(getSelectedItem());
    float captionX = Lw + 3.0f;
    if (item && item->icon) {
        GUIDraw::begin(item->icon.get());
        GUIDraw::rect(GUIRect(ox + 4.0f, oy + (H - mIconHeight) * 0.5f, ox + 4.0f + mIconWidth,
                              oy + (H + mIconHeight) * 0.5f));
        GUIDraw::end();
        captionX = Lw + 3.0f + mIconWidth + 5.0f;
    }
    const vec4& color = !enabled ? Theme::textDisabledColor : hover ? Theme::textHoverColor : Theme::textColor;
    const float arrowW = mIconImage ? mIconImage->pointWidth() : 0.0f;
    if (mIconImage) {
        const float ah = mIconImage->pointHeight();
        // Keeps the arrow 13 points from the right edge and centred in height: W = 200 and an
        // arrow 10 wide give ox + 177 to ox + 187.
        GUIRect r(ox + W - arrowW - 13.0f, oy + (H - ah) * 0.5f, ox + W - 13.0f, oy + (H + ah) * 0.5f);
        r.setColor(color);
        GUIDraw::begin(mIconImage.get());
        GUIDraw::rect(r);
        GUIDraw::end();
    }
    if (item) {
        font.setColor(color);
        const std::string caption = fitted(font, item->caption, W - arrowW - 9.0f);
        printAt(font, caption.c_str(), ox + captionX, oy + (H - font.getSize()) * 0.5f);
    }
}

}  // namespace qorv
