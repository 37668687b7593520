/*
 * Loads the button's icon and selection frame once, then draws the frame over the base button
 * while it is pressed or lit.
 */
#include "io/export/ExportButton.h"

#include "gui/GUIDraw.h"

#include <cmath>

namespace qorv {

ExportButton::ExportButton(const char* icon)
{
    setFrameless(true);
    setFixedWidth(64.0f);
    setFixedHeight(64.0f);
    mIcon = GUIDraw::createIcon(icon);
    mSelected = GUIDraw::createIcon("exportselected.tga");
}

void ExportButton::drawSelf() const
{
    Button::drawSelf();
    if (!mSelected || !(getPressed() || getLit()) || !GUIDraw::rectIsVisible(getBounds()))
        return;
    const GUIRect& b = getBounds();
    const float w = mSelected->pointWidth(), h = mSelected->pointHeight();
    // Rounds down to whole coordinates: a 63-wide frame centred at 32 starts at 0, not 0.5.
    const float x0 = std::floor(b.getCenterX() - w * 0.5f), y0 = std::floor(b.getCenterY() - h * 0.5f);
    GUIDraw::begin(mSelected.get());
    GUIDraw::rect(GUIRect(x0, y0, x0 + w, y0 + h));
    GUIDraw::end();
}

}  // namespace qorv
