#pragma once

// The window that carries the picture of something being dragged, in a frame of its
// own that follows the pointer: the drag image control it is given, or a plain
// background image. Mouse drags on it move its frame.
//
// Main thread only.

#include "gui/GUIDraw.h"
#include "gui/Window.h"

namespace qorv {

class DragWindow : public Window {
public:
    // image: the drag image control, or null for the plain background.
    explicit DragWindow(const SmartReference<Control>& image);

    // Also the minimum and default size.
    void setBounds(const GUIRect& rect) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;

private:
    // The frame of the topmost ancestor (a GUI root), or null.
    UIFrame* rootFrame() const;
};

}  // namespace qorv
