/*
 * Converts between the desktop's y-down and the frames' y-up coordinates by measuring y from the
 * main screen's bottom edge, mMain.y + mMain.height; only the conversions back to the desktop
 * round.
 */
#include "platform/linux/frames/ScreenSpace.h"

#include <cmath>

namespace qorv::platform {

namespace {
int32_t roundToInt(double value) { return int32_t(std::lround(value)); }
}  // namespace

FrameRect ScreenSpace::toFrame(const DesktopRect& rect) const
{
    FrameRect out;
    out.x = double(rect.x) - mMain.x;
    // A desktop y is the rectangle's top edge, a frame y its bottom edge, so the height is
    // subtracted too: 1080 - (0 + 200) = 880.
    out.y = double(mMain.y + mMain.height) - (double(rect.y) + rect.height);
    out.width = rect.width;
    out.height = rect.height;
    return out;
}

DesktopRect ScreenSpace::toDesktop(const FrameRect& rect) const
{
    DesktopRect out;
    out.x = roundToInt(rect.x + mMain.x);
    out.y = roundToInt(double(mMain.y + mMain.height) - (rect.y + rect.height));
    out.width = roundToInt(rect.width);
    out.height = roundToInt(rect.height);
    return out;
}

void ScreenSpace::pointToFrame(double desktopX, double desktopY, double& x, double& y) const
{
    x = desktopX - mMain.x;
    y = double(mMain.y + mMain.height) - desktopY;
}

void ScreenSpace::pointToDesktop(double x, double y, int32_t& desktopX, int32_t& desktopY) const
{
    desktopX = roundToInt(x + mMain.x);
    // Rounds after the flip: with the bottom edge at 1640, y 20.4 gives 1619.6, so 1620.
    desktopY = roundToInt(double(mMain.y + mMain.height) - y);
}

void ScreenSpace::desktopToDisplay(int32_t desktopX, int32_t desktopY, int32_t& x, int32_t& y) const
{
    x = desktopX - mMain.x;
    y = desktopY - mMain.y;
}

}  // namespace qorv::platform
