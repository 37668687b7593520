/*
 * Draws the grip and relays pointer events: hover goes out through a callback, while presses,
 * releases and drags go first to the base class and then to the parent control with their
 * arguments unchanged.
 */
#include "gui/docking/SeparatorHandle.h"

#include "gui/GUIDraw.h"

namespace qorv {

SeparatorHandle::SeparatorHandle() : mTexture(GUIDraw::createTexture("dockseparatorhandle.tga", 0, 1)) {}

SeparatorHandle::~SeparatorHandle() = default;

// Without a texture the grip asks for no height, and drawSelf draws nothing.
float SeparatorHandle::getDesiredHeight() const { return mTexture ? mTexture->pointHeight() : 0.0f; }

void SeparatorHandle::drawSelf() const
{
    if (!mTexture)
        return;
    GUIDraw::begin(mTexture.get());
    GUIDraw::stretchedFrameRect(getBounds(), mTexture->pointWidth(), mTexture->pointHeight(), true);
    GUIDraw::end();
}

void SeparatorHandle::setMouseOver(bool on)
{
    if (hoverCallback)
        hoverCallback(on);
}

void SeparatorHandle::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    // A handle with no parent keeps the event to itself; the same check guards the release and the
    // drag.
    if (Control* separator = getParent())
        separator->mouseDown(button, x, y, input);
}

void SeparatorHandle::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (Control* separator = getParent())
        separator->mouseUp(button, x, y, input);
}

void SeparatorHandle::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Control::mouseDrag(button, x, y, dx, dy, input);
    if (Control* separator = getParent())
        separator->mouseDrag(button, x, y, dx, dy, input);
}

}  // namespace qorv
