/*
 * Connects the editor's window registry to the image library's tool windows, in both directions.
 * Factories let the editor create the windows by id, and hooks let the texture box show, hide and
 * query them through the editor. Editor::Main is looked up when a callback runs, not when it is
 * registered, so registration can precede the editor and calls made while there is none do
 * nothing.
 */
#include "shell/ImageWindows.h"

#include "gui/Window.h"
#include "image/ui/ResourceLocatorWindow.h"
#include "image/ui/TextureBox.h"
#include "image/ui/TextureBoxInternal.h"  // the preview window's class
#include "image/ui/UIServices.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"

namespace qorv::ImageWindows {

namespace {

// A control that is not a Window gives an empty reference.
SmartReference<Window> asWindow(Control* control) { return SmartReference<Window>(dynamic_cast<Window*>(control)); }

}  // namespace

void registerWithEditor()
{
    EditorWindows::setFactory("texturepreview", [](Editor&) { return asWindow(TextureBox::allocPreviewWindow()); });
    EditorWindows::setFactory("textureoptions",
                              [](Editor&) { return asWindow(TextureBox::allocOptionsWindow(true, true).get()); });
    EditorWindows::setFactory("resourcelocator", [](Editor&) {
        SmartReference<ResourceLocatorWindow> window(new ResourceLocatorWindow());
        // The locator answers the editor's load that opened it.
        window->continueCallback = [](const std::string&, bool untitled) {
            if (Editor::Main)
                Editor::Main->locatorAccepted(untitled);
        };
        window->cancelCallback = [] {
            if (Editor::Main)
                Editor::Main->locatorCancelled();
        };
        return SmartReference<Window>(window.get());
    });
    // The locator may not have been created yet; the scene info is then dropped.
    Editor::LocatorOpenedHook = [](const char* path, bool untitled) {
        if (ResourceLocatorWindow* window = ResourceLocatorWindow::getInstance())
            window->setSceneInfo(path, untitled);
    };

    // Without an editor or an id, the answer is "not visible".
    UIServices::isWindowVisibleHook = [](const char* id) { return Editor::Main && id && Editor::Main->isWindowVisible(id); };
    UIServices::showWindowHook = [](const char* id) {
        if (Editor::Main && id)
            Editor::Main->showWindow(std::string(id));
    };
    UIServices::hideWindowHook = [](const char* id) {
        if (Editor::Main && id)
            Editor::Main->hideWindow(id);
    };
}

}  // namespace qorv::ImageWindows
