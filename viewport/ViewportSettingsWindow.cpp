#include "viewport/ViewportSettingsWindow.h"

#include "gui/Buttons.h"
#include "scene/Editor.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <vector>

namespace qorv {

namespace {
// The live windows, so that a viewport going away can be forgotten by each of them.
std::vector<ViewportSettingsWindow*>& liveWindows()
{
    static std::vector<ViewportSettingsWindow*> windows;
    return windows;
}
}  // namespace

ViewportSettingsWindow::ViewportSettingsWindow() : AutoWindow("Viewport Settings")
{
    setText("Viewport Settings");
    setModal();
    setDefaultWidth(300.0f);
    setDefaultHeight(300.0f);
    Control::setBounds(GUIRect(0.0f, 0.0f, 300.0f, 300.0f));
    liveWindows().push_back(this);
}

ViewportSettingsWindow::~ViewportSettingsWindow() { std::erase(liveWindows(), this); }

void ViewportSettingsWindow::setViewport(Viewport* viewport)
{
    mViewport = viewport;
    clearElements();
    if (!viewport)
        return;
    viewport->openSettingsWindow(this);
    arrangeElements();
    autoSize();

    Editor* editor = Editor::Main;
    if (!editor)
        return;
    // The frame's lower-left corner goes 8 points plus the window's width left of the
    // viewport's right edge and one button height below the options button's bottom.
    const GUIRect& view = viewport->getBounds();
    const GUIRect& options = viewport->getOptionsButton()->getBounds();
    const float dx = view.getWidth() - 8.0f - getBounds().getWidth();
    const float dy = options.getY0() - view.getHeight() - options.getHeight();
    // The editor places a frame by fractions of the reference control's size, measured
    // from its lower-left corner; the offsets above are from its upper-left corner.
    const float w = std::max(view.getWidth(), 1.0f), h = std::max(view.getHeight(), 1.0f);
    editor->repositionWindow("vpsettings", *viewport, dx / w, (view.getHeight() + dy) / h);
}

void ViewportSettingsWindow::forgetViewport(const Viewport* viewport)
{
    for (ViewportSettingsWindow* window : liveWindows())
        if (window->mViewport == viewport) {
            window->mViewport = nullptr;
            window->clearElements();
        }
}

void ViewportSettingsWindow::closeFor(const Viewport* viewport)
{
    Editor* editor = Editor::Main;
    auto* window = editor ? editor->getWindow<ViewportSettingsWindow>("vpsettings") : nullptr;
    if (!window || window->getViewport() != viewport)
        return;
    window->setViewport(nullptr);
    editor->destroyWindow("vpsettings");
    // A window no frame holds is still registered; it goes all the same.
    editor->unregisterWindow("vpsettings");
}

}  // namespace qorv
