#include "viewport/ViewportSeparator.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"

namespace qorv {

float ViewportSeparator::sSeparatorWidth = 4.0f;
float ViewportSeparator::sSeparatorHeight = 4.0f;

namespace {
constexpr const char* kNormalImage = "viewportseparator.tga";
constexpr const char* kSnapImage = "viewportseparatorsnap.tga";
constexpr int32_t kCursorArrow = 0, kCursorLeftRight = 4, kCursorUpDown = 5;
}  // namespace

void ViewportSeparator::loadThickness()
{
    // Without the image the separators keep the thickness they had.
    if (SmartReference<GUITexture> image = GUIDraw::createTexture(kNormalImage, 0, 1)) {
        sSeparatorWidth = image->pointWidth();
        sSeparatorHeight = image->pointHeight();
    }
}

ViewportSeparator::ViewportSeparator()
    : mNormal(GUIDraw::createTexture(kNormalImage, 0, 1)), mSnap(GUIDraw::createTexture(kSnapImage, 0, 1))
{
}

ViewportSeparator::~ViewportSeparator() = default;

bool ViewportSeparator::isVertical() const
{
    const float imageHeight = mNormal ? mNormal->pointHeight() : sSeparatorHeight;
    return getBounds().getHeight() > imageHeight;
}

void ViewportSeparator::drawSelf() const
{
    GUIDraw::begin(mSnapHighlight ? mSnap.get() : mNormal.get(), GUIDraw::FillStandard);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
}

// A drag step rebuilds the separators, so the one that runs the callback may be dropped
// by its container meanwhile: it and the callback stay alive until the call returns.

void ViewportSeparator::mouseDown(MouseButton, float, float, const Input&)
{
    SmartReference<ViewportSeparator> self(this);
    if (const Function<void()> press = onPress)
        press();
}

void ViewportSeparator::mouseUp(MouseButton, float, float, const Input&)
{
    SmartReference<ViewportSeparator> self(this);
    if (const Function<void()> release = onRelease)
        release();
}

void ViewportSeparator::mouseDrag(MouseButton button, float, float, float dx, float dy, const Input&)
{
    SmartReference<ViewportSeparator> self(this);
    if (button != Input::LMB)
        return;
    if (const Function<void(float)> drag = onDrag)
        drag(isVertical() ? dx : dy);
}

void ViewportSeparator::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    WindowSystem::setMouseCursor(over ? (isVertical() ? kCursorLeftRight : kCursorUpDown) : kCursorArrow);
}

}  // namespace qorv
