/*
 * Fills a drag window with the given image or a plain background, ties its size limits to its
 * bounds, and passes drags and releases on to the frame it sits in, which does the moving.
 */
#include "gui/DragWindow.h"

#include "gui/GUI.h"
#include "gui/ImageBox.h"
#include "gui/UIFrame.h"

namespace qorv {

DragWindow::DragWindow(const SmartReference<Control>& image)
{
    if (image) {
        add(image);
    } else {
        SmartReference<ImageBox> background(new ImageBox(true));
        background->setImage(GUIDraw::createTexture("windowbg.tga", 0, 1));
        add(background);
    }
    setModal();
}

void DragWindow::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    // Taken from rect, so the minimum can shrink too: 120 x 40 followed by 90 x 30 leaves 90 and
    // 30.
    setMinimumWidth(rect.getWidth());
    setMinimumHeight(rect.getHeight());
    setDefaultWidth(rect.getWidth());
    setDefaultHeight(rect.getHeight());
}

UIFrame* DragWindow::rootFrame() const
{
    // Without a parent, or with a topmost ancestor that is not a GUIRoot, the result is null and
    // the callers skip the frame.
    const Control* top = getParent();
    if (!top)
        return nullptr;
    while (top->getParent())
        top = top->getParent();
    const GUIRoot* root = dynamic_cast<const GUIRoot*>(top);
    return root ? root->getRootFrame() : nullptr;
}

void DragWindow::mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input)
{
    Window::mouseDrag(button, x, y, dx, dy, input);
    if (UIFrame* frame = rootFrame())
        frame->reposition();
}

void DragWindow::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Window::mouseUp(button, x, y, input);
    if (UIFrame* frame = rootFrame())
        frame->endReposition();
}

}  // namespace qorv
