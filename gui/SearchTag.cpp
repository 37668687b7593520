/*
 * Draws one search chip, a white word over a background texture with a close button at its right,
 * and passes the button's click to whatever removeFunction holds. The chips share one static flag,
 * so the first one drawn narrows the clip rectangle and the later ones draw inside it.
 */
#include "gui/SearchTag.h"

#include "gui/PrintAt.h"

#include <cmath>

namespace qorv {

bool SearchTag::sFirstTagHandled = false;

SearchTag::SearchTag(const std::string& word)
    : tagImage(GUIDraw::createTexture("browsertag.tga", 0, 1)), closeButton(new Button(nullptr))
{
    setText(word.c_str());
    closeButton->setFrameless(true);
    closeButton->setIcon(GUIDraw::createIcon("browsertagclose.tga").get());
    closeButton->setBounds(GUIRect(0, 0, 8, 8));
    closeButton->callback = [this] {
        // Removing the chip drops the bar's reference while its button is still running.
        SmartReference<Control> keep(this);
        if (removeFunction)
            removeFunction();
    };
    add(closeButton);
}

void SearchTag::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float w = rect.getWidth(), h = rect.getHeight();
    // The button's own width is read back and kept, so repeated layouts don't shrink it: in a chip
    // 100 wide, the 8 wide button spans 88 to 96.
    const float b = closeButton->getBounds().getWidth();
    closeButton->setBounds(GUIRect(w - b - 4.0f, 4.0f, w - 4.0f, h - 4.0f));
}

void SearchTag::drawSelf() const
{
    if (!sFirstTagHandled) {
        // One narrowing for every chip of the bar this frame: the clear button's place.
        rux::Rect current;
        GUIDraw::getScissor(current);
        // Popping before the push replaces the top rectangle, so the stack keeps its depth.
        GUIDraw::popScissor();
        current.width = current.width > 20 ? current.width - 20 : 0;
        GUIDraw::pushScissor(current, true);
        sFirstTagHandled = true;
    }
    GUIDraw::setBlend(0);
    GUIDraw::begin(tagImage.get(), GUIDraw::FillStandard, -1);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
    GUIDraw::setBlend(GUIDraw::BlendPremultiplied);
    Font f = getFont();
    f.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    printAt(f, getText(), getBounds().getX0() + std::ceil(f.getStringWidth("_")), (24.0f - f.getSize()) * 0.5f - 1.0f);
}

}  // namespace qorv
