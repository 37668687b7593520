/*
 * Measures, places and prints a label with the control's font. A negative wrap width in that font
 * means one line, and getDesiredSize and baselineY both branch on it. Calling wrapToWidth with a
 * laid-out label therefore switches it from the theme's control height to its measured height, and
 * from a centred baseline to one set down from the top edge.
 */
#include "gui/Text.h"

#include "gui/Theme.h"
#include "rux/src/Mat.h"

#include <cmath>
#include <string>

namespace qorv {

Text::Text(const char* text)
{
    getFont().setColor(Theme::textColor);
    if (text)
        setText(text);
}

void Text::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    getFont().getStringBounds(width, height, getText());
    if (fixedWidth != 0.0f) {
        width = fixedWidth;
        stretchX = false;
    }
    if (getFont().getWrapWidth() < 0.0f)
        height = Theme::controlHeight;
    // Comes last so that a fixed height wins over both the measured and the one-line height; zero
    // means not fixed.
    if (fixedHeight != 0.0f)
        height = fixedHeight;
}

void Text::wrapToWidth() { getFont().setWrapWidth(getBounds().getWidth()); }

float Text::baselineY() const
{
    const GUIRect& b = getBounds();
    const Font& font = getFont();
    if (font.getWrapWidth() < 0.0f)
        return std::floor(b.getCenterY() - (font.getSize() * 0.5f - 1.0f));
    return b.getY1() - font.getSize();
}

void Text::drawSelf() const
{
    const GUIRect& b = getBounds();
    Font font = getFont();
    if (!getEnabled() && disableable)
        font.setColor(Theme::textDisabledColor);
    const float y = baselineY();
    const std::string text = truncateText ? font.createTruncatedString(getText(), b.getWidth()) : std::string(getText());
    float x = b.getX0();
    if (alignment == AlignCenter)
        font.setWrapWidth(b.getWidth() - 4.0f);
    else if (alignment == AlignRight)
        x = b.getX1() - font.getStringWidth(text.c_str());
    // Elements 12 and 13 hold the translation.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    if (alignment == AlignCenter)
        font.printCentered(text.c_str());
    else
        font.print(text.c_str());
    rux::Mat::pop();
}

}  // namespace qorv
