/*
 * Places and draws the label tab, the channel slot row and the stack of map blocks. Heights are
 * measured upwards, so offsets from a top edge are taken off the height. A row positions its tab
 * and list again on every setBounds, and the outer layout relies on this: it lets the base class
 * stack the blocks, then hands the final width down to the windows inside them.
 */
#include "texproject/ui/ExportMapFrames.h"

#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The gap between the label's right edge and the list, and the list's right margin:
// with the label's left margin the list is 11 narrower than the row less the label.
constexpr float kChannelListGap = 5.0f, kChannelListRight = 11.0f - 1.0f - kChannelListGap;

}  // namespace

TintedControl::TintedControl(const char* label, const vec4& tint) : mTint(tint)
{
    SmartReference<Text> text(new Text(label));
    mLabel = text.get();
    add(text);
}

void TintedControl::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    // Bounds grow upwards: 5 from the top is the height less 5.
    const float h = bounds.getHeight(), top = h - 5.0f;
    // At 82 by 28 the top is 23, so the label spans 6 to 80 across and 7 to 23 up. The maximum
    // keeps its right edge from passing left of 6.
    mLabel->setBounds(GUIRect(6.0f, top - 16.0f, std::max(6.0f, bounds.getWidth() - 2.0f), top));
}

void TintedControl::drawSelf() const
{
    GUIRect r = getBounds();
    r.setColor(mTint);
    GUIDraw::begin(nullptr);
    GUIDraw::rect(r);
    GUIDraw::end();
}

ChannelWindow::ChannelWindow(const char* label, const SmartReference<ListBox>& list, float height)
    : Window(nullptr), mList(list.get()), mHeight(height)
{
    setVisibleFrame(false);
    SmartReference<TintedControl> tinted(new TintedControl(label, vec4(0.07f, 0.07f, 0.07f, 1.0f)));
    mTinted = tinted.get();
    add(tinted);
    add(list);
    setStretchable(true, false);
    // Comes last because setBounds uses both the tab and the list.
    ChannelWindow::setBounds(GUIRect(0.0f, 0.0f, 300.0f, height));
}

void ChannelWindow::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    const float w = bounds.getWidth(), h = bounds.getHeight();
    mTinted->setBounds(GUIRect(1.0f, h - 1.0f - kLabelHeight, 1.0f + kLabelWidth, h - 1.0f));
    float lw = 0.0f, lh = 0.0f;
    bool sx = false, sy = false;
    mList->getDesiredSize(lw, lh, sx, sy);
    const float x0 = 1.0f + kLabelWidth + kChannelListGap;
    // A row 300 wide puts the list from 88 to 295, which is 207 = 300 - 82 - 11.
    const float x1 = std::max(x0, w - kChannelListRight);
    // Centres the list on the tab's middle, rounded down to a whole unit: a row 30 high with a
    // list 20 high gives 30 - 1 - 14 - 10 = 5.
    const float y0 = std::floor(h - 1.0f - kLabelHeight * 0.5f - lh * 0.5f);
    mList->setBounds(GUIRect(x0, y0, x1, y0 + lh));
}

void ChannelWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    // Comes to 93, the width at which the list has shrunk to nothing.
    width = 1.0f + kLabelWidth + kChannelListGap + kChannelListRight;
    height = mHeight;
    stretchX = true;
    stretchY = false;
}

void LayoutWindow::arrangeElements()
{
    // Must run first, since the loop below keeps the vertical extents it finds and replaces only
    // the horizontal ones.
    AutoWindow::arrangeElements();
    const float width = std::max(0.0f, getBounds().getWidth() - 2.0f * kPadX);
    for (unsigned i = 0; i < getChildCount(); ++i) {
        auto* block = dynamic_cast<AutoWindow*>(getChild(i).get());
        if (!block)
            continue;
        const GUIRect r = block->getBounds();
        block->setBounds(GUIRect(kPadX - 1.0f, r.getY0(), kPadX - 1.0f + width, r.getY1()));
        for (unsigned j = 0; j < block->getChildCount(); ++j) {
            Control* inner = block->getChild(j).get();
            if (!dynamic_cast<Window*>(inner))
                continue;
            const GUIRect b = inner->getBounds();
            // Keeps the window's own left edge and changes just its width; a channel row then
            // resizes its list through its setBounds.
            inner->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX0() + width, b.getY1()));
        }
    }
}

}  // namespace qorv
