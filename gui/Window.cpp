/*
 * Paints a window's area with one of two textures: the frame texture if its frame is visible,
 * otherwise the background. A background can be handed down to nested frameless windows, so that
 * they match their parent.
 */
#include "gui/Window.h"

#include "gui/GUIDraw.h"

namespace qorv {

Window::Window(const char* name)
{
    mFrameTexture = GUIDraw::createTexture("windowframe.tga", 0, 1);
    mBackground = GUIDraw::createTexture("windowbg.tga", 0, 1);
    if (name)
        setText(name);
}

void Window::setFrameTexture(GUITexture* texture) { mFrameTexture = texture; }

void Window::setBackground(GUITexture* texture, bool propagate)
{
    mBackground = texture;
    if (propagate)
        setChildWindowBackground();
}

// Recursion passes only through frameless windows: a framed window or a control of another type is
// skipped together with everything beneath it.
void Window::setChildWindowBackground()
{
    for (const SmartReference<Control>& child : getChildren()) {
        auto* window = dynamic_cast<Window*>(child.get());
        if (!window || window->mVisibleFrame)
            continue;
        window->mBackground = mBackground;
        window->setChildWindowBackground();
    }
}

void Window::drawSelf() const
{
    const GUITexture* texture = mVisibleFrame ? mFrameTexture.get() : mBackground.get();
    if (texture) {
        GUIDraw::frame(texture, getBounds());
        return;
    }
    // A missing image shows as the white texture rather than leaving the area unpainted.
    GUIDraw::begin(nullptr);
    GUIDraw::rect(getBounds());
    GUIDraw::end();
}

}  // namespace qorv
