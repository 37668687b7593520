/*
 * Turns raw mouse events into the owner's callbacks after the base class has had each one, with
 * mWatching carrying the armed state from a left press through the drags to a release of any
 * button.
 */
#include "gui/docking/GrabHandle.h"

#include "gui/GUIDraw.h"

namespace qorv {

GrabHandle::GrabHandle() : mTexture(GUIDraw::createTexture("grabhandle.tga")) {}

GrabHandle::~GrabHandle() = default;

void GrabHandle::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // The base class fills in the width and the stretch flags; its height is replaced.
    height = kHeight;
}

void GrabHandle::drawSelf() const { GUIDraw::frame(mTexture.get(), getBounds(), true); }

void GrabHandle::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button == Input::LMB)
        mWatching = true;
    if (onPress)
        onPress();
}

void GrabHandle::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    mWatching = false;
    if (onRelease)
        onRelease();
}

void GrabHandle::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (onDrag)
        onDrag();
    if (!mWatching)
        return;
    GUIRect area = getWorldBounds();
    area.expand(kDragOutMargin);
    if (!area.contains(x, y)) {
        // Disarm before the callback, so a drag that arrives while the owner is handling the
        // drag-out cannot run it again.
        mWatching = false;
        if (onDragOut)
            onDragOut();
    }
}

}  // namespace qorv
