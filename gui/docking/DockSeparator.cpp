/*
 * Turns pointer events on the strip into signed drag amounts and hover notices for its owner;
 * nothing here moves the strip itself. A press records whether it landed on the grip, and later
 * drags read that flag, so mouseDown has to precede mouseDrag. The grip is placed only by
 * setBounds, which must run again whenever the strip's height changes.
 */
#include "gui/docking/DockSeparator.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"
#include "gui/docking/SeparatorHandle.h"

#include <cmath>

namespace qorv {

namespace {
constexpr WindowSystem::MouseCursor kCursorArrow = 0;
constexpr WindowSystem::MouseCursor kCursorResizeEastWest = 4;
constexpr WindowSystem::MouseCursor kCursorResizeNorthSouth = 5;
}  // namespace

DockSeparator::DockSeparator(SeparatorType type, bool withHandle)
    : mType(type), mTexture(GUIDraw::createTexture("dockseparator.tga", 0, 1))
{
    const float w = mTexture ? mTexture->pointWidth() : 0.0f;
    const float h = mTexture ? mTexture->pointHeight() : 0.0f;
    Control::setBounds(GUIRect(0.0f, 0.0f, w, h));
    if (withHandle) {
        SmartReference<SeparatorHandle> handle(new SeparatorHandle());
        // Looks the callback up at each hover, so the owner may set it after construction.
        handle->hoverCallback = [this](bool on) {
            if (handleHoverCallback)
                handleHoverCallback(this, on);
        };
        add(handle);
        mHandle = handle.get();
    }
}

DockSeparator::~DockSeparator() = default;

float DockSeparator::getImageWidth()
{
    SmartReference<GUITexture> texture = GUIDraw::createTexture("dockseparator.tga", 0, 1);
    return texture ? texture->pointWidth() : 0.0f;
}

void DockSeparator::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    if (!mHandle)
        return;
    const float th = mHandle->getDesiredHeight();
    // For a height of 100 and a grip of 20 this gives 50 - 10 = 40, so the grip spans 40 to 60.
    // Rounding both halves up keeps y whole for odd heights; a strip shorter than its grip gives a
    // negative y.
    const float y = std::ceil(rect.getHeight() * 0.5f) - std::ceil(th * 0.5f);
    mHandle->setBounds(GUIRect(0.0f, y, rect.getWidth(), y + th));
}

void DockSeparator::drawSelf() const
{
    if (!mTexture)
        return;
    GUIDraw::begin(mTexture.get(), GUIDraw::FillStandard, -1);
    GUIDraw::stretchedFrameRect(getBounds(), mTexture->pointWidth(), mTexture->pointHeight(), true);
    GUIDraw::end();
}

void DockSeparator::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    // Pointer and handle compared in the separator's own space.
    makeLocalSpace(x, y);
    mDragFromHandle = mHandle && mHandle->getBounds().contains(x, y);
}

void DockSeparator::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (button != Input::LMB)
        return;
    float amount = mType == Vertical ? dx : mType == Horizontal ? dy : 0.0f;
    // A drag that began elsewhere and now passes over the grip does not move the
    // separator; one that began on the grip moves it like any other.
    makeLocalSpace(x, y);
    if (mType == Vertical && mHandle && !mDragFromHandle && mHandle->getBounds().contains(x, y))
        amount = 0.0f;
    // A suppressed drag still calls the owner, with an amount of 0.
    if (dragCallback)
        dragCallback(this, amount);
}

void DockSeparator::setMouseOver(bool on)
{
    Control::setMouseOver(on);
    // Leaving sets the arrow instead of restoring an earlier cursor.
    WindowSystem::MouseCursor cursor = kCursorArrow;
    if (hasMouseOver(false))
        cursor = mType == Vertical ? kCursorResizeEastWest : kCursorResizeNorthSouth;
    WindowSystem::setMouseCursor(cursor);
}

}  // namespace qorv
