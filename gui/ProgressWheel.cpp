#include "gui/ProgressWheel.h"

#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "rux/src/Mat.h"

#include <cmath>

namespace qorv {

ProgressWheel::ProgressWheel() : wheelIcon(GUIDraw::createIcon("progresswheel.tga"))
{
    if (wheelIcon)
        setBounds(GUIRect(0.0f, 0.0f, wheelIcon->pointWidth() * 0.5f, wheelIcon->pointHeight() * 0.5f));
}

void ProgressWheel::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = wheelIcon ? wheelIcon->pointWidth() : 0.0f;
    height = wheelIcon ? wheelIcon->pointHeight() : 0.0f;
    stretchX = stretchY = false;
}

float ProgressWheel::angleAt(double seconds)
{
    // Only the fraction of a turn matters; keeping it small keeps the float exact.
    return float(-360.0 * (seconds - std::floor(seconds)));
}

void ProgressWheel::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float radians = angleAt(AppClock::Accumulation) * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float cx = b.getCenterX(), cy = b.getCenterY();
    // Translate to the centre, rotate about the view axis, translate back.
    const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, cx - (c * cx - s * cy), cy - (s * cx + c * cy), 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(m);
    GUIDraw::begin(wheelIcon.get());
    GUIDraw::rect(b);
    GUIDraw::end();
    rux::Mat::pop();
}

}  // namespace qorv
