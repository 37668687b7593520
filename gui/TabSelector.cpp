/*
 * Keeps a list of captions and the index of the selected one, and draws them as a row of equal
 * buttons. drawSelf and mouseDown both divide the bounds' width by the tab count, and they must go
 * on agreeing or clicks would land on a different tab than the one shown. The selected index is 0
 * when there are no tabs, so it does not prove that a tab exists.
 */
#include "gui/TabSelector.h"

#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"

#include <cmath>

namespace qorv {

TabSelector::TabSelector()
    : mButton(GUIDraw::createTexture("tabselectorbutton.tga", 0, 1)),
      mButtonPressed(GUIDraw::createTexture("tabselectorbuttonpressed.tga", 0, 1))
{
}

bool TabSelector::selectTab(int index)
{
    if (index < 0 || index >= int(mTabs.size()))
        return false;
    mSelected = index;
    return true;
}

void TabSelector::addTab(const char* caption)
{
    if (caption)
        mTabs.push_back(Tab{caption});
}

void TabSelector::removeTab(int index)
{
    if (index < 0 || index >= int(mTabs.size()))
        return;
    mTabs.erase(mTabs.begin() + index);
    // The step down keeps the index inside the shortened list: with four tabs and 3 selected,
    // three tabs remain and 2 is selected.
    if (mSelected > 0)
        --mSelected;
}

void TabSelector::clear()
{
    Control::clear();
    mTabs.clear();
    mSelected = 0;
}

// The pointer refers to the stored caption, so it should not be kept across a change to the tabs.
const char* TabSelector::getTab(int index) const
{
    return index >= 0 && index < int(mTabs.size()) ? mTabs[size_t(index)].caption.c_str() : nullptr;
}

void TabSelector::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    if (mButton)
        height = mButton->pointHeight();
    if (!mTabs.empty()) {
        // The padding is measured in the font, so it scales with the text. Tabs share the total
        // equally, so a long caption can still be cut: widths 20 and 100 with padding 20 ask for
        // 160, which gives 80 per tab.
        const float pad = getFont().getStringWidth("____");
        width = 0.0f;
        for (const Tab& tab : mTabs)
            width += getFont().getStringWidth(tab.caption.c_str()) + pad;
    }
    stretchX = true;
}

void TabSelector::drawSelf() const
{
    if (mTabs.empty())
        return;
    const GUIRect& b = getBounds();
    const float tabWidth = b.getWidth() / float(mTabs.size());
    for (size_t i = 0; i < mTabs.size(); ++i) {
        const GUITexture* texture = (int(i) == mSelected ? mButtonPressed : mButton).get();
        // A missing texture skips only the frame; the captions below are still drawn.
        if (!texture)
            continue;
        GUIRect r(b.getX0() + float(i) * tabWidth, b.getY0(), b.getX0() + float(i + 1) * tabWidth, b.getY1());
        GUIDraw::begin(texture);
        GUIDraw::stretchedFrameRect(r, texture->pointWidth(), texture->pointHeight(), true);
        GUIDraw::end();
    }
    const Font& font = getFont();
    // Centring splits these 4 points, leaving at least 2 free on either side of a caption that
    // fits.
    const float available = tabWidth - 4.0f;
    const float y = b.getY0() + std::floor((b.getHeight() - font.getSize()) * 0.5f) - 1.0f;
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    for (size_t i = 0; i < mTabs.size(); ++i) {
        std::string caption = mTabs[i].caption;
        float width = font.getStringWidth(caption.c_str());
        if (width > available) {
            caption = font.createTruncatedString(caption, available);
            // Measured again, because centring needs the width of the shortened text.
            width = font.getStringWidth(caption.c_str());
        }
        const float x = b.getX0() + std::floor((tabWidth - width) * 0.5f + float(i) * tabWidth);
        printAt(font, caption.c_str(), x, y);
    }
}

void TabSelector::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button != MouseButton::LMB || mTabs.empty())
        return;
    // From here x counts from the bar's left edge.
    makeLocalSpace(x, y);
    const float tabWidth = getBounds().getWidth() / float(mTabs.size());
    // The first tab whose right edge lies beyond x wins. In a bar 300 wide with three tabs, x 150
    // passes edge 100 and stops at 200, which is tab 1; an x of 300 or more matches none.
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (x < float(i + 1) * tabWidth) {
            // Set before the callback, so the callback can read the new selection. The return that
            // follows means a callback that edits the tabs cannot disturb this loop.
            mSelected = int(i);
            callback(this);
            return;
        }
}

}  // namespace qorv
