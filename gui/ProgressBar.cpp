/*
 * Draws a bar whose full-size fill picture is cut off at the current progress, and a caption
 * printed twice so that it changes colour at the cut. drawSelf reads getProgress once and draws
 * the frame and light caption, then repeats fill and dark caption inside a scissor.
 */
#include "gui/ProgressBar.h"

#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "gui/PrintAt.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

void drawFrame(const GUITexture* texture, const GUIRect& rect)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::stretchedFrameRect(rect, texture->pointWidth(), texture->pointHeight(), true);
    GUIDraw::end();
}

}  // namespace

ProgressBar::ProgressBar(const char* caption)
    : frameTexture(GUIDraw::createTexture("progressbarframe.tga", 0, 1)),
      fillTexture(GUIDraw::createTexture("progressbar.tga", 0, 1)),
      pausedFillTexture(GUIDraw::createTexture("progressbarpaused.tga", 0, 1)),
      fillFont(getFont())
{
    fillFont.setColor(Theme::textDark);
    setText(caption);
}

void ProgressBar::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = desiredWidth;
    height = Theme::controlHeight;
    stretchX = barStretch;
    stretchY = false;
}

float ProgressBar::getProgress() const
{
    if (!progressFunction)
        return 0.0f;
    const float p = progressFunction();
    // NaN is caught first because std::clamp would hand it back unchanged. A value of 1.7 becomes
    // 1.
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

void ProgressBar::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float p = getProgress();
    drawFrame(frameTexture.get(), b);

    const char* caption = getText();
    const Font& font = getFont();
    float x = 0.0f, y = 0.0f;
    if (*caption) {
        const float w = font.getStringWidth(caption);
        // Rounded down to whole units: centre 100 and width 51 give 74, not 74.5. The dark pass
        // reuses x and y so both captions coincide.
        x = std::floor(b.getCenterX() - w * 0.5f);
        y = std::floor(b.getCenterY() - font.getSize() * 0.5f);
        Font light = font;
        light.setColor(Theme::textColor);
        printAt(light, caption, x, y);
    }
    if (p <= 0.0f)
        return;
    // The fill and the dark caption share one scissor, so the caption changes colour
    // exactly at the fill's edge.
    float wx = 0.0f, wy = 0.0f;
    // The scissor is given in world space while the drawing uses the bounds, so the local origin
    // is converted first. At p = 0.503 a 100-wide bar is cut at 50.
    makeWorldSpace(wx, wy);
    GUIDraw::pushScissor(GUIRect(wx, wy, wx + std::floor(p * b.getWidth()), wy + b.getHeight()), true);
    drawFrame(paused ? pausedFillTexture.get() : fillTexture.get(), b);
    if (*caption)
        printAt(fillFont, caption, x, y);
    GUIDraw::popScissor();
}

}  // namespace qorv
