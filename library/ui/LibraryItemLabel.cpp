/*
 * Prepares a tile's name for drawing and draws it. For thumbnails, setBounds sets the font's wrap
 * width and then has truncateMultiLine build displayText and lineCount, which drawSelf only reads,
 * so a thumbnail label needs its bounds before it is drawn. The list layout skips that step and
 * shortens the name on each draw. The control's text stays the whole name, so a new width starts
 * from it and not from an already cut one.
 */
#include "library/ui/LibraryItemLabel.h"

#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "rux/src/Mat.h"

#include <cmath>
#include <vector>

namespace qorv {

namespace {

float labelCeilWidth(const Font& font, const std::string& text)
{
    return std::ceil(font.getStringWidth(text.c_str()));
}

std::string labelStripSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    // A text of nothing but spaces becomes empty; the length below could not be worked out for it.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void labelPrintAt(const Font& font, float x, float y, const std::string& text, bool centered)
{
    // A translation in column-major order, with x and y in the last group of four. The text prints
    // at the origin, so this matrix alone places it, and the push needs the pop below.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    if (centered)
        font.printCentered(text.c_str());
    else
        font.print(text.c_str());
    rux::Mat::pop();
}

}  // namespace

LibraryItemLabel::LibraryItemLabel(const std::string& name, uint64_t size) : sizeIndex(size)
{
    setText(name.c_str());
    setTooltip(name.c_str(), true);
}

void LibraryItemLabel::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    // Must come before truncateMultiLine, whose wrapping depends on it. Thumbnails wrap 4 units
    // narrower than the label.
    getFont().setWrapWidth(sizeIndex == 0 ? 0.0f : rect.getWidth() - 4.0f);
    truncateMultiLine();
}

void LibraryItemLabel::truncateMultiLine()
{
    if (sizeIndex == 0)
        return;
    const Font& font = getFont();
    std::string name = getText();
    if (name.size() > kMaxWrappedBytes)
        name.resize(kMaxWrappedBytes);
    // The wrapping is done in place on a zero-terminated array, so it gets a writable copy; the
    // line breaks are then read back as '\n'.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    font.wrap(buffer.data());
    const std::string wrapped(buffer.data());
    std::vector<size_t> breaks;
    for (size_t i = 0; i < wrapped.size(); ++i)
        if (wrapped[i] == '\n')
            breaks.push_back(i);
    // Counts the wrapped lines, which can be more than the two shown; textBaseline only tells one
    // from several.
    lineCount = breaks.size() + 1;
    const float width = getBounds().getWidth();
    if (breaks.empty()) {
        displayText = font.createTruncatedString(wrapped, width);
        return;
    }
    std::string first = wrapped.substr(0, breaks.front());
    std::string last = wrapped.substr(breaks.back() + 1);
    if (breaks.size() == 1 && labelCeilWidth(font, first) <= width && labelCeilWidth(font, last) <= width) {
        displayText = wrapped;
        return;
    }
    // Reached with three or more lines, or with two of which one is too wide: the first line keeps
    // its start, the last its end, and lines between are dropped. With width 100 and mark 15, room
    // is 85; the first is cut to 85 and the last to 70, as the mark is taken off twice there. One
    // byte of each stays, which also ends the loops.
    const float mark = font.getStringWidth("...") + 3.0f;
    const float room = width - mark;
    while (labelCeilWidth(font, first) > room && first.size() >= 2)
        first.pop_back();
    while (labelCeilWidth(font, last) + mark > room && last.size() >= 2)
        last.erase(0, 1);
    displayText = labelStripSpaces(first) + "...\n..." + labelStripSpaces(last);
}

void LibraryItemLabel::drawSelf() const
{
    Font font = getFont();
    const Control* tile = getParent();
    if (selected)
        font.setColor(1.0f, 1.0f, 1.0f, 1.0f);
    else if (hasMouseOver(true) || (tile && tile->hasMouseOver(true)))
        font.setColor(0.9f, 0.9f, 0.9f, 1.0f);
    const GUIRect& b = getBounds();
    if (sizeIndex == 0) {
        labelPrintAt(font, b.getX0() + 2.0f, b.getY0() + 3.0f, font.createTruncatedString(getText(), b.getWidth() + inset),
                     false);
        return;
    }
    // The bounds are in the parent's space but the scissor is in world space, hence the
    // conversion. Edges fall on whole units: x0 10.7 and width 96.4 clip from 10 to 106.
    float x0 = b.getX0(), y0 = b.getY0();
    if (getParent())
        getParent()->makeWorldSpace(x0, y0);
    GUIRect scissor(std::max(0.0f, std::floor(x0)), std::max(0.0f, std::floor(y0)),
                    std::max(0.0f, std::floor(x0)) + std::max(0.0f, std::floor(b.getWidth())),
                    std::max(0.0f, std::floor(y0)) + std::max(0.0f, std::floor(b.getHeight())));
    GUIDraw::pushScissor(scissor, true);
    labelPrintAt(font, b.getX0() + 2.0f, b.getY0() + textBaseline(), displayText, true);
    GUIDraw::popScissor();
}

void LibraryItemLabel::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    if (Control* tile = getParent())
        tile->mouseDown(button, x, y, input);
}

void LibraryItemLabel::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    if (Control* tile = getParent())
        tile->mouseUp(button, x, y, input);
}

void LibraryItemLabel::globalInputKey(const Input& input)
{
    if (Control* tile = getParent())
        tile->globalInputKey(input);
}

}  // namespace qorv
