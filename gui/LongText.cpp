/*
 * Shows long text by cutting it into groups of lines that are measured and compiled separately.
 * extendText() keeps the groups already measured and redoes only the last, setBounds() rebuilds
 * them all when the wrap width changes, and drawSelf() holds compiled text just for the groups in
 * view.
 */
#include "gui/LongText.h"

#include "gui/GUIDraw.h"
#include "rux/src/Mat.h"

#include <cmath>

namespace qorv {

LongText::LongText(const char* text) { LongText::setText(text); }

void LongText::setText(const char* text)
{
    lineGroups.clear();
    mText.clear();
    if (text) {
        std::string copy(text);
        extendText(copy);
    }
}

// Expects the old text with more appended, and takes the string over, leaving the caller's empty.
// Only a shorter text is recognised as a different one and measured from the start.
void LongText::extendText(std::string& newText)
{
    size_t scan = 0;
    if (newText.size() < mText.size()) {
        lineGroups.clear();
    } else if (!lineGroups.empty()) {
        // The last group may be short of lines, or its last line may have grown, so it is reopened
        // and measured again.
        scan = lineGroups.back().start;
        lineGroups.pop_back();
    }
    mText = std::move(newText);
    newText.clear();
    const Font& font = getFont();
    size_t groupStart = scan;
    uint32_t lines = 0;
    // The terminating NUL closes the last group.
    for (size_t i = scan; i <= mText.size(); ++i) {
        const bool end = i == mText.size();
        if (!end && mText[i] != '\n')
            continue;
        if (!end && ++lines < kLinesPerGroup)
            continue;
        // The newline that closes a group belongs to neither side. With two lines per group,
        // "a\nb\nc" would give "a\nb" at 0 and "c" at 4.
        LineGroup g;
        g.start = uint32_t(groupStart);
        g.length = uint32_t(i - groupStart);
        const std::string piece = mText.substr(groupStart, i - groupStart);
        font.getStringBounds(g.width, g.height, piece.c_str());
        ++mMeasured;
        lineGroups.push_back(std::move(g));
        groupStart = i + 1;
        lines = 0;
    }
}

void LongText::rebuild()
{
    // Emptying mText first makes extendText() treat everything as new.
    std::string text = std::move(mText);
    lineGroups.clear();
    mText.clear();
    extendText(text);
}

void LongText::setBounds(const GUIRect& rect)
{
    const float wrap = rect.getWidth() - 4.0f;
    // Measuring is costly for long text, so moves and height changes skip it. The new wrap width
    // must be set before the rebuild that uses it.
    if (getFont().getWrapWidth() != wrap) {
        getFont().setWrapWidth(wrap);
        rebuild();
    }
    Control::setBounds(rect);
}

void LongText::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    float sum = 0.0f;
    for (const LineGroup& g : lineGroups)
        sum += g.height;
    width = getBounds().getWidth();
    height = std::ceil(sum + getFont().getLineSpacing() * 0.5f);
    stretchX = true;
    stretchY = false;
}

void LongText::drawSelf() const
{
    const GUIRect& b = getBounds();
    GUIRect back = b;
    back.setColor(0.0f, 0.0f, 0.0f, 1.0f);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    GUIDraw::rect(back);
    GUIDraw::end();

    float vx0, vy0, vx1, vy1;
    GUIDraw::getVisibleRect(vx0, vy0, vx1, vy1);
    const float originY = b.getY1() - getFont().getLineSpacing();
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4.0f, originY, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    float top = originY;
    const Font& font = getFont();
    for (LineGroup& g : lineGroups) {
        // Groups stack downward, y growing upward, so each bottom is the next group's top.
        const float bottom = top - g.height;
        const bool visible = (bottom <= vy1 && vy1 <= top) || (bottom <= vy0 && vy0 <= top) || (top > vy0 && top < vy1);
        if (visible) {
            // Compiled on first sight and then reused from frame to frame.
            if (!g.compiled || g.compiled->released)  // released: compiled on a device that has gone
                g.compiled = font.compile(mText.substr(g.start, g.length).c_str(), nullptr);
            if (g.compiled) {
                // Each group is drawn from its own top.
                const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, top - originY, 0, 1};
                rux::Mat::push(down);
                font.render(g.compiled);
                rux::Mat::pop();
            }
        } else {
            // Drops the compiled text of groups scrolled out of view, so memory follows what is
            // visible; they are compiled again on return.
            g.compiled = nullptr;
        }
        top = bottom;
    }
    rux::Mat::pop();
}

}  // namespace qorv
