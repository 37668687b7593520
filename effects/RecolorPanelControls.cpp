/*
 * Sizes and paints the recolor panel's swatches, columns and rows. The AutoWindow controls let the
 * base class measure first, then replace the parts of its answer they fix themselves. Drawing
 * reads the public fields anew each time, so a changed colour or flag shows at the next draw.
 */
#include "effects/RecolorPanelControls.h"

#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "image/ColorSpace.h"

namespace qorv {

// Keeps the rgb pointer and not a copy, so the three floats must outlive the control. Both frames
// are loaded here because drawSelf chooses between them by obsolete at each draw.
MainColorSquare::MainColorSquare(const float* rgb, uint32_t s, bool stale, bool linear)
    : linearColor(linear), color(rgb), slot(s), obsolete(stale),
      mFrame(GUIDraw::createIcon("sourcecolorframe.tga")),
      mObsoleteFrame(GUIDraw::createIcon("sourcecolorobsoletframe.tga"))
{
}

void MainColorSquare::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = swatchSize;
    height = swatchSize + verticalExtra;
    stretchX = stretchY = false;
}

void MainColorSquare::drawSelf() const
{
    const GUIRect& b = getBounds();
    // With the default sizes the control is 56 tall, and the swatch leaves 18 above and 18 below.
    const GUIRect swatch = GUIRect::fromXYWH(b.getX0() + offsetX, b.getY0() + offsetY, swatchSize, swatchSize);
    if (color) {
        // Converting into a copy leaves the linked values untouched. With a null colour only the
        // frame is drawn.
        float shown[3] = {color[0], color[1], color[2]};
        if (!linearColor)
            ColorSpace::sRGBToLinear(shown, color);
        GUIRect fill = swatch;
        fill.setColor(shown[0], shown[1], shown[2], 1.0f);
        GUIDraw::begin(nullptr, GUIDraw::FillStandard);
        GUIDraw::rect(fill);
        GUIDraw::end();
    }
    GUIDraw::frame((obsolete ? mObsoleteFrame : mFrame).get(), swatch, false);
}

MainColorsContainer::MainColorsContainer() { setPadding(0.0f, 0.0f, 0.0f, 0.0f); }

void MainColorsContainer::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
    width = fixedWidth;
    height = getContentHeight();
    stretchX = false;
    stretchY = true;
}

void MainColorsContainer::drawSelf() const
{
    // Paints in place of the base class's drawing; the outline comes last so that the fill does
    // not cover it.
    GUIRect fill = getBounds();
    const vec4 background = Theme::windowBgColor;
    fill.setColor(background.x, background.y, background.z, background.w);
    GUIDraw::begin(nullptr, GUIDraw::FillStandard);
    GUIDraw::rect(fill);
    GUIDraw::end();
    GUIDraw::outlineRect(getBounds(), 1.0f, outline.x, outline.y, outline.z, outline.w);
}

MainColorRow::MainColorRow(bool inList) : list(inList)
{
    setVisibleFrame(false);
    if (list)
        setPadding(4.0f, 6.0f, 0.0f, 0.0f);
    else
        setPadding(0.0f, 0.0f, 0.0f, 0.0f);
}

void MainColorRow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
    height = getContentHeight();
    stretchX = true;
    stretchY = false;
}

void MainColorRow::drawSelf() const
{
    AutoWindow::drawSelf();
    if (list)
        GUIDraw::outlineRect(getBounds(), 1.0f, 0.012f, 0.012f, 0.012f, 1.0f);
}

void MainColorPanelWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    AutoWindow::getDesiredSize(width, height, stretchX, stretchY);
    // A minimum of 60 with content 45 wide gives 60; the default minimum of 0 leaves the content's
    // width.
    width = std::max(getContentWidth(), minimumWidth);
    height = getContentHeight();
    stretchX = false;
    stretchY = true;
}

} // namespace qorv
